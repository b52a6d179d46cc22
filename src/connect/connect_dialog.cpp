/*
 * Lets the user choose port, baud rate and format and runs a ConnectSearch over the resulting
 * combinations. The lists are filled from tables kept in session_.state, so the port table,
 * shownPorts_ and the port combo must change together. A click fixes the values to try, checks
 * them for held ports and hands the ordered candidates to search_. Failure comes back through
 * searchFailed(); success is reported by a call to connectSucceeded(). While the dialog is shown,
 * portWatcher_ triggers refreshPorts().
 */
#include "connect/connect_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "link/connect_search.h"
#include "link/sequences.h"
#include "platform/port_claims.h"
#include "platform/port_map.h"
#include "platform/port_watcher.h"
#include "protocol/registry.h"

namespace kt83 {

namespace {
// A twip is 1/1440 inch, so at 96 dots per inch one pixel is 1440 / 96 = 15 twips. The dialog's
// 3195 by 2895 twips become 213 by 193 pixels.
constexpr int kTwipsPerPixel = 15;

// kTitle stands until the first search; kTitleIdle replaces the searching caption once a search
// has ended, whether it succeeded or failed.
const QString kTitle = QStringLiteral("连接模块");
const QString kTitleIdle = QStringLiteral("连接KT83");
const QString kTitleSearching = QStringLiteral("正在连接，请等待……");
}  // namespace

ConnectDialog::ConnectDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kTitle);
    // CustomizeWindowHint turns off the default decorations, so the title, system menu and close
    // box have to be asked for one by one.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(3195 / kTwipsPerPixel, 2895 / kTwipsPerPixel);

    auto makeLabel = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    auto makeCombo = [this](const char* name) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->setEditable(false);
        return combo;
    };
    portLabel_ = makeLabel("Label1", QStringLiteral("串口号："));
    portCombo_ = makeCombo("Combo1");
    baudLabel_ = makeLabel("Label2", QStringLiteral("波特率："));
    baudCombo_ = makeCombo("Combo2");
    formatLabel_ = makeLabel("Label3", QStringLiteral("格  式："));
    formatCombo_ = makeCombo("Combo3");

    connectButton_ = new QPushButton(QStringLiteral("连接进入"), this);
    connectButton_->setObjectName(QStringLiteral("Command1"));
    connectButton_->setDefault(true);
    directEntryButton_ = new QPushButton(QStringLiteral("直接进入"), this);
    directEntryButton_->setObjectName(QStringLiteral("Command2"));
    // With auto-default on, this button would take over Enter when it has the focus; switched off,
    // Enter stays with the connect button.
    directEntryButton_->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(portLabel_, 0, 0);
    grid->addWidget(portCombo_, 0, 1);
    grid->addWidget(baudLabel_, 1, 0);
    grid->addWidget(baudCombo_, 1, 1);
    grid->addWidget(formatLabel_, 2, 0);
    grid->addWidget(formatCombo_, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(connectButton_);
    buttons->addWidget(directEntryButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Created once without candidates; each click passes a fresh list through startSearch().
    search_ = session_.client.search({}, SearchPacing{}, this);

    connect(connectButton_, &QPushButton::clicked, this, &ConnectDialog::onConnectClicked);
    connect(directEntryButton_, &QPushButton::clicked, this, &ConnectDialog::onDirectEntryClicked);
    connect(search_, &ConnectSearch::failed, this, &ConnectDialog::searchFailed);

    portWatcher_ =
        new PortWatcher(PortWatcher::machineDeviceFolders(), PortWatcher::machineLinkFolders(), this, session_.clock);
    connect(portWatcher_, &PortWatcher::portsChanged, this, &ConnectDialog::refreshPorts);

    loadChoices();
}

void ConnectDialog::loadChoices() {
    const QVector<ComPort> ports = ComPorts();
    shownPorts_ = PortChoices(ports);
    // The tables must be built before the lists are filled, since fillPortList() and both
    // addItems() calls read them from the state.
    BuildConnectTables(session_.state, shownPorts_);
    const RunState& st = session_.state;
    fillPortList();
    baudCombo_->addItems(st.baudList);
    formatCombo_->addItems(st.formatList);
    portCombo_->setCurrentIndex(0);
    const int baud = baudCombo_->findText(QStringLiteral("9600"));
    // findText() gives -1 for a missing entry; the first one is chosen then, so the combo is not
    // left without a selection.
    baudCombo_->setCurrentIndex(baud >= 0 ? baud : 0);
    const int format = formatCombo_->findText(QStringLiteral("N,8,1"));
    formatCombo_->setCurrentIndex(format >= 0 ? format : 0);
    // Comes last so that a remembered connection overrides the defaults above, which stay in force
    // wherever showRemembered() returns early.
    showRemembered(ports);
}

void ConnectDialog::fillPortList() {
    // Clearing also drops the selection, so callers set the current index afterwards.
    portCombo_->clear();
    portCombo_->addItems(session_.state.portList);
    // Each port shows the device it stands for.
    for (int i = 0; i < shownPorts_.size() && i < portCombo_->count(); ++i) {
        if (!shownPorts_[i].device.isEmpty()) portCombo_->setItemData(i, shownPorts_[i].device, Qt::ToolTipRole);
    }
}

void ConnectDialog::showRemembered(const QVector<ComPort>& ports) {
    remembered_ = RememberedPortStore::load();
    // Set before the early returns: the search may put this candidate first even when the lists
    // cannot show the remembered values.
    rememberedCandidate_ = RememberedCandidate(remembered_, ports);
    if (!remembered_) return;
    const int baud = baudCombo_->findText(remembered_->baud);
    const int format = formatCombo_->findText(remembered_->format);
    // Both values must be in the lists before anything is selected, so a remembered connection is
    // not shown half applied.
    if (baud < 0 || format < 0) return;
    // A port that is gone leaves the first port chosen, still with the settings that last worked:
    // an adapter plugged into another socket usually carries the same module.
    if (!rememberedCandidate_.isEmpty()) {
        // A candidate starts with a three-digit port number, and toInt() drops the leading zeros:
        // "012" selects COM12.
        const int port = portCombo_->findText(QStringLiteral("COM%1").arg(rememberedCandidate_.left(3).toInt()));
        if (port < 0) return;
        portCombo_->setCurrentIndex(port);
    }
    baudCombo_->setCurrentIndex(baud);
    formatCombo_->setCurrentIndex(format);
}

void ConnectDialog::refreshPorts() {
    portsStale_ = false;
    const QVector<ComPort> ports = ComPorts();
    const QVector<PortChoice> choices = PortChoices(ports);
    // An unchanged list is left alone, which spares the user's selection and an open drop-down.
    if (choices == shownPorts_) return;
    // Needs the old choices and the combo's current text, so it must run before shownPorts_ is
    // replaced and fillPortList() clears the combo.
    const QString keep = ChoiceToKeep(shownPorts_, portCombo_->currentText(), choices);
    shownPorts_ = choices;
    SetPortTable(session_.state, shownPorts_);
    fillPortList();
    const int index = portCombo_->findText(keep);
    portCombo_->setCurrentIndex(index >= 0 ? index : 0);
    rememberedCandidate_ = RememberedCandidate(remembered_, ports);
}

void ConnectDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    portWatcher_->start();
    // The first show uses the list the constructor has just made; only a show after a hide lists
    // the ports again.
    if (portsStale_) refreshPorts();
}

void ConnectDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    portWatcher_->stop();
    portsStale_ = true;
}

Timer& ConnectDialog::searchTimer() { return search_->timer(); }
const QStringList& ConnectDialog::candidates() const { return candidates_; }

void ConnectDialog::connectSucceeded() {
    // The search has stopped its timer on the same answer.
    setWindowTitle(kTitleIdle);
    const SerialPort& port = session_.port;
    // When fromConnection() yields nothing, nothing is saved and the earlier record is not
    // overwritten here.
    if (const auto remembered =
            RememberedPortStore::fromConnection(port.portNumber(), port.lastDevice(), port.settingsText()))
        RememberedPortStore::save(*remembered);
}

QStringList ConnectDialog::valuesToTry(const QComboBox* combo, const QStringList& table) const {
    return ValuesToTry(combo->currentText(), table);
}

void ConnectDialog::onConnectClicked() {
    RunState& st = session_.state;
    // The values are fixed at the click, so later changes to the combos or the port list do not
    // affect the running search.
    portsToTry_ = valuesToTry(portCombo_, st.portList);
    baudsToTry_ = valuesToTry(baudCombo_, st.baudList);
    formatsToTry_ = valuesToTry(formatCombo_, st.formatList);
    st.portTryCount = static_cast<int16_t>(portsToTry_.size());
    st.baudTryCount = static_cast<int16_t>(baudsToTry_.size());
    st.formatTryCount = static_cast<int16_t>(formatsToTry_.size());
    // A search over ports that are all held would only end in a failure that hides why.
    QString holder;
    const QStringList held = heldPorts(holder);
    // Stops only when every port to try is held. With two of three held the search still runs, and
    // showHeldPorts() names the refused ones if it fails.
    if (!held.isEmpty() && held.size() == portsToTry_.size()) {
        session_.prompts.message(PortHeldText(held.join(QStringLiteral("、")), holder));
        return;
    }
    setWindowTitle(kTitleSearching);
    startSearch();
}

