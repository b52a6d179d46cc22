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

    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    AddressFields addressFields_;
};

}  // namespace kt83
