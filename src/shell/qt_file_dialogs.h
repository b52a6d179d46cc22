#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/file_dialogs.h"

class QFileDialog;

namespace kt83 {

// Modal QFileDialog open/save boxes over the given owner window.
class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* owner = nullptr) : owner_(owner) {}
    std::optional<QString> openFileName(const QString& title, const QString& filter,
                                        const QString& presetName) override;
    std::optional<QString> saveFileName(const QString& title, const QString& filter,
                                        const QString& presetName) override;

    // The dialogs as they are shown, built apart from showing them so their set-up can be checked.
    std::unique_ptr<QFileDialog> makeOpenDialog(const QString& title, const QString& filter,
                                                const QString& presetName) const;
    std::unique_ptr<QFileDialog> makeSaveDialog(const QString& title, const QString& filter,
                                                const QString& presetName) const;

private:
    QPointer<QWidget> owner_;
};

}  // namespace kt83