void ConnectDialog::startSearch() {
    candidates_ =
        WithRememberedFirst(BuildCandidateList(portsToTry_, baudsToTry_, formatsToTry_), rememberedCandidate_);
    // The search ends after as many candidates as the try-counts allow.
    const RunState& st = session_.state;
    // Two ports, three baud rates and one format allow 2 * 3 * 1 = 6 candidates; mid() cuts the
    // list there.
    const int total = int(st.portTryCount) * st.baudTryCount * st.formatTryCount;
    // Awaits the probe's answer; the first candidate goes a full interval after the click.
    search_->start(candidates_.mid(0, total));
}

void ConnectDialog::searchFailed() {
    setWindowTitle(kTitleIdle);
    session_.prompts.message(seqtext::kSearchFailed);
    showAccessHelp();
    showHeldPorts();
}

QStringList ConnectDialog::heldPorts(QString& holder) const {
    QStringList held;
    for (const QString& port : portsToTry_) {
        bool ok = false;
        // Skips the "COM" prefix: "COM12" gives 12. An entry without a number after it is passed
        // over.
        const int number = port.mid(3).toInt(&ok);
        if (!ok) continue;
        const QString by = session_.claims.holderOf(DeviceForCom(number));
        // An empty holder means the port is free, and a claim by this session's own port is no
        // obstacle to its search.
        if (by.isEmpty() || by == session_.port.holder()) continue;
        held << port;
        holder = by;
    }
    return held;
}

// Reports the refusals the search met while trying, whereas heldPorts() asks for the claims as
// they stand before a search.
void ConnectDialog::showHeldPorts() {
    if (!search_->heldPorts().isEmpty())
        session_.prompts.message(PortHeldText(search_->heldPorts().join(QStringLiteral("、")), search_->heldBy()));
}

void ConnectDialog::showAccessHelp() {
    if (!search_->deniedDevices().isEmpty()) session_.prompts.message(AccessHelpText(search_->deniedDevices()));
}

void ConnectDialog::onDirectEntryClicked() {
    // A search still running would reopen the port and fail with its message behind our back;
    // the port it leaves open stays as it is.
    search_->stop();
    // Hidden before the signal goes out, so receivers find the dialog gone; hiding also stops the
    // port watcher through hideEvent().
    hide();
    emit directEntry();
}

bool ConnectDialog::askExit() {
    if (session_.prompts.confirm(seqtext::kExitQuestion) != Prompts::Answer::Ok) return false;
    emit exitRequested();
    return true;
}

// QDialog's own closeEvent() is not called, because it would run reject() and ask the exit
// question a second time.
void ConnectDialog::closeEvent(QCloseEvent* event) {
    // Cancel keeps the dialog and its search; after OK the main window ends the program, and a
    // close of all windows on the way out must not ask a second time.
    event->setAccepted(askExit());
}

// Hides directly instead of calling QDialog::reject(), so no rejected or finished signal is
// emitted; exitRequested() is what tells the program.
void ConnectDialog::reject() {
    if (askExit()) hide();
}

}  // namespace kt83
