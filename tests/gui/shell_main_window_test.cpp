#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <deque>
#include <memory>

#include "connect/connect_dialog.h"
#include "link/registry.h"
#include "link/request_loop.h"
#include "link/session.h"
#include "pages/monitor_page.h"
#include "pages/overview_page.h"
#include "platform/file_dialogs.h"
#include "shell/about_box.h"
#include "shell/busy_prompt.h"
#include "shell/main_window.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_file_dialogs.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

const QString kQueryFailed = QStringLiteral("查询失败！");

using test::ScriptedFileDialogs;

// The main window on a ManualClock with scripted prompts and file dialogs.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<Session>(prompts, &clock);
        window = std::make_unique<MainWindow>(*session);
        window->setFileDialogs(&files);
        window->setQuitAction([this] { ++quits; });
        window->show();
    }
    void TearDown() override {
        window.reset();
        session.reset();
    }

    QAction* action(const char* name) {
        auto* a = window->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    // Start-up up to an accepted connection probe: the dialog is up (the line awaits the probe
    // as a session starts) and the dispatcher runs the success step as it does for a real reply.
    void connectModule() {
        clock.advance(100);
        ASSERT_NE(window->connectDialog(), nullptr);
        reply(test::ReplyFrame("000000", "0102030405"));
    }

    // Hands a reception to the dispatcher as the receive timer does at the end of its quiet time.
    // The port stays closed here: these tests step the full read 1 ms at a time.
    void reply(const QByteArray& bytes) { session->dispatcher.DispatchReply(bytes); }
    // A valid read reply for a ParamId with enough zero value bytes for any value layout.
    void answer(const QString& paramId) { reply(test::ReplyFrame(paramId.toLatin1()) + QByteArray(20, '\0')); }

    // Records every read request the full read sends, with the time it left.
    struct Sent {
        qint64 at;
        QString paramId;
    };
    void recordSends() {
        RequestLoop& loop = window->readLoop();
        QObject::connect(&loop.sendTimer(), &Timer::timeout, window.get(), [this, &loop] {
            // Runs after the loop's own tick: a request left when the time-out is armed again. With
            // the port closed the link's copy of the frame is what shows which request it was.
            if (!loop.timeoutTimer().isActive()) return;
            const QByteArray& tx = session->line.wire().txBuffer;
            sent.push_back({clock.now(), test::ParamIdOf(tx)});
        });
    }
    // Answers every request except those for `silent`, stepping the clock 1 ms at a time.
    void runRead(const QString& silent, qint64 untilMs) {
        size_t answered = 0;
        const qint64 end = clock.now() + untilMs;
        while (clock.now() < end) {
            clock.advance(1);
            while (answered < sent.size()) {
                const QString id = sent[answered++].paramId;
                if (id != silent) answer(id);
            }
        }
    }
    QStringList sentIds() const {
        QStringList ids;
        for (const Sent& s : sent) ids << s.paramId;
        return ids;
    }
    QStringList queryIds() const { return FullReadIds(); }

    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    ScriptedFileDialogs files;
    ManualClock clock;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
    std::vector<Sent> sent;
    int quits = 0;
};

TEST_F(MainWindowTest, FrameCaptionSizeAndStatusPanels) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("HB05T0200 R720设置及测试软件"));
    EXPECT_EQ(window->size(), QSize(11880 / 15, 9000 / 15));
    EXPECT_FALSE(window->windowIcon().pixmap(32, 32).isNull());
    ASSERT_NE(window->findChild<QStatusBar*>(QStringLiteral("StatusBar1")), nullptr);
    EXPECT_EQ(window->panelText(StatusPanel::Connection), QStringLiteral("未连接"));
    EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源："));
    const QString maker = window->panelText(StatusPanel::Maker);
    EXPECT_TRUE(maker.contains(QStringLiteral("  ( ")) && maker.endsWith(QStringLiteral(" )"))) << maker.toStdString();
    EXPECT_TRUE(maker.contains(QStringLiteral(".example"))) << maker.toStdString();
    const int widths[3] = {3600 / 15, 3200 / 15, 4800 / 15};
    for (int i = 1; i <= 3; ++i) {
        auto* panel = window->findChild<QLabel*>(QStringLiteral("Panel%1").arg(i));
        ASSERT_NE(panel, nullptr) << i;
        EXPECT_EQ(panel->minimumWidth(), widths[i - 1]) << i;
    }
}

