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

    QCheckBox* policyCheck_ = nullptr;
    QLineEdit* startBox_ = nullptr;
    QLineEdit* lengthBox_ = nullptr;
    QLineEdit* contentBox_ = nullptr;
    QList<QWidget*> policyFields_;
};

}  // namespace kt83
