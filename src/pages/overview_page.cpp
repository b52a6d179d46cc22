#include "pages/overview_page.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "build_settings.h"
#include "link/session.h"
#include "platform/twips.h"
#include "protocol/names.h"
#include "protocol/registry.h"

namespace kt83 {
namespace {

// Label and box rows stand 360 twips apart.
constexpr int kRowPitch = Px(360);
constexpr int kBoxHeight = kRowPitch - 3;

// Places label/box pairs left to right on one grid row, starting at column `column`.
struct RowBuilder {
    QGridLayout* grid;
    QVector<OverviewPage::Field>* fields;
    int row;
    int column = 0;
    void place(QLabel* label, QLineEdit* box, int span) {
        grid->addWidget(label, row, column, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(box, row, column + 1, 1, span);
        column += 1 + span;
    }
    void add(QLabel* label, QLineEdit* box, int slotNumber) { add(label, box, 1, slotNumber); }
    void add(QLabel* label, QLineEdit* box, int span, int slotNumber) {
        place(label, box, span);
        fields->append({slotNumber, label, box, RowOfSlot(slotNumber).overview});
    }
};

}  // namespace

OverviewPage::OverviewPage(Session& session, QWidget* parent) : QMdiSubWindow(parent), session_(session) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("参数概况"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);

    auto* frame1 = new QGroupBox(QStringLiteral("版本信息"), body);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* grid1 = new QGridLayout(frame1);
    RowBuilder version{grid1, &fields_, 0};
    version.place(makeLabel(1, QStringLiteral("当前软件版本："), frame1), makeText(1, frame1), 1);
    version.add(makeLabel(2, CaptionOfSlot(slot::ModuleVersion), frame1), makeText(2, frame1), slot::ModuleVersion);
    texts_[1]->setText(QString::fromUtf8(build::kVersionTag));
    // The version label doubles as a hidden command: a click asks the module to show its caption.
    labels_[2]->installEventFilter(this);

    auto* frame2 = new QGroupBox(QStringLiteral("应用参数"), body);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* rows2 = new QVBoxLayout(frame2);
    rows2->setSpacing(kRowPitch - kBoxHeight);
    auto* app1 = new QHBoxLayout;
    auto* app2 = new QHBoxLayout;
    app2->setSpacing(4);
    rows2->addLayout(app1);
    rows2->addLayout(app2);
    auto pair = [&](QHBoxLayout* row, int labelNumber, const QString& caption, int textNumber, int width,
                    int slotNumber) {
        QLabel* label = makeLabel(labelNumber, caption, frame2);
        row->addWidget(label);
        QLineEdit* box = makeText(textNumber, frame2);
        box->setMinimumWidth(width);
        row->addWidget(box, 1);
        fields_.append({slotNumber, label, box, RowOfSlot(slotNumber).overview});
    };
    // The target address and the default phone number share one place: only one is ever shown.
    pair(app1, 3, QStringLiteral("串口地址模式："), 3, 100, slot::AppMode);
    pair(app1, 35, QStringLiteral("目标地址："), 32, 90, slot::TargetAddress);
    pair(app1, 36, QStringLiteral("默认手机号："), 33, 90, slot::PhoneNumber);
    pair(app1, 4, QStringLiteral("类型："), 4, 50, slot::AddressType);
    pair(app1, 5, QStringLiteral("长度："), 5, 40, slot::AddressLength);
    pair(app1, 6, QStringLiteral("起始位置："), 6, 40, slot::StartPosition);
    pair(app1, 7, QStringLiteral("组内最大数："), 7, 40, slot::GroupMaximum);
    app1->addStretch(1);
    pair(app2, 8, QStringLiteral("话费查询："), 8, 40, slot::ChargeQuery);
    pair(app2, 9, QStringLiteral("回测查询："), 9, 40, slot::EchoTest);
    pair(app2, 10, QStringLiteral("远程参数短信修改："), 10, 40, slot::RemoteSms);
    pair(app2, 11, QStringLiteral("远程参数GPRS修改："), 11, 40, slot::RemoteGprs);
    pair(app2, 12, QStringLiteral("省电模式："), 12, 40, slot::PowerSaving);
    texts_[12]->setText(kOff);

