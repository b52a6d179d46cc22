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
#include <array>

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
constexpr int kBoxMinimumWidth = 64;
const QColor kValueColour(0, 192, 0);

// A value on the application frame: Label<label> and Text<text> side by side on one of its two
// lines, the box at least minimumWidth wide.
struct AppEntry {
    int line;
    int label;
    int text;
    const char* caption;
    int minimumWidth;
    int slot;
};
// The target address and the default phone number share one place: only one is ever shown.
constexpr AppEntry kAppEntries[] = {
    {0, 3, 3, "串口地址模式：", 100, slot::AppMode},
    {0, 35, 32, "目标地址：", 90, slot::TargetAddress},
    {0, 36, 33, "默认手机号：", 90, slot::PhoneNumber},
    {0, 4, 4, "类型：", 50, slot::AddressType},
    {0, 5, 5, "长度：", 40, slot::AddressLength},
    {0, 6, 6, "起始位置：", 40, slot::StartPosition},
    {0, 7, 7, "组内最大数：", 40, slot::GroupMaximum},
    {1, 8, 8, "话费查询：", 40, slot::ChargeQuery},
    {1, 9, 9, "回测查询：", 40, slot::EchoTest},
    {1, 10, 10, "远程参数短信修改：", 40, slot::RemoteSms},
    {1, 11, 11, "远程参数GPRS修改：", 40, slot::RemoteGprs},
    {1, 12, 12, "省电模式：", 40, slot::PowerSaving},
};
constexpr int kAppLines = 2;

// A channel's heading, Label<label> at the start of its grid row.
struct ChannelHeading {
    int row;
    int label;
    const char* caption;
};
constexpr ChannelHeading kChannelHeadings[] = {
    {0, 15, "串口信道"},
    {1, 20, "短信信道"},
    {2, 25, "GPRS信道"},
};

// A value on the channel frame: Label<label> and Text<text> on one grid row after its heading
// column, the box spanning `span` columns.
struct ChannelEntry {
    int row;
    int label;
    int text;
    const char* caption;
    int slot;
    int span;
};
// The serial setting has two boxes, its baud rate and its format. Domain names run long: they take
// the rest of their row.
constexpr ChannelEntry kChannelEntries[] = {
    {0, 16, 15, "波 特 率：", slot::SerialFormat, 1},    {0, 17, 16, "格      式：", slot::SerialFormat, 1},
    {0, 18, 17, "主被动：", slot::PassiveMode, 1},       {0, 19, 18, "被动  地址：", slot::PassiveAddress, 1},
    {1, 21, 19, "安全策略：", slot::SmsPolicy, 1},       {1, 22, 20, "开始  位置：", slot::SmsStart, 1},
    {1, 23, 21, "长  度：", slot::SmsLength, 1},         {1, 24, 22, "识别区内容：", slot::SmsContent, 1},
    {2, 26, 23, "身份地址：", slot::IdentityAddress, 1}, {2, 27, 24, "服务器类型：", slot::ServerType, 1},
    {3, 28, 25, "信道类型：", slot::ChannelMode, 1},     {4, 29, 26, "主IP地址：", slot::MainIp, 1},
    {4, 30, 27, "主  端  口：", slot::MainPort, 1},      {4, 31, 28, "主域名：", slot::MainDomain, 3},
    {5, 32, 29, "从IP地址：", slot::StandbyIp, 1},       {5, 33, 30, "从  端  口：", slot::StandbyPort, 1},
    {5, 34, 31, "从域名：", slot::StandbyDomain, 3},
};
// Column 0 holds the headings; a row holds up to this many label/box pairs after it.
constexpr int kChannelPairsPerRow = 4;
// A row the layout gives no place takes the rest of its row, as a domain name does.
constexpr int kExtraSpan = 3;

// One past the highest label number of the tables: the numbers of the rows without a place.
constexpr int firstExtraNumber() {
    int highest = 0;
    for (const AppEntry& entry : kAppEntries) highest = std::max(highest, entry.label);
    for (const ChannelHeading& heading : kChannelHeadings) highest = std::max(highest, heading.label);
    for (const ChannelEntry& entry : kChannelEntries) highest = std::max(highest, entry.label);
    return highest + 1;
}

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
    column->addWidget(buildVersionFrame(body));
    column->addWidget(buildAppFrame(body));
    column->addWidget(buildChannelFrame(body));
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

QGroupBox* OverviewPage::buildVersionFrame(QWidget* body) {
    auto* frame = new QGroupBox(QStringLiteral("版本信息"), body);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    RowBuilder version{grid, &fields_, 0};
    QLabel* toolLabel = makeLabel(1, QStringLiteral("当前软件版本："), frame);
    QLineEdit* toolVersion = makeText(1, frame);
    version.place(toolLabel, toolVersion, 1);
    toolVersion->setText(QString::fromUtf8(build::kVersionTag));
    moduleVersionLabel_ = makeLabel(2, CaptionOfSlot(slot::ModuleVersion), frame);
    version.add(moduleVersionLabel_, makeText(2, frame), 1, slot::ModuleVersion);
    // The version label doubles as a hidden command: a click asks the module to show its caption.
    moduleVersionLabel_->installEventFilter(this);
    return frame;
}

