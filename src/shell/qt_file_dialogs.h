#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/file_dialogs.h"

namespace kt83 {

// Modal QFileDialog open/save boxes over the given owner window.
class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* owner = nullptr) : owner_(owner) {}
    std::optional<QString> openFileName(const QString& title, const QString& filter) override;
    std::optional<QString> saveFileName(const QString& title, const QString& filter,
                                        const QString& presetName) override;

private:
    QPointer<QWidget> owner_;
};

}  // namespace kt83