TEST_F(MainWindowTest, MenusCarryEveryItemWithItsNameAndShortcut) {
    struct Item {
        const char* name;
        QString text;
        QKeySequence shortcut;
        const char* menu;
    };
    const std::vector<Item> items = {
        {"sNewFile", QStringLiteral("新建"), QKeySequence(QStringLiteral("Ctrl+N")), "sFile"},
        {"sOpenFile", QStringLiteral("打开"), QKeySequence(QStringLiteral("Ctrl+O")), "sFile"},
        {"sSaveFile", QStringLiteral("保存"), QKeySequence(QStringLiteral("Ctrl+S")), "sFile"},
        {"sSaveAsFile", QStringLiteral("另存为"), QKeySequence(QStringLiteral("F4")), "sFile"},
        {"sSetAll", QStringLiteral("全部设置"), QKeySequence(QStringLiteral("Ctrl+A")), "sFile"},
        {"sExit", QStringLiteral("退出"), QKeySequence(QStringLiteral("Ctrl+X")), "sFile"},
        {"sParSur", QStringLiteral("参数概况"), {}, "sSet"},
        {"sSetWizard", QStringLiteral("设置向导"), {}, "sSet"},
        {"sSerial", QStringLiteral("串口地址模式"), {}, "sAppSet"},
        {"sBasic", QStringLiteral("基本应用"), {}, "sAppSet"},
        {"sSerialChannel", QStringLiteral("串口信道"), {}, "sChannel"},
        {"sGPRSChannel", QStringLiteral("GPRS信道"), {}, "sChannel"},
        {"sSMSChannel", QStringLiteral("短信信道"), {}, "sChannel"},
        {"sTest", QStringLiteral("测试界面"), {}, "sSet"},
        {"sStation", QStringLiteral("批量配置"), {}, "sSet"},
        {"sMonitor", QStringLiteral("通信监视"), {}, "sSet"},
    };
    for (const Item& item : items) {
        QAction* a = action(item.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), item.text) << item.name;
        EXPECT_EQ(a->shortcut(), item.shortcut) << item.name;
        auto* menu = window->findChild<QMenu*>(QLatin1String(item.menu));
        ASSERT_NE(menu, nullptr) << item.menu;
        EXPECT_TRUE(menu->actions().contains(a)) << item.name << " not in " << item.menu;
    }
    QStringList top;
    for (QAction* a : window->menuBar()->actions()) top << a->text();
    EXPECT_EQ(top, (QStringList{"文件", "设置", "窗口", "恢复出厂", "关于"}));
    EXPECT_TRUE(window->menuBar()->actions().contains(action("mReSet")));
    EXPECT_TRUE(window->menuBar()->actions().contains(action("sAbout")));
    EXPECT_EQ(window->findChild<QMenu*>(QStringLiteral("sAppSet"))->title(), QStringLiteral("应用设置"));
    EXPECT_EQ(window->findChild<QMenu*>(QStringLiteral("sChannel"))->title(), QStringLiteral("信道设置"));
}

