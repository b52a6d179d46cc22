/*
 * Lays out the GPRS channel settings and adapts them to the chosen kind of server. Most fields are
 * plain bindings handled by the base class, while the group number and the server type go through
 * the page's own fill, write and mark functions. Choosing a server decides which rows are visible
 * and whether the identity address can be edited. For the second public server a separate frame
 * lets the user change that address through an exchange with the server, whose signals update the
 * status text, the prompts and the buttons.
 */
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

#include "console/gb2312.h"
#include "link/identity_change.h"
#include "link/sequences.h"
#include "link/session.h"
#include "protocol/names.h"
#include "protocol/registry.h"

namespace kt83 {
namespace {

// The frame's grid, top to bottom; three label and field pairs side by side.
enum GridRow : int {
    kIdentityRow,
    kHeartbeatRow,
    kRegistrationRow,
    kServerKindRow,
    kNetworkRow,
    kMainAddressRow,
    kMainDomainRow,
    kStandbyAddressRow,
    kStandbyDomainRow,
    // Nine rows, numbered 0 to 8; the constructor gives the row after them the spare height.
    kRowCount,
};
enum GridColumn : int {
    // Labels and fields alternate, so a field's column is its label's column plus one, which the
    // pair helpers in the constructor rely on.
    kFirstLabel,
    kFirstField,
    kSecondLabel,
    kSecondField,
    kThirdLabel,
    kThirdField,
    // Six columns, so kWideSpan is 6 - 1 = 5 and a wide field covers columns 1 to 5.
    kColumnCount,
};
// A wide field reaches from its label to the right edge.
constexpr int kWideSpan = kColumnCount - kFirstField;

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
    // The inner code can be shown but not typed in.
    innerCodeEdit_->setReadOnly(true);
    // Takes the label's column and puts the field to its right; span counts the field's columns
    // without the label.
    auto pair = [&](const char* labelName, const QString& caption, QWidget* field, int row, int column, int span = 1) {
        grid->addWidget(makeLabel(frame, labelName, caption), row, column, right);
        grid->addWidget(field, row, column + 1, 1, span);
    };
    pair("Label5", CaptionOfSlot(slot::IdentityAddress), identityEdit_, kIdentityRow, kFirstLabel);
    pair("Label1", CaptionOfSlot(slot::InnerCode), innerCodeEdit_, kIdentityRow, kSecondLabel);
    pair("Label2", CaptionOfSlot(slot::GroupNumber), groupNumberEdit_, kIdentityRow, kThirdLabel);
    pair("Label3_0", CaptionOfSlot(slot::Heartbeat), heartbeatEdit_, kHeartbeatRow, kFirstLabel);
    pair("Label4_0", CaptionOfSlot(slot::FailureCount), failureCountEdit_, kHeartbeatRow, kSecondLabel);
    pair("Label3_1", CaptionOfSlot(slot::RegistrationFailures), registrationFailuresEdit_, kRegistrationRow,
         kFirstLabel);
    pair("Label4_1", CaptionOfSlot(slot::IntervalTime), intervalEdit_, kRegistrationRow, kSecondLabel);

    grid->addWidget(makeLabel(frame, "Label6", CaptionOfSlot(slot::ServerType)), kServerKindRow, kFirstLabel, right);
    auto* options = new QHBoxLayout;
    ownServerOption_ = new QRadioButton(QStringLiteral("自建服务器"), frame);
    ownServerOption_->setObjectName(QStringLiteral("Option1"));
    publicServer1Option_ = new QRadioButton(QStringLiteral("公共服务器1"), frame);
    publicServer1Option_->setObjectName(QStringLiteral("Option3"));
    publicServer2Option_ = new QRadioButton(QStringLiteral("公共服务器2"), frame);
    publicServer2Option_->setObjectName(QStringLiteral("Option2"));
    for (QRadioButton* o : {ownServerOption_, publicServer1Option_, publicServer2Option_}) options->addWidget(o);
    options->addStretch(1);
    grid->addLayout(options, kServerKindRow, kFirstField, 1, kWideSpan);

