/*
 * Runs batch configuration of modules on several serial ports at once, with one tile for each
 * port. start() checks the inputs, opens the record, claims the ports and builds a
 * ProvisionStation in run_; the ports' moduleEnded signals then drive the counters, and the queued
 * finished signal leads to onFinished(), which takes everything down again. A set run_ is what
 * counts as running, and the inputs are locked for that time. stop() merely asks the run to end,
 * so ports and record stay held until onFinished(). The choices are saved at each start that
 * passes its checks and restored when the window is built.
 */
#include "station/station_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSysInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "link/port_discovery.h"
#include "link/session.h"
#include "platform/file_dialogs.h"
#include "platform/port_claims.h"
#include "platform/port_map.h"
#include "platform/port_watcher.h"
#include "platform/twips.h"
#include "protocol/names.h"
#include "provision/identity_range.h"
#include "provision/provision_station.h"
#include "provision/record_location.h"
#include "provision/station_name.h"
#include "station/cut_label.h"
#include "station/port_tile.h"
#include "station/record_view.h"

namespace kt83::station {

using provision::ModuleOutcome;
using provision::PortRun;
using provision::PortRunConfig;
using provision::ProvisionRecord;

namespace {

constexpr int kTileColumns = 4;

// Added to the error when a record does not exist, both beside the range and in start(), to point
// at the box that allows making it.
const QString kCreateRecordHint = QStringLiteral("；要新建记录请勾选“新建记录”");

// QSettings cannot be copied. Returning it from a single expression works because C++17 builds the
// object directly in the caller's variable.
QSettings settings() {
    // Beside the remembered connection, in the tool's one settings file.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kt83"), QStringLiteral("kt83"));
}

QLabel* namedLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Hands the widget back with its own type, so that it can be created, named and stored in a member
// in one expression.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// What matters of a profile at a glance: its mode, main server and heartbeat.
QString profileSummary(const ParamTable& t) {
    const QString server = t[slot::MainIp].isEmpty() || t[slot::MainIp] == QLatin1String("0.0.0.0")
                               ? t[slot::MainDomain]
                               : t[slot::MainIp];
    // Passing the four texts in one arg() call fills the places in a single pass, so a percent
    // sign with a digit inside a value is not taken for another place.
    return QStringLiteral("模式：%1　主服务器：%2:%3　心跳：%4 秒")
        .arg(t[slot::AppMode], server, t[slot::MainPort], t[slot::Heartbeat]);
}

// Drops the three letters of COM and reads the rest, so COM12 gives 12. Text without a number
// there gives 0.
int comNumber(const QString& port) { return port.mid(3).toInt(); }

}  // namespace

// The order matters towards the end: refreshPorts() has to make the port boxes before restore()
// can tick the remembered ones, and showCounters() comes last to give the labels their first text.
StationWindow::StationWindow(Session& session, FileDialogs& dialogs, QWidget* parent)
    : QMdiSubWindow(parent), session_(session), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FormStation"));
    setWindowTitle(QStringLiteral("批量配置"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(Px(11775), Px(7500));

    tabs_ = named(new QTabWidget(this), "stationTabs");
    auto* runPage = new QWidget(tabs_);
    auto* runLayout = new QVBoxLayout(runPage);
    runLayout->addWidget(buildInputs());
    runLayout->addWidget(buildRun(), 1);
    tabs_->addTab(runPage, QStringLiteral("生产"));
    // The view gets a callback, not a location, so each read follows the record field as it is
    // then. It passes quiet as false, so a bad address is told to the operator.
    recordView_ = new RecordView(
        session_.prompts, dialogs_, [this] { return recordLocation(false); }, tabs_);
    tabs_->addTab(recordView_, QStringLiteral("记录"));
    // The record is read whenever its tab comes to the front. Rows written while the tab stays
    // open show at the next query or when the run ends, where onFinished() refreshes it.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs_->widget(index) == recordView_) recordView_->refresh();
    });
    setWidget(tabs_);

    // Redraws the counters each second during a run, because the hourly rate changes with time
    // even when no module ends.
    rateTimer_ = new QTimer(this);
    rateTimer_->setInterval(1000);
    connect(rateTimer_, &QTimer::timeout, this, &StationWindow::showCounters);

