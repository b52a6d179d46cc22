/*
 * Builds the open and save boxes and runs them modally. Each public name call makes a fresh dialog
 * through the shared set-up, runs it and turns the outcome into one path or nullopt, so callers
 * see a cancel and an empty choice alike. Nothing is kept between calls but the owner pointer,
 * which turns null if that window is destroyed.
 */
#include "shell/qt_file_dialogs.h"

#include <QFileDialog>

namespace kt83 {

namespace {

std::unique_ptr<QFileDialog> makeDialog(QWidget* owner, QFileDialog::AcceptMode mode, const QString& title,
                                        const QString& filter, const QString& presetName) {
    auto dialog = std::make_unique<QFileDialog>(owner, title, QString(), filter);
    dialog->setAcceptMode(mode);
    // AnyFile accepts a name with no file behind it, for opening as well as for saving.
    dialog->setFileMode(QFileDialog::AnyFile);
    // The desktop's own open dialogs insist on an existing file whatever the file mode says.
    if (mode == QFileDialog::AcceptOpen) dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (!presetName.isEmpty()) dialog->selectFile(presetName);
    return dialog;
}

std::optional<QString> chosenName(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // value(0) yields an empty string when the list is empty, where an index would be out of
    // range.
    const QString name = dialog.selectedFiles().value(0);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

}  // namespace

std::unique_ptr<QFileDialog> QtFileDialogs::makeOpenDialog(const QString& title, const QString& filter,
                                                           const QString& presetName) const {
    return makeDialog(owner_, QFileDialog::AcceptOpen, title, filter, presetName);
}

std::unique_ptr<QFileDialog> QtFileDialogs::makeSaveDialog(const QString& title, const QString& filter,
                                                           const QString& presetName) const {
    return makeDialog(owner_, QFileDialog::AcceptSave, title, filter, presetName);
}

std::optional<QString> QtFileDialogs::openFileName(const QString& title, const QString& filter,
                                                   const QString& presetName) {
    return chosenName(*makeOpenDialog(title, filter, presetName));
}

std::optional<QString> QtFileDialogs::saveFileName(const QString& title, const QString& filter,
                                                   const QString& presetName) {
    return chosenName(*makeSaveDialog(title, filter, presetName));
}

}  // namespace kt83
