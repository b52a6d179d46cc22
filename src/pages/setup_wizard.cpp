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

bool inRange(const QString& text, qint64 lowest, qint64 highest) {
    const qint64 value = DecimalValue(text);
    return value >= lowest && value <= highest;
}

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
    list->setCurrentIndex(-1);
    return list;
}

QPushButton* makeButton(const char* name, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(Px(1215));
    return button;
}

// The step's frame above its buttons, in a window of the size every child window starts at.
void setStepBody(QMdiSubWindow* step, const char* name, const QString& caption, QGroupBox* frame,
                 std::initializer_list<QPushButton*> buttons) {
    step->setObjectName(QString::fromLatin1(name));
    step->setWindowTitle(caption);
    step->setAttribute(Qt::WA_DeleteOnClose, false);
    step->resize(Px(11775), Px(7500));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(frame, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons) {
        b->setParent(page);
        row->addWidget(b);
        row->addSpacing(Px(600));
    }
    row->addStretch(1);
    column->addLayout(row);
    step->setWidget(page);
}

void selectText(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    if (index >= 0) list->setCurrentIndex(index);
}

// The steps live for the whole run; closing one only hides it.
void hideInstead(QMdiSubWindow* step, QCloseEvent* event) {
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
    Combo1 = makeList(frame, "Combo1",
                      AppModeTextsInOrder({mode::TransparentReturn, mode::TransparentFixed, mode::Smart, mode::Smart2,
                                           mode::GprsFormat, mode::BigPacket, mode::SmsTransparent, mode::SmsFormat,
                                           mode::MixedTransparent, mode::MixedFormat}));
    Combo2 = makeList(frame, "Combo2", {QStringLiteral("HEX"), QStringLiteral("ASC"), QStringLiteral("BCD")});
    Text1 = makeBox(frame, "Text1");
    Text2 = makeBox(frame, "Text2");
    Text3 = makeBox(frame, "Text3");
    Text4 = makeBox(frame, "Text4");
    Text5 = makeBox(frame, "Text5");
    Text5->setMaxLength(11);
    for (QLineEdit* box : {Text1, Text2, Text3, Text4, Text5}) box->setAlignment(Qt::AlignCenter);
    QLabel* label3 = makeLabel(frame, "Label3", CaptionOfSlot(slot::AddressType));
    QLabel* label4 = makeLabel(frame, "Label4", CaptionOfSlot(slot::AddressLength));
    QLabel* label5 = makeLabel(frame, "Label5", CaptionOfSlot(slot::StartPosition));
    QLabel* label6 = makeLabel(frame, "Label6", CaptionOfSlot(slot::GroupMaximum));
    QLabel* label7 = makeLabel(frame, "Label7", CaptionOfSlot(slot::TargetAddress));
    QLabel* label8 = makeLabel(frame, "Label8", CaptionOfSlot(slot::PhoneNumber));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(label1, 0, 0, 1, 4);
    grid->addWidget(makeLabel(frame, "Label2", QStringLiteral("串口地址解析的模式：")), 1, 0, right);
    grid->addWidget(Combo1, 1, 1);
    // Target address, address type and phone number share one place; one at most is shown.
    grid->addWidget(label7, 2, 0, right);
    grid->addWidget(Text4, 2, 1);
    grid->addWidget(label3, 2, 0, right);
    grid->addWidget(Combo2, 2, 1);
    grid->addWidget(label8, 2, 0, right);
    grid->addWidget(Text5, 2, 1);
    grid->addWidget(label4, 2, 2, right);
    grid->addWidget(Text1, 2, 3);
    grid->addWidget(label5, 3, 0, right);
    grid->addWidget(Text2, 3, 1);
    grid->addWidget(label6, 3, 2, right);
    grid->addWidget(Text3, 3, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    addressFields_ = {{label7, Text4}, {label3, Combo2, label4, Text1, label5, Text2, label6, Text3}, {label8, Text5}};
    addressFields_.show(ModeAddress::None);

    QPushButton* command2 = makeButton("Command2", QStringLiteral("上一步"));
    QPushButton* command1 = makeButton("Command1", QStringLiteral("下一步"));
    setStepBody(this, "Form6", caption, frame, {command2, command1});
    connect(Combo1, &QComboBox::currentIndexChanged, this, &WizardModeStep::applyVisibility);
    connect(command2, &QPushButton::clicked, this, &WizardModeStep::back);
    connect(command1, &QPushButton::clicked, this, [this] {
        if (checkFields()) emit next();
    });
}

void WizardModeStep::applyVisibility() { addressFields_.show(ModeAddressOf(mode())); }

void WizardModeStep::showFromTable() {
    const auto& table = session_.state.ParamText;
    if (!table[slot::AppMode].isEmpty()) selectText(Combo1, table[slot::AppMode]);
    if (!table[slot::AddressType].isEmpty()) selectText(Combo2, table[slot::AddressType]);
    Text1->setText(table[slot::AddressLength]);
    Text2->setText(table[slot::StartPosition]);
    Text3->setText(table[slot::GroupMaximum]);
    Text4->setText(table[slot::TargetAddress]);
    Text5->setText(table[slot::PhoneNumber]);
}

QString WizardModeStep::refusal() const {
    if (Combo1->currentIndex() < 0) return QStringLiteral("您未选择串口地址解析的模式！");
    switch (ModeAddressOf(mode())) {
        case ModeAddress::Target:
            // The coexisting transparent mode asks for a target address of at least 1.
            if (FindAppMode(mode())->code == mode::MixedTransparent) {
                if (!inRange(Text4->text(), 1, 65535)) return QStringLiteral("默认地址应在1到65535之间！");
            } else if (!inRange(Text4->text(), 0, 65535)) {
                return QStringLiteral("默认地址应在0到65535之间！");
            }
            break;
        case ModeAddress::Smart:
            if (Combo2->currentIndex() < 0) return QStringLiteral("您未选择地址类型！");
            if (!inRange(Text1->text(), 1, 255)) return QStringLiteral("地址长度应在1到255之间！");
            if (!inRange(Text2->text(), 1, 255)) return QStringLiteral("开始位置应在1到255之间！");
            if (!inRange(Text3->text(), 1, 255)) return QStringLiteral("组内最大数应在1到255之间！");
            break;
        case ModeAddress::PhoneNumber: {
            const QString phone = Text5->text();
            if (phone.size() != 11 || !phone.startsWith(QLatin1Char('1')))
                return QStringLiteral("默认手机号为非法手机号！");
            break;
        }
        case ModeAddress::None:
            break;
    }
    return QString();
}

bool WizardModeStep::checkFields() {
    const QString text = refusal();
    if (text.isEmpty()) return true;
    session_.prompts.message(text);
    return false;
}

QString WizardModeStep::mode() const { return Combo1->currentText(); }
QString WizardModeStep::addressType() const { return Combo2->currentText(); }
QString WizardModeStep::targetAddress() const { return Text4->text(); }
QString WizardModeStep::addressLength() const { return Text1->text(); }
QString WizardModeStep::startPosition() const { return Text2->text(); }
QString WizardModeStep::groupMaximum() const { return Text3->text(); }
QString WizardModeStep::phoneNumber() const { return Text5->text(); }

void WizardModeStep::closeEvent(QCloseEvent* event) { hideInstead(this, event); }

// --- step 3 ------------------------------------------------------------------------------------

WizardGprsStep::WizardGprsStep(Session& session, WizardModeStep* step2, QWidget* parent)
    : QMdiSubWindow(parent), session_(session), step2_(step2) {
    const QString caption = QStringLiteral("设置向导——GPRS信道信息");
    QGroupBox* frame = makeFrame(caption);
    auto* grid = new QGridLayout(frame);
    Text1 = makeBox(frame, "Text1");
    Text2 = makeBox(frame, "Text2");
    Text3 = makeBox(frame, "Text3");
    Text4 = makeBox(frame, "Text4");
    Option1 = new QRadioButton(QStringLiteral("自建服务器"), frame);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(QStringLiteral("北京澄岚通信服务器"), frame);
    Option2->setObjectName(QStringLiteral("Option2"));
    QLabel* label4 = makeLabel(frame, "Label4", CaptionOfSlot(slot::MainIp));
    QLabel* label5 = makeLabel(frame, "Label5", CaptionOfSlot(slot::MainPort));
    QLabel* label6 = makeLabel(frame, "Label6", CaptionOfSlot(slot::MainDomain));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(makeLabel(frame, "Label1", QStringLiteral("请在下框中填写模块在工程中的身份地址：")), 0, 0, 1, 4);
    grid->addWidget(Text1, 1, 1);
    grid->addWidget(makeLabel(frame, "Label2", QStringLiteral("服务器组建方式：")), 2, 0, right);
    grid->addWidget(Option1, 2, 1);
    grid->addWidget(Option2, 2, 2, 1, 2);
    grid->addWidget(makeLabel(frame, "Label3", QStringLiteral("请在下框中填写模块中心站服务器的网络参数：")), 3, 0, 1,
                    4);
    grid->addWidget(label4, 4, 0, right);
    grid->addWidget(Text2, 4, 1);
    grid->addWidget(label5, 5, 0, right);
    grid->addWidget(Text3, 5, 1);
    grid->addWidget(label6, 6, 0, right);
    grid->addWidget(Text4, 6, 1, 1, 3);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    serverRows_ = {label4, label5, label6, Text2, Text3, Text4};
    showServerRows(false);

    QPushButton* command2 = makeButton("Command2", QStringLiteral("上一步"));
    Command1 = makeButton("Command1", QStringLiteral("完成设置"));
    setStepBody(this, "Form7", caption, frame, {command2, Command1});
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) showServerRows(true);
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) showServerRows(false);
    });
    connect(command2, &QPushButton::clicked, this, &WizardGprsStep::back);
    connect(Command1, &QPushButton::clicked, this, &WizardGprsStep::finish);

    finish_ = session_.client.wizardFinish(this);
    connect(finish_, &Sequence::finished, this, &WizardGprsStep::onEnded);
    connect(finish_, &Sequence::failed, this, [this] { session_.prompts.message(seqtext::kWriteFailed); });
    connect(finish_, &Sequence::lateAnswer, finish_, &Sequence::resumeAfter);
    // The finish shares LinkState and the write lists with every other sequence: offer it only
    // while none runs.
    connect(&session_.sequences, &SequenceMonitor::busyChanged, this,
            [this](bool busy) { Command1->setEnabled(!busy); });
    Command1->setEnabled(!session_.sequences.busy());
}

