#pragma once

#include <QString>
#include <optional>

namespace kt83 {

// Every message box and input box of the program goes through this interface: the application
// shows modal dialogs, tests answer by script and check the exact texts.
class Prompts {
public:
    enum class Answer { Ok, Cancel };

    virtual ~Prompts() = default;
    // A message with an OK button; an empty title means the application's title.
    virtual void message(const QString& text, const QString& title = QString()) = 0;
    // OK and Cancel.
    virtual Answer confirm(const QString& text, const QString& title = QString()) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& title) = 0;
};

}  // namespace kt83
