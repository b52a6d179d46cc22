#pragma once

#include "pages/settings_page.h"
#include "protocol/registry.h"

namespace kt83 {

// SerialAddressPage ("Form8"): the serial address mode page, the application mode and the address fields it uses.
class SerialAddressPage : public SettingsPage {
    Q_OBJECT
public:
    explicit SerialAddressPage(Session& session, QWidget* parent = nullptr);

private:
    ModeAddress uses() const;
    void applyVisibility();

    QComboBox* modeList_ = nullptr;
    QComboBox* addressTypeList_ = nullptr;
    QLineEdit* addressLengthBox_ = nullptr;
    QLineEdit* startPositionBox_ = nullptr;
    QLineEdit* groupMaximumBox_ = nullptr;
    QLineEdit* targetAddressBox_ = nullptr;
    QLineEdit* phoneNumberBox_ = nullptr;
    AddressFields addressFields_;
};

}  // namespace kt83
