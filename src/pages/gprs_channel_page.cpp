#include "pages/gprs_channel_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "build_settings.h"
#include "console/gb2312.h"
#include "link/identity_change.h"
#include "link/sequences.h"
#include "link/session.h"
#include "protocol/names.h"
#include "protocol/registry.h"

namespace kt83 {
namespace {

constexpr qint64 kGroupNumberMax = 4294967295LL;

QString publicServer1Domain() { return QString::fromUtf8(build::kPublicServer1Domain); }
QString publicServer2Domain() { return QString::fromUtf8(build::kPublicServer2Domain); }

}  // namespace

GprsChannelPage::GprsChannelPage(Session& session, QWidget* parent)
    : SettingsPage(session,
                   {QStringLiteral("信道设置——GPRS信道"), LinkState::GprsQuery, seqtext::kParamsRead,
                    seqtext::kParamsReadFailed, seqtext::kParamsWritten, seqtext::kParamsWriteFailed},
                   "Form11", parent) {
    QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("GPRS信道设置"));
    auto* grid = new QGridLayout(frame);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    identityEdit_ = makeBox(frame, "Text1");
    innerCodeEdit_ = makeBox(frame, "Text2");
    groupNumberEdit_ = makeBox(frame, "Text3");
    heartbeatEdit_ = makeBox(frame, "Text4");
    failureCountEdit_ = makeBox(frame, "Text5");
    mainPortEdit_ = makeBox(frame, "Text6");
    mainIpEdit_ = makeBox(frame, "Text7");
    standbyPortEdit_ = makeBox(frame, "Text8");
    standbyIpEdit_ = makeBox(frame, "Text9");
    mainDomainEdit_ = makeBox(frame, "Text10");
    standbyDomainEdit_ = makeBox(frame, "Text11");
    intervalEdit_ = makeBox(frame, "Text12");
    registrationFailuresEdit_ = makeBox(frame, "Text13");
    innerCodeEdit_->setReadOnly(true);
    auto pair = [&](const char* labelName, const QString& caption, QWidget* field, int row, int column, int span = 1) {
        grid->addWidget(makeLabel(frame, labelName, caption), row, column, right);
        grid->addWidget(field, row, column + 1, 1, span);
    };
    pair("Label5", CaptionOfSlot(slot::IdentityAddress), identityEdit_, 0, 0);
    pair("Label1", CaptionOfSlot(slot::InnerCode), innerCodeEdit_, 0, 2);
    pair("Label2", CaptionOfSlot(slot::GroupNumber), groupNumberEdit_, 0, 4);
    pair("Label3_0", CaptionOfSlot(slot::Heartbeat), heartbeatEdit_, 1, 0);
    pair("Label4_0", CaptionOfSlot(slot::FailureCount), failureCountEdit_, 1, 2);
    pair("Label3_1", CaptionOfSlot(slot::RegistrationFailures), registrationFailuresEdit_, 2, 0);
    pair("Label4_1", CaptionOfSlot(slot::IntervalTime), intervalEdit_, 2, 2);

    grid->addWidget(makeLabel(frame, "Label6", CaptionOfSlot(slot::ServerType)), 3, 0, right);
    auto* options = new QHBoxLayout;
    Option1 = new QRadioButton(QStringLiteral("自建服务器"), frame);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option3 = new QRadioButton(QStringLiteral("公共服务器1"), frame);
    Option3->setObjectName(QStringLiteral("Option3"));
    Option2 = new QRadioButton(QStringLiteral("公共服务器2"), frame);
    Option2->setObjectName(QStringLiteral("Option2"));
    for (QRadioButton* o : {Option1, Option3, Option2}) options->addWidget(o);
    options->addStretch(1);
    grid->addLayout(options, 3, 1, 1, 5);