TEST_F(MainWindowTest, ToolbarsHaveCaptionedPicturesAndRunTheirMenuCommands) {
    const std::vector<std::pair<const char*, QStringList>> bars = {
        {"Toolbar1", {"新建", "打开", "保存"}},
        {"Toolbar2", {"参数概况", "地址模式", "基本应用", "串口信道", "GPRS信道", "短信信道", "批量配置"}},
    };
    for (const auto& [name, captions] : bars) {
        auto* bar = window->findChild<QToolBar*>(QLatin1String(name));
        ASSERT_NE(bar, nullptr) << name;
        EXPECT_EQ(bar->iconSize(), QSize(16, 16));
        EXPECT_NE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QStringList got;
        for (QAction* a : bar->actions()) {
            got << a->text();
            EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << a->text().toStdString();
        }
        EXPECT_EQ(got, captions) << name;
    }

    // 打开 on the toolbar asks for a file exactly as the menu item does.
    window->findChild<QAction*>(QStringLiteral("Toolbar1Button2"))->trigger();
    ASSERT_EQ(files.asked.size(), 1u);
    action("sOpenFile")->trigger();
    ASSERT_EQ(files.asked.size(), 2u);
    EXPECT_EQ(files.asked[0].title, files.asked[1].title);

    // 参数概况 on the toolbar opens the overview maximised and refreshed from ParamText.
    session->state.ParamText[slot::AppMode] = QStringLiteral("GPRS透明智能");
    window->findChild<QAction*>(QStringLiteral("Toolbar2Button1"))->trigger();
    OverviewPage* page = window->overviewPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->isMaximized());
    EXPECT_EQ(page->text(3)->text(), QStringLiteral("GPRS透明智能"));
}

TEST_F(MainWindowTest, MonitorCommandShowsTheMonitorAndReusesItAfterAClose) {
    action("sMonitor")->trigger();
    MonitorPage* monitor = window->monitorPage();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->objectName(), QStringLiteral("FormMonitor"));
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("通信监视"));
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_TRUE(monitor->isMaximized());
    for (const char* name : {"monitorTable", "monitorPause", "monitorClear", "monitorParamFilter", "monitorDirection",
                             "monitorCopy", "monitorSave"})
        EXPECT_NE(monitor->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    monitor->close();
    EXPECT_TRUE(monitor->isHidden());
    action("sMonitor")->trigger();
    EXPECT_EQ(window->monitorPage(), monitor);
    EXPECT_TRUE(monitor->isVisible());
}

TEST_F(MainWindowTest, OverviewCommandReusesTheHiddenPageAndRefreshesIt) {
    action("sParSur")->trigger();
    OverviewPage* page = window->overviewPage();
    ASSERT_NE(page, nullptr);
    page->close();
    EXPECT_TRUE(page->isHidden());
    session->state.ParamText[slot::IdentityAddress] = QStringLiteral("4321");
    action("sParSur")->trigger();
    EXPECT_EQ(window->overviewPage(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->isMaximized());
    EXPECT_EQ(page->text(23)->text(), QStringLiteral("4321"));
    EXPECT_EQ(window->mdiArea()->subWindowList().size(), 1);
}

// An identity status without a status line shows its number once, whether or not the GPRS page
// was ever opened, and whether it is open or was closed.
TEST_F(MainWindowTest, UnknownIdentityStatusShowsItsNumberOnceWithOrWithoutTheGprsPage) {
    connectModule();
    const QByteArray status7 = QByteArray::fromHex("4F3F2F1F5F6F0004000D040307");
    prompts.shown.clear();
    reply(status7);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("7")});
    action("sGPRSChannel")->trigger();
    SettingsPage* gprs = window->settingsPage(PageKind::Gprs);
    ASSERT_NE(gprs, nullptr);
    for (bool open : {true, false}) {
        if (!open) gprs->close();
        prompts.shown.clear();
        reply(status7);
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("7")}) << (open ? "open" : "closed");
    }
}

TEST_F(MainWindowTest, ConnectDialogAppearsModally100msAfterStart) {
    clock.advance(99);
    EXPECT_EQ(window->connectDialog(), nullptr);
    clock.advance(1);
    ConnectDialog* dialog = window->connectDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    clock.advance(1000);
    EXPECT_EQ(window->findChildren<ConnectDialog*>().size(), 1);
}