    refreshPorts();
    // Adapters plugged in or out show in the list without a restart.
    auto* watcher =
        new PortWatcher(PortWatcher::machineDeviceFolders(), PortWatcher::machineLinkFolders(), this, session_.clock);
    connect(watcher, &PortWatcher::portsChanged, this, &StationWindow::refreshPorts);
    watcher->start();
    restore();
    showCounters();
}

// The run goes first, while the record it was built on still exists and its ports are still
// claimed. Releasing earlier would offer ports to others that the run may still be using.
StationWindow::~StationWindow() {
    run_.reset();
    releasePorts();
}

QWidget* StationWindow::buildInputs() {
    auto* box = named(new QGroupBox(QStringLiteral("配置"), this), "inputsBox");
    auto* grid = new QGridLayout(box);

    profileEdit_ = named(new QLineEdit(box), "profileEdit");
    // Read-only, so that the shown name and profilePath_ change together, in loadProfile().
    profileEdit_->setReadOnly(true);
    profileEdit_->setPlaceholderText(QStringLiteral("选择一个参数文件（*.KT83）"));
    auto* profileButton = named(new QPushButton(QStringLiteral("选择…"), box), "profileButton");
    connect(profileButton, &QPushButton::clicked, this, &StationWindow::chooseProfile);
    profileSummary_ = named(new CutLabel(box), "profileSummary");
    grid->addWidget(new QLabel(QStringLiteral("参数文件："), box), 0, 0);
    grid->addWidget(profileEdit_, 0, 1, 1, 4);
    grid->addWidget(profileButton, 0, 5);
    grid->addWidget(profileSummary_, 1, 1, 1, 5);

    firstSpin_ = named(new QSpinBox(box), "firstSpin");
    lastSpin_ = named(new QSpinBox(box), "lastSpin");
    for (QSpinBox* spin : {firstSpin_, lastSpin_}) spin->setRange(0, 65535);
    firstSpin_->setValue(1000);
    lastSpin_->setValue(1999);
    rangeLeft_ = named(new CutLabel(box), "rangeLeft");
    auto* range = new QHBoxLayout;
    range->addWidget(firstSpin_);
    range->addWidget(new QLabel(QStringLiteral("至"), box));
    range->addWidget(lastSpin_);
    range->addWidget(rangeLeft_, 1);
    grid->addWidget(new QLabel(QStringLiteral("身份地址段："), box), 2, 0);
    grid->addLayout(range, 2, 1, 1, 5);

    recordEdit_ = named(new QLineEdit(box), "recordEdit");
    recordEdit_->setPlaceholderText(QStringLiteral("本机 SQLite 文件（默认），或 postgresql://用户@主机/数据库"));
    recordEdit_->setToolTip(QStringLiteral("默认：%1").arg(provision::DefaultRecordPath()));
    // editingFinished comes on Return or when the field loses focus, so the record is not opened
    // at every key. The overload without arguments asks for a fresh try even if the same record
    // failed before.
    connect(recordEdit_, &QLineEdit::editingFinished, this, qOverload<>(&StationWindow::showRangeLeft));
    // A one-off: never remembered, and cleared once the record is there, so that a later typo in
    // the path is refused rather than made.
    createRecordCheck_ = named(new QCheckBox(QStringLiteral("新建记录"), box), "createRecordCheck");
    createRecordCheck_->setToolTip(
        QStringLiteral("记录不存在时新建（SQLite 文件及其文件夹，或 PostgreSQL 数据库里的记录表）；"
                       "不勾选时只有默认记录会自动新建"));
    connect(createRecordCheck_, &QCheckBox::toggled, this, qOverload<>(&StationWindow::showRangeLeft));
    recordPassword_ = named(new QLineEdit(box), "recordPassword");
    recordPassword_->setEchoMode(QLineEdit::Password);
    recordPassword_->setPlaceholderText(QStringLiteral("不保存；也可写入 ~/.pgpass"));
    connect(recordPassword_, &QLineEdit::editingFinished, this, qOverload<>(&StationWindow::showRangeLeft));
    grid->addWidget(new QLabel(QStringLiteral("记录："), box), 3, 0);
    grid->addWidget(recordEdit_, 3, 1, 1, 2);
    grid->addWidget(createRecordCheck_, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("密码："), box), 3, 4);
    grid->addWidget(recordPassword_, 3, 5);

    stationEdit_ = named(new QLineEdit(QSysInfo::machineHostName(), box), "stationEdit");
    stationEdit_->setMaxLength(provision::kStationNameLimit);
    // Serves here just for its lists of rates and formats. start() builds the same lists again to
    // turn the chosen texts into the values to try.
    RunState tables;
    BuildConnectTables(tables, PortChoices());
    baudCombo_ = named(new QComboBox(box), "baudCombo");
    baudCombo_->addItems(tables.baudList);
    baudCombo_->setCurrentText(kAutoDetect);
    formatCombo_ = named(new QComboBox(box), "formatCombo");
    formatCombo_->addItems(tables.formatList);
    formatCombo_->setCurrentText(kAutoDetect);
    loopCheck_ = named(new QCheckBox(QStringLiteral("连续生产"), box), "loopCheck");
    loopCheck_->setToolTip(QStringLiteral("一个模块完成后，取下它、插入下一个，直到停止或地址用完"));
    verifyCheck_ = named(new QCheckBox(QStringLiteral("校验读取"), box), "verifyCheck");
    verifyCheck_->setToolTip(
        QStringLiteral("读取时每个参数至少读两次，两次的值相同才采用，以免采用线路上受损的值；约需两倍时间"));
    fastCheck_ = named(new QCheckBox(QStringLiteral("快速"), box), "fastCheck");
    fastCheck_->setToolTip(QStringLiteral("应答一完整就取用，下一个请求随即发出；模块应答较慢时自动改用标准节奏"));
    auto* line = new QHBoxLayout;
    line->addWidget(stationEdit_, 1);
    line->addWidget(new QLabel(QStringLiteral("波特率："), box));
    line->addWidget(baudCombo_);
    line->addWidget(new QLabel(QStringLiteral("格式："), box));
    line->addWidget(formatCombo_);
    line->addWidget(loopCheck_);
    line->addWidget(verifyCheck_);
    line->addWidget(fastCheck_);
    grid->addWidget(new QLabel(QStringLiteral("工位名称："), box), 4, 0);
    grid->addLayout(line, 4, 1, 1, 5);

    portsBox_ = named(new QGroupBox(QStringLiteral("串口"), box), "portsBox");
    auto* portsLayout = new QHBoxLayout(portsBox_);
    portsGrid_ = new QGridLayout;
    portsLayout->addLayout(portsGrid_, 1);
    auto* refresh = named(new QPushButton(QStringLiteral("刷新"), portsBox_), "portsRefreshButton");
    connect(refresh, &QPushButton::clicked, this, &StationWindow::refreshPorts);
    portsLayout->addWidget(refresh, 0, Qt::AlignTop);
    grid->addWidget(portsBox_, 5, 0, 1, 6);

    // Every change of a box, an arrow's click included, not only Return; connected once the label
    // and the record's field are there.
    for (QSpinBox* spin : {firstSpin_, lastSpin_})
        connect(spin, &QSpinBox::valueChanged, this, &StationWindow::followRange);

    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    // These are the widgets that setInputsEnabled() locks during a run. portsBox_ stands for its
    // boxes and its refresh button, and boxes that refreshPorts() adds during a run are disabled
    // along with it. A new input has to be listed here, or it stays open to change while a run is
    // on.
    inputs_ = {profileButton, firstSpin_,   lastSpin_,  recordEdit_,  createRecordCheck_, recordPassword_, stationEdit_,
               baudCombo_,    formatCombo_, loopCheck_, verifyCheck_, fastCheck_,         portsBox_};
    return box;
}