    networkModeList_ = makeList(frame, "Combo1", {kNetworkUdp, kNetworkTcp});
    channelModeList_ = makeList(frame, "Combo2", ChannelModeTexts());
    QLabel* label7 = makeLabel(frame, "Label7", CaptionOfSlot(slot::NetworkMode));
    QLabel* label8 = makeLabel(frame, "Label8", CaptionOfSlot(slot::ChannelMode));
    grid->addWidget(label7, kNetworkRow, kFirstLabel, right);
    grid->addWidget(networkModeList_, kNetworkRow, kFirstField);
    grid->addWidget(label8, kNetworkRow, kSecondLabel, right);
    grid->addWidget(channelModeList_, kNetworkRow, kSecondField);
    // The network mode is kept apart from the own-server rows because the first public server
    // shows it too. The channel mode shares its grid row but goes with the own server.
    networkRow_ = {label7, networkModeList_};
    ownServerRows_ = {label8, channelModeList_};
    // Works like pair, but also remembers label and field so that showServerRows can hide and show
    // them together.
    auto ownServerPair = [&](const char* labelName, const QString& caption, QWidget* field, int row, int column,
                             int span = 1) {
        QLabel* label = makeLabel(frame, labelName, caption);
        grid->addWidget(label, row, column, right);
        grid->addWidget(field, row, column + 1, 1, span);
        ownServerRows_ << label << field;
    };
    ownServerPair("Label13", CaptionOfSlot(slot::MainIp), mainIpEdit_, kMainAddressRow, kFirstLabel);
    ownServerPair("Label10", CaptionOfSlot(slot::MainPort), mainPortEdit_, kMainAddressRow, kSecondLabel);
    ownServerPair("Label9", CaptionOfSlot(slot::MainDomain), mainDomainEdit_, kMainDomainRow, kFirstLabel, kWideSpan);
    ownServerPair("Label14", CaptionOfSlot(slot::StandbyIp), standbyIpEdit_, kStandbyAddressRow, kFirstLabel);
    ownServerPair("Label12", CaptionOfSlot(slot::StandbyPort), standbyPortEdit_, kStandbyAddressRow, kSecondLabel);
    ownServerPair("Label11", CaptionOfSlot(slot::StandbyDomain), standbyDomainEdit_, kStandbyDomainRow, kFirstLabel,
                  kWideSpan);

    // The identity-change frame lies over the own-server rows; it is never shown with them.
    identityFrame_ = makeFrame(frame, "Frame2", QStringLiteral("澄岚服务器信息"));
    buildIdentityFrame();
    // Spans 9 - 5 = 4 rows from the main address down to the standby domain, over all six columns.
    grid->addWidget(identityFrame_, kMainAddressRow, kFirstLabel, kRowCount - kMainAddressRow, kColumnCount);
    identityFrame_->hide();
    grid->setRowStretch(kRowCount, 1);
    for (int c : {kFirstField, kSecondField, kThirdField}) grid->setColumnStretch(c, 1);

