#pragma once

#include <QString>
#include <optional>

namespace kt83 {

// The common file dialog of the main window: the application shows the platform's dialog, tests
// answer by script.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen file, or nullopt when the user cancelled. The open kind takes any name, one that
    // does not exist yet included, and never asks about replacing a file: choosing reads or writes
    // nothing.
    virtual std::optional<QString> openFileName(const QString& title, const QString& filter,
                                                const QString& presetName) = 0;
    // The save kind asks before an existing file is replaced.
    virtual std::optional<QString> saveFileName(const QString& title, const QString& filter,
                                                const QString& presetName) = 0;
};

}  // namespace kt83
