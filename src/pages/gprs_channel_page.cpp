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
#include "link/frame.h"
#include "link/names.h"
#include "link/registry.h"
#include "link/session.h"
#include "platform/timer.h"

namespace kt83 {
namespace {

const QString kIdentity = QStringLiteral("身 份  地 址：");
const QString kHeartbeat = QStringLiteral("心 跳  时 间：");
const QString kFailures = QStringLiteral("失败次数：");
const QString kRegistrationFailures = QStringLiteral("注册失败次数：");
const QString kInterval = QStringLiteral("间隔时间：");
const QString kMainIp = QStringLiteral("主服务IP：");
const QString kMainPort = QStringLiteral("主端口：");
const QString kMainDomain = QStringLiteral("主 域 名：");
const QString kStandbyIp = QStringLiteral("备服务IP：");
const QString kStandbyPort = QStringLiteral("备端口：");
const QString kStandbyDomain = QStringLiteral("备 域 名：");

constexpr qint64 kGroupNumberMax = 4294967295LL;

QString publicServer1Domain() { return QString::fromUtf8(build::kPublicServer1Domain); }
QString publicServer2Domain() { return QString::fromUtf8(build::kPublicServer2Domain); }

// The group number as typed: a leading sign and the digits that follow it; no digits count as 0.
// Saturates far above the range so that a long run of digits stays out of range.
qint64 typedNumber(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) negative = t[i++] == QLatin1Char('-');
    qint64 value = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        value = std::min<qint64>(value * 10 + (t[i].unicode() - '0'), kGroupNumberMax * 10);
    }
    return negative ? -value : value;
}

// Eight hex digits read as one number, most significant first; 0 when they are not hex digits.
quint32 groupNumberOf(const QString& hex) {
    const QString digits = hex.left(8);
    quint32 value = 0;
    for (const QChar c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) return 0;
        value = value * 16 + static_cast<quint32>(d);
    }
    return value;
}

}  // namespace

Form11::Form11(Session& session, QWidget* parent)
    : SettingsPage(
          session,
          {QStringLiteral("信道设置——GPRS信道"), LinkState::GprsQuery, QStringLiteral("参数读取完成！"),
           QStringLiteral("参数读取失败！"), QStringLiteral("参数设置完成！"), QStringLiteral("参数设置失败！")},
          "Form11", parent) {
    QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("GPRS信道设置"));
    auto* grid = new QGridLayout(frame);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int n = 1; n <= 13; ++n) Text[n] = makeBox(frame, QStringLiteral("Text%1").arg(n).toLatin1().constData());
    Text[2]->setReadOnly(true);
    auto pair = [&](const char* labelName, const QString& caption, QWidget* field, int row, int column, int span = 1) {
        grid->addWidget(makeLabel(frame, labelName, caption), row, column, right);
        grid->addWidget(field, row, column + 1, 1, span);
    };
    pair("Label5", kIdentity, Text[1], 0, 0);
    pair("Label1", QStringLiteral("内    码："), Text[2], 0, 2);
    pair("Label2", QStringLiteral("组号："), Text[3], 0, 4);
    pair("Label3_0", kHeartbeat, Text[4], 1, 0);
    pair("Label4_0", kFailures, Text[5], 1, 2);
    pair("Label3_1", kRegistrationFailures, Text[13], 2, 0);
    pair("Label4_1", kInterval, Text[12], 2, 2);

    grid->addWidget(makeLabel(frame, "Label6", QStringLiteral("中心站方式：")), 3, 0, right);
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
    QLabel* label7 = makeLabel(frame, "Label7", QStringLiteral("网络模式："));
    QLabel* label8 = makeLabel(frame, "Label8", QStringLiteral("主备通道："));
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
    ownServerPair("Label13", kMainIp, Text[7], 5, 0);
    ownServerPair("Label10", kMainPort, Text[6], 5, 2);
    ownServerPair("Label9", kMainDomain, Text[10], 6, 0, 5);
    ownServerPair("Label14", kStandbyIp, Text[9], 7, 0);
    ownServerPair("Label12", kStandbyPort, Text[8], 7, 2);
    ownServerPair("Label11", kStandbyDomain, Text[11], 8, 0, 5);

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
        Text[1]->setReadOnly(false);
        markOption(Option1);
        Frame2->hide();
    });
    onSelected(Option3, [this] {
        showServerRows(true, false);
        Text[1]->setReadOnly(false);
        markOption(Option3);
    });
    onSelected(Option2, [this] {
        showServerRows(false, false);
        // The identity address then changes only through the maker's server.
        Text[1]->setReadOnly(true);
        markOption(Option2);
    });
    setBody(frame);
    Combo1->setCurrentIndex(0);
    Combo2->setCurrentIndex(0);
    showServerRows(false, false);
    SetBrack();
}

