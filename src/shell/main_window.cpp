#include "shell/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include "connect/connect_dialog.h"
#include "link/frame.h"
#include "link/registry.h"
#include "link/request_loop.h"
#include "link/sequences.h"
#include "link/session.h"
#include "pages/monitor_page.h"
#include "pages/overview_page.h"
#include "pages/settings_page.h"
#include "pages/setup_wizard.h"
#include "pages/test_page.h"
#include "pages/write_all.h"
#include "paramfile/param_file_commands.h"
#include "platform/twips.h"
#include "shell/about_box.h"
#include "shell/busy_prompt.h"
#include "shell/program_resources.h"
#include "shell/qt_file_dialogs.h"
#include "station/station_window.h"

namespace kt83 {
namespace {

const QString kNotConnected = QStringLiteral("未连接");
// Shown at start and again after a failed read: the label with no source behind it.
const QString kSourceNone = QStringLiteral("参数来源：");

}  // namespace

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QMainWindow(parent), session_(session), ownFileDialogs_(std::make_unique<QtFileDialogs>(this)) {
    setObjectName(QStringLiteral("MDIForm1"));
    fileDialogs_ = ownFileDialogs_.get();
    fileCommands_ = std::make_unique<ParamFileCommands>(session_.state, *fileDialogs_, session_.prompts);
    fileCommands_->setStatusText([this](const QString& text) { setPanelText(StatusPanel::Source, text); });
    fileCommands_->setRefreshPages([this] { refreshPages(); });
    quit_ = [] { QCoreApplication::exit(0); };

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MDIClient"));
    mdiArea_->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(mdiArea_);

    wizard_ = new SetupWizard(session_, mdiArea_, this);
    wizard_->setStepIcon(ProgramIcon());
    buildMenus();
    buildToolbars();
    buildStatusBar();

    timer4_ = new Timer(100, this, session_.clock);
    timer4_->setObjectName(QStringLiteral("Timer4"));
    connect(timer4_, &Timer::timeout, this, [this] {
        timer4_->stop();
        showConnectDialog();
    });
    timer5_ = new Timer(100, this, session_.clock);
    timer5_->setObjectName(QStringLiteral("Timer5"));
    connect(timer5_, &Timer::timeout, this, [this] {
        timer5_->stop();
        startFullRead();
    });

    fullRead_ = session_.client.fullRead(this);
    KeepValuesIn(*fullRead_, session_.state);
    connect(fullRead_, &Sequence::finished, this, &MainWindow::onFullReadComplete);
    connect(fullRead_, &Sequence::failed, this, &MainWindow::onFullReadFailed);
    // A late answer after a failure goes on with the next request, without the busy prompt.
    connect(fullRead_, &Sequence::lateAnswer, fullRead_, &Sequence::resumeAfter);
    writeAll_ = session_.client.writeAll(this);
    connect(writeAll_, &Sequence::finished, this, [this] {
        if (busyPrompt_) busyPrompt_->hide();
    });
    connect(writeAll_, &Sequence::failed, this, &MainWindow::onWriteAllFailed);
    connect(writeAll_, &Sequence::lateAnswer, writeAll_, &Sequence::resumeAfter);
    factoryReset_ = session_.client.factoryReset(this);
    connect(&session_.sequences, &SequenceMonitor::busyChanged, this, &MainWindow::onSequencesBusy);

    connect(&session_.dispatcher, &Dispatcher::connected, this, &MainWindow::onConnectSuccess);
    // A value that arrives after the read has completed shows as the read's own values do.
    connect(&session_.dispatcher, &Dispatcher::lateReplyStored, this, [this](LinkState linkState) {
        if (linkState == LinkState::FullRead && fullRead_->completed()) onFullReadComplete();
    });
    // An identity status without a status line is shown as its number whether or not the GPRS
    // page was ever opened: the page shows it once it exists, this window before that.
    connect(&session_.dispatcher, &Dispatcher::unknownIdentityStatus, this, [this](int code) {
        if (!pages_.value(PageKind::Gprs)) session_.prompts.message(QString::number(code));
    });
    session_.saveCommand = [this] { fileCommands_->sSaveFile(); };
    connect(&session_.port, &SerialPort::portLost, this, &MainWindow::onPortLost);

    // Load: icon, caption, maker line, then the start-up timer.
    setWindowIcon(ProgramIcon());
    setWindowTitle(ProgramCaption());
    setPanelText(StatusPanel::Maker,
                 StringTableRow(101) + QStringLiteral("  ( ") + StringTableRow(108) + QStringLiteral(" )"));

    resize(Px(11880), Px(9000));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    timer4_->start();
}

MainWindow::~MainWindow() {
    // The session outlives the window: leave no hook pointing at it.
    session_.saveCommand = nullptr;
}

RequestLoop& MainWindow::readLoop() { return fullRead_->loop(); }
RequestLoop& MainWindow::writeAllLoop() { return writeAll_->loop(); }

// The object name is more than a label: buildToolbars and onSequencesBusy find actions by it, so a
// name changed in one place has to change in the others too.
QAction* MainWindow::addItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("文件"));
    file->setObjectName(QStringLiteral("sFile"));
    QAction* create = addItem(file, "sNewFile", QStringLiteral("新建"), QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(create, &QAction::triggered, this, [this] { fileCommands_->sNewFile(); });
    QAction* open = addItem(file, "sOpenFile", QStringLiteral("打开"), QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, &MainWindow::openParameterFile);
    QAction* save = addItem(file, "sSaveFile", QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, [this] { fileCommands_->sSaveFile(); });
    QAction* saveAs = addItem(file, "sSaveAsFile", QStringLiteral("另存为"), QKeySequence(Qt::Key_F4));
    connect(saveAs, &QAction::triggered, this, [this] { fileCommands_->sSaveAsFile(); });
    file->addSeparator();
    QAction* setAll = addItem(file, "sSetAll", QStringLiteral("全部设置"), QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(setAll, &QAction::triggered, this, &MainWindow::writeAll);
    file->addSeparator();
    QAction* exit = addItem(file, "sExit", QStringLiteral("退出"), QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(exit, &QAction::triggered, this, &MainWindow::exitProgram);

    QMenu* set = bar->addMenu(QStringLiteral("设置"));
    set->setObjectName(QStringLiteral("sSet"));
    QAction* overview = addItem(set, "sParSur", QStringLiteral("参数概况"));
    connect(overview, &QAction::triggered, this, &MainWindow::showOverview);
    set->addSeparator();
    QAction* wizard = addItem(set, "sSetWizard", QStringLiteral("设置向导"));
    connect(wizard, &QAction::triggered, this, [this] { wizard_->start(); });
    set->addSeparator();
    QMenu* app = set->addMenu(QStringLiteral("应用设置"));
    app->setObjectName(QStringLiteral("sAppSet"));
    QMenu* channel = set->addMenu(QStringLiteral("信道设置"));
    channel->setObjectName(QStringLiteral("sChannel"));
    // One table drives all five page commands. Each row gives the menu to join, the object name,
    // the caption and the page to open, so another settings page command needs just one more row.
    const struct {
        QMenu* menu;
        const char* name;
        QString text;
        PageKind page;
    } pageItems[] = {
        {app, "sSerial", QStringLiteral("串口地址模式"), PageKind::SerialAddress},
        {app, "sBasic", QStringLiteral("基本应用"), PageKind::Basic},
        {channel, "sSerialChannel", QStringLiteral("串口信道"), PageKind::SerialChannel},
        {channel, "sGPRSChannel", QStringLiteral("GPRS信道"), PageKind::Gprs},
        {channel, "sSMSChannel", QStringLiteral("短信信道"), PageKind::Sms},
    };
    for (const auto& item : pageItems) {
        QAction* action = addItem(item.menu, item.name, item.text);
        // The page kind is copied into the handler, because the loop variable and the table are
        // gone by the time the item is triggered.
        connect(action, &QAction::triggered, this, [this, page = item.page] { showSettingsPage(page); });
    }
    set->addSeparator();
    QAction* test = addItem(set, "sTest", QStringLiteral("测试界面"));
    connect(test, &QAction::triggered, this, [this] {
        // The test page is destroyed on close, so each showing after a close builds it anew.
        if (!form13_) {
            form13_ = new TestPage(session_, fileDialogs_);
            form13_->setWindowIcon(ProgramIcon());
            mdiArea_->addSubWindow(form13_);
        }
        form13_->showMaximized();
        mdiArea_->setActiveSubWindow(form13_);
    });
    set->addSeparator();
    QAction* station = addItem(set, "sStation", QStringLiteral("批量配置"));
    connect(station, &QAction::triggered, this, &MainWindow::showStation);

    QAction* monitor = addItem(set, "sMonitor", QStringLiteral("通信监视"));
    connect(monitor, &QAction::triggered, this, &MainWindow::showMonitor);

    windowsMenu_ = bar->addMenu(QStringLiteral("窗口"));
    windowsMenu_->setObjectName(QStringLiteral("sWindows"));
    // The list is rebuilt each time the menu is about to open, so it follows windows opened,
    // closed or retitled since the last time.
    connect(windowsMenu_, &QMenu::aboutToShow, this, &MainWindow::fillWindowMenu);

    // Commands on the menu bar itself.
    QAction* reset = bar->addAction(QStringLiteral("恢复出厂"));
    // onSequencesBusy finds this action by its name to disable it while a sequence runs.
    reset->setObjectName(QStringLiteral("mReSet"));
    connect(reset, &QAction::triggered, this, &MainWindow::factoryReset);
    QAction* about = bar->addAction(QStringLiteral("关于"));
    about->setObjectName(QStringLiteral("sAbout"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
}

// Builds the monitor on the first call or after it was destroyed; otherwise the existing window is
// brought to the front with its contents kept.
void MainWindow::showMonitor() {
    if (!monitor_) {
        monitor_ = new MonitorPage(session_, fileDialogs_);
        monitor_->setWindowIcon(ProgramIcon());
        mdiArea_->addSubWindow(monitor_);
    }
    monitor_->showMaximized();
    mdiArea_->setActiveSubWindow(monitor_);
}

MonitorPage* MainWindow::monitorPage() const { return monitor_; }

void MainWindow::fillWindowMenu() {
    windowsMenu_->clear();
    auto* group = new QActionGroup(windowsMenu_);
    for (QMdiSubWindow* child : mdiArea_->subWindowList()) {
        // Windows that were hidden rather than destroyed are still in the area's list, but have no
        // place in the menu.
        if (child->isHidden()) continue;
        QAction* item = windowsMenu_->addAction(child->windowTitle());
        item->setCheckable(true);
        item->setChecked(child == mdiArea_->activeSubWindow());
        group->addAction(item);
        // The pointer is guarded because the item can outlive its window: items stay until the
        // menu is next filled, and by then the window may have been destroyed.
        connect(item, &QAction::triggered, this, [this, child = QPointer<QMdiSubWindow>(child)] {
            if (child) mdiArea_->setActiveSubWindow(child);
        });
    }
}

// Needs buildMenus to have run, as each button is tied to a menu action found by object name. A
// button therefore holds no command code of its own, and a command is changed in the menu alone.
void MainWindow::buildToolbars() {
    struct Button {
        const char* icon;
        QString caption;
        const char* menuItem;
    };
    auto build = [this](const char* name, const std::vector<Button>& buttons) {
        QToolBar* bar = addToolBar(QString::fromLatin1(name));
        bar->setObjectName(QString::fromLatin1(name));
        bar->setMovable(false);
        bar->setIconSize(QSize(16, 16));
        bar->setFixedHeight(Px(420));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        int index = 1;
        for (const Button& b : buttons) {
            QAction* button = bar->addAction(ToolbarIcon(QString::fromLatin1(b.icon)), b.caption);
            // Buttons are numbered from 1 within their bar, for example "Toolbar1Button1" for 新建
            // and "Toolbar2Button3" for 基本应用.
            button->setObjectName(QStringLiteral("%1Button%2").arg(QString::fromLatin1(name)).arg(index++));
            // A button does exactly what its menu item does.
            QAction* item = findChild<QAction*>(QString::fromLatin1(b.menuItem));
            // If no action has the given name, item is null, the connection fails and the button
            // does nothing when clicked.
            connect(button, &QAction::triggered, item, &QAction::trigger);
        }
        return bar;
    };
    build("Toolbar1", {{"new", QStringLiteral("新建"), "sNewFile"},
                       {"open", QStringLiteral("打开"), "sOpenFile"},
                       {"save", QStringLiteral("保存"), "sSaveFile"}});
    // Puts the second toolbar on a row of its own below the first.
    addToolBarBreak();
    build("Toolbar2", {{"overview", QStringLiteral("参数概况"), "sParSur"},
                       {"address", QStringLiteral("地址模式"), "sSerial"},
                       {"basic", QStringLiteral("基本应用"), "sBasic"},
                       {"serial", QStringLiteral("串口信道"), "sSerialChannel"},
                       {"gprs", QStringLiteral("GPRS信道"), "sGPRSChannel"},
                       {"sms", QStringLiteral("短信信道"), "sSMSChannel"},
                       {"station", QStringLiteral("批量配置"), "sStation"}});
}

// Fills panels_ in the order of StatusPanel, which panelText and setPanelText use as the index.
// The widths, the start texts and the enum must stay in step.
void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setMinimumHeight(Px(375));
    const int widths[kStatusPanelCount] = {Px(3600), Px(3200), Px(4800)};
    const QString starts[kStatusPanelCount] = {kNotConnected, kSourceNone, QString()};
    for (int i = 0; i < kStatusPanelCount; ++i) {
        auto* panel = new QLabel(starts[i], bar);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Only the maker panel stretches, so it takes up the spare width when the window grows and
        // the other two keep their place.
        bar->addWidget(panel, i == static_cast<int>(StatusPanel::Maker) ? 1 : 0);
        panels_[i] = panel;
    }
}

ConnectDialog* MainWindow::connectDialog() const { return form1_; }
OverviewPage* MainWindow::overviewPage() const { return form4_; }
BusyPrompt* MainWindow::busyPrompt() const { return busyPrompt_; }

QString MainWindow::panelText(StatusPanel panel) const { return panels_[static_cast<size_t>(panel)]->text(); }

void MainWindow::setPanelText(StatusPanel panel, const QString& text) {
    panels_[static_cast<size_t>(panel)]->setText(text);
}

// Passing nullptr goes back to the window's own Qt dialogs. The file commands are told at once,
// while the test, monitor and station windows are given whichever dialogs are current when they
// are built.
void MainWindow::setFileDialogs(FileDialogs* dialogs) {
    fileDialogs_ = dialogs ? dialogs : ownFileDialogs_.get();
    fileCommands_->setFileDialogs(*fileDialogs_);
}

void MainWindow::setQuitAction(std::function<void()> quit) { quit_ = std::move(quit); }

// --- start-up ---------------------------------------------------------------------------------

void MainWindow::showConnectDialog() {
    if (!form1_) {
        form1_ = new ConnectDialog(session_, this);
        connect(form1_, &ConnectDialog::directEntry, this, &MainWindow::onDirectEntry);
        connect(form1_, &ConnectDialog::exitRequested, this, &MainWindow::exitProgram);
    }
    // Modal for the user, but the event loop (timers, port) goes on.
    form1_->setWindowModality(Qt::ApplicationModal);
    form1_->show();
}

void MainWindow::onConnectSuccess() {
    // The read starts one timer interval after the answer, whatever the work below takes.
    timer5_->start();
    // From here on a lost port is reported to the user; before this, onPortLost ignores it.
    connected_ = true;
    if (form1_) form1_->connectSucceeded();
    // For port 3 the panel reads "已连接 COM3", a space and then the port's settings text.
    setPanelText(StatusPanel::Connection, QStringLiteral("已连接 COM") + QString::number(session_.port.portNumber()) +
                                              QLatin1Char(' ') + session_.port.settingsText());
    if (form1_) form1_->hide();
    // Built while the timer runs, so that showing them does not hold up the first request.
    ensureOverview()->ensurePolished();
    ensureBusyPrompt()->ensurePolished();
}

// The user goes on without a device. The source panel is set before the file is opened, so that a
// status text from the file commands replaces it and is not overwritten.
void MainWindow::onDirectEntry() {
    setPanelText(StatusPanel::Connection, kNotConnected);
    setPanelText(StatusPanel::Source, QStringLiteral("参数来源：无"));
    show();
    openParameterFile();
}

void MainWindow::onPortLost() {
    // Only a port that was the connection matters here; the search handles its own candidates.
    if (!connected_ || portLostReported_) return;
    // Set before the message, since a modal box runs its own event loop and a second signal could
    // come in while it is open.
    portLostReported_ = true;
    setPanelText(StatusPanel::Connection, kNotConnected);
    session_.prompts.message(seqtext::kPortLost);
}

// --- commands ---------------------------------------------------------------------------------

void MainWindow::openParameterFile() { fileCommands_->sOpenFile(); }

// Touches only pages that already exist: value() returns null for a page never made, without
// adding an entry to the map, and such a page is skipped.
void MainWindow::refreshPages() {
    wizard_->refresh();
    for (PageKind kind : kAllPages) {
        if (SettingsPage* page = pages_.value(kind)) page->refreshFromTable();
    }
    if (form4_) form4_->refreshFromTable();
}

void MainWindow::showOverview() {
    OverviewPage* page = ensureOverview();
    page->show();
    page->refreshFromTable();
    page->showMaximized();
    mdiArea_->setActiveSubWindow(page);
}

SettingsPage* MainWindow::ensureSettingsPage(PageKind kind) {
    // A reference into the map, so the assignment below stores the new page. For a new kind,
    // operator[] first adds a null entry.
    QPointer<SettingsPage>& page = pages_[kind];
    if (!page) {
        // Write-all creates pages it only reads. They join the area when a page command first
        // shows them: the area would otherwise take the newest of its windows, shown or not, for
        // the one to bring back when the frame regains the focus.
        page = CreateSettingsPage(kind, session_, this);
        if (!page) return nullptr;
        page->setWindowIcon(ProgramIcon());
        page->hide();
    }
    return page;
}

SettingsPage* MainWindow::showSettingsPage(PageKind kind) {
    SettingsPage* page = ensureSettingsPage(kind);
    // True only the first time a page is shown; after that it already belongs to the area and must
    // not be added again.
    if (page->mdiArea() != mdiArea_) mdiArea_->addSubWindow(page);
    page->show();
    page->showMaximized();
    mdiArea_->setActiveSubWindow(page);
    return page;
}

void MainWindow::showAbout() {
    auto* box = new AboutBox(this);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

station::StationWindow* MainWindow::showStation() {
    if (!station_) {
        station_ = new station::StationWindow(session_, *fileDialogs_);
        station_->setWindowIcon(ProgramIcon());
        mdiArea_->addSubWindow(station_);
    }
    station_->show();
    station_->showMaximized();
    mdiArea_->setActiveSubWindow(station_);
    return station_;
}

station::StationWindow* MainWindow::stationWindow() const { return station_; }

// Asks only when modules are in progress. With three in hand the question names 3; with none, or
// with no station window built, the exit is allowed without a word.
bool MainWindow::stationAllowsExit() {
    const int inHand = station_ ? station_->modulesInHand() : 0;
    if (inHand == 0) return true;
    // Ending now leaves these modules half written; the record shows them as interrupted.
    return session_.prompts.confirm(
               QStringLiteral("批量配置还有 %1 个模块正在配置，退出将中断它们。确定退出吗？").arg(inHand)) ==
           Prompts::Answer::Ok;
}

// Sets exiting_ before quitting, so a close event caused by the quit is accepted without a further
// question. Refusing the station question leaves the flag clear and the program running.
void MainWindow::exitProgram() {
    if (!exiting_ && !stationAllowsExit()) return;
    exiting_ = true;
    quit_();
}

// Asks one question at most in the usual case: none if the exit is already decided, the station's
// question if modules are in hand, and the general exit question otherwise.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        event->accept();
        return;
    }
    if (station_ && station_->modulesInHand() > 0) {
        if (!stationAllowsExit()) {
            event->ignore();
            return;
        }
        // Ends the program directly, because exitProgram would put the station question a second
        // time while exiting_ is still false.
        event->accept();
        exiting_ = true;
        quit_();
        return;
    }
    if (session_.prompts.confirm(seqtext::kExitQuestion) != Prompts::Answer::Ok) {
        event->ignore();
        return;
    }
    event->accept();
    exitProgram();
}

// --- full read --------------------------------------------------------------------------------

OverviewPage* MainWindow::ensureOverview() {
    if (!form4_) {
        form4_ = new OverviewPage(session_);
        form4_->setWindowIcon(ProgramIcon());
        mdiArea_->addSubWindow(form4_);
    }
    return form4_;
}

// Unlike showOverview it does not refresh the page, so a caller with new values has to do that
// itself, as onFullReadComplete does.
void MainWindow::showOverviewMaximized() {
    OverviewPage* page = ensureOverview();
    page->showMaximized();
    mdiArea_->setActiveSubWindow(page);
}

BusyPrompt* MainWindow::ensureBusyPrompt() {
    if (!busyPrompt_) {
        busyPrompt_ = new BusyPrompt(this);
        connect(busyPrompt_, &BusyPrompt::closeRequested, this, &MainWindow::onBusyPromptCloseRequested);
    }
    return busyPrompt_;
}

void MainWindow::showBusyPrompt() {
    ensureBusyPrompt();
    busyPrompt_->setWindowModality(Qt::ApplicationModal);
    busyPrompt_->show();
}

void MainWindow::onBusyPromptCloseRequested() {
    if (session_.prompts.confirm(seqtext::kStopReadQuestion, seqtext::kStopReadTitle) != Prompts::Answer::Ok) return;
    // Replies are ignored from now on; the outstanding request's time-outs end the sequence.
    session_.client.ignoreReceptions();
    writeAll_->stopPendingSend();
    if (busyPrompt_) busyPrompt_->hide();
}

// Disabling the menu action also turns off its shortcut, such as Ctrl+A for 全部设置. Neither command
// has a toolbar button, so no button needs the same care.
void MainWindow::onSequencesBusy(bool busy) {
    // Write-all and the factory reset share the link state and lists with every sequence.
    for (const char* name : {"sSetAll", "mReSet"}) {
        if (QAction* action = findChild<QAction*>(QLatin1String(name))) action->setEnabled(!busy);
    }
}

void MainWindow::startFullRead() {
    fullRead_->start();
    showOverviewMaximized();
    showBusyPrompt();
}

void MainWindow::onFullReadComplete() {
    if (busyPrompt_) busyPrompt_->hide();
    showOverviewMaximized();
    setPanelText(StatusPanel::Source, QStringLiteral("参数来源：KT83"));
    form4_->refreshFromTable();
}

void MainWindow::onFullReadFailed() {
    setPanelText(StatusPanel::Source, kSourceNone);
    session_.prompts.message(seqtext::kReadFailed);
    if (busyPrompt_) busyPrompt_->hide();
}

// --- write-all and factory reset --------------------------------------------------------------

void MainWindow::writeAll() {
    const std::optional<WriteList> writes =
        BuildWriteAllList(session_, [this](PageKind kind) { return ensureSettingsPage(kind); });
    if (!writes) return;
    fileCommands_->SaveParamFile();
    // Needs a page for each kind in kAllPages by this point, since value() gives null for one that
    // was never made.
    for (PageKind kind : kAllPages) pages_.value(kind)->clearMarks();
    // Checked only after the save, so without an open port the command still saves the parameters
    // and then ends quietly.
    if (!session_.port.isOpen()) return;
    // The entries must be in place before start(), which works through them.
    writeAll_->setEntries(*writes);
    writeAll_->start();
    showBusyPrompt();
}

void MainWindow::onWriteAllFailed() {
    if (busyPrompt_) busyPrompt_->hide();
    session_.prompts.message(seqtext::kWriteFailed);
}

// The port is checked before the question, so the user is not asked to confirm a reset that could
// not be sent.
void MainWindow::factoryReset() {
    if (!session_.port.isOpen()) {
        session_.prompts.message(seqtext::kPortNotOpen);
        return;
    }
    if (session_.prompts.confirm(seqtext::kResetQuestion, seqtext::kResetTitle) != Prompts::Answer::Ok) return;
    // Nothing is shown for its end.
    factoryReset_->start();
}

}  // namespace kt83
