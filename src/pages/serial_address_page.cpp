#include "pages/serial_address_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "link/names.h"
#include "link/registry.h"
#include "link/run_state.h"

namespace kt83 {
namespace {

const QString kTarget = QStringLiteral("目标地址：");
const QString kLength = QStringLiteral("地址  长度：");
const QString kStart = QStringLiteral("开始位置：");
const QString kGroupMax = QStringLiteral("组内最大数：");
const QString kPhone = QStringLiteral("默认手机号：");

}  // namespace

Form8::Form8(Session& session, QWidget* parent)
    : SettingsPage(
          session,
          {QStringLiteral("应用设置——串口地址模式"), LinkState::SerialAddressQuery, QStringLiteral("参数查询完成！"),
           QStringLiteral("查询失败！"), QStringLiteral("参数设置完成！"), QStringLiteral("设置失败！")},
          "Form8", parent) {
    QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("串口地址模式设置"));
    auto* grid = new QGridLayout(frame);
    Combo1 = makeList(frame, "Combo1",
                      AppModeTextsInOrder({mode::TransparentFixed, mode::TransparentReturn, mode::Smart, mode::Smart2,
                                           mode::GprsFormat, mode::BigPacket, mode::SmsTransparent, mode::SmsFormat,
                                           mode::MixedTransparent, mode::MixedFormat}));
    Combo2 = makeList(frame, "Combo2", {QStringLiteral("HEX"), QStringLiteral("ASC"), QStringLiteral("BCD")});
    Text1 = makeBox(frame, "Text1");
    Text2 = makeBox(frame, "Text2");
    Text3 = makeBox(frame, "Text3");
    Text4 = makeBox(frame, "Text4");
    Text5 = makeBox(frame, "Text5");
    QLabel* label2 = makeLabel(frame, "Label2", kTarget);
    QLabel* label3 = makeLabel(frame, "Label3", QStringLiteral("地址类型："));
    QLabel* label4 = makeLabel(frame, "Label4", kLength);
    QLabel* label5 = makeLabel(frame, "Label5", kStart);
    QLabel* label6 = makeLabel(frame, "Label6", kGroupMax);
    QLabel* label7 = makeLabel(frame, "Label7", kPhone);

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(makeLabel(frame, "Label1", QStringLiteral("串口地址模式")), 0, 0, right);
    grid->addWidget(Combo1, 0, 1);
    // Target address, address type and phone number share one place; one at most is shown.
    grid->addWidget(label2, 1, 0, right);
    grid->addWidget(Text4, 1, 1);
    grid->addWidget(label3, 1, 0, right);
    grid->addWidget(Combo2, 1, 1);
    grid->addWidget(label7, 1, 0, right);
    grid->addWidget(Text5, 1, 1);
    grid->addWidget(label4, 1, 2, right);
    grid->addWidget(Text1, 1, 3);
    grid->addWidget(label5, 2, 0, right);
    grid->addWidget(Text2, 2, 1);
    grid->addWidget(label6, 2, 2, right);
    grid->addWidget(Text3, 2, 3);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    addressFields_ = {label2, label3, label4, label5, label6, label7, Combo2, Text1, Text2, Text3, Text4, Text5};

    watch(Combo1, [this] { applyVisibility(); });
    watch(Combo2);
    setBody(frame);
    // Load: the first mode and type, with the mode's fields shown.
    Combo1->setCurrentIndex(0);
    Combo2->setCurrentIndex(0);
    applyVisibility();
    SetBrack();
}

ModeAddress Form8::uses() const { return ModeAddressOf(Combo1->currentText()); }

void Form8::applyVisibility() {
    for (QWidget* w : addressFields_) w->hide();
    auto show = [this](std::initializer_list<const char*> names) {
        for (const char* name : names) findChild<QWidget*>(QString::fromLatin1(name))->show();
    };
    switch (uses()) {
        case ModeAddress::Target:
            show({"Label2", "Text4"});
            break;
        case ModeAddress::Smart:
            show({"Label3", "Combo2", "Label4", "Text1", "Label5", "Text2", "Label6", "Text3"});
            break;
        case ModeAddress::PhoneNumber:
            show({"Label7", "Text5"});
            break;
        case ModeAddress::None:
            break;
    }
}

void Form8::fill() {
    selectText(Combo1, slot(slot::AppMode));
    selectText(Combo2, slot(slot::AddressType));
    Text1->setText(slot(slot::AddressLength));
    Text2->setText(slot(slot::StartPosition));
    Text3->setText(slot(slot::GroupMaximum));
    Text4->setText(slot(slot::TargetAddress));
    Text5->setText(slot(slot::PhoneNumber));
}

QStringList Form8::queryIds() const {
    return {QStringLiteral("000F02"), QStringLiteral("000F03"), QStringLiteral("000F04"), QStringLiteral("000F05"),
            QStringLiteral("000F06"), QStringLiteral("000F07"), QStringLiteral("000F08")};
}

QVector<FieldCheck> Form8::fieldChecks() const {
    switch (uses()) {
        case ModeAddress::Target:
            return {{Text4, kTarget, FieldCheck::Word}};
        case ModeAddress::Smart:
            return {{Text1, kLength, FieldCheck::Byte},
                    {Text2, kStart, FieldCheck::Byte},
                    {Text3, kGroupMax, FieldCheck::Byte}};
        case ModeAddress::PhoneNumber:
            return {{Text5, kPhone, FieldCheck::PhoneNumber}};
        case ModeAddress::None:
            break;
    }
    return {};
}

void Form8::buildWriteList() {
    const QString mode = Combo1->currentText();
    slot(slot::AppMode) = mode;
    appendWrite(QStringLiteral("000F02"), mode);
    switch (uses()) {
        case ModeAddress::Target:
            appendWrite(QStringLiteral("000F03"), Text4->text());
            slot(slot::TargetAddress) = Text4->text();
            break;
        case ModeAddress::Smart:
            appendWrite(QStringLiteral("000F07"), Combo2->currentText());
            appendWrite(QStringLiteral("000F05"), Text1->text());
            appendWrite(QStringLiteral("000F04"), Text2->text());
            appendWrite(QStringLiteral("000F06"), Text3->text());
            slot(slot::AddressType) = Combo2->currentText();
            slot(slot::AddressLength) = Text1->text();
            slot(slot::StartPosition) = Text2->text();
            slot(slot::GroupMaximum) = Text3->text();
            break;
        case ModeAddress::PhoneNumber:
            appendWrite(QStringLiteral("000F08"), Text5->text());
            slot(slot::PhoneNumber) = Text5->text();
            break;
        case ModeAddress::None:
            break;
    }
}

std::optional<QString> Form8::markedSlotText(int slotNumber, const ParamTable&) {
    switch (slotNumber) {
        case slot::AppMode:
            return ifMarked(Combo1, Combo1->currentText());
        case slot::TargetAddress:
            return ifMarked(Text4, Text4->text());
        case slot::StartPosition:
            return ifMarked(Text2, Text2->text());
        case slot::AddressLength:
            return ifMarked(Text1, Text1->text());
        case slot::GroupMaximum:
            return ifMarked(Text3, Text3->text());
        case slot::AddressType:
            return ifMarked(Combo2, Combo2->currentText());
        case slot::PhoneNumber:
            return ifMarked(Text5, Text5->text());
        default:
            return std::nullopt;
    }
}

}  // namespace kt83
