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

    QComboBox* Combo2 = nullptr;
    QComboBox* Combo3 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Text1 = nullptr;
};

}  // namespace kt83