    watch(networkModeList_);
    watch(channelModeList_);
    onSelected(ownServerOption_, [this] {
        showServerRows(true, true);
        identityEdit_->setReadOnly(false);
        markOption(ownServerOption_);
        // The rows just shown occupy the same grid cells as this frame, so it has to go.
        identityFrame_->hide();
    });
    onSelected(publicServer1Option_, [this] {
        showServerRows(true, false);
        identityEdit_->setReadOnly(false);
        markOption(publicServer1Option_);
    });
    // Choosing this server does not bring up the identity frame by itself; fillOwn or afterSetDone
    // shows it, once a read or a set has taken place.
    onSelected(publicServer2Option_, [this] {
        showServerRows(false, false);
        // The identity address then changes only through the maker's server.
        identityEdit_->setReadOnly(true);
        markOption(publicServer2Option_);
    });
    // Looks at the button each time it is called, so the bindings that carry it follow the current
    // choice, not the one at construction.
    const auto ownServer = [this] { return ownServerOption_->isChecked(); };
    // The group number and the server type have no widget here: fillOwn, writeOwn and markedOwn
    // handle them. The server type must stay ahead of the domain slots, because writeOwn fills
    // empty domain boxes when it reaches that entry, and the domain texts are taken afterwards.
    bind({{slot::IdentityAddress, identityEdit_},
          {slot::InnerCode, innerCodeEdit_},
          {slot::GroupNumber},
          {slot::Heartbeat, heartbeatEdit_},
          {slot::FailureCount, failureCountEdit_},
          {slot::RegistrationFailures, registrationFailuresEdit_},
          {slot::IntervalTime, intervalEdit_},
          {slot::ServerType},
          {slot::NetworkMode, networkModeList_, ownServer},
          {slot::ChannelMode, channelModeList_, ownServer},
          {slot::MainIp, mainIpEdit_, ownServer},
          {slot::MainPort, mainPortEdit_, ownServer},
          {slot::MainDomain, mainDomainEdit_, ownServer},
          {slot::StandbyIp, standbyIpEdit_, ownServer},
          {slot::StandbyPort, standbyPortEdit_, ownServer},
          {slot::StandbyDomain, standbyDomainEdit_, ownServer}});
    setBody(frame);
    networkModeList_->setCurrentIndex(0);
    channelModeList_->setCurrentIndex(0);
    // With no server chosen yet, neither the network row nor the own-server rows are visible.
    showServerRows(false, false);
    // Comes last, so that setting the lists' first entries above does not leave them marked as
    // changed by the user.
    clearMarks();
}

// Needs identityFrame_ to exist already; the constructor creates the frame just before the call.
void GprsChannelPage::buildIdentityFrame() {
    auto* layout = new QVBoxLayout(identityFrame_);
    identityStatusLabel_ = makeLabel(identityFrame_, "Label15",
                                     QStringLiteral("警告！必须先设置GPRS模块的中心站为北京澄岚服务器。\n"
                                                    "否则，修改身份地址过程中，有可能造成不可预计的错误!"));
    identityStatusLabel_->setWordWrap(true);
    layout->addWidget(identityStatusLabel_);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, identityFrame_);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    applyIdentityButton_ = button("Command4", QStringLiteral("修改身份地址"));
    forceIdentityButton_ = button("Command5", QStringLiteral("强制修改"));
    queryIdentityButton_ = button("Command6", QStringLiteral("查询状态"));
    // Forcing a change is offered once the server has reported a conflict, in onIdentityStatus.
    forceIdentityButton_->hide();
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(applyIdentityButton_, &QPushButton::clicked, this, &GprsChannelPage::applyForChange);
    connect(forceIdentityButton_, &QPushButton::clicked, this, &GprsChannelPage::forceChange);
    connect(queryIdentityButton_, &QPushButton::clicked, this, &GprsChannelPage::queryStatus);
    // The exchange shares the link state with the sequences: offered only while none runs.
    connect(&session_.sequences, &SequenceMonitor::busyChanged, this, [this](bool busy) {
        // This switches the single buttons, while waitForServer disables the frame around them. Qt
        // needs both enabled before a button can be clicked, so the end of a sequence does not
        // free the buttons while the server's answer is still awaited.
        for (QPushButton* b : {applyIdentityButton_, forceIdentityButton_, queryIdentityButton_}) b->setEnabled(!busy);
    });

    // The signals are connected here, before any button can start the exchange, so no answer goes
    // unseen.
    identityChange_ = session_.client.identityChange(this);
    connect(identityChange_, &IdentityChange::statusAsked, identityStatusLabel_, &QLabel::clear);
    // Lifts the lock that waitForServer put on the frame.
    connect(identityChange_, &IdentityChange::followUpDone, this, [this] { identityFrame_->setEnabled(true); });
    connect(identityChange_, &IdentityChange::status, this, &GprsChannelPage::onIdentityStatus);
    connect(identityChange_, &IdentityChange::addressWanted, this, &GprsChannelPage::askNewIdentityAddress);
    // A code without a status line leaves identityStatusLabel_ as it is and is shown as its number.
    connect(identityChange_, &IdentityChange::unknownStatus, this,
            [this](int code) { session_.prompts.message(QString::number(code)); });
}