Form11::~Form11() {
    // The session outlives the page: leave no hook pointing at it.
    session_.dispatcher.setIdentityStatus(nullptr);
}

void Form11::buildIdentityFrame() {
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
    connect(Command4, &QPushButton::clicked, this, &Form11::applyForChange);
    connect(Command5, &QPushButton::clicked, this, &Form11::forceChange);
    connect(Command6, &QPushButton::clicked, this, &Form11::queryStatus);
    // The exchange shares the link state with the sequences: offered only while none runs.
    connect(&session_.sequences, &SequenceMonitor::busyChanged, this, [this](bool busy) {
        for (QPushButton* b : {Command4, Command5, Command6}) b->setEnabled(!busy);
    });

    Timer5 = new Timer(10000, this, session_.clock);
    Timer5->setObjectName(QStringLiteral("Timer5"));
    connect(Timer5, &Timer::timeout, this, [this] {
        Timer5->stop();
        queryStatus();
        Frame2->setEnabled(true);
    });
    session_.dispatcher.setIdentityStatus([this](int code, const QString& text) { onIdentityStatus(code, text); });
}

void Form11::waitForServer(const QString& status) {
    Label15->setText(status);
    Frame2->setEnabled(false);
    Timer5->start();
}

void Form11::applyForChange() {
    Label15->clear();
    session_.state.LinkState = LinkState::IdentityChange;
    session_.link.SendFrame(IdentityApplyRequest());
    waitForServer(QStringLiteral("请稍等，正在为您申请修改身份地址中……"));
    TempFlag = false;
    Flag = true;
}

void Form11::queryStatus() {
    Label15->clear();
    session_.link.SendFrame(IdentityStatusQueryRequest());
}

void Form11::forceChange() {
    if (!TempFlag) {
        session_.prompts.message(QStringLiteral("请先申请修改身份地址！"));
        return;
    }
    session_.link.SendFrame(IdentityForceRequest(TempAdd));
}

void Form11::ABaa() {
    Flag = false;
    const std::optional<QString> answer =
        session_.prompts.input(QStringLiteral("请输入新的身份地址"), QStringLiteral("新身份地址"));
    // Cancelled, empty or not a whole number: nothing to send.
    if (!answer) return;
    const QString text = answer->trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    const qint64 magnitude = DecimalValue(negative ? text.mid(1) : text);
    if (magnitude < 0) return;
    const qint64 address = negative ? -magnitude : magnitude;
    if (address > 65535 || address < 0) {
        session_.prompts.message(QStringLiteral("您输入的身份地址应在0到65535之间"));
        return;
    }
    TempAdd = static_cast<int32_t>(address);
    session_.link.SendFrame(IdentitySetRequest(TempAdd));
    waitForServer(QStringLiteral("请稍等，正在修改身份地址中……"));
}

void Form11::onIdentityStatus(int code, const QString& text) {
    Label15->setText(text);
    if (code == 3) Command5->show();
    if (code == 161) {
        TempFlag = true;
        if (Flag) ABaa();
    }
}

void Form11::showServerRows(bool network, bool ownServer) {
    for (QWidget* w : networkRow_) w->setVisible(network);
    for (QWidget* w : ownServerRows_) w->setVisible(ownServer);
}

void Form11::markOption(QRadioButton* option) {
    for (QRadioButton* o : {Option1, Option2, Option3}) setMark(o, o == option);
}

