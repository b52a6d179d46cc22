#include "pages/sms_channel_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "console/gb2312.h"
#include "link/sequences.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/run_state.h"

namespace kt83 {
namespace {

// Rewrites a box holding a number above max to max.
void clamp(QLineEdit* box, qint64 max) {
    if (DecimalValue(box->text()) > max) box->setText(QString::number(max));
}

}  // namespace

SmsChannelPage::SmsChannelPage(Session& session, QWidget* parent)
    : SettingsPage(session,
                   {QStringLiteral("信道设置——短信信道"), LinkState::SmsQuery, seqtext::kParamsRead,
                    seqtext::kParamsReadFailed, seqtext::kParamsWritten, seqtext::kParamsWriteFailed},
                   "Form12", parent) {
    QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("短信信道设置"));
    auto* grid = new QGridLayout(frame);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    Check1 = new QCheckBox(CaptionOfSlot(slot::SmsPolicy), frame);
    Check1->setObjectName(QStringLiteral("Check1"));
    grid->addWidget(Check1, 0, 0, 1, 2);
    QLabel* label1 = makeLabel(frame, "Label1", CaptionOfSlot(slot::SmsStart));
    QLabel* label2 = makeLabel(frame, "Label2", CaptionOfSlot(slot::SmsLength));
    QLabel* label3 = makeLabel(frame, "Label3", CaptionOfSlot(slot::SmsContent));
    QLabel* label4 = makeLabel(frame, "Label4", QStringLiteral("(Unicod码HEX)"));
    Text6 = makeBox(frame, "Text6");
    Text1 = makeBox(frame, "Text1");
    Text1->setMaxLength(1);
    Text2 = makeBox(frame, "Text2");
    Text2->setMaxLength(8);
    grid->addWidget(label1, 1, 0, right);
    grid->addWidget(Text6, 1, 1);
    grid->addWidget(label2, 2, 0, right);
    grid->addWidget(Text1, 2, 1);
    grid->addWidget(label3, 3, 0, right);
    grid->addWidget(Text2, 3, 1);
    grid->addWidget(label4, 3, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(3, 1);
    policyFields_ = {label1, label2, label3, label4, Text6, Text1, Text2};

    watch(Check1, [this] { applyVisibility(); });
    const auto policyOn = [this] { return Check1->isChecked(); };
    bind({{slot::SmsPolicy, Check1},
          {slot::SmsStart, Text6, policyOn},
          {slot::SmsLength, Text1, policyOn},
          {slot::SmsContent, Text2, policyOn, true}});
    setBody(frame);
    applyVisibility();
    clearMarks();
}

void SmsChannelPage::applyVisibility() {
    for (QWidget* w : policyFields_) w->setVisible(Check1->isChecked());
}

void SmsChannelPage::fillOwn(int slotNumber) {
    if (slotNumber == slot::SmsContent) Text2->setText(SmsContentShown(slot(slot::SmsContent), slot(slot::SmsLength)));
}

void SmsChannelPage::afterFill() { applyVisibility(); }

void SmsChannelPage::prepareWrite() {
    if (!Check1->isChecked()) return;
    clamp(Text6, 255);
    clamp(Text1, 4);
}

void SmsChannelPage::writeOwn(int slotNumber) {
    if (slotNumber != slot::SmsContent) return;
    // The module takes whole bytes: an odd last digit is not part of what is written or kept.
    QString content = SmsContentShown(Text2->text(), Text1->text());
    content.truncate(content.size() - content.size() % 2);
    appendWrite(ParamIdOf(slot::SmsContent), content);
    storeAfterCheck(slot::SmsContent, content);
}

std::optional<QString> SmsChannelPage::markedOwn(int slotNumber, const ParamTable& table) {
    // The length as write-all has just taken it.
    if (slotNumber == slot::SmsContent) return ifMarked(Text2, SmsContentShown(Text2->text(), table[slot::SmsLength]));
    return std::nullopt;
}

}  // namespace kt83