QGroupBox* OverviewPage::buildAppFrame(QWidget* body) {
    auto* frame = new QGroupBox(QStringLiteral("应用参数"), body);
    frame->setObjectName(QStringLiteral("Frame2"));
    auto* lines = new QVBoxLayout(frame);
    lines->setSpacing(kRowPitch - kBoxHeight);
    const std::array<QHBoxLayout*, kAppLines> line = {new QHBoxLayout, new QHBoxLayout};
    line[1]->setSpacing(4);
    for (QHBoxLayout* l : line) lines->addLayout(l);
    for (const AppEntry& entry : kAppEntries) {
        QLabel* label = makeLabel(entry.label, QString::fromUtf8(entry.caption), frame);
        line[entry.line]->addWidget(label);
        QLineEdit* box = makeText(entry.text, frame);
        box->setMinimumWidth(entry.minimumWidth);
        line[entry.line]->addWidget(box, 1);
        fields_.append({entry.slot, label, box, RowOfSlot(entry.slot).overview});
        if (entry.slot == slot::PowerSaving) box->setText(kOff);
    }
    line[0]->addStretch(1);
    return frame;
}

QGroupBox* OverviewPage::buildChannelFrame(QWidget* body) {
    auto* frame = new QGroupBox(QStringLiteral("信道参数"), body);
    frame->setObjectName(QStringLiteral("Frame3"));
    auto* grid = new QGridLayout(frame);
    grid->setVerticalSpacing(kRowPitch - kBoxHeight);
    QVector<RowBuilder> rows;
    // A row starts with its channel's heading, if it has one, and fills from column 1.
    auto rowBuilder = [&](int row) -> RowBuilder& {
        if (!rows.isEmpty() && rows.last().row == row) return rows.last();
        for (const ChannelHeading& heading : kChannelHeadings) {
            if (heading.row != row) continue;
            grid->addWidget(makeLabel(heading.label, QString::fromUtf8(heading.caption), frame), row, 0,
                            Qt::AlignLeft | Qt::AlignVCenter);
        }
        rows.append({grid, &fields_, row, 1});
        return rows.last();
    };
    for (const ChannelEntry& entry : kChannelEntries) {
        QLabel* label = makeLabel(entry.label, QString::fromUtf8(entry.caption), frame);
        QLineEdit* box = makeText(entry.text, frame);
        rowBuilder(entry.row).add(label, box, entry.span, entry.slot);
        // The serial setting's first box shows its baud rate, the second its format.
        if (entry.slot == slot::SerialFormat && !baudBox_) {
            baudBox_ = box;
        } else if (entry.slot == slot::SerialFormat) {
            formatBox_ = box;
        } else if (entry.slot == slot::ServerType) {
            serverBox_ = box;
        }
    }
    // A row the registry has the overview show but the layout gives no place yet still shows,
    // under its own caption, below the channel parameters.
    int nextNumber = firstExtraNumber();
    int extraRow = rows.last().row + 1;
    for (const RegistryRow& row : Registry()) {
        if (row.overview == OverviewShown::Never) continue;
        const bool placed =
            std::any_of(fields_.begin(), fields_.end(), [&](const Field& field) { return field.slot == row.slot; });
        if (placed) continue;
        RowBuilder extra{grid, &fields_, extraRow++, 1};
        QLabel* label = makeLabel(nextNumber, QString::fromUtf8(row.caption), frame);
        extra.add(label, makeText(nextNumber, frame), kExtraSpan, row.slot);
        ++nextNumber;
    }
    // The boxes' columns share the width; labels keep theirs.
    for (int pair = 0; pair < kChannelPairsPerRow; ++pair) grid->setColumnStretch(2 * (pair + 1), 1);
    return frame;
}

// Files the label under its number as well as naming it, so a number must not be used twice: the
// later label would take the earlier one's place in labels_.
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
    box->setMinimumWidth(kBoxMinimumWidth);
    box->setFixedHeight(kBoxHeight);
    box->setAlignment(Qt::AlignCenter);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, kValueColour);
    palette.setColor(QPalette::Base, palette.color(QPalette::HighlightedText));
    box->setPalette(palette);
    texts_[number] = box;
    return box;
}

// Judges a rule against the table as it stands at the call. The rules for passive mode and SMS
// policy need exactly kOn; with other text the field is hidden.
bool OverviewPage::isShown(OverviewShown shown, const ParamTable& table) const {
    switch (shown) {
        case OverviewShown::Never:
            return false;
        case OverviewShown::Always:
            return true;
        case OverviewShown::TargetMode:
            // A mode maps to one ModeAddress value, so at most one of the three mode rules holds
            // at a time.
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
    // A value with no case above counts as hidden.
    return false;
}

// What a box shows of its slot; nullopt keeps the box's text (a value the overview has no words for).
std::optional<QString> OverviewPage::shownText(const Field& field, const ParamTable& table) const {
    const QString& value = table[field.slot];
    // Checked before the switch, since the slot number cannot tell these two boxes apart. With
    // 9600 baud and format N,8,1, one box gets the first part and the other the second.
    if (field.box == baudBox_) return SplitSerialSetting(value).baud;
    if (field.box == formatBox_) return SplitSerialSetting(value).format;
    switch (field.slot) {
        case slot::PassiveMode:
        case slot::ServerType:
            return OverviewWords(field.slot, value);
        case slot::SmsContent:
            // The result depends on the length slot too, so a change to either slot can alter this
            // box at the next refresh.
            return SmsContentShown(value, table[slot::SmsLength]);
        default:
            return value;
    }
}

void OverviewPage::refreshFromTable() {
    const ParamTable& table = session_.state.paramText;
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
    if (watched == moduleVersionLabel_ && event->type() == QEvent::MouseButtonPress) {
        sendVersionCaption();
        return true;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void OverviewPage::sendVersionCaption() { session_.client.sendVersionCaption(); }

}  // namespace kt83
