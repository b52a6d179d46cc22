#pragma once

#include "pages/settings_page.h"

class QPushButton;

namespace kt83 {

class IdentityChange;

// GprsChannelPage ("Form11"): the GPRS channel page, identity, counters and the centre-station server.
class GprsChannelPage : public SettingsPage {
    Q_OBJECT
public:
    explicit GprsChannelPage(Session& session, QWidget* parent = nullptr);

    // The frame of the identity-address change through the maker's server.
    QGroupBox* identityFrame() const { return identityFrame_; }

    // The identity-address change: 修改身份地址, 强制修改, 查询状态; the exchange itself is the
    // client's, the page shows it.
    void applyForChange();  // Command4
    void forceChange();     // Command5
    void queryStatus();     // Command6
    IdentityChange& identityChange() { return *identityChange_; }

protected:
    void fillOwn(int slotNumber) override;
    void prepareWrite() override;
    void writeOwn(int slotNumber) override;
    std::optional<QString> markedOwn(int slotNumber, const ParamTable& table) override;
    void afterSetDone() override;

private:
    void showServerRows(bool network, bool ownServer);
    void buildIdentityFrame();
    void onIdentityStatus(int code, const QString& text);
    // The first grant after an application: asks for the new address and sends it.
    void askNewIdentityAddress();
    void waitForServer(const QString& status);
    void markOption(QRadioButton* option);
    // The group number's eight hex digits; out of range it becomes 0, with its message.
    QString applyGroupNumberRule();

    QLineEdit* identityEdit_ = nullptr;              // Text1
    QLineEdit* innerCodeEdit_ = nullptr;             // Text2
    QLineEdit* groupNumberEdit_ = nullptr;           // Text3
    QLineEdit* heartbeatEdit_ = nullptr;             // Text4
    QLineEdit* failureCountEdit_ = nullptr;          // Text5
    QLineEdit* mainPortEdit_ = nullptr;              // Text6
    QLineEdit* mainIpEdit_ = nullptr;                // Text7
    QLineEdit* standbyPortEdit_ = nullptr;           // Text8
    QLineEdit* standbyIpEdit_ = nullptr;             // Text9
    QLineEdit* mainDomainEdit_ = nullptr;            // Text10
    QLineEdit* standbyDomainEdit_ = nullptr;         // Text11
    QLineEdit* intervalEdit_ = nullptr;              // Text12
    QLineEdit* registrationFailuresEdit_ = nullptr;  // Text13
    QComboBox* networkModeList_ = nullptr;           // Combo1
    QComboBox* channelModeList_ = nullptr;           // Combo2
    QRadioButton* ownServerOption_ = nullptr;        // Option1 "自建服务器"
    QRadioButton* publicServer2Option_ = nullptr;    // Option2 "公共服务器2"
    QRadioButton* publicServer1Option_ = nullptr;    // Option3 "公共服务器1"
    QGroupBox* identityFrame_ = nullptr;             // Frame2
    QLabel* identityStatusLabel_ = nullptr;          // Label15
    QPushButton* applyIdentityButton_ = nullptr;     // Command4
    QPushButton* forceIdentityButton_ = nullptr;     // Command5
    QPushButton* queryIdentityButton_ = nullptr;     // Command6
    IdentityChange* identityChange_ = nullptr;
    QList<QWidget*> networkRow_;
    QList<QWidget*> ownServerRows_;
};

}  // namespace kt83
