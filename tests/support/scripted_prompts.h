#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "platform/prompts.h"

namespace kt83::test {

// Answers every prompt by script and records what was shown, so tests can assert exact texts.
class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        enum Kind { Message, Confirm, Input } kind;
        QString text;
        QString title;
    };

    void message(const QString& text, const QString& title = QString()) override {
        shown.push_back({Shown::Message, text, title});
        if (onShown) onShown(shown.back());
    }
    Answer confirm(const QString& text, const QString& title = QString()) override {
        shown.push_back({Shown::Confirm, text, title});
        if (onShown) onShown(shown.back());
        if (confirmAnswers.empty()) return Answer::Ok;
        const Answer a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    std::optional<QString> input(const QString& prompt, const QString& title) override {
        shown.push_back({Shown::Input, prompt, title});
        if (onShown) onShown(shown.back());
        if (inputAnswers.empty()) return std::nullopt;
        const std::optional<QString> a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }

    // Texts of every prompt shown so far, in order.
    QStringList texts() const {
        QStringList out;
        for (const Shown& s : shown) out << s.text;
        return out;
    }
    int count(const QString& text) const {
        int n = 0;
        for (const Shown& s : shown) n += s.text == text;
        return n;
    }

    std::vector<Shown> shown;
    std::deque<Answer> confirmAnswers;                // default when empty: Ok
    std::deque<std::optional<QString>> inputAnswers;  // default when empty: cancelled
    std::function<void(const Shown&)> onShown;        // e.g. to act while a modal prompt "is open"
};

}  // namespace kt83::test