QWidget* StationWindow::buildRun() {
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);

    startButton_ = named(new QPushButton(QStringLiteral("开始"), area), "startButton");
    stopButton_ = named(new QPushButton(QStringLiteral("停止"), area), "stopButton");
    stopButton_->setEnabled(false);
    connect(startButton_, &QPushButton::clicked, this, &StationWindow::start);
    connect(stopButton_, &QPushButton::clicked, this, &StationWindow::stop);
    statusLabel_ = namedLabel("statusLabel", area);
    doneCount_ = namedLabel("doneCount", area);
    failedCount_ = namedLabel("failedCount", area);
    leftCount_ = namedLabel("leftCount", area);
    rateLabel_ = namedLabel("rateLabel", area);
    auto* controls = new QHBoxLayout;
    controls->addWidget(startButton_);
    controls->addWidget(stopButton_);
    controls->addSpacing(24);
    // The four figures share one look, so they are made bold and spaced in one loop.
    for (QLabel* counter : {doneCount_, failedCount_, leftCount_, rateLabel_}) {
        QFont f = counter->font();
        f.setBold(true);
        counter->setFont(f);
        controls->addWidget(counter);
        controls->addSpacing(16);
    }
    controls->addStretch(1);
    layout->addLayout(controls);
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);

    tilesBox_ = named(new QWidget(area), "tilesBox");
    tilesGrid_ = new QGridLayout(tilesBox_);
    // Keeps a few tiles together in the top left corner; without it the grid would spread them
    // over the whole area.
    tilesGrid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* scroll = new QScrollArea(area);
    scroll->setWidgetResizable(true);
    scroll->setWidget(tilesBox_);
    layout->addWidget(scroll, 1);
    return area;
}

