#pragma once

#include "pages/settings_page.h"

namespace kt83 {

// SmsChannelPage ("Form12"): the SMS channel page, the security policy and its recognition field.
class SmsChannelPage : public SettingsPage {
    Q_OBJECT
public:
    explicit SmsChannelPage(Session& session, QWidget* parent = nullptr);

protected:
    void fillOwn(int slotNumber) override;
    void afterFill() override;
    void prepareWrite() override;
    void writeOwn(int slotNumber) override;
    std::optional<QString> markedOwn(int slotNumber, const ParamTable& table) override;

private:
    void applyVisibility();
    // The content as far as the length reaches: 2 hex digits a byte.

    QCheckBox* Check1 = nullptr;
    QLineEdit* Text6 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QList<QWidget*> policyFields_;
};

}  // namespace kt83