void WizardGprsStep::showServerRows(bool shown) {
    for (QWidget* w : serverRows_) w->setVisible(shown);
}

QString& WizardGprsStep::slot(int number) { return session_.state.ParamText[number]; }

void WizardGprsStep::showFromTable() {
    Text1->setText(slot(slot::IdentityAddress));
    if (slot(slot::ServerType) != kServerPublic2) {
        Option1->setChecked(true);
        showServerRows(true);
        Text2->setText(slot(slot::MainIp));
        Text3->setText(slot(slot::MainPort));
        Text4->setText(slot(slot::MainDomain));
    } else {
        Option2->setChecked(true);
        showServerRows(false);
    }
}

bool WizardGprsStep::checkFields() {
    // Step 3 can be reached through the window menu after step 2's boxes changed: test them again.
    if (!step2_ || !step2_->checkFields()) return false;
    QString refusal;
    if (!inRange(Text1->text(), 0, 65535)) {
        refusal = QStringLiteral("所填写的身份地址应在0到65535之间！");
    } else if (Option1->isChecked()) {
        if (Text2->text().isEmpty())
            refusal = QStringLiteral("所填写的主IP地址不应为空！");
        else if (!inRange(Text3->text(), 1000, 65535))
            refusal = QStringLiteral("所填写的端口号应在1000到65535之间！");
        else if (Text4->text().isEmpty() && Text2->text() == QLatin1String("0.0.0.0"))
            refusal = QStringLiteral("所填写的主域名不应为空！");
        else
            refusal = EncodeOrRefuse(RowOfSlot(slot::MainDomain), Text4->text()).refusal;
    }
    if (refusal.isEmpty()) return true;
    session_.prompts.message(refusal);
    return false;
}