    auto* frame3 = new QGroupBox(QStringLiteral("信道参数"), body);
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto* grid3 = new QGridLayout(frame3);
    grid3->setVerticalSpacing(kRowPitch - kBoxHeight);
    auto heading = [&](int number, const QString& caption, int row) {
        grid3->addWidget(makeLabel(number, caption, frame3), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    };
    heading(15, QStringLiteral("串口信道"), 0);
    RowBuilder serial{grid3, &fields_, 0, 1};
    serial.add(makeLabel(16, QStringLiteral("波 特 率："), frame3), makeText(15, frame3), slot::SerialFormat);
    serial.add(makeLabel(17, QStringLiteral("格      式："), frame3), makeText(16, frame3), slot::SerialFormat);
    serial.add(makeLabel(18, QStringLiteral("主被动："), frame3), makeText(17, frame3), slot::PassiveMode);
    serial.add(makeLabel(19, QStringLiteral("被动  地址："), frame3), makeText(18, frame3), slot::PassiveAddress);
    heading(20, QStringLiteral("短信信道"), 1);
    RowBuilder sms{grid3, &fields_, 1, 1};
    sms.add(makeLabel(21, QStringLiteral("安全策略："), frame3), makeText(19, frame3), slot::SmsPolicy);
    sms.add(makeLabel(22, QStringLiteral("开始  位置："), frame3), makeText(20, frame3), slot::SmsStart);
    sms.add(makeLabel(23, QStringLiteral("长  度："), frame3), makeText(21, frame3), slot::SmsLength);
    sms.add(makeLabel(24, QStringLiteral("识别区内容："), frame3), makeText(22, frame3), slot::SmsContent);
    heading(25, QStringLiteral("GPRS信道"), 2);
    RowBuilder gprs1{grid3, &fields_, 2, 1};
    gprs1.add(makeLabel(26, QStringLiteral("身份地址："), frame3), makeText(23, frame3), slot::IdentityAddress);
    gprs1.add(makeLabel(27, QStringLiteral("服务器类型："), frame3), makeText(24, frame3), slot::ServerType);
    RowBuilder gprs2{grid3, &fields_, 3, 1};
    gprs2.add(makeLabel(28, QStringLiteral("信道类型："), frame3), makeText(25, frame3), slot::ChannelMode);
    RowBuilder gprs3{grid3, &fields_, 4, 1};
    gprs3.add(makeLabel(29, QStringLiteral("主IP地址："), frame3), makeText(26, frame3), slot::MainIp);
    gprs3.add(makeLabel(30, QStringLiteral("主  端  口："), frame3), makeText(27, frame3), slot::MainPort);
    // Domain names run long: they take the rest of their row.
    gprs3.add(makeLabel(31, QStringLiteral("主域名："), frame3), makeText(28, frame3), 3, slot::MainDomain);
    RowBuilder gprs4{grid3, &fields_, 5, 1};
    gprs4.add(makeLabel(32, QStringLiteral("从IP地址："), frame3), makeText(29, frame3), slot::StandbyIp);
    gprs4.add(makeLabel(33, QStringLiteral("从  端  口："), frame3), makeText(30, frame3), slot::StandbyPort);
    gprs4.add(makeLabel(34, QStringLiteral("从域名："), frame3), makeText(31, frame3), 3, slot::StandbyDomain);
    // A row the registry has the overview show but the layout gives no place yet still shows,
    // under its own caption, below the channel parameters.
    int nextNumber = 37;
    int extraRow = 6;
    for (const RegistryRow& row : Registry()) {
        if (row.overview == OverviewShown::Never) continue;
        const bool placed =
            std::any_of(fields_.begin(), fields_.end(), [&](const Field& field) { return field.slot == row.slot; });
        if (placed) continue;
        RowBuilder extra{grid3, &fields_, extraRow++, 1};
        extra.add(makeLabel(nextNumber, QString::fromUtf8(row.caption), frame3), makeText(nextNumber, frame3), 3,
                  row.slot);
        ++nextNumber;
    }
    for (int c : {2, 4, 6, 8}) grid3->setColumnStretch(c, 1);
    baudBox_ = texts_[15];
    formatBox_ = texts_[16];
    serverBox_ = texts_[24];

    column->addWidget(frame1);
    column->addWidget(frame2);
    column->addWidget(frame3);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    setWidget(scroll);

    // Activating the window shows the table as it is now.
    connect(this, &QMdiSubWindow::aboutToActivate, this, &OverviewPage::refreshFromTable);
    refreshFromTable();
}

QLabel* OverviewPage::makeLabel(int number, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("Label%1").arg(number));
    labels_[number] = label;
    return label;
}

QLineEdit* OverviewPage::makeText(int number, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("Text%1").arg(number));
    box->setReadOnly(true);
    box->setMinimumWidth(64);
    box->setFixedHeight(kBoxHeight);
    box->setAlignment(Qt::AlignCenter);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, QColor(0, 192, 0));
    palette.setColor(QPalette::Base, palette.color(QPalette::HighlightedText));
    box->setPalette(palette);
    texts_[number] = box;
    return box;
}

