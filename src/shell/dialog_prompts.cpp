#include "shell/dialog_prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kt83 {
namespace {

const QString kOkText = QStringLiteral("确定");
const QString kCancelText = QStringLiteral("取消");

// The window the box belongs to: the modal one on top (a busy prompt, the connect dialog) or
// else the active one, so the box stays in front of it.
QWidget* ownerWindow() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

}  // namespace

void DialogPrompts::message(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Ok, ownerWindow());
    box.button(QMessageBox::Ok)->setText(kOkText);
    box.exec();
}

Prompts::Answer DialogPrompts::confirm(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, titleOr(title), text, QMessageBox::Ok | QMessageBox::Cancel, ownerWindow());
    box.button(QMessageBox::Ok)->setText(kOkText);
    box.button(QMessageBox::Cancel)->setText(kCancelText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

std::optional<QString> DialogPrompts::input(const QString& prompt, const QString& title) {
    QInputDialog dialog(ownerWindow());
    dialog.setWindowTitle(titleOr(title));
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(kOkText);
    dialog.setCancelButtonText(kCancelText);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

}  // namespace kt83