TEST_F(MainWindowTest, ExitQuestionCancelKeepsRunningAndOkQuits) {
    connectModule();
    clock.advance(150);  // the read is under way
    ASSERT_TRUE(window->readLoop().timeoutTimer().isActive());
    const int index = window->readLoop().index;

    prompts.confirmAnswers = {Prompts::Answer::Cancel};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("是否退出程序？"));
    EXPECT_TRUE(prompts.shown[0].title.isEmpty());
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->busyPrompt()->isVisible());
    EXPECT_TRUE(window->readLoop().timeoutTimer().isActive());
    EXPECT_EQ(window->readLoop().index, index);

    prompts.confirmAnswers = {Prompts::Answer::Ok};
    window->close();
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowTest, ExitItemQuitsWithoutAQuestion) {
    connectModule();
    clock.advance(150);
    action("sExit")->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(MainWindowTest, ConnectDialogExitQuits) {
    clock.advance(100);
    ASSERT_NE(window->connectDialog(), nullptr);
    prompts.confirmAnswers = {Prompts::Answer::Ok};
    window->connectDialog()->close();
    EXPECT_EQ(prompts.count(QStringLiteral("是否退出程序？")), 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowTest, DirectEntrySetsThePanelsAndAsksForAParameterFile) {
    clock.advance(100);
    ConnectDialog* dialog = window->connectDialog();
    ASSERT_NE(dialog, nullptr);
    files.answers = {QStringLiteral("/tmp/site-a.KT83")};
    dialog->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(session->line.wire().linkState, LinkState::Idle);
    EXPECT_EQ(window->panelText(StatusPanel::Connection), QStringLiteral("未连接"));
    // "参数来源：无" until the chosen file becomes the source.
    EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源：文件 site-a"));
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_EQ(files.asked[0].title, QStringLiteral("打开"));
    EXPECT_EQ(files.asked[0].filter, QStringLiteral("KT83DataFile(*.KT83)"));
    EXPECT_EQ(session->state.ParamFilePath, QStringLiteral("/tmp/site-a.KT83"));
    EXPECT_TRUE(session->state.ParamFileOpen);
}

TEST_F(MainWindowTest, CancelledOpenLeavesNoFileCurrent) {
    action("sOpenFile")->trigger();
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_TRUE(session->state.ParamFilePath.isEmpty());
    EXPECT_FALSE(session->state.ParamFileOpen);
}

// A file far beyond a parameter file's size, or an endless device, is refused with a message
// naming it; the current file, the source panel and the slots stay as they were.
TEST_F(MainWindowTest, OpenOfAHugeFileNamesItAndKeepsTheCurrentFile) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("site-a.KT83"));
    const QString huge = dir.filePath(QStringLiteral("huge.KT83"));
    for (const auto& [path, bytes] : {std::pair{good, QByteArray("[KT83]\r\n1=first\r\n")},
                                      std::pair{huge, "[KT83]\r\n1=second\r\n" + QByteArray(1024 * 1024, ';')}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    files.answers = {good};
    action("sOpenFile")->trigger();
    ASSERT_EQ(session->state.ParamText[1], QStringLiteral("first"));
    ASSERT_TRUE(prompts.shown.empty());

    for (const QString& refused : {huge, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(refused.toStdString());
        prompts.shown.clear();
        files.answers = {refused};
        action("sOpenFile")->trigger();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_TRUE(prompts.shown[0].text.startsWith(QStringLiteral("文件打开失败：") + refused +
                                                     QStringLiteral("（文件过大：参数文件不超过 1 MiB")))
            << prompts.shown[0].text.toStdString();
        EXPECT_EQ(session->state.ParamFilePath, good);
        EXPECT_EQ(session->state.ParamText[1], QStringLiteral("first"));
        EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源：文件 site-a"));
    }
}

TEST_F(MainWindowTest, ConnectSuccessWritesPanelOneHidesTheDialogAndStartsTheReadAfter100ms) {
    session->port.setPortNumber(4);
    session->port.setSettingsText(QStringLiteral("19200,E,8,1"));
    connectModule();
    EXPECT_EQ(window->panelText(StatusPanel::Connection), QStringLiteral("已连接 COM4 19200,E,8,1"));
    EXPECT_FALSE(window->connectDialog()->isVisible());
    EXPECT_EQ(window->connectDialog()->windowTitle(), QStringLiteral("连接KT83"));
    EXPECT_EQ(session->line.wire().linkState, LinkState::FullRead);
    // The overview and the prompt may be made ready while the read waits, but not shown.
    const auto shown = [](const QWidget* w) { return w && w->isVisible(); };
    EXPECT_FALSE(shown(window->busyPrompt()));
    EXPECT_FALSE(shown(window->overviewPage()));

    recordSends();
    clock.advance(99);
    EXPECT_FALSE(shown(window->busyPrompt()));
    EXPECT_FALSE(shown(window->overviewPage()));
    EXPECT_TRUE(sent.empty());
    clock.advance(1);  // Timer5: the full read
    ASSERT_NE(window->busyPrompt(), nullptr);
    EXPECT_TRUE(window->busyPrompt()->isVisible());
    EXPECT_EQ(window->busyPrompt()->windowModality(), Qt::ApplicationModal);
    ASSERT_NE(window->overviewPage(), nullptr);
    EXPECT_TRUE(window->overviewPage()->isMaximized());
    clock.advance(10);  // Timer3: the first request
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].paramId, QStringLiteral("000000"));
}

TEST_F(MainWindowTest, FullReadSendsTheListInOrderThenShowsTheValues) {
    connectModule();
    recordSends();
    runRead(QString(), 3000);
    EXPECT_EQ(sentIds(), queryIds());
    ASSERT_EQ(sent.size(), 37u);
    // Each request leaves 10 ms after the previous reply was accepted.
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].at - sent[i - 1].at, 10) << i;
    EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源：KT83"));
    EXPECT_FALSE(window->busyPrompt()->isVisible());
    EXPECT_TRUE(window->overviewPage()->isVisible());
    EXPECT_FALSE(window->readLoop().timeoutTimer().isActive());
    EXPECT_FALSE(window->readLoop().sendTimer().isActive());
    EXPECT_TRUE(prompts.shown.empty());
    // The decoded values reached the overview (slot 38 mode code 0 and slot 25 off).
    EXPECT_FALSE(session->state.ParamText[slot::AppMode].isEmpty());
    EXPECT_EQ(window->overviewPage()->text(3)->text(), session->state.ParamText[slot::AppMode]);

    // A late reply repeats the completion; nothing more is sent.
    window->overviewPage()->close();
    window->setPanelText(StatusPanel::Source, QString());
    answer(QStringLiteral("000804"));
    clock.advance(2000);
    EXPECT_EQ(sent.size(), 37u);
    EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源：KT83"));
    EXPECT_TRUE(window->overviewPage()->isVisible());

    // So does one for another parameter, and the overview shows the value it brought.
    window->overviewPage()->close();
    reply(test::ReplyFrame("000F02", "03"));
    clock.advance(2000);
    EXPECT_EQ(sent.size(), 37u);
    EXPECT_EQ(session->state.ParamText[slot::AppMode], QStringLiteral("GPRS大包传输"));
    EXPECT_TRUE(window->overviewPage()->isVisible());
    EXPECT_EQ(window->overviewPage()->text(3)->text(), QStringLiteral("GPRS大包传输"));
}