    Combo1 = makeList(frame, "Combo1", {kNetworkUdp, kNetworkTcp});
    Combo2 = makeList(frame, "Combo2", ChannelModeTexts());
    QLabel* label7 = makeLabel(frame, "Label7", CaptionOfSlot(slot::NetworkMode));
    QLabel* label8 = makeLabel(frame, "Label8", CaptionOfSlot(slot::ChannelMode));
    grid->addWidget(label7, 4, 0, right);
    grid->addWidget(Combo1, 4, 1);
    grid->addWidget(label8, 4, 2, right);
    grid->addWidget(Combo2, 4, 3);
    networkRow_ = {label7, Combo1};
    ownServerRows_ = {label8, Combo2};
    auto ownServerPair = [&](const char* labelName, const QString& caption, QWidget* field, int row, int column,
                             int span = 1) {
        QLabel* label = makeLabel(frame, labelName, caption);
        grid->addWidget(label, row, column, right);
        grid->addWidget(field, row, column + 1, 1, span);
        ownServerRows_ << label << field;
    };
    ownServerPair("Label13", CaptionOfSlot(slot::MainIp), mainIpEdit_, 5, 0);
    ownServerPair("Label10", CaptionOfSlot(slot::MainPort), mainPortEdit_, 5, 2);
    ownServerPair("Label9", CaptionOfSlot(slot::MainDomain), mainDomainEdit_, 6, 0, 5);
    ownServerPair("Label14", CaptionOfSlot(slot::StandbyIp), standbyIpEdit_, 7, 0);
    ownServerPair("Label12", CaptionOfSlot(slot::StandbyPort), standbyPortEdit_, 7, 2);
    ownServerPair("Label11", CaptionOfSlot(slot::StandbyDomain), standbyDomainEdit_, 8, 0, 5);

    // The identity-change frame lies over the own-server rows; it is never shown with them.
    Frame2 = makeFrame(frame, "Frame2", QStringLiteral("澄岚服务器信息"));
    buildIdentityFrame();
    grid->addWidget(Frame2, 5, 0, 4, 6);
    Frame2->hide();
    grid->setRowStretch(9, 1);
    for (int c : {1, 3, 5}) grid->setColumnStretch(c, 1);

    watch(Combo1);
    watch(Combo2);
    onSelected(Option1, [this] {
        showServerRows(true, true);
        identityEdit_->setReadOnly(false);
        markOption(Option1);
        Frame2->hide();
    });
    onSelected(Option3, [this] {
        showServerRows(true, false);
        identityEdit_->setReadOnly(false);
        markOption(Option3);
    });
    onSelected(Option2, [this] {
        showServerRows(false, false);
        // The identity address then changes only through the maker's server.
        identityEdit_->setReadOnly(true);
        markOption(Option2);
    });
    const auto ownServer = [this] { return Option1->isChecked(); };
    bind({{slot::IdentityAddress, identityEdit_},
          {slot::InnerCode, innerCodeEdit_},
          {slot::GroupNumber},
          {slot::Heartbeat, heartbeatEdit_},
          {slot::FailureCount, failureCountEdit_},
          {slot::RegistrationFailures, registrationFailuresEdit_},
          {slot::IntervalTime, intervalEdit_},
          {slot::ServerType},
          {slot::NetworkMode, Combo1, ownServer},
          {slot::ChannelMode, Combo2, ownServer},
          {slot::MainIp, mainIpEdit_, ownServer},
          {slot::MainPort, mainPortEdit_, ownServer},
          {slot::MainDomain, mainDomainEdit_, ownServer},
          {slot::StandbyIp, standbyIpEdit_, ownServer},
          {slot::StandbyPort, standbyPortEdit_, ownServer},
          {slot::StandbyDomain, standbyDomainEdit_, ownServer}});
    setBody(frame);
    Combo1->setCurrentIndex(0);
    Combo2->setCurrentIndex(0);
    showServerRows(false, false);
    clearMarks();
}