void Form11::fill() {
    Text[1]->setText(slot(slot::IdentityAddress));
    Text[2]->setText(slot(slot::InnerCode));
    Text[3]->setText(QString::number(groupNumberOf(slot(slot::GroupNumber))));
    Text[4]->setText(slot(slot::Heartbeat));
    Text[5]->setText(slot(slot::FailureCount));
    Text[13]->setText(slot(slot::RegistrationFailures));
    Text[12]->setText(slot(slot::IntervalTime));
    const QString server = slot(slot::ServerType);
    if (server == kServerPublic2) {
        select(Option2);
        // Not after direct entry or an abandoned read: the module cannot be asked then.
        if (session_.state.LinkState != LinkState::Idle) Frame2->show();
    } else if (server == kServerSelfBuilt) {
        select(Option1);
        selectText(Combo1, slot(slot::NetworkMode));
        selectText(Combo2, slot(slot::ChannelMode));
        Text[7]->setText(slot(slot::MainIp));
        Text[6]->setText(slot(slot::MainPort));
        Text[10]->setText(slot(slot::MainDomain));
        Text[9]->setText(slot(slot::StandbyIp));
        Text[8]->setText(slot(slot::StandbyPort));
        Text[11]->setText(slot(slot::StandbyDomain));
    } else {
        select(Option3);
        selectText(Combo1, slot(slot::NetworkMode));
    }
}

QStringList Form11::queryIds() const {
    return {QStringLiteral("000D01"), QStringLiteral("000D02"), QStringLiteral("000D03"), QStringLiteral("00080E"),
            QStringLiteral("00080D"), QStringLiteral("00080B"), QStringLiteral("00080C"), QStringLiteral("000813"),
            QStringLiteral("000801"), QStringLiteral("000805"), QStringLiteral("000802"), QStringLiteral("000803"),
            QStringLiteral("000804"), QStringLiteral("000806"), QStringLiteral("000807"), QStringLiteral("000808")};
}

void Form11::prepareWrite() { applyGroupNumberRule(); }

QString Form11::applyGroupNumberRule() {
    const qint64 group = typedNumber(Text[3]->text());
    if (group > kGroupNumberMax || group < 0) {
        Text[3]->setText(QStringLiteral("0"));
        session_.prompts.message(QStringLiteral("数组的有效值应在0到4294967295之间！\n\r组号将被设置为0!"));
        return GroupNumberText(0);
    }
    return GroupNumberText(static_cast<uint32_t>(group));
}

QVector<FieldCheck> Form11::fieldChecks() const {
    QVector<FieldCheck> checks = {{Text[1], kIdentity, FieldCheck::Word},
                                  {Text[4], kHeartbeat, FieldCheck::Byte},
                                  {Text[5], kFailures, FieldCheck::Byte},
                                  {Text[13], kRegistrationFailures, FieldCheck::Byte},
                                  {Text[12], kInterval, FieldCheck::Byte}};
    if (Option1->isChecked()) {
        checks += {{Text[7], kMainIp, FieldCheck::DottedQuad},      {Text[6], kMainPort, FieldCheck::Word},
                   {Text[10], kMainDomain, FieldCheck::DomainName}, {Text[9], kStandbyIp, FieldCheck::DottedQuad},
                   {Text[8], kStandbyPort, FieldCheck::Word},       {Text[11], kStandbyDomain, FieldCheck::DomainName}};
    }
    return checks;
}

