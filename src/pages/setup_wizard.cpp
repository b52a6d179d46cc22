/*
 * Leads the user through a welcome step, the choice of application mode and the network data, then
 * writes the result to the module. SetupWizard creates each step on first use, keeps it and
 * switches between them on their next and back signals. Moving forward loads the following step
 * from the session's paramText, while moving back shows the earlier step as it was left. The last
 * step checks its own fields and those of the mode step, queues the writes of both in one list,
 * stores them in paramText and sends them as a single sequence when the port is open.
 */
#include "pages/setup_wizard.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <limits>
#include <utility>

#include "link/request_loop.h"
#include "link/sequences.h"
#include "link/session.h"
#include "pages/settings_page.h"
#include "platform/twips.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"

namespace kt83 {
namespace {

// Every step's window starts at the size of the main window's children; its buttons are as wide
// as the original's and stand apart by the same gap (twips).
constexpr int kStepWidthTwips = 11775;
constexpr int kStepHeightTwips = 7500;
constexpr int kButtonWidthTwips = 1215;
constexpr int kButtonGapTwips = 600;

// A number from this lowest value up to whatever its row takes.
constexpr NumberLimits from(qint64 lowest) { return {lowest, std::numeric_limits<qint64>::max()}; }
// The lowest main port the wizard takes.
constexpr qint64 kLowestPort = 1000;

// A test of the wizard's: the row's rule (narrowed where the wizard takes less), said after the
// wizard's own name for the field.
struct WizardRule {
    // Selects the registry row whose rule tests the text.
    int slot;
    // UTF-8 text put in front of the row's rule to form the message, so it has to read as the
    // start of that sentence.
    const char* name;
    // Without a value the row's own rule applies unchanged.
    std::optional<NumberLimits> limits;
};
const WizardRule kTargetAddressRule{slot::TargetAddress, "默认地址", std::nullopt};
// The coexisting transparent mode asks for a target address of at least 1.
const WizardRule kMixedTargetAddressRule{slot::TargetAddress, "默认地址", from(1)};
// A zero here, and in the two rules below, is refused by the wizard whatever the row itself would
// take.
const WizardRule kAddressLengthRule{slot::AddressLength, "地址长度", from(1)};
const WizardRule kStartPositionRule{slot::StartPosition, "开始位置", from(1)};
const WizardRule kGroupMaximumRule{slot::GroupMaximum, "组内最大数", from(1)};
const WizardRule kIdentityRule{slot::IdentityAddress, "所填写的身份地址", std::nullopt};
// With this lower bound 999 is refused, while 1000 passes it and is left to the row's own rule.
const WizardRule kMainPortRule{slot::MainPort, "所填写的端口号", from(kLowestPort)};

// The rule's refusal of a text; empty when the row takes it.
QString refusalOf(const WizardRule& rule, const QString& text) {
    // No bytes means the text was refused. The rule member carries the reason without a field
    // name, which leaves room for the wizard's own.
    const EncodedValue encoded = EncodeOrRefuse(RowOfSlot(rule.slot), text, rule.limits);
    return encoded.bytes ? QString() : QString::fromUtf8(rule.name) + encoded.rule;
}

// Each rule in turn; the first refusal, or an empty text.
QString firstRefusal(std::initializer_list<std::pair<const WizardRule*, QString>> tests) {
    // The order of the list is the order in which the user hears of problems, one per attempt. The
    // texts were all read before the call, and the rules are passed by address because they live
    // as long as the program.
    for (const auto& [rule, text] : tests) {
        if (QString refusal = refusalOf(*rule, text); !refusal.isEmpty()) return refusal;
    }
    return QString();
}

// Grid rows of step 3, top to bottom.
enum GprsStepRow : int {
    // The rows count up from 0, so a new row put before the closing count shifts the rest by
    // itself. The count is also the index of the first free row, which takes the spare height.
    kIdentityCaptionRow,
    kIdentityRow,
    kServerKindRow,
    kServerCaptionRow,
    kMainIpRow,
    kMainPortRow,
    kMainDomainRow,
    kGprsStepRowCount,
};
constexpr int kGprsStepColumns = 4;

// Created without a parent; setStepBody puts the frame into the page's layout, and the page owns
// it from then on.
QGroupBox* makeFrame(const QString& caption) {
    auto* frame = new QGroupBox(caption);
    frame->setObjectName(QStringLiteral("Frame1"));
    return frame;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* makeBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);
    list->addItems(items);
    // Adding entries to an empty list selects the first one. Going back to -1 keeps "nothing
    // chosen yet" visible to the checks in the mode step.
    list->setCurrentIndex(-1);
    return list;
}

// Has no parent until setStepBody gives it to the page.
QPushButton* makeButton(const char* name, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(Px(kButtonWidthTwips));
    return button;
}

// The step's frame above its buttons, in a window of the size every child window starts at.
void setStepBody(QMdiSubWindow* step, const char* name, const QString& caption, QGroupBox* frame,
                 std::initializer_list<QPushButton*> buttons) {
    // Has to run after the frame's contents were built and once per step, since it takes over the
    // frame and the buttons and makes the new page the window's widget.
    step->setObjectName(QString::fromLatin1(name));
    step->setWindowTitle(caption);
    step->setAttribute(Qt::WA_DeleteOnClose, false);
    step->resize(Px(kStepWidthTwips), Px(kStepHeightTwips));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // The stretch gives spare height to the frame, so the buttons stay at the bottom.
    column->addWidget(frame, 1);
    auto* row = new QHBoxLayout;
    // This stretch and the one after the loop share the spare width, which keeps the buttons
    // centred.
    row->addStretch(1);
    for (QPushButton* b : buttons) {
        b->setParent(page);
        row->addWidget(b);
        row->addSpacing(Px(kButtonGapTwips));
    }
    row->addStretch(1);
    column->addLayout(row);
    step->setWidget(page);
}

void selectText(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    // An unknown text keeps the current choice, which may be none at all.
    if (index >= 0) list->setCurrentIndex(index);
}

// The steps live for the whole run; closing one only hides it.
void hideInstead(QMdiSubWindow* step, QCloseEvent* event) {
    // Ignoring the event makes Qt keep the window open; hiding it then leaves the step and what
    // was typed into it in place.
    event->ignore();
    step->hide();
}

}  // namespace