bool WizardGprsStep::queueWrite(int slotNumber, const QString& value) {
    const QString paramId = ParamIdOf(slotNumber);
    if (!acceptsWrite(paramId, value)) {
        session_.prompts.message(QStringLiteral("所填写数据出错了！"));
        return false;
    }
    writes_.append(paramId, value);
    slot(slotNumber) = value;
    return true;
}

bool WizardGprsStep::buildWriteList() {
    writes_ = {};
    const WizardModeStep& step2 = *step2_;
    const QString mode = step2.mode();
    if (!queueWrite(slot::AppMode, mode)) return false;
    switch (ModeAddressOf(mode)) {
        case ModeAddress::Target:
            if (!queueWrite(slot::TargetAddress, step2.targetAddress())) return false;
            break;
        case ModeAddress::Smart:
            if (!queueWrite(slot::AddressType, step2.addressType())) return false;
            if (!queueWrite(slot::AddressLength, step2.addressLength())) return false;
            if (!queueWrite(slot::StartPosition, step2.startPosition())) return false;
            if (!queueWrite(slot::GroupMaximum, step2.groupMaximum())) return false;
            break;
        case ModeAddress::PhoneNumber:
            if (!queueWrite(slot::PhoneNumber, step2.phoneNumber())) return false;
            break;
        case ModeAddress::None:
            break;
    }
    if (!queueWrite(slot::IdentityAddress, Text1->text())) return false;
    if (Option1->isChecked()) {
        if (!queueWrite(slot::ServerType, kServerSelfBuilt)) return false;
        if (!queueWrite(slot::MainIp, Text2->text())) return false;
        if (!queueWrite(slot::MainPort, Text3->text())) return false;
        if (!queueWrite(slot::MainDomain, Text4->text())) return false;
    } else if (Option2->isChecked()) {
        if (!queueWrite(slot::ServerType, kServerPublic2)) return false;
    }
    return true;
}