bool OverviewPage::isShown(OverviewShown shown, const ParamTable& table) const {
    switch (shown) {
        case OverviewShown::Never:
            return false;
        case OverviewShown::Always:
            return true;
        case OverviewShown::TargetMode:
            return ModeAddressOf(table[slot::AppMode]) == ModeAddress::Target;
        case OverviewShown::SmartMode:
            return ModeAddressOf(table[slot::AppMode]) == ModeAddress::Smart;
        case OverviewShown::PhoneMode:
            return ModeAddressOf(table[slot::AppMode]) == ModeAddress::PhoneNumber;
        case OverviewShown::Passive:
            return table[slot::PassiveMode] == kOn;
        case OverviewShown::SmsPolicy:
            return table[slot::SmsPolicy] == kOn;
        case OverviewShown::OwnServer:
            // As the server box shows it: a value without words keeps the kind shown before.
            return serverBox_->text() == kServerSelfBuilt;
    }
    return false;
}

// What a box shows of its slot; nullopt keeps the box's text (a value the overview has no words for).
std::optional<QString> OverviewPage::shownText(const Field& field, const ParamTable& table) const {
    const QString& value = table[field.slot];
    if (field.box == baudBox_) return SplitSerialSetting(value).baud;
    if (field.box == formatBox_) return SplitSerialSetting(value).format;
    switch (field.slot) {
        case slot::PassiveMode:
        case slot::ServerType:
            return OverviewWords(field.slot, value);
        case slot::SmsContent:
            return SmsContentShown(value, table[slot::SmsLength]);
        default:
            return value;
    }
}

void OverviewPage::refreshFromTable() {
    const ParamTable& table = session_.state.ParamText;
    // A field out of use keeps its last text while hidden.
    for (const Field& field : fields_) {
        const bool shown = isShown(field.shown, table);
        field.label->setVisible(shown);
        field.box->setVisible(shown);
        if (!shown) continue;
        if (const std::optional<QString> text = shownText(field, table)) field.box->setText(*text);
    }
}

void OverviewPage::closeEvent(QCloseEvent* event) {
    // The page lives for the whole run; closing only hides it.
    event->ignore();
    hide();
}

bool OverviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == labels_.value(2) && event->type() == QEvent::MouseButtonPress) {
        sendVersionCaption();
        return true;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void OverviewPage::sendVersionCaption() { session_.client.sendVersionCaption(); }

}  // namespace kt83