// Runs at the start, on the refresh button and whenever the watcher sees a change. The list is
// compared by number and device, so a COM number that now leads to another device also rebuilds
// the boxes.
void StationWindow::refreshPorts() {
    const QVector<ComPort> ports = ComPorts();
    QStringList listed;
    for (const ComPort& p : ports) listed << QStringLiteral("COM%1\t%2").arg(p.number).arg(p.device);
    // The same ports: the boxes stay as the operator left them.
    if (listed == listedPorts_ && !portChecks_.isEmpty()) return;
    listedPorts_ = listed;
    // The ticks are read before the boxes are deleted and carried over by name. A port that has
    // gone loses its tick, and comes back unticked when it is plugged in again.
    QStringList checked = checkedPorts();
    for (QCheckBox* c : portChecks_) delete c;
    portChecks_.clear();
    int i = 0;
    for (const ComPort& p : ports) {
        const QString name = QStringLiteral("COM%1").arg(p.number);
        auto* check = new QCheckBox(name, portsBox_);
        check->setObjectName(QStringLiteral("portCheck_") + name);
        check->setToolTip(p.device);
        check->setChecked(checked.contains(name));
        // Eight boxes to a row: the ninth, with i at 8, goes to row 1, column 0.
        portsGrid_->addWidget(check, i / 8, i % 8);
        portChecks_.insert(name, check);
        ++i;
    }
}

QStringList StationWindow::checkedPorts() const {
    QStringList ports;
    // QMap keeps its keys sorted as text; the ports go in their number's order.
    QList<QCheckBox*> checks = portChecks_.values();
    // As text, COM10 would come before COM2; compared by number, 2 comes before 10. The tiles of a
    // run take this order too.
    std::sort(checks.begin(), checks.end(),
              [](QCheckBox* a, QCheckBox* b) { return comNumber(a->text()) < comNumber(b->text()); });
    for (QCheckBox* c : checks) {
        if (c->isChecked()) ports << c->text();
    }
    return ports;
}

void StationWindow::chooseProfile() {
    const std::optional<QString> path =
        dialogs_.openFileName(QStringLiteral("选择参数文件"), QStringLiteral("参数文件 (*.KT83)"), profilePath_);
    if (!path) return;
    loadProfile(*path, false);
}

// Loads into a local profile and touches the members after success, so a file that cannot be read
// leaves the earlier choice in force. quiet holds back the message, as when restore() meets a file
// that is gone.
bool StationWindow::loadProfile(const QString& path, bool quiet) {
    provision::Profile profile;
    QString error;
    int code = 0;
    if (!provision::LoadProfile(path, profile, error, code)) {
        if (!quiet) session_.prompts.message(error);
        return false;
    }
    profilePath_ = path;
    profileEdit_->setText(profile.name);
    profileEdit_->setToolTip(QFileInfo(path).absoluteFilePath());
    profileSummary_->setText(profileSummary(profile.table));
    // Moved last, because the name and the table are still read from it above.
    profile_ = std::move(profile);
    return true;
}