// --- step 1 ------------------------------------------------------------------------------------

WizardWelcomeStep::WizardWelcomeStep(QWidget* parent) : QMdiSubWindow(parent) {
    const QString caption = QStringLiteral("设置向导");
    QGroupBox* frame = makeFrame(caption);
    auto* column = new QVBoxLayout(frame);
    QLabel* label1 = makeLabel(frame, "Label1",
                               QStringLiteral("    本向导可设置模块所需的基本参数，请单击“下一步”继续。"
                                              "若要详细设置某项功能或参数，请点击相关菜单。"));
    label1->setWordWrap(true);
    column->addWidget(label1);
    column->addStretch(1);
    QPushButton* command1 = makeButton("Command1", QStringLiteral("下一步"));
    setStepBody(this, "Form5", caption, frame, {command1});
    // The step knows nothing of its successor: it passes the click on as a signal, and SetupWizard
    // decides what to show.
    connect(command1, &QPushButton::clicked, this, &WizardWelcomeStep::next);
}

void WizardWelcomeStep::closeEvent(QCloseEvent* event) { hideInstead(this, event); }

// --- step 2 ------------------------------------------------------------------------------------

WizardModeStep::WizardModeStep(Session& session, QWidget* parent) : QMdiSubWindow(parent), session_(session) {
    const QString caption = QStringLiteral("设置向导——应用模式");
    QGroupBox* frame = makeFrame(caption);
    auto* grid = new QGridLayout(frame);
    QLabel* label1 = makeLabel(frame, "Label1",
                               QStringLiteral("    请在下框中选择模块工作的“串口地址解析的模式”，"
                                              "也就是选择KT83工作的信道类型的方式。"));
    label1->setWordWrap(true);
    // The entries are the mode texts themselves, and the chosen text is later looked up again to
    // find the mode's address kind. An entry must therefore stay a text that lookup knows.
    modeList_ = makeList(frame, "Combo1",
                         AppModeTextsInOrder({mode::TransparentReturn, mode::TransparentFixed, mode::Smart,
                                              mode::Smart2, mode::GprsFormat, mode::BigPacket, mode::SmsTransparent,
                                              mode::SmsFormat, mode::MixedTransparent, mode::MixedFormat}));
    addressTypeList_ = makeList(frame, "Combo2", {QStringLiteral("HEX"), QStringLiteral("ASC"), QStringLiteral("BCD")});
    addressLengthEdit_ = makeBox(frame, "Text1");
    startPositionEdit_ = makeBox(frame, "Text2");
    groupMaximumEdit_ = makeBox(frame, "Text3");
    targetAddressEdit_ = makeBox(frame, "Text4");
    phoneNumberEdit_ = makeBox(frame, "Text5");
    // Stops typing at the full length, so the check in refusal is mainly there for numbers that
    // are too short.
    phoneNumberEdit_->setMaxLength(kPhoneNumberDigits);
    for (QLineEdit* box :
         {addressLengthEdit_, startPositionEdit_, groupMaximumEdit_, targetAddressEdit_, phoneNumberEdit_})
        box->setAlignment(Qt::AlignCenter);
    QLabel* label3 = makeLabel(frame, "Label3", CaptionOfSlot(slot::AddressType));
    QLabel* label4 = makeLabel(frame, "Label4", CaptionOfSlot(slot::AddressLength));
    QLabel* label5 = makeLabel(frame, "Label5", CaptionOfSlot(slot::StartPosition));
    QLabel* label6 = makeLabel(frame, "Label6", CaptionOfSlot(slot::GroupMaximum));
    QLabel* label7 = makeLabel(frame, "Label7", CaptionOfSlot(slot::TargetAddress));
    QLabel* label8 = makeLabel(frame, "Label8", CaptionOfSlot(slot::PhoneNumber));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(label1, 0, 0, 1, 4);
    grid->addWidget(makeLabel(frame, "Label2", QStringLiteral("串口地址解析的模式：")), 1, 0, right);
    grid->addWidget(modeList_, 1, 1);
    // Target address, address type and phone number share one place; one at most is shown.
    grid->addWidget(label7, 2, 0, right);
    grid->addWidget(targetAddressEdit_, 2, 1);
    grid->addWidget(label3, 2, 0, right);
    grid->addWidget(addressTypeList_, 2, 1);
    grid->addWidget(label8, 2, 0, right);
    grid->addWidget(phoneNumberEdit_, 2, 1);
    grid->addWidget(label4, 2, 2, right);
    grid->addWidget(addressLengthEdit_, 2, 3);
    grid->addWidget(label5, 3, 0, right);
    grid->addWidget(startPositionEdit_, 3, 1);
    grid->addWidget(label6, 3, 2, right);
    grid->addWidget(groupMaximumEdit_, 3, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The groups follow the member order target, smart, phone. The smart group also holds the
    // length, start position and group maximum, so the whole of the third row comes and goes with
    // it.
    addressFields_ = {
        {label7, targetAddressEdit_},
        {label3, addressTypeList_, label4, addressLengthEdit_, label5, startPositionEdit_, label6, groupMaximumEdit_},
        {label8, phoneNumberEdit_}};
    // No mode is chosen yet, so no address field is shown until the list changes.
    addressFields_.show(ModeAddress::None);

    QPushButton* command2 = makeButton("Command2", QStringLiteral("上一步"));
    QPushButton* command1 = makeButton("Command1", QStringLiteral("下一步"));
    setStepBody(this, "Form6", caption, frame, {command2, command1});
    // Connected after the list was filled and reset, so building the step does not trigger it.
    connect(modeList_, &QComboBox::currentIndexChanged, this, &WizardModeStep::applyVisibility);
    connect(command2, &QPushButton::clicked, this, &WizardModeStep::back);
    connect(command1, &QPushButton::clicked, this, [this] {
        // Going forward needs fields that pass the check, whereas going back is allowed in any
        // state.
        if (checkFields()) emit next();
    });
}

void WizardModeStep::applyVisibility() { addressFields_.show(ModeAddressOf(mode())); }

// Loads the step from the table. An empty mode or address type keeps the list's present choice,
// but the boxes take over empty texts too. Selecting another mode fires the list's signal, which
// updates the visible fields; the same mode fires nothing, and the fields already match it.
void WizardModeStep::showFromTable() {
    const auto& table = session_.state.paramText;
    if (!table[slot::AppMode].isEmpty()) selectText(modeList_, table[slot::AppMode]);
    if (!table[slot::AddressType].isEmpty()) selectText(addressTypeList_, table[slot::AddressType]);
    addressLengthEdit_->setText(table[slot::AddressLength]);
    startPositionEdit_->setText(table[slot::StartPosition]);
    groupMaximumEdit_->setText(table[slot::GroupMaximum]);
    targetAddressEdit_->setText(table[slot::TargetAddress]);
    phoneNumberEdit_->setText(table[slot::PhoneNumber]);
}

// Tests the mode first and then just the fields that mode uses, so leftovers in hidden boxes
// cannot block the user. An empty text means that there is nothing to refuse.
QString WizardModeStep::refusal() const {
    if (modeList_->currentIndex() < 0) return QStringLiteral("您未选择串口地址解析的模式！");
    switch (ModeAddressOf(mode())) {
        case ModeAddress::Target: {
            // The lookup result is used without a null test. This relies on the index check above
            // and on the list holding known mode texts.
            const bool mixed = FindAppMode(mode())->code == mode::MixedTransparent;
            return refusalOf(mixed ? kMixedTargetAddressRule : kTargetAddressRule, targetAddressEdit_->text());
        }
        case ModeAddress::Smart:
            // Possible when the table held no address type and the user chose none, since the list
            // starts without a selection.
            if (addressTypeList_->currentIndex() < 0) return QStringLiteral("您未选择地址类型！");
            return firstRefusal({{&kAddressLengthRule, addressLengthEdit_->text()},
                                 {&kStartPositionRule, startPositionEdit_->text()},
                                 {&kGroupMaximumRule, groupMaximumEdit_->text()}});
        case ModeAddress::PhoneNumber: {
            // Only the length and the leading 1: what else the number holds its row finds out
            // when the finish queues it.
            const QString phone = phoneNumberEdit_->text();
            if (phone.size() != kPhoneNumberDigits || !phone.startsWith(QLatin1Char('1')))
                return QStringLiteral("默认手机号为非法手机号！");
            return QString();
        }
        case ModeAddress::None:
            break;
    }
    return QString();
}

// Shows the refusal itself, so callers just stop on false. The last step calls this too, and the
// message then appears while that step is in front.
bool WizardModeStep::checkFields() {
    const QString text = refusal();
    if (text.isEmpty()) return true;
    session_.prompts.message(text);
    return false;
}

// Empty while nothing is selected, so callers check the selection first.
QString WizardModeStep::mode() const { return modeList_->currentText(); }

// Lists the mode and then the fields it uses, with the same cases as refusal; a field added to one
// belongs in the other. Nothing is tested here, so checkFields has to come first. The smart mode
// gives five entries: mode, address type, length, start position and group maximum.
QVector<SlotWrite> WizardModeStep::writes() const {
    QVector<SlotWrite> writes{{slot::AppMode, mode()}};
    switch (ModeAddressOf(mode())) {
        case ModeAddress::Target:
            writes.append({slot::TargetAddress, targetAddressEdit_->text()});
            break;
        case ModeAddress::Smart:
            writes.append({{slot::AddressType, addressTypeList_->currentText()},
                           {slot::AddressLength, addressLengthEdit_->text()},
                           {slot::StartPosition, startPositionEdit_->text()},
                           {slot::GroupMaximum, groupMaximumEdit_->text()}});
            break;
        case ModeAddress::PhoneNumber:
            writes.append({slot::PhoneNumber, phoneNumberEdit_->text()});
            break;
        case ModeAddress::None:
            break;
    }
    return writes;
}

void WizardModeStep::closeEvent(QCloseEvent* event) { hideInstead(this, event); }

// --- step 3 ------------------------------------------------------------------------------------

WizardGprsStep::WizardGprsStep(Session& session, WizardModeStep* step2, QWidget* parent)
    : QMdiSubWindow(parent), session_(session), step2_(step2) {
    const QString caption = QStringLiteral("设置向导——GPRS信道信息");
    QGroupBox* frame = makeFrame(caption);
    auto* grid = new QGridLayout(frame);
    identityEdit_ = makeBox(frame, "Text1");
    mainIpEdit_ = makeBox(frame, "Text2");
    mainPortEdit_ = makeBox(frame, "Text3");
    mainDomainEdit_ = makeBox(frame, "Text4");
    // Both options share the frame as their parent, which makes Qt treat them as one exclusive
    // group.
    ownServerOption_ = new QRadioButton(QStringLiteral("自建服务器"), frame);
    ownServerOption_->setObjectName(QStringLiteral("Option1"));
    makerServerOption_ = new QRadioButton(QStringLiteral("北京澄岚通信服务器"), frame);
    makerServerOption_->setObjectName(QStringLiteral("Option2"));
    QLabel* label4 = makeLabel(frame, "Label4", CaptionOfSlot(slot::MainIp));
    QLabel* label5 = makeLabel(frame, "Label5", CaptionOfSlot(slot::MainPort));
    QLabel* label6 = makeLabel(frame, "Label6", CaptionOfSlot(slot::MainDomain));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(makeLabel(frame, "Label1", QStringLiteral("请在下框中填写模块在工程中的身份地址：")),
                    kIdentityCaptionRow, 0, 1, kGprsStepColumns);
    grid->addWidget(identityEdit_, kIdentityRow, 1);
    grid->addWidget(makeLabel(frame, "Label2", QStringLiteral("服务器组建方式：")), kServerKindRow, 0, right);
    grid->addWidget(ownServerOption_, kServerKindRow, 1);
    grid->addWidget(makerServerOption_, kServerKindRow, 2, 1, 2);
    grid->addWidget(makeLabel(frame, "Label3", QStringLiteral("请在下框中填写模块中心站服务器的网络参数：")),
                    kServerCaptionRow, 0, 1, kGprsStepColumns);
    grid->addWidget(label4, kMainIpRow, 0, right);
    grid->addWidget(mainIpEdit_, kMainIpRow, 1);
    grid->addWidget(label5, kMainPortRow, 0, right);
    grid->addWidget(mainPortEdit_, kMainPortRow, 1);
    grid->addWidget(label6, kMainDomainRow, 0, right);
    grid->addWidget(mainDomainEdit_, kMainDomainRow, 1, 1, kGprsStepColumns - 1);
    grid->setRowStretch(kGprsStepRowCount, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Labels and boxes are collected so that they appear and vanish together; a new server field
    // has to be added here as well.
    serverRows_ = {label4, label5, label6, mainIpEdit_, mainPortEdit_, mainDomainEdit_};
    showServerRows(false);

    QPushButton* command2 = makeButton("Command2", QStringLiteral("上一步"));
    finishButton_ = makeButton("Command1", QStringLiteral("完成设置"));
    setStepBody(this, "Form7", caption, frame, {command2, finishButton_});
    // Each change toggles both options. Reacting to the one being switched on keeps the result
    // independent of the order of the two signals.
    connect(ownServerOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) showServerRows(true);
    });
    connect(makerServerOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) showServerRows(false);
    });
    connect(command2, &QPushButton::clicked, this, &WizardGprsStep::back);
    connect(finishButton_, &QPushButton::clicked, this, &WizardGprsStep::finish);

    // One sequence object serves all finishes: finish hands it a new list each time, so the
    // connections below are made once.
    finish_ = session_.client.wizardFinish(this);
    connect(finish_, &Sequence::finished, this, &WizardGprsStep::onEnded);
    connect(finish_, &Sequence::failed, this, [this] { session_.prompts.message(seqtext::kWriteFailed); });
    // An answer that comes after the failure was reported lets the sequence go on from there.
    connect(finish_, &Sequence::lateAnswer, finish_, &Sequence::resumeAfter);
    // The finish shares LinkState and the write lists with every other sequence: offer it only
    // while none runs.
    connect(&session_.sequences, &SequenceMonitor::busyChanged, this,
            [this](bool busy) { finishButton_->setEnabled(!busy); });
    // The signal reports changes only; the state at creation has to be read once.
    finishButton_->setEnabled(!session_.sequences.busy());
}

