#include "shell/qt_file_dialogs.h"

#include <QFileDialog>

namespace kt83 {

std::optional<QString> QtFileDialogs::openFileName(const QString& title, const QString& filter) {
    const QString name = QFileDialog::getOpenFileName(owner_, title, QString(), filter);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::optional<QString> QtFileDialogs::saveFileName(const QString& title, const QString& filter,
                                                   const QString& presetName) {
    const QString name = QFileDialog::getSaveFileName(owner_, title, presetName, filter);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

}  // namespace kt83