// Turns the record field, the password field and the box for a new record into a location. quiet
// holds back the message alone; a password found in the address is moved in either case.
std::optional<provision::RecordLocation> StationWindow::recordLocation(bool quiet) {
    provision::RecordLocation location;
    QString error;
    if (!provision::ParseRecordLocation(recordEdit_->text().trimmed(), location, error)) {
        if (!quiet) session_.prompts.message(error);
        return std::nullopt;
    }
    if (location.kind == provision::RecordLocation::Kind::Postgresql && !location.password.isEmpty()) {
        // A password typed into the address moves to its own field, so that the address can be
        // remembered without it.
        recordPassword_->setText(location.password);
        // setText() does not raise editingFinished, so this does not call showRangeLeft() again.
        recordEdit_->setText(location.display);
    }
    // A password in its own field wins over the parsed one. After the move above the two are the
    // same.
    if (!recordPassword_->text().isEmpty()) location.password = recordPassword_->text();
    // The parsed location may already allow creation; the box can add that permission but not take
    // it away.
    location.createIfMissing = location.createIfMissing || createRecordCheck_->isChecked();
    return location;
}

// For a change to the record's own fields, and for callers that want a fresh answer: a record that
// failed before is tried again.
void StationWindow::showRangeLeft() { showRangeLeft(true); }

// For the range boxes, which can change many times in a row: a record known not to open is not
// tried at each step.
void StationWindow::followRange() { showRangeLeft(false); }

// Shows the next free address and how many are left, or the reason why that cannot be told.
// Problems go to the label and not to a message, since this runs while the operator is still
// filling in the fields.
void StationWindow::showRangeLeft(bool retry) {
    provision::IdentityRange range;
    QString error;
    if (!provision::ParseIdentityRange(QStringLiteral("%1-%2").arg(firstSpin_->value()).arg(lastSpin_->value()), range,
                                       error)) {
        rangeLeft_->setText(error);
        return;
    }
    if (run_) return;  // the run's counters say it while it lasts
    const std::optional<provision::RecordLocation> location = recordLocation(true);
    if (!location) {
        rangeLeft_->setText(QStringLiteral("记录地址无效"));
        return;
    }
    // Address, password and the permission to create together mark one attempt. Say the record
    // failed at 1000-1999: an arrow click to 1001 gives the same mark and repeats the kept text,
    // while a new password gives another mark and a new attempt.
    const QString which = QStringList{location->display, location->password,
                                      location->createIfMissing ? QStringLiteral("1") : QStringLiteral("0")}
                              .join(QLatin1Char('\n'));
    if (!retry && which == unopenedRecord_) {
        rangeLeft_->setText(unopenedText_);
        return;
    }
    // Forgotten before each real attempt, so that an old failure is not shown once the record
    // opens.
    unopenedRecord_.clear();
    bool missing = false;
    const std::unique_ptr<ProvisionRecord> record =
        ProvisionRecord::open(*location, ProvisionRecord::Use::Report, error, &missing);
    if (!record) {
        unopenedRecord_ = which;
        unopenedText_ = missing ? error + kCreateRecordHint : QStringLiteral("无法读取记录：%1").arg(error);
        rangeLeft_->setText(unopenedText_);
        return;
    }
    // A failure here is not kept as unopened: the record did open, so the next change of the range
    // asks again.
    const std::optional<provision::RangeLeft> left = record->rangeLeft(range, error);
    if (!left) {
        rangeLeft_->setText(QStringLiteral("无法读取记录：%1").arg(error));
        return;
    }
    // Without a next address the range is used up.
    rangeLeft_->setText(left->next ? QStringLiteral("下一个可用：%1，剩余 %2 个").arg(*left->next).arg(left->left)
                                   : QStringLiteral("已全部分配完"));
}

// start() calls this after recordLocation() has moved a typed password out of the address. That
// order must stay, or the password would be written to the settings with the address.
void StationWindow::remember() const {
    QSettings s = settings();
    s.beginGroup(QStringLiteral("station"));
    s.setValue(QStringLiteral("profile"), profilePath_);
    s.setValue(QStringLiteral("first"), firstSpin_->value());
    s.setValue(QStringLiteral("last"), lastSpin_->value());
    // Never the password: the address field holds none (recordLocation moved it out).
    s.setValue(QStringLiteral("record"), recordEdit_->text().trimmed());
    s.setValue(QStringLiteral("station"), stationEdit_->text().trimmed());
    s.setValue(QStringLiteral("baud"), baudCombo_->currentText());
    s.setValue(QStringLiteral("format"), formatCombo_->currentText());
    s.setValue(QStringLiteral("loop"), loopCheck_->isChecked());
    s.setValue(QStringLiteral("verify"), verifyCheck_->isChecked());
    s.setValue(QStringLiteral("fast"), fastCheck_->isChecked());
    s.setValue(QStringLiteral("ports"), checkedPorts());
    s.endGroup();
}