TEST_F(MainWindowTest, UnansweredParameterIsAskedFourTimesThenTheReadFails) {
    const QString silent = QStringLiteral("000D02");
    connectModule();
    recordSends();
    const int position = FullReadIds().indexOf(silent) + 1;  // its turn, from 1
    ASSERT_GT(position, 1);
    bool promptVisibleAtMessage = false;
    qint64 failedAt = -1;
    prompts.onShown = [&](const test::ScriptedPrompts::Shown& s) {
        if (s.text != kQueryFailed) return;
        promptVisibleAtMessage = window->busyPrompt()->isVisible();
        failedAt = clock.now();
    };
    runRead(silent, 8000);

    EXPECT_EQ(sentIds().mid(0, position - 1), queryIds().mid(0, position - 1));
    ASSERT_EQ(sent.size(), size_t(position - 1 + 4));
    // A repeat leaves one send interval after its time-out: 1000 + 10 ms apart.
    for (size_t i = position; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].paramId, silent);
        EXPECT_EQ(sent[i].at - sent[i - 1].at, 1010) << i;
    }
    EXPECT_EQ(failedAt - sent.back().at, 1000);
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
    EXPECT_TRUE(prompts.shown.back().title.isEmpty());
    EXPECT_TRUE(promptVisibleAtMessage);  // the prompt hides only after the message
    EXPECT_FALSE(window->busyPrompt()->isVisible());
    EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源："));
    EXPECT_FALSE(window->readLoop().sendTimer().isActive());
    EXPECT_FALSE(window->readLoop().timeoutTimer().isActive());

    // A late valid reply resumes the read with the next position, without the busy prompt.
    answer(silent);
    clock.advance(10);
    ASSERT_EQ(sent.size(), size_t(position - 1 + 5));
    EXPECT_EQ(sent.back().paramId, FullReadIds().value(position));  // the next turn
    EXPECT_FALSE(window->busyPrompt()->isVisible());
}