// Affects visibility alone. The texts stay in the boxes and return when the user goes back to an
// own server.
void WizardGprsStep::showServerRows(bool shown) {
    for (QWidget* w : serverRows_) w->setVisible(shown);
}

QString& WizardGprsStep::slot(int number) { return session_.state.paramText[number]; }

// Loads the step from the table and picks the server option from the stored type.
void WizardGprsStep::showFromTable() {
    identityEdit_->setText(slot(slot::IdentityAddress));
    // Anything but kServerPublic2, an empty slot included, counts as an own server, so a fresh
    // table opens with the server fields shown.
    if (slot(slot::ServerType) != kServerPublic2) {
        ownServerOption_->setChecked(true);
        // Needed beside setChecked, because an option that is already checked emits no toggled
        // signal.
        showServerRows(true);
        mainIpEdit_->setText(slot(slot::MainIp));
        mainPortEdit_->setText(slot(slot::MainPort));
        mainDomainEdit_->setText(slot(slot::MainDomain));
    } else {
        // The server boxes are not reloaded here. They are hidden, and both the check and the
        // write list skip them while this option is chosen.
        makerServerOption_->setChecked(true);
        showServerRows(false);
    }
}

// Tests the own server's fields in their order on the page and returns the first refusal. The
// domain name may be empty as long as the IP address is something other than kNoServerIp.
QString WizardGprsStep::ownServerRefusal() const {
    // An address that is not dotted is only found out when its write is due.
    if (mainIpEdit_->text().isEmpty()) return QStringLiteral("所填写的主IP地址不应为空！");
    if (QString refusal = refusalOf(kMainPortRule, mainPortEdit_->text()); !refusal.isEmpty()) return refusal;
    // A server reached by its name needs the name.
    if (mainDomainEdit_->text().isEmpty() && mainIpEdit_->text() == kNoServerIp)
        return QStringLiteral("所填写的主域名不应为空！");
    // Returns the row's complete message rather than the wizard's name plus the rule; it is empty
    // when the text is accepted.
    return EncodeOrRefuse(RowOfSlot(slot::MainDomain), mainDomainEdit_->text()).refusal;
}