void StationWindow::restore() {
    QSettings s = settings();
    s.beginGroup(QStringLiteral("station"));
    const QString profile = s.value(QStringLiteral("profile")).toString();
    // Loaded without a message: if the file is gone, profilePath_ stays empty and start() asks for
    // a file.
    if (!profile.isEmpty()) loadProfile(profile, true);
    firstSpin_->setValue(s.value(QStringLiteral("first"), firstSpin_->value()).toInt());
    lastSpin_->setValue(s.value(QStringLiteral("last"), lastSpin_->value()).toInt());
    recordEdit_->setText(s.value(QStringLiteral("record")).toString());
    const QString station = s.value(QStringLiteral("station")).toString();
    if (!station.isEmpty()) stationEdit_->setText(station);
    const QString baud = s.value(QStringLiteral("baud")).toString();
    // A remembered rate that is no longer in the list leaves the box at automatic detection; the
    // format below is treated the same way.
    if (baudCombo_->findText(baud) >= 0) baudCombo_->setCurrentText(baud);
    const QString format = s.value(QStringLiteral("format")).toString();
    if (formatCombo_->findText(format) >= 0) formatCombo_->setCurrentText(format);
    loopCheck_->setChecked(s.value(QStringLiteral("loop"), false).toBool());
    verifyCheck_->setChecked(s.value(QStringLiteral("verify"), false).toBool());
    fastCheck_->setChecked(s.value(QStringLiteral("fast"), false).toBool());
    // Ports that are not there now have no box and are passed over. The next start then saves the
    // list without them.
    for (const QString& port : s.value(QStringLiteral("ports")).toStringList()) {
        if (QCheckBox* c = portChecks_.value(port)) c->setChecked(true);
    }
    s.endGroup();
    // Needed because setting the record field from code raises no editingFinished, so nothing else
    // would read the restored record.
    showRangeLeft();
}

// Until the end of the run is taken in: the ports are still held till then.
bool StationWindow::running() const { return run_ != nullptr; }

// Without a run nothing is in hand, so callers need not check first.
int StationWindow::modulesInHand() const { return run_ ? run_->modulesInHand() : 0; }

