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

// The start position is one byte; the recognition field is at most four bytes long.
constexpr qint64 kMaxStart = 255;
constexpr qint64 kMaxLength = 4;

// Rewrites a box holding a number above max to max.
void clamp(QLineEdit* box, qint64 max) {
    // Only an upper bound: text whose value is within max stays exactly as typed.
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
    policyCheck_ = new QCheckBox(CaptionOfSlot(slot::SmsPolicy), frame);
    policyCheck_->setObjectName(QStringLiteral("Check1"));
    grid->addWidget(policyCheck_, 0, 0, 1, 2);
    QLabel* label1 = makeLabel(frame, "Label1", CaptionOfSlot(slot::SmsStart));
    QLabel* label2 = makeLabel(frame, "Label2", CaptionOfSlot(slot::SmsLength));
    QLabel* label3 = makeLabel(frame, "Label3", CaptionOfSlot(slot::SmsContent));
    QLabel* label4 = makeLabel(frame, "Label4", QStringLiteral("(Unicod码HEX)"));
    startBox_ = makeBox(frame, "Text6");
    lengthBox_ = makeBox(frame, "Text1");
    lengthBox_->setMaxLength(1);
    contentBox_ = makeBox(frame, "Text2");
    contentBox_->setMaxLength(8);
    grid->addWidget(label1, 1, 0, right);
    grid->addWidget(startBox_, 1, 1);
    grid->addWidget(label2, 2, 0, right);
    grid->addWidget(lengthBox_, 2, 1);
    grid->addWidget(label3, 3, 0, right);
    grid->addWidget(contentBox_, 3, 1);
    grid->addWidget(label4, 3, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(3, 1);
    policyFields_ = {label1, label2, label3, label4, startBox_, lengthBox_, contentBox_};

    watch(policyCheck_, [this] { applyVisibility(); });
    const auto policyOn = [this] { return policyCheck_->isChecked(); };
    bind({{slot::SmsPolicy, policyCheck_},
          {slot::SmsStart, startBox_, policyOn},
          {slot::SmsLength, lengthBox_, policyOn},
          {slot::SmsContent, contentBox_, policyOn, true}});
    setBody(frame);
    applyVisibility();
    clearMarks();
}

void SmsChannelPage::applyVisibility() {
    for (QWidget* w : policyFields_) w->setVisible(policyCheck_->isChecked());
}

void SmsChannelPage::fillOwn(int slotNumber) {
    if (slotNumber == slot::SmsContent)
        contentBox_->setText(SmsContentShown(slot(slot::SmsContent), slot(slot::SmsLength)));
}

void SmsChannelPage::afterFill() { applyVisibility(); }

void SmsChannelPage::prepareWrite() {
    if (!policyCheck_->isChecked()) return;
    clamp(startBox_, kMaxStart);
    clamp(lengthBox_, kMaxLength);
}

void SmsChannelPage::writeOwn(int slotNumber) {
    if (slotNumber != slot::SmsContent) return;
    // The module takes whole bytes: an odd last digit is not part of what is written or kept.
    QString content = SmsContentShown(contentBox_->text(), lengthBox_->text());
    content.truncate(content.size() - content.size() % 2);
    appendWrite(ParamIdOf(slot::SmsContent), content);
    storeAfterCheck(slot::SmsContent, content);
}

std::optional<QString> SmsChannelPage::markedOwn(int slotNumber, const ParamTable& table) {
    // The length as write-all has just taken it.
    if (slotNumber == slot::SmsContent)
        return ifMarked(contentBox_, SmsContentShown(contentBox_->text(), table[slot::SmsLength]));
    return std::nullopt;
}

}  // namespace kt83
