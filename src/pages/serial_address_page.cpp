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
    modeList_ = makeList(frame, "Combo1",
                         AppModeTextsInOrder({mode::TransparentFixed, mode::TransparentReturn, mode::Smart,
                                              mode::Smart2, mode::GprsFormat, mode::BigPacket, mode::SmsTransparent,
                                              mode::SmsFormat, mode::MixedTransparent, mode::MixedFormat}));
    addressTypeList_ = makeList(frame, "Combo2", {QStringLiteral("HEX"), QStringLiteral("ASC"), QStringLiteral("BCD")});
    addressLengthBox_ = makeBox(frame, "Text1");
    startPositionBox_ = makeBox(frame, "Text2");
    groupMaximumBox_ = makeBox(frame, "Text3");
    targetAddressBox_ = makeBox(frame, "Text4");
    phoneNumberBox_ = makeBox(frame, "Text5");
    QLabel* label2 = makeLabel(frame, "Label2", CaptionOfSlot(slot::TargetAddress));
    QLabel* label3 = makeLabel(frame, "Label3", CaptionOfSlot(slot::AddressType));
    QLabel* label4 = makeLabel(frame, "Label4", CaptionOfSlot(slot::AddressLength));
    QLabel* label5 = makeLabel(frame, "Label5", CaptionOfSlot(slot::StartPosition));
    QLabel* label6 = makeLabel(frame, "Label6", CaptionOfSlot(slot::GroupMaximum));
    QLabel* label7 = makeLabel(frame, "Label7", CaptionOfSlot(slot::PhoneNumber));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(makeLabel(frame, "Label1", CaptionOfSlot(slot::AppMode)), 0, 0, right);
    grid->addWidget(modeList_, 0, 1);
    // Target address, address type and phone number share one place; one at most is shown.
    grid->addWidget(label2, 1, 0, right);
    grid->addWidget(targetAddressBox_, 1, 1);
    grid->addWidget(label3, 1, 0, right);
    grid->addWidget(addressTypeList_, 1, 1);
    grid->addWidget(label7, 1, 0, right);
    grid->addWidget(phoneNumberBox_, 1, 1);
    grid->addWidget(label4, 1, 2, right);
    grid->addWidget(addressLengthBox_, 1, 3);
    grid->addWidget(label5, 2, 0, right);
    grid->addWidget(startPositionBox_, 2, 1);
    grid->addWidget(label6, 2, 2, right);
    grid->addWidget(groupMaximumBox_, 2, 3);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    addressFields_ = {
        {label2, targetAddressBox_},
        {label3, addressTypeList_, label4, addressLengthBox_, label5, startPositionBox_, label6, groupMaximumBox_},
        {label7, phoneNumberBox_}};

    watch(modeList_, [this] { applyVisibility(); });
    watch(addressTypeList_);
    const auto whenUses = [this](ModeAddress address) { return [this, address] { return uses() == address; }; };
    const auto target = whenUses(ModeAddress::Target);
    const auto smart = whenUses(ModeAddress::Smart);
    const auto phone = whenUses(ModeAddress::PhoneNumber);
    // Every address field keeps the module's value, so that it is there when another mode shows it.
    bind({{slot::AppMode, modeList_},
          {slot::TargetAddress, targetAddressBox_, target, false, true},
          {slot::AddressType, addressTypeList_, smart, false, true},
          {slot::AddressLength, addressLengthBox_, smart, false, true},
          {slot::StartPosition, startPositionBox_, smart, false, true},
          {slot::GroupMaximum, groupMaximumBox_, smart, false, true},
          {slot::PhoneNumber, phoneNumberBox_, phone, false, true}});
    // The query asks in ParamId order, whatever the mode; the set writes in the order above.
    setQueryOrder({slot::AppMode, slot::TargetAddress, slot::StartPosition, slot::AddressLength, slot::GroupMaximum,
                   slot::AddressType, slot::PhoneNumber});
    setBody(frame);
    // Load: the first mode and type, with the mode's fields shown.
    modeList_->setCurrentIndex(0);
    addressTypeList_->setCurrentIndex(0);
    applyVisibility();
    clearMarks();
}

ModeAddress SerialAddressPage::uses() const { return ModeAddressOf(modeList_->currentText()); }

void SerialAddressPage::applyVisibility() { addressFields_.show(uses()); }

}  // namespace kt83