// The checks come before anything is held, so each early return leaves no port claimed. Once the
// record is open and recovered, the ports are claimed, the run and its tiles are built and
// connected, and the run is started as the last step.
void StationWindow::start() {
    if (run_) return;
    if (profilePath_.isEmpty()) {
        session_.prompts.message(QStringLiteral("请先选择参数文件（*.KT83）。"));
        return;
    }
    // The file as it is now: it may have been edited since it was chosen.
    if (!loadProfile(profilePath_, false)) return;
    provision::IdentityRange range;
    QString error;
    if (!provision::ParseIdentityRange(QStringLiteral("%1-%2").arg(firstSpin_->value()).arg(lastSpin_->value()), range,
                                       error)) {
        session_.prompts.message(error);
        return;
    }
    const QStringList ports = checkedPorts();
    if (ports.isEmpty()) {
        session_.prompts.message(QStringLiteral("请至少选择一个串口。"));
        return;
    }
    // Claims are kept by device, so the COM name is resolved first. A port held by another part of
    // the program stops the start with a message that names the holder; the station's own claim
    // does not count against it.
    for (const QString& port : ports) {
        const QString holder = session_.claims.holderOf(DeviceForCom(comNumber(port)));
        if (!holder.isEmpty() && holder != kStationHolder) {
            session_.prompts.message(PortHeldText(port, holder));
            return;
        }
    }
    const std::optional<provision::RecordLocation> location = recordLocation(false);
    if (!location) return;
    // The choices are kept even when the record cannot be reached: the next try starts from them.
    remember();
    bool missing = false;
    record_ = ProvisionRecord::open(*location, ProvisionRecord::Use::Run, error, &missing);
    if (!record_) {
        session_.prompts.message(missing ? error + kCreateRecordHint : error);
        showRangeLeft();
        return;
    }
    // Unticking raises toggled, which reads the range again through showRangeLeft(); run_ is not
    // set yet, so that read still goes ahead.
    createRecordCheck_->setChecked(false);
    // Addresses that a killed run had taken but never sent go back before anything is handed out.
    const int recovered = record_->recoverInterrupted(error);
    // A negative count means that recovery failed. The record is closed again, and no port has
    // been claimed yet.
    if (recovered < 0) {
        record_.reset();
        session_.prompts.message(error);
        return;
    }

    for (const QString& port : ports) {
        const QString device = DeviceForCom(comNumber(port));
        // Lists just the claims that were granted, so releasePorts() gives back what this window
        // took.
        if (session_.claims.claim(device, kStationHolder)) heldDevices_ << device;
    }
    // The run gets a copy of its own, so that a later loadProfile() replacing profile_ does not
    // change the profile under a run.
    runProfile_ = profile_;
    run_ = std::make_unique<provision::ProvisionStation>(*runProfile_, range, *record_);
    RunState tables;
    BuildConnectTables(tables, PortChoices());
    const QStringList bauds = ValuesToTry(baudCombo_->currentText(), tables.baudList);
    const QStringList formats = ValuesToTry(formatCombo_->currentText(), tables.formatList);
    const bool loop = loopCheck_->isChecked();
    const bool verify = verifyCheck_->isChecked();
    const bool fast = fastCheck_->isChecked();
    // A name left blank falls back to the computer's name.
    const QString station =
        stationEdit_->text().trimmed().isEmpty() ? QSysInfo::machineHostName() : stationEdit_->text().trimmed();

    // The tiles of the last run stay readable until now. Deleting them also takes them out of the
    // grid, so the new ones can start again at the top left.
    qDeleteAll(tilesBox_->findChildren<PortTile*>(QString(), Qt::FindDirectChildrenOnly));
    int i = 0;
    for (const QString& port : ports) {
        PortRunConfig c;
        c.port = port;
        // Each port gets its own list of candidates, made from that port alone with the rates and
        // formats to try.
        c.candidates = BuildCandidateList({port}, bauds, formats);
        c.resolver = [](int number) { return DeviceForCom(number); };
        c.loop = loop;
        c.verifyRead = verify;
        c.fastLine = fast;
        c.station = station;
        c.claims = &session_.claims;
        c.holder = kStationHolder;
        PortRun& run = run_->addPort(c);
        auto* tile = new PortTile(port, DeviceForCom(comNumber(port)), tilesBox_);
        // The tile follows the run before it starts, so it does not miss the first step.
        tile->follow(run, loop);
        // Four tiles to a row: the sixth port, with i at 5, goes to row 1, column 1.
        tilesGrid_->addWidget(tile, i / kTileColumns, i % kTileColumns);
        ++i;
        connect(&run, &PortRun::moduleEnded, this, &StationWindow::onModuleEnded);
    }
    // Queued: the port that ends the run is still inside its own signal.
    connect(run_.get(), &provision::ProvisionStation::finished, this, &StationWindow::onFinished, Qt::QueuedConnection);

    done_ = 0;
    failed_ = 0;
    const std::optional<provision::RangeLeft> left = record_->rangeLeft(range, error);
    // If the count cannot be read the run still starts, and the counter shows a dash.
    left_ = left ? std::optional<int>(left->left) : std::nullopt;
    since_.start();
    rateTimer_->start();
    setInputsEnabled(false);
    statusLabel_->setText(recovered > 0
                              ? QStringLiteral("已收回 %1 个未写入模块的身份地址（上次运行中断）。").arg(recovered)
                              : QStringLiteral("运行中"));
    showCounters();
    emit runningChanged(true);
    // Last, because signals may come from here on: the connections, tiles, counters and locked
    // inputs must already be in place.
    run_->start();
}

// Asks the run to end and returns; the inputs open again in onFinished(). run_ is still valid
// after the call even if the run ends inside it, because finished is queued. The text about
// modules in hand is shown just when the run goes on.
void StationWindow::stop() {
    if (!run_) return;
    run_->stop();
    stopButton_->setEnabled(false);
    if (run_->running()) statusLabel_->setText(QStringLiteral("停止中：手中的模块完成后结束"));
}