void GprsChannelPage::buildIdentityFrame() {
    auto* layout = new QVBoxLayout(Frame2);
    Label15 = makeLabel(Frame2, "Label15",
                        QStringLiteral("警告！必须先设置GPRS模块的中心站为北京澄岚服务器。\n"
                                       "否则，修改身份地址过程中，有可能造成不可预计的错误!"));
    Label15->setWordWrap(true);
    layout->addWidget(Label15);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, Frame2);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    Command4 = button("Command4", QStringLiteral("修改身份地址"));
    Command5 = button("Command5", QStringLiteral("强制修改"));
    Command6 = button("Command6", QStringLiteral("查询状态"));
    Command5->hide();
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(Command4, &QPushButton::clicked, this, &GprsChannelPage::applyForChange);
    connect(Command5, &QPushButton::clicked, this, &GprsChannelPage::forceChange);
    connect(Command6, &QPushButton::clicked, this, &GprsChannelPage::queryStatus);
    // The exchange shares the link state with the sequences: offered only while none runs.
    connect(&session_.sequences, &SequenceMonitor::busyChanged, this, [this](bool busy) {
        for (QPushButton* b : {Command4, Command5, Command6}) b->setEnabled(!busy);
    });

    identityChange_ = session_.client.identityChange(this);
    connect(identityChange_, &IdentityChange::statusAsked, Label15, &QLabel::clear);
    connect(identityChange_, &IdentityChange::followUpDone, this, [this] { Frame2->setEnabled(true); });
    connect(identityChange_, &IdentityChange::status, this, &GprsChannelPage::onIdentityStatus);
    connect(identityChange_, &IdentityChange::addressWanted, this, &GprsChannelPage::askNewIdentityAddress);
    // A code without a status line leaves Label15 as it is and is shown as its number.
    connect(identityChange_, &IdentityChange::unknownStatus, this,
            [this](int code) { session_.prompts.message(QString::number(code)); });
}

void GprsChannelPage::waitForServer(const QString& status) {
    Label15->setText(status);
    Frame2->setEnabled(false);
}

void GprsChannelPage::applyForChange() {
    Label15->clear();
    identityChange_->apply();
    waitForServer(QStringLiteral("请稍等，正在为您申请修改身份地址中……"));
}

void GprsChannelPage::queryStatus() { identityChange_->queryStatus(); }

void GprsChannelPage::forceChange() {
    if (!identityChange_->force()) session_.prompts.message(QStringLiteral("请先申请修改身份地址！"));
}

void GprsChannelPage::askNewIdentityAddress() {
    const std::optional<QString> answer =
        session_.prompts.input(QStringLiteral("请输入新的身份地址"), QStringLiteral("新身份地址"));
    // Cancelled, empty or not a whole number: nothing to send.
    if (!answer) return;
    const QString text = answer->trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    const qint64 magnitude = DecimalValue(negative ? text.mid(1) : text);
    if (magnitude < 0) return;
    if (!identityChange_->changeTo(negative ? -magnitude : magnitude)) {
        session_.prompts.message(QStringLiteral("您输入的身份地址应在0到65535之间"));
        return;
    }
    waitForServer(QStringLiteral("请稍等，正在修改身份地址中……"));
}

void GprsChannelPage::onIdentityStatus(int code, const QString& text) {
    Label15->setText(text);
    if (static_cast<IdentityStatus>(code) == IdentityStatus::Conflict) Command5->show();
}

void GprsChannelPage::showServerRows(bool network, bool ownServer) {
    for (QWidget* w : networkRow_) w->setVisible(network);
    for (QWidget* w : ownServerRows_) w->setVisible(ownServer);
}

void GprsChannelPage::markOption(QRadioButton* option) {
    for (QRadioButton* o : {Option1, Option2, Option3}) setMark(o, o == option);
}