// Runs the mode step's check, then the identity address, then the server fields, and stops at the
// first refusal. When the mode step refuses, it has already shown its message, so none is added
// here.
bool WizardGprsStep::checkFields() {
    // Step 3 can be reached through the window menu after step 2's boxes changed: test them again.
    if (!step2_ || !step2_->checkFields()) return false;
    QString refusal = refusalOf(kIdentityRule, identityEdit_->text());
    // The server fields count only for an own server; otherwise they are hidden and will not be
    // written.
    if (refusal.isEmpty() && ownServerOption_->isChecked()) refusal = ownServerRefusal();
    if (refusal.isEmpty()) return true;
    session_.prompts.message(refusal);
    return false;
}

// Queues one value and puts it into the table straight away. A false result means that the user
// was told and that neither the list nor the slot was changed by this call.
bool WizardGprsStep::queueWrite(int slotNumber, const QString& value) {
    const QString paramId = ParamIdOf(slotNumber);
    // An address that is not dotted is only found out when its write is due.
    if (slotNumber != slot::MainIp && !EncodeOrRefuse(RowOfSlot(slotNumber), value).bytes) {
        session_.prompts.message(QStringLiteral("所填写数据出错了！"));
        return false;
    }
    writes_.append(paramId, value);
    slot(slotNumber) = value;
    return true;
}