// Counts the module as done or failed, then reads the addresses left from the record instead of
// counting down. If that read fails, the last known number stays.
void StationWindow::onModuleEnded(const ModuleOutcome& outcome) {
    ++(outcome.ok ? done_ : failed_);
    QString error;
    if (record_ && run_) {
        const std::optional<provision::RangeLeft> left = record_->rangeLeft(run_->range(), error);
        if (left) left_ = left->left;
    }
    showCounters();
}

void StationWindow::onFinished() {
    if (!run_) return;
    QString recordError;
    bool rangeFull = false;
    // What the ports have to tell is gathered now, since they go with run_. Of several record
    // errors the first is kept, so the operator gets one message.
    for (const auto& r : run_->ports()) {
        rangeFull = rangeFull || r->rangeFull();
        if (recordError.isEmpty()) recordError = r->recordError();
    }
    const provision::IdentityRange range = run_->range();
    // The run goes before the record it was built on, and the ports are released when nothing of
    // the run is left to use them.
    run_.reset();
    record_.reset();
    releasePorts();
    rateTimer_->stop();
    setInputsEnabled(true);
    QString status = QStringLiteral("已结束：完成 %1，失败 %2。").arg(done_).arg(failed_);
    if (rangeFull)
        status += QStringLiteral("身份地址 %1-%2 已全部分配完，各串口已停止。").arg(range.first).arg(range.last);
    statusLabel_->setText(status);
    showCounters();
    // Must follow the reset of run_, because showRangeLeft() returns before reading the record
    // while a run is set.
    showRangeLeft();
    // Sent after the reset, so a listener that asks running() gets false.
    emit runningChanged(false);
    if (!recordError.isEmpty()) session_.prompts.message(recordError);
    // The tab does not change here, so currentChanged would not bring in the rows of this run.
    if (tabs_->currentWidget() == recordView_) recordView_->refresh();
}

void StationWindow::showCounters() {
    doneCount_->setText(QStringLiteral("完成：%1").arg(done_));
    failedCount_->setText(QStringLiteral("失败：%1").arg(failed_));
    leftCount_->setText(QStringLiteral("剩余地址：%1").arg(left_ ? QString::number(*left_) : QStringLiteral("—")));
    // The clock is not valid before the first run, which gives 0 and a dash for the rate.
    const qint64 ms = since_.isValid() ? since_.elapsed() : 0;
    const int modules = done_ + failed_;
    // Failed modules count towards the rate as well. With 4 done and 1 failed after 600000 ms it
    // is 5 * 3600000 / 600000, so 30 an hour. The tests for zero avoid a division by zero and a
    // rate made from no modules.
    rateLabel_->setText(
        QStringLiteral("每小时：%1")
            .arg(modules > 0 && ms > 0 ? QString::number(qRound64(modules * 3600000.0 / ms)) : QStringLiteral("—")));
}

// Start and stop are opposites here. stop() disables its button earlier, so during a stop that is
// still going on both are off.
void StationWindow::setInputsEnabled(bool enabled) {
    for (QWidget* w : inputs_) w->setEnabled(enabled);
    startButton_->setEnabled(enabled);
    stopButton_->setEnabled(!enabled);
}

// Clearing the list makes a second call do nothing, as when the destructor runs after onFinished()
// has released the ports.
void StationWindow::releasePorts() {
    for (const QString& device : heldDevices_) session_.claims.release(device, kStationHolder);
    heldDevices_.clear();
}

void StationWindow::closeEvent(QCloseEvent* event) {
    // The window lives for the whole run of the program; closing only hides it. A station left
    // running out of sight would hold its ports unseen, so closing stops it.
    event->ignore();
    if (running()) {
        // The question is asked just when modules are in hand; with none, the run is stopped
        // without asking. An answer other than Ok leaves both window and run as they are.
        const int inHand = modulesInHand();
        if (inHand > 0 &&
            session_.prompts.confirm(
                QStringLiteral("还有 %1 个模块正在配置。关闭窗口将停止批量配置，手中的模块完成后结束。确定关闭吗？")
                    .arg(inHand)) != Prompts::Answer::Ok)
            return;
        stop();
    }
    // The window may vanish while the last modules are still being finished. onFinished() runs all
    // the same and releases the ports.
    hide();
}

}  // namespace kt83::station