// Shows what is being waited for and locks the whole frame, so no second request can be started
// from it. The lock stays until followUpDone arrives.
void GprsChannelPage::waitForServer(const QString& status) {
    identityStatusLabel_->setText(status);
    identityFrame_->setEnabled(false);
}

void GprsChannelPage::applyForChange() {
    // Removes the text of an earlier exchange before the new one starts.
    identityStatusLabel_->clear();
    identityChange_->apply();
    waitForServer(QStringLiteral("请稍等，正在为您申请修改身份地址中……"));
}

void GprsChannelPage::queryStatus() { identityChange_->queryStatus(); }

void GprsChannelPage::forceChange() {
    // A false result means there is nothing to force yet, so the user is told to apply for the
    // change first.
    if (!identityChange_->force()) session_.prompts.message(QStringLiteral("请先申请修改身份地址！"));
}

// Runs when the exchange asks for the new address. Each early return leaves the frame unlocked, as
// waitForServer is reached only after changeTo has accepted the number.
void GprsChannelPage::askNewIdentityAddress() {
    const std::optional<QString> answer =
        session_.prompts.input(QStringLiteral("请输入新的身份地址"), QStringLiteral("新身份地址"));
    // Cancelled, empty or not a whole number: nothing to send.
    if (!answer) return;
    const QString text = answer->trimmed();
    // The sign is split off so that a negative number is not mistaken for text that is no number.
    // For -5 the magnitude is 5 and changeTo is given -5, so its refusal brings up the range
    // message rather than silence.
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
    identityStatusLabel_->setText(text);
    // The button stays visible from then on; other status codes change just the text.
    if (static_cast<IdentityStatus>(code) == IdentityStatus::Conflict) forceIdentityButton_->show();
}

// The own server uses true, true; the first public server true, false; the second public server
// false, false.
void GprsChannelPage::showServerRows(bool network, bool ownServer) {
    for (QWidget* w : networkRow_) w->setVisible(network);
    for (QWidget* w : ownServerRows_) w->setVisible(ownServer);
}

void GprsChannelPage::markOption(QRadioButton* option) {
    // Clears the marks of the other two options, so at most one is marked and markedOwn sees the
    // latest choice.
    for (QRadioButton* o : {ownServerOption_, publicServer2Option_, publicServer1Option_}) setMark(o, o == option);
}

// Fills the two slots that were bound without a widget; a call for another slot does nothing.
void GprsChannelPage::fillOwn(int slotNumber) {
    if (slotNumber == slot::GroupNumber) {
        // The slot holds the number as hexadecimal digits while the box shows it in decimal, hence
        // the conversion here and its reverse in applyGroupNumberRule.
        groupNumberEdit_->setText(GroupNumberShown(slot(slot::GroupNumber)));
        return;
    }
    // From here on the slot's text decides which option is selected.
    if (slotNumber != slot::ServerType) return;
    const QString server = slot(slot::ServerType);
    if (server == kServerPublic2) {
        select(publicServer2Option_);
        // Not after direct entry or an abandoned read: the module cannot be asked then.
        if (session_.line.linkState() != LinkState::Idle) identityFrame_->show();
    } else if (server == kServerSelfBuilt) {
        select(ownServerOption_);
    } else {
        // Any text other than the two above, an empty one included, selects the first public
        // server.
        select(publicServer1Option_);
        // The binding of the network mode carries the own-server condition, so for this server the
        // list is filled here.
        selectText(networkModeList_, slot(slot::NetworkMode));
    }
}

// The returned digits are not needed here: the call is made so that the box holds a valid number,
// and the user has seen the message, before writeOwn reads it.
void GprsChannelPage::prepareWrite() { applyGroupNumberRule(); }

