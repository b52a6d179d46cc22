#include "pages/sms_channel_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "console/gb2312.h"
#include "link/names.h"
#include "link/run_state.h"

namespace kt83 {
namespace {

const QString kStart = QStringLiteral("开始位置：");
const QString kLength = QStringLiteral("识别长度：");
const QString kContent = QStringLiteral("识别内容：");

// Rewrites a box holding a number above max to max.
void clamp(QLineEdit* box, qint64 max) {
    if (DecimalValue(box->text()) > max) box->setText(QString::number(max));
}

}  // namespace

Form12::Form12(Session& session, QWidget* parent)
    : SettingsPage(
          session,
          {QStringLiteral("信道设置——短信信道"), LinkState::SmsQuery, QStringLiteral("参数读取完成！"),
           QStringLiteral("参数读取失败！"), QStringLiteral("参数设置完成！"), QStringLiteral("参数设置失败！")},
          "Form12", parent) {
    QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("短信信道设置"));
    auto* grid = new QGridLayout(frame);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    Check1 = new QCheckBox(QStringLiteral("安全策略使能"), frame);
    Check1->setObjectName(QStringLiteral("Check1"));
    grid->addWidget(Check1, 0, 0, 1, 2);
    QLabel* label1 = makeLabel(frame, "Label1", kStart);
    QLabel* label2 = makeLabel(frame, "Label2", kLength);
    QLabel* label3 = makeLabel(frame, "Label3", kContent);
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
    setBody(frame);
    applyVisibility();
    SetBrack();
}

void Form12::applyVisibility() {
    for (QWidget* w : policyFields_) w->setVisible(Check1->isChecked());
}

QString Form12::cutContent(const QString& content, const QString& length) const {
    const qint64 n = DecimalValue(length);
    return content.left(n > 0 ? static_cast<int>(std::min<qint64>(n, 4) * 2) : 0);
}

void Form12::fill() {
    if (slot(slot::SmsPolicy) == kOn) {
        Check1->setChecked(true);
        Text6->setText(slot(slot::SmsStart));
        Text1->setText(slot(slot::SmsLength));
        Text2->setText(cutContent(slot(slot::SmsContent), slot(slot::SmsLength)));
    } else {
        Check1->setChecked(false);
    }
    applyVisibility();
}

QStringList Form12::queryIds() const {
    return {QStringLiteral("000451"), QStringLiteral("000452"), QStringLiteral("000453"), QStringLiteral("000454")};
}

void Form12::prepareWrite() {
    if (!Check1->isChecked()) return;
    clamp(Text6, 255);
    clamp(Text1, 4);
}

QVector<FieldCheck> Form12::fieldChecks() const {
    if (!Check1->isChecked()) return {};
    return {{Text6, kStart, FieldCheck::Byte},
            {Text1, kLength, FieldCheck::Byte},
            {Text2, kContent, FieldCheck::HexDigits}};
}

void Form12::buildWriteList() {
    if (!Check1->isChecked()) {
        appendWrite(QStringLiteral("000451"), kOff);
        slot(slot::SmsPolicy) = kOff;
        return;
    }
    appendWrite(QStringLiteral("000451"), kOn);
    slot(slot::SmsPolicy) = kOn;
    appendWrite(QStringLiteral("000452"), Text6->text());
    slot(slot::SmsStart) = Text6->text();
    appendWrite(QStringLiteral("000453"), Text1->text());
    slot(slot::SmsLength) = Text1->text();
    // The module takes whole bytes: an odd last digit is not part of what is written or kept.
    QString content = cutContent(Text2->text(), Text1->text());
    content.truncate(content.size() - content.size() % 2);
    appendWrite(QStringLiteral("000454"), content);
    slot(slot::SmsContent) = content;
}

std::optional<QString> Form12::markedSlotText(int slotNumber, const ParamTable& table) {
    switch (slotNumber) {
        case slot::SmsPolicy:
            return ifMarked(Check1, Check1->isChecked() ? kOn : kOff);
        case slot::SmsStart:
            return ifMarked(Text6, Text6->text());
        case slot::SmsLength:
            return ifMarked(Text1, Text1->text());
        // The length as write-all has just taken it.
        case slot::SmsContent:
            return ifMarked(Text2, cutContent(Text2->text(), table[slot::SmsLength]));
        default:
            return std::nullopt;
    }
}

}  // namespace kt83