// Gathers the entries of both steps and queues them in sending order: mode fields, identity
// address, server data. A target address mode with an own server gives seven entries, with the
// other server option four. The first value that cannot be queued ends the loop, and the entries
// before it stay in writes_.
bool WizardGprsStep::buildWriteList() {
    writes_ = {};
    // Read from the mode step's controls at this moment, not from the table, so edits made there
    // since the last finish are included.
    QVector<SlotWrite> writes = step2_->writes();
    writes.append({slot::IdentityAddress, identityEdit_->text()});
    if (ownServerOption_->isChecked()) {
        // The IP address, port and domain name are sent for an own server only; the other option
        // sends just the server type and leaves those slots untouched.
        writes.append({{slot::ServerType, kServerSelfBuilt},
                       {slot::MainIp, mainIpEdit_->text()},
                       {slot::MainPort, mainPortEdit_->text()},
                       {slot::MainDomain, mainDomainEdit_->text()}});
    } else if (makerServerOption_->isChecked()) {
        writes.append({slot::ServerType, kServerPublic2});
    }
    for (const SlotWrite& w : writes) {
        if (!queueWrite(w.slot, w.text)) return false;
    }
    return true;
}

void WizardGprsStep::finish() {
    // Cleared before the check, so a refused finish does not leave the entries of an earlier one
    // behind.
    writes_ = {};
    if (!checkFields()) return;
    // A value that could not be queued was reported; the writes before it still go out.
    buildWriteList();
    // Saving comes before the port test: with the port closed the values are still kept in the
    // table and the current file, and just the sending is skipped.
    if (!session_.state.paramFilePath.isEmpty() && session_.saveCommand) session_.saveCommand();
    if (!session_.port.isOpen()) return;
    finish_->setEntries(writes_);
    finish_->start();
}

