#pragma once

#include "pages/settings_page.h"

namespace kt83 {

// SerialChannelPage ("Form10"): the serial channel page, the user-side port and active or passive mode.
class SerialChannelPage : public SettingsPage {
    Q_OBJECT
public:
    explicit SerialChannelPage(Session& session, QWidget* parent = nullptr);

protected:
    void fillOwn(int slotNumber) override;
    void writeOwn(int slotNumber) override;
    std::optional<QString> markedOwn(int slotNumber, const ParamTable& table) override;

private:
    void showPassiveAddress(bool shown);
    // The baud box as six digits with leading zeros.
    QString setting() const;

    QComboBox* baudList_ = nullptr;
    QComboBox* formatList_ = nullptr;
    QRadioButton* activeOption_ = nullptr;
    QRadioButton* passiveOption_ = nullptr;
    QLabel* passiveAddressLabel_ = nullptr;
    QLineEdit* passiveAddressBox_ = nullptr;
};

}  // namespace kt83