void GprsChannelPage::fillOwn(int slotNumber) {
    if (slotNumber == slot::GroupNumber) {
        groupNumberEdit_->setText(GroupNumberShown(slot(slot::GroupNumber)));
        return;
    }
    if (slotNumber != slot::ServerType) return;
    const QString server = slot(slot::ServerType);
    if (server == kServerPublic2) {
        select(Option2);
        // Not after direct entry or an abandoned read: the module cannot be asked then.
        if (session_.line.linkState() != LinkState::Idle) Frame2->show();
    } else if (server == kServerSelfBuilt) {
        select(Option1);
    } else {
        select(Option3);
        selectText(Combo1, slot(slot::NetworkMode));
    }
}

void GprsChannelPage::prepareWrite() { applyGroupNumberRule(); }

QString GprsChannelPage::applyGroupNumberRule() {
    const qint64 group = LeadingNumber(groupNumberEdit_->text());
    if (group > kGroupNumberMax || group < 0) {
        groupNumberEdit_->setText(QStringLiteral("0"));
        session_.prompts.message(QStringLiteral("数组的有效值应在0到4294967295之间！\n\r组号将被设置为0!"));
        return GroupNumberText(0);
    }
    return GroupNumberText(static_cast<uint32_t>(group));
}

void GprsChannelPage::writeOwn(int slotNumber) {
    if (slotNumber == slot::GroupNumber) {
        const QString group = GroupNumberText(
            static_cast<uint32_t>(std::clamp<qint64>(LeadingNumber(groupNumberEdit_->text()), 0, kGroupNumberMax)));
        appendWrite(ParamIdOf(slot::GroupNumber), group);
        storeAfterCheck(slot::GroupNumber, group);
        return;
    }
    if (slotNumber != slot::ServerType) return;
    const auto write = [this](int slotNumber, const QString& text) { appendWrite(ParamIdOf(slotNumber), text); };
    if (Option1->isChecked()) {
        // The own server's addresses follow as bound fields. The module never receives an empty
        // domain name from this page.
        write(slot::ServerType, kServerSelfBuilt);
        storeAfterCheck(slot::ServerType, kServerSelfBuilt);
        if (mainDomainEdit_->text().isEmpty()) mainDomainEdit_->setText(QStringLiteral(" "));
        if (standbyDomainEdit_->text().isEmpty()) standbyDomainEdit_->setText(QStringLiteral(" "));
        return;
    }
    // A public server: the module is given the server's fixed address.
    const bool second = Option2->isChecked();
    const QString server = second ? kServerPublic2 : kServerPublic1;
    const QString network = second ? kNetworkTcp : Combo1->currentText();
    write(slot::ServerType, server);
    storeAfterCheck(slot::ServerType, server);
    write(slot::NetworkMode, network);
    if (!second) storeAfterCheck(slot::NetworkMode, network);
    write(slot::ChannelMode, ChannelModeTexts()[0]);
    write(slot::MainIp, QStringLiteral("0.0.0.0"));
    if (second) {
        write(slot::MainPort, QStringLiteral("2573"));
    } else {
        write(slot::MainPort, network == kNetworkTcp ? QStringLiteral("10000") : QStringLiteral("20000"));
    }
    write(slot::MainDomain, second ? publicServer2Domain() : publicServer1Domain());
    storeAfterCheck(slot::MainDomain, publicServer1Domain());
}

std::optional<QString> GprsChannelPage::markedOwn(int slotNumber, const ParamTable&) {
    switch (slotNumber) {
        case slot::ServerType:
            // The first public server leaves the slot as it is.
            if (!isMarked(Option1) && !isMarked(Option2)) return std::nullopt;
            if (Option1->isChecked()) return kServerSelfBuilt;
            if (Option2->isChecked()) return kServerPublic2;
            return std::nullopt;
        case slot::GroupNumber:
            if (!isMarked(groupNumberEdit_)) return std::nullopt;
            return applyGroupNumberRule();
        default:
            return std::nullopt;
    }
}

void GprsChannelPage::afterSetDone() {
    if (Option2->isChecked()) Frame2->show();
}

}  // namespace kt83