// Returns the group number in the form the slot keeps. A number the conversion refuses, such as
// one above 4294967295, is replaced in the box as well, so page and result agree and a later call
// does not repeat the message.
QString GprsChannelPage::applyGroupNumberRule() {
    if (const std::optional<QString> digits = GroupNumberOfShown(groupNumberEdit_->text())) return *digits;
    // Out of range the page does not refuse: the number becomes 0, and says so.
    groupNumberEdit_->setText(QStringLiteral("0"));
    session_.prompts.message(QStringLiteral("数组的有效值应在0到4294967295之间！\n\r组号将被设置为0!"));
    return GroupNumberText(0);
}

void GprsChannelPage::writeOwn(int slotNumber) {
    if (slotNumber == slot::GroupNumber) {
        // The set's prepareWrite brought the box within range.
        const QString group = GroupNumberOfShown(groupNumberEdit_->text()).value_or(GroupNumberText(0));
        // The same text is queued for the module and handed on for the slot, so the two cannot
        // differ.
        appendWrite(ParamIdOf(slot::GroupNumber), group);
        storeAfterCheck(slot::GroupNumber, group);
        return;
    }
    if (slotNumber != slot::ServerType) return;
    // Queues the text for sending and leaves the slot alone; where the slot is to change too,
    // storeAfterCheck is called separately.
    const auto write = [this](int slotNumber, const QString& text) { appendWrite(ParamIdOf(slotNumber), text); };
    if (ownServerOption_->isChecked()) {
        // The own server's addresses follow as bound fields. The module never receives an empty
        // domain name from this page.
        write(slot::ServerType, kServerSelfBuilt);
        storeAfterCheck(slot::ServerType, kServerSelfBuilt);
        // The space goes into the box itself, so the bound field that comes later sends it and the
        // user sees the same content.
        if (mainDomainEdit_->text().isEmpty()) mainDomainEdit_->setText(QStringLiteral(" "));
        if (standbyDomainEdit_->text().isEmpty()) standbyDomainEdit_->setText(QStringLiteral(" "));
        return;
    }
    // A public server: the module is given the server's fixed address. The slots keep what the
    // page shows, but for the first server's network mode.
    const bool second = publicServer2Option_->isChecked();
    // With the own server ruled out above, whatever is not the second public server is written as
    // the first, just as fillOwn selects it.
    const QString server = second ? kServerPublic2 : kServerPublic1;
    write(slot::ServerType, server);
    storeAfterCheck(slot::ServerType, server);
    // The list's current text is passed in because the user can choose the network mode for the
    // first public server. For the second one the list is hidden, so its slot is not updated from
    // these writes.
    for (const SlotWrite& w : PublicServerWrites(server, networkModeList_->currentText())) {
        write(w.slot, w.text);
        if (w.slot == slot::NetworkMode && !second) storeAfterCheck(w.slot, w.text);
    }
    storeAfterCheck(slot::MainDomain, PublicServer1Domain());
}

// Gives the text for a slot whose control the user has changed, or nothing when there is no change
// to report.
std::optional<QString> GprsChannelPage::markedOwn(int slotNumber, const ParamTable&) {
    switch (slotNumber) {
        case slot::ServerType:
            // The first public server leaves the slot as it is.
            if (!isMarked(ownServerOption_) && !isMarked(publicServer2Option_)) return std::nullopt;
            // The marks tell that the choice was changed, the buttons tell what it is now.
            if (ownServerOption_->isChecked()) return kServerSelfBuilt;
            if (publicServer2Option_->isChecked()) return kServerPublic2;
            return std::nullopt;
        case slot::GroupNumber:
            // An unmarked box is not checked, so its content raises no message here. A marked one
            // goes through the same rule as before a write and may be reset to 0.
            if (!isMarked(groupNumberEdit_)) return std::nullopt;
            return applyGroupNumberRule();
        default:
            return std::nullopt;
    }
}

// After a set, the second public server's identity frame becomes available without a new read;
// after a read, fillOwn shows it.
void GprsChannelPage::afterSetDone() {
    if (publicServer2Option_->isChecked()) identityFrame_->show();
}

}  // namespace kt83