void WizardGprsStep::finish() {
    writes_ = {};
    if (!checkFields()) return;
    // A value that could not be queued was reported; the writes before it still go out.
    buildWriteList();
    if (!session_.state.ParamFilePath.isEmpty() && session_.saveCommand) session_.saveCommand();
    if (!session_.port.isOpen()) return;
    finish_->setEntries(writes_);
    finish_->start();
}

bool WizardGprsStep::acceptsWrite(const QString& paramId, const QString& value) {
    // An address that is not dotted is only found out when its write is due.
    if (paramId == ParamIdOf(slot::MainIp)) return true;
    return EncodeValue(paramId, value).has_value();
}

void WizardGprsStep::onEnded() {
    if (finish_->badAddressAt(finish_->loop().index)) {
        session_.prompts.message(QStringLiteral("警告，输入的IP地址非法，退出设置地址！"));
        return;
    }
    session_.prompts.message(seqtext::kParamsWritten);
}

Timer& WizardGprsStep::timer(int number) {
    return number == 1 ? finish_->loop().sendTimer() : finish_->loop().timeoutTimer();
}

void WizardGprsStep::closeEvent(QCloseEvent* event) { hideInstead(this, event); }

// --- the wizard ----------------------------------------------------------------------------------

SetupWizard::SetupWizard(Session& session, QMdiArea* area, QObject* parent)
    : QObject(parent), session_(session), area_(area) {}

void SetupWizard::adopt(QMdiSubWindow* step) {
    if (!icon_.isNull()) step->setWindowIcon(icon_);
    if (area_) area_->addSubWindow(step);
}

void SetupWizard::present(QMdiSubWindow* step) {
    step->show();
    step->showMaximized();
    if (area_) area_->setActiveSubWindow(step);
}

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
        connect(step2_, &WizardModeStep::back, this, [this] { present(step1()); });
        connect(step2_, &WizardModeStep::next, this, &SetupWizard::forwardToStep3);
    }
    return step2_;
}

WizardGprsStep* SetupWizard::step3() {
    if (!step3_) {
        step3_ = new WizardGprsStep(session_, step2());
        adopt(step3_);
        connect(step3_, &WizardGprsStep::back, this, [this] { present(step2()); });
    }
    return step3_;
}

void SetupWizard::start() { present(step1()); }

void SetupWizard::refresh() {
    if (step2_) step2_->showFromTable();
    if (step3_) step3_->showFromTable();
}

void SetupWizard::setStepIcon(const QIcon& icon) {
    icon_ = icon;
    for (QMdiSubWindow* step : {static_cast<QMdiSubWindow*>(step1_), static_cast<QMdiSubWindow*>(step2_),
                                static_cast<QMdiSubWindow*>(step3_)}) {
        if (step) step->setWindowIcon(icon);
    }
}

void SetupWizard::forwardToStep2() {
    WizardModeStep* step = step2();
    step->showFromTable();
    present(step);
}

void SetupWizard::forwardToStep3() {
    WizardGprsStep* step = step3();
    step->showFromTable();
    present(step);
}

}  // namespace kt83
