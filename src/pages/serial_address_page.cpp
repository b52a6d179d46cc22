#include "pages/serial_address_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "link/sequences.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/run_state.h"

namespace kt83 {
SerialAddressPage::SerialAddressPage(Session& session, QWidget* parent)
    : SettingsPage(
          session,
          {QStringLiteral("应用设置——串口地址模式"), LinkState::SerialAddressQuery, QStringLiteral("参数查询完成！"),
           seqtext::kReadFailed, seqtext::kParamsWritten, seqtext::kWriteFailed},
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
    QLabel* label2 = makeLabel(frame, "Label2", CaptionOfSlot(slot::TargetAddress));
    QLabel* label3 = makeLabel(frame, "Label3", CaptionOfSlot(slot::AddressType));
    QLabel* label4 = makeLabel(frame, "Label4", CaptionOfSlot(slot::AddressLength));
    QLabel* label5 = makeLabel(frame, "Label5", CaptionOfSlot(slot::StartPosition));
    QLabel* label6 = makeLabel(frame, "Label6", CaptionOfSlot(slot::GroupMaximum));
    QLabel* label7 = makeLabel(frame, "Label7", CaptionOfSlot(slot::PhoneNumber));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(makeLabel(frame, "Label1", CaptionOfSlot(slot::AppMode)), 0, 0, right);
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
    addressFields_ = {{label2, Text4}, {label3, Combo2, label4, Text1, label5, Text2, label6, Text3}, {label7, Text5}};

    watch(Combo1, [this] { applyVisibility(); });
    watch(Combo2);
    const auto whenUses = [this](ModeAddress address) { return [this, address] { return uses() == address; }; };
    const auto target = whenUses(ModeAddress::Target);
    const auto smart = whenUses(ModeAddress::Smart);
    const auto phone = whenUses(ModeAddress::PhoneNumber);
    // Every address field keeps the module's value, so that it is there when another mode shows it.
    bind({{slot::AppMode, Combo1},
          {slot::TargetAddress, Text4, target, false, true},
          {slot::AddressType, Combo2, smart, false, true},
          {slot::AddressLength, Text1, smart, false, true},
          {slot::StartPosition, Text2, smart, false, true},
          {slot::GroupMaximum, Text3, smart, false, true},
          {slot::PhoneNumber, Text5, phone, false, true}});
    // The query asks in ParamId order, whatever the mode; the set writes in the order above.
    setQueryOrder({slot::AppMode, slot::TargetAddress, slot::StartPosition, slot::AddressLength, slot::GroupMaximum,
                   slot::AddressType, slot::PhoneNumber});
    setBody(frame);
    // Load: the first mode and type, with the mode's fields shown.
    Combo1->setCurrentIndex(0);
    Combo2->setCurrentIndex(0);
    applyVisibility();
    clearMarks();
}

ModeAddress SerialAddressPage::uses() const { return ModeAddressOf(Combo1->currentText()); }

void SerialAddressPage::applyVisibility() { addressFields_.show(uses()); }

}  // namespace kt83
