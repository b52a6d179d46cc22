/*
 * Shows a please-wait dialog that never closes by itself: the close box and Escape both end in
 * closeRequested, and the owner hides it.
 */
#include "shell/busy_prompt.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/program_resources.h"

namespace kt83 {

BusyPrompt::BusyPrompt(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("提示"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Fifteen units make one pixel here, so the prompt opens at 289 by 162.
    resize(4335 / 15, 2430 / 15);

    label1_ = new QLabel(QStringLiteral("正在准备数据中！\n请稍后……"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(14.25);
    label1_->setFont(font);
    label1_->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1_);
}

void BusyPrompt::closeEvent(QCloseEvent* event) {
    // Closing stops a running sequence, so the owner asks first and hides the prompt itself.
    event->ignore();
    emit closeRequested();
}

// Escape arrives here; without the base call the dialog stays visible until the owner acts.
void BusyPrompt::reject() { emit closeRequested(); }

}  // namespace kt83
