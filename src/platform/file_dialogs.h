#pragma once

#include <QString>
#include <optional>

namespace kt83 {

// The common file dialog of the main window: the application shows the platform's dialog, tests
// answer by script.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen file, or nullopt when the user cancelled.
    virtual std::optional<QString> openFileName(const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> saveFileName(const QString& title, const QString& filter,
                                                const QString& presetName) = 0;
};

}  // namespace kt83