TEST_F(MainWindowTest, ClosingTheBusyPromptAsksAndOkStillEndsInTheFailureMessage) {
    connectModule();
    recordSends();
    runRead(QString(), 150);
    clock.advance(20);  // the next request is out and unanswered
    BusyPrompt* prompt = window->busyPrompt();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(prompt->isVisible());

    prompts.confirmAnswers = {Prompts::Answer::Cancel};
    prompt->close();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("是否退出自动查询"));
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("警告!"));
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(session->line.wire().linkState, LinkState::FullRead);

    // Stop answering: the outstanding request is what is left when the prompt closes.
    prompts.confirmAnswers = {Prompts::Answer::Ok};
    const size_t before = sent.size();
    session->link.receiveTimer().start();
    window->writeAllLoop().sendTimer().start();
    prompt->close();
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_EQ(session->line.wire().linkState, LinkState::Idle);
    EXPECT_FALSE(session->link.receiveTimer().isActive());
    EXPECT_FALSE(window->writeAllLoop().sendTimer().isActive());

    // Replies are ignored now; the request is repeated until its sends are used up.
    const QString outstanding = sent.back().paramId;
    for (int i = 0; i < 5; ++i) {
        answer(outstanding);
        clock.advance(1000);
    }
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
    EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源："));
    EXPECT_EQ(sent.size(), before + 3);
    for (size_t i = before; i < sent.size(); ++i) EXPECT_EQ(sent[i].paramId, outstanding);
}

TEST_F(MainWindowTest, VanishedPortReportsOnceAndTheReadEndsByItsTimeouts) {
    connectModule();
    recordSends();
    runRead(QString(), 130);
    clock.advance(20);
    ASSERT_TRUE(window->readLoop().timeoutTimer().isActive());
    window->setPanelText(StatusPanel::Connection, QStringLiteral("已连接 COM1 9600,N,8,1"));
    emit session->port.portLost();
    emit session->port.portLost();
    EXPECT_EQ(window->panelText(StatusPanel::Connection), QStringLiteral("未连接"));
    EXPECT_EQ(prompts.count(QStringLiteral("串口连接已断开，请检查连接线后重新启动程序！")), 1);
    clock.advance(4100);
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
    clock.advance(10000);
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
    EXPECT_FALSE(window->readLoop().sendTimer().isActive());
}

TEST_F(MainWindowTest, AboutBoxShowsTheMakerTextsAndClosesOnAnyClick) {
    for (const char* target : {"Label3", "Image1", ""}) {
        action("sAbout")->trigger();
        QPointer<AboutBox> box = window->findChild<AboutBox*>();
        ASSERT_FALSE(box.isNull());
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowTitle(), QStringLiteral("关于"));
        EXPECT_EQ(box->size(), QSize(6075 / 15, 2520 / 15));
        EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("Label1"))->text(), window->windowTitle());
        const QStringList prefixes = {"公司名称： ", "联系地址： ", "联系电话： ", "公司主页： "};
        for (int i = 0; i < 4; ++i) {
            auto* label = box->findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 2));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->text().startsWith(prefixes[i])) << label->text().toStdString();
            EXPECT_GT(label->text().size(), prefixes[i].size());
        }
        QWidget* clicked = *target ? box->findChild<QWidget*>(QLatin1String(target)) : box.data();
        ASSERT_NE(clicked, nullptr);
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(2, 2));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull()) << target;
    }
}

}  // namespace
}  // namespace kt83