// The finished signal covers two endings. The loop's index tells at which entry the run ended; if
// that entry is an address that could not be written, the warning replaces the success message.
void WizardGprsStep::onEnded() {
    if (finish_->badAddressAt(finish_->loop().index)) {
        session_.prompts.message(QStringLiteral("警告，输入的IP地址非法，退出设置地址！"));
        return;
    }
    session_.prompts.message(seqtext::kParamsWritten);
}

// Number 1 is the send timer; any other number gives the timeout timer.
Timer& WizardGprsStep::timer(int number) {
    return number == 1 ? finish_->loop().sendTimer() : finish_->loop().timeoutTimer();
}

void WizardGprsStep::closeEvent(QCloseEvent* event) { hideInstead(this, event); }

// --- the wizard ----------------------------------------------------------------------------------

SetupWizard::SetupWizard(Session& session, QMdiArea* area, QObject* parent)
    : QObject(parent), session_(session), area_(area) {}

// Sets the icon known so far and hands the window to the area, which becomes its owner. Without an
// area the step stays a window of its own.
void SetupWizard::adopt(QMdiSubWindow* step) {
    if (!icon_.isNull()) step->setWindowIcon(icon_);
    if (area_) area_->addSubWindow(step);
}

void SetupWizard::present(QMdiSubWindow* step) {
    step->show();
    step->showMaximized();
    // Activating also brings a step to the front that was already open behind another child
    // window.
    if (area_) area_->setActiveSubWindow(step);
}