void Form11::buildWriteList() {
    appendWrite(QStringLiteral("000D01"), Text[1]->text());
    slot(slot::IdentityAddress) = Text[1]->text();
    const QString group =
        GroupNumberText(static_cast<uint32_t>(std::clamp<qint64>(typedNumber(Text[3]->text()), 0, kGroupNumberMax)));
    appendWrite(QStringLiteral("000D03"), group);
    slot(slot::GroupNumber) = group;
    const struct {
        const char* paramId;
        int text;
        int slotNumber;
    } counters[] = {{"00080E", 4, slot::Heartbeat},
                    {"00080D", 5, slot::FailureCount},
                    {"00080B", 13, slot::RegistrationFailures},
                    {"00080C", 12, slot::IntervalTime}};
    for (const auto& c : counters) {
        appendWrite(QLatin1String(c.paramId), Text[c.text]->text());
        slot(c.slotNumber) = Text[c.text]->text();
    }

    if (Option2->isChecked()) {
        appendWrite(QStringLiteral("000813"), kServerPublic2);
        slot(slot::ServerType) = kServerPublic2;
        appendWrite(QStringLiteral("000801"), kNetworkTcp);
        appendWrite(QStringLiteral("000805"), ChannelModeTexts()[0]);
        appendWrite(QStringLiteral("000802"), QStringLiteral("0.0.0.0"));
        appendWrite(QStringLiteral("000803"), QStringLiteral("2573"));
        appendWrite(QStringLiteral("000804"), publicServer2Domain());
        slot(slot::MainDomain) = publicServer1Domain();
    } else if (Option1->isChecked()) {
        appendWrite(QStringLiteral("000813"), kServerSelfBuilt);
        slot(slot::ServerType) = kServerSelfBuilt;
        // The module never receives an empty domain name from this page.
        if (Text[10]->text().isEmpty()) Text[10]->setText(QStringLiteral(" "));
        if (Text[11]->text().isEmpty()) Text[11]->setText(QStringLiteral(" "));
        const struct {
            const char* paramId;
            QString text;
            int slotNumber;
        } own[] = {{"000801", Combo1->currentText(), slot::NetworkMode},
                   {"000805", Combo2->currentText(), slot::ChannelMode},
                   {"000802", Text[7]->text(), slot::MainIp},
                   {"000803", Text[6]->text(), slot::MainPort},
                   {"000804", Text[10]->text(), slot::MainDomain},
                   {"000806", Text[9]->text(), slot::StandbyIp},
                   {"000807", Text[8]->text(), slot::StandbyPort},
                   {"000808", Text[11]->text(), slot::StandbyDomain}};
        for (const auto& o : own) {
            appendWrite(QLatin1String(o.paramId), o.text);
            slot(o.slotNumber) = o.text;
        }
    } else {
        appendWrite(QStringLiteral("000813"), kServerPublic1);
        slot(slot::ServerType) = kServerPublic1;
        const QString network = Combo1->currentText();
        appendWrite(QStringLiteral("000801"), network);
        slot(slot::NetworkMode) = network;
        appendWrite(QStringLiteral("000805"), ChannelModeTexts()[0]);
        appendWrite(QStringLiteral("000802"), QStringLiteral("0.0.0.0"));
        appendWrite(QStringLiteral("000803"),
                    network == kNetworkTcp ? QStringLiteral("10000") : QStringLiteral("20000"));
        appendWrite(QStringLiteral("000804"), publicServer1Domain());
        slot(slot::MainDomain) = publicServer1Domain();
    }
}

std::optional<QString> Form11::markedSlotText(int slotNumber, const ParamTable&) {
    switch (slotNumber) {
        case slot::NetworkMode:
            return ifMarked(Combo1, Combo1->currentText());
        case slot::MainIp:
            return ifMarked(Text[7], Text[7]->text());
        case slot::MainPort:
            return ifMarked(Text[6], Text[6]->text());
        case slot::MainDomain:
            return ifMarked(Text[10], Text[10]->text());
        case slot::ChannelMode:
            return ifMarked(Combo2, Combo2->currentText());
        case slot::StandbyIp:
            return ifMarked(Text[9], Text[9]->text());
        case slot::StandbyPort:
            return ifMarked(Text[8], Text[8]->text());
        case slot::StandbyDomain:
            return ifMarked(Text[11], Text[11]->text());
        case slot::RegistrationFailures:
            return ifMarked(Text[13], Text[13]->text());
        case slot::IntervalTime:
            return ifMarked(Text[12], Text[12]->text());
        case slot::FailureCount:
            return ifMarked(Text[5], Text[5]->text());
        case slot::Heartbeat:
            return ifMarked(Text[4], Text[4]->text());
        case slot::ServerType:
            // The first public server leaves the slot as it is.
            if (!isMarked(Option1) && !isMarked(Option2)) return std::nullopt;
            if (Option1->isChecked()) return kServerSelfBuilt;
            if (Option2->isChecked()) return kServerPublic2;
            return std::nullopt;
        case slot::IdentityAddress:
            return ifMarked(Text[1], Text[1]->text());
        case slot::GroupNumber:
            if (!isMarked(Text[3])) return std::nullopt;
            return applyGroupNumberRule();
        default:
            return std::nullopt;
    }
}

void Form11::afterSetDone() {
    if (Option2->isChecked()) Frame2->show();
}

}  // namespace kt83