// Creates the step on first use and returns the same one afterwards. The connection sits inside
// the branch so that it is made once; outside it, each call would add another and one click would
// move on several times.
WizardWelcomeStep* SetupWizard::step1() {
    if (!step1_) {
        step1_ = new WizardWelcomeStep;
        adopt(step1_);
        connect(step1_, &WizardWelcomeStep::next, this, &SetupWizard::forwardToStep2);
    }
    return step1_;
}

WizardModeStep* SetupWizard::step2() {
    if (!step2_) {
        step2_ = new WizardModeStep(session_);
        adopt(step2_);
        // Back shows the earlier step without loading it from the table, so its contents stay as
        // the user left them.
        connect(step2_, &WizardModeStep::back, this, [this] { present(step1()); });
        connect(step2_, &WizardModeStep::next, this, &SetupWizard::forwardToStep3);
    }
    return step2_;
}

WizardGprsStep* SetupWizard::step3() {
    if (!step3_) {
        // Calling step2 here makes sure that the mode step exists first, because the last step
        // checks it and takes its writes.
        step3_ = new WizardGprsStep(session_, step2());
        adopt(step3_);
        connect(step3_, &WizardGprsStep::back, this, [this] { present(step2()); });
    }
    return step3_;
}

void SetupWizard::start() { present(step1()); }

// Reloads only the steps that exist. A step not created yet needs no refresh, since moving forward
// to it loads the table anyway.
void SetupWizard::refresh() {
    if (step2_) step2_->showFromTable();
    if (step3_) step3_->showFromTable();
}

// Keeps the icon for steps created later, which get it in adopt, and sets it on those already
// there.
void SetupWizard::setStepIcon(const QIcon& icon) {
    icon_ = icon;
    // The casts give the three different step types one common type, which the list in the loop
    // needs.
    for (QMdiSubWindow* step : {static_cast<QMdiSubWindow*>(step1_), static_cast<QMdiSubWindow*>(step2_),
                                static_cast<QMdiSubWindow*>(step3_)}) {
        if (step) step->setWindowIcon(icon);
    }
}

// Loads the table before showing the step, so box texts typed there earlier but not yet stored by
// a finish are replaced on the way forward.
void SetupWizard::forwardToStep2() {
    WizardModeStep* step = step2();
    step->showFromTable();
    present(step);
}

// Reached after the mode step has passed its check. That step's choices are not in the table yet
// at this point; they get there when the finish queues them.
void SetupWizard::forwardToStep3() {
    WizardGprsStep* step = step3();
    step->showFromTable();
    present(step);
}

}  // namespace kt83
