#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <memory>

#include "connect/connect_dialog.h"
#include "lib/module.h"
#include "link/session.h"
#include "pages/monitor_page.h"
#include "platform/file_dialogs.h"
#include "protocol/registry.h"
#include "shell/about_box.h"
#include "shell/main_window.h"
#include "support/frames.h"
#include "support/module_line.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_file_dialogs.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

const QString kQueryFailed = QStringLiteral("查询失败！");
const QString kPortLost = QStringLiteral("串口连接已断开，请检查连接线后重新启动程序！");

// The module's line: its pseudo-terminal is published as this COM number.
constexpr int kModuleCom = 4;
// Virtual-time pacing as the module sees it. A reply is taken when the line has been quiet for
// the quiet time (100 ms at 9600 and 19200 baud); the full read sends each request 10 ms after
// the previous reply was taken, gives a request 1000 ms, repeats it one send interval after its
// time-out and gives up after the fourth.
constexpr qint64 kQuietMs = 100;
constexpr qint64 kSendMs = 10;
constexpr qint64 kTimeoutMs = 1000;
constexpr int kMaxSends = 4;
// From the connection to the read's start (Timer5).
constexpr qint64 kReadStartMs = 100;

using test::ScriptedFileDialogs;

// The main window on a ManualClock with scripted prompts and file dialogs, and a pseudo-terminal
// on which the test plays the module: what the tool sends is read at the module's end, replies
// are written there and taken by the tool when the quiet time has passed on the clock.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.ok());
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
    template <class W = QWidget>
    W* form(const char* name) const {
        return window->findChild<W*>(QLatin1String(name));
    }
    bool visible(const char* name) const {
        const QWidget* w = form(name);
        return w && w->isVisible();
    }
    QLabel* panel(int number) const { return window->findChild<QLabel*>(QStringLiteral("Panel%1").arg(number)); }
    QString panelText(int number) const {
        const QLabel* label = panel(number);
        return label ? label->text() : QStringLiteral("<no panel>");
    }
    QString overviewText(int number) const {
        const QWidget* overview = form("Form4");
        const auto* box = overview ? overview->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(number)) : nullptr;
        return box ? box->text() : QStringLiteral("<no Text%1>").arg(number);
    }
    bool setAllOffered() { return action("sSetAll")->isEnabled(); }

    // Start-up to a connection: the dialog comes up 100 ms after the start, the port, baud rate
    // and format are chosen and 连接进入 pressed; a second later the search sends its probe, and
    // the module's answer is taken after the quiet time. The clock stands at the connection.
    void connectModule(const QString& baud = QStringLiteral("9600"), const QString& format = QStringLiteral("N,8,1")) {
        clock.advance(100);
        QWidget* dialog = form("Form1");
        ASSERT_NE(dialog, nullptr);
        test::choose(dialog, QStringLiteral("Combo1"), QStringLiteral("COM%1").arg(kModuleCom));
        test::choose(dialog, QStringLiteral("Combo2"), baud);
        test::choose(dialog, QStringLiteral("Combo3"), format);
        test::click(dialog, QStringLiteral("Command1"));
        clock.advance(1000);
        ASSERT_EQ(line.nextFrame().toHex(), test::ReadFrame("000000").toHex());
        ASSERT_TRUE(line.reply(test::ReplyFrame("000000", "0102030405")));
    }

    // Nothing reaches the module while the event loop runs a little.
    bool moduleHearsNothing() { return line.sent(30).isEmpty(); }
    // The request that reaches the module when the clock reaches `at`, asserting that nothing
    // reached it a millisecond before; recorded with the time it left. Empty when none came.
    QByteArray requestAt(qint64 at) {
        if (at - 1 > clock.now()) clock.advance(at - 1 - clock.now());
        const QByteArray early = line.sent(30);
        EXPECT_TRUE(early.isEmpty()) << "before " << at << " ms: " << early.toHex().toStdString();
        if (at > clock.now()) clock.advance(at - clock.now());
        const QByteArray frame = line.nextFrame();
        if (frame.size() >= test::kFrameHeadSize) sent.push_back({clock.now(), test::ParamIdOf(frame), frame});
        return frame;
    }
    // The first request of the full read, which starts 100 ms after the connection.
    QByteArray firstRequest() { return requestAt(clock.now() + kReadStartMs + kSendMs); }
    // The request that follows a taken reply.
    QByteArray nextRequest() { return requestAt(clock.now() + kSendMs); }
    // The module's valid reply to a read request, with enough zero value bytes for any layout;
    // taken by the tool after the quiet time.
    void answer(const QByteArray& request) { ASSERT_TRUE(line.reply(test::ReplyTo(request) + QByteArray(20, '\0'))); }

    // The reply the module gives a read request.
    using Replies = std::function<QByteArray(const QByteArray& request)>;
    // Plays the module through the full read from the connection on: takes every request
    // exactly when the pacing sends it and answers it (by default with zero value bytes), except
    // those for `silent`. Ends when no request comes when the next was due.
    void playFullRead(const QString& silent = QString(), const Replies& replyTo = {}) {
        QByteArray request = firstRequest();
        while (request.size() >= test::kFrameHeadSize) {
            if (test::ParamIdOf(request) == silent) {
                request = requestAt(sent.back().at + kTimeoutMs + kSendMs);
                continue;
            }
            if (replyTo) {
                ASSERT_TRUE(line.reply(replyTo(request)));
            } else {
                answer(request);
            }
            if (HasFatalFailure()) return;
            request = nextRequest();
        }
    }

    struct Sent {
        qint64 at;
        QString paramId;
        QByteArray frame;
    };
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
    std::unique_ptr<Session> session = std::make_unique<Session>(prompts, &clock);
    // The module's end; the tool opens its port when the search tries COM4.
    test::ModuleLine line{*session, clock, kModuleCom, test::ModuleLine::Opening::ByTheTool};
    std::unique_ptr<MainWindow> window;
    std::vector<Sent> sent;
    int quits = 0;
};

TEST_F(MainWindowTest, FrameCaptionSizeAndStatusPanels) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("HB05T0200 R720设置及测试软件"));
    EXPECT_EQ(window->size(), QSize(11880 / 15, 9000 / 15));
    EXPECT_FALSE(window->windowIcon().pixmap(32, 32).isNull());
    ASSERT_NE(window->findChild<QStatusBar*>(QStringLiteral("StatusBar1")), nullptr);
    EXPECT_EQ(panelText(1), QStringLiteral("未连接"));
    EXPECT_EQ(panelText(2), QStringLiteral("参数来源："));
    const QString maker = panelText(3);
    EXPECT_TRUE(maker.contains(QStringLiteral("  ( ")) && maker.endsWith(QStringLiteral(" )"))) << maker.toStdString();
    EXPECT_TRUE(maker.contains(QStringLiteral(".example"))) << maker.toStdString();
    const int widths[3] = {3600 / 15, 3200 / 15, 4800 / 15};
    for (int i = 1; i <= 3; ++i) {
        ASSERT_NE(panel(i), nullptr) << i;
        EXPECT_EQ(panel(i)->minimumWidth(), widths[i - 1]) << i;
    }
}

// Looks up each action by object name and checks that it belongs to the named menu. Order inside a
// menu is not checked, while the top-level titles are compared in order.
TEST_F(MainWindowTest, MenusCarryEveryItemWithItsNameAndShortcut) {
    struct Item {
        const char* name;
        QString text;
        // An empty sequence in the table means the action must have no shortcut, so one added by
        // accident fails too.
        QKeySequence shortcut;
        // Object name of the menu that holds the action directly, so items of the two submenus
        // name sAppSet or sChannel and not sSet.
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
    // These two are entries of the bar itself, found among its own actions and not inside a menu.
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

    // 参数概况 on the toolbar opens the overview maximised and refreshed from paramText.
    session->state.paramText[slot::AppMode] = QStringLiteral("GPRS透明智能");
    window->findChild<QAction*>(QStringLiteral("Toolbar2Button1"))->trigger();
    QWidget* page = form("Form4");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->isMaximized());
    EXPECT_EQ(overviewText(3), QStringLiteral("GPRS透明智能"));
}

TEST_F(MainWindowTest, MonitorCommandShowsTheMonitorAndReusesItAfterAClose) {
    action("sMonitor")->trigger();
    MonitorPage* monitor = form<MonitorPage>("FormMonitor");
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("通信监视"));
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_TRUE(monitor->isMaximized());
    for (const char* name : {"monitorTable", "monitorPause", "monitorClear", "monitorParamFilter", "monitorDirection",
                             "monitorCopy", "monitorSave"})
        EXPECT_NE(monitor->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    monitor->close();
    EXPECT_TRUE(monitor->isHidden());
    action("sMonitor")->trigger();
    EXPECT_EQ(window->findChildren<MonitorPage*>().size(), 1);
    EXPECT_EQ(form<MonitorPage>("FormMonitor"), monitor);
    EXPECT_TRUE(monitor->isVisible());
}

TEST_F(MainWindowTest, OverviewCommandReusesTheHiddenPageAndRefreshesIt) {
    action("sParSur")->trigger();
    QWidget* page = form("Form4");
    ASSERT_NE(page, nullptr);
    page->close();
    EXPECT_TRUE(page->isHidden());
    session->state.paramText[slot::IdentityAddress] = QStringLiteral("4321");
    action("sParSur")->trigger();
    EXPECT_EQ(form("Form4"), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->isMaximized());
    EXPECT_EQ(overviewText(23), QStringLiteral("4321"));
    ASSERT_NE(form<QMdiArea>("MDIClient"), nullptr);
    EXPECT_EQ(form<QMdiArea>("MDIClient")->subWindowList().size(), 1);
}

// An identity status without a status line shows its number once, whether or not the GPRS page
// was ever opened, and whether it is open or was closed.
TEST_F(MainWindowTest, UnknownIdentityStatusShowsItsNumberOnceWithOrWithoutTheGprsPage) {
    connectModule();
    const QByteArray status7 = test::StatusFrame(7);
    prompts.shown.clear();
    ASSERT_TRUE(line.reply(status7));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("7")});
    action("sGPRSChannel")->trigger();
    QWidget* gprs = form("Form11");
    ASSERT_NE(gprs, nullptr);
    for (bool open : {true, false}) {
        if (!open) gprs->close();
        prompts.shown.clear();
        ASSERT_TRUE(line.reply(status7));
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("7")}) << (open ? "open" : "closed");
    }
}

TEST_F(MainWindowTest, ConnectDialogAppearsModally100msAfterStart) {
    clock.advance(99);
    EXPECT_EQ(form("Form1"), nullptr);
    clock.advance(1);
    auto* dialog = form<ConnectDialog>("Form1");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    clock.advance(1000);
    EXPECT_EQ(window->findChildren<ConnectDialog*>().size(), 1);
    // Until 连接进入 is pressed the module is asked nothing.
    EXPECT_TRUE(moduleHearsNothing());
}

TEST_F(MainWindowTest, ExitQuestionCancelKeepsRunningAndOkQuits) {
    connectModule();
    answer(firstRequest());
    const QByteArray outstanding = nextRequest();  // the read is under way
    ASSERT_EQ(test::ParamIdOf(outstanding), queryIds().value(1));

    prompts.confirmAnswers = {Prompts::Answer::Cancel};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("是否退出程序？"));
    EXPECT_TRUE(prompts.shown[0].title.isEmpty());
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(visible("Form2"));
    // The read goes on where it stood: the request is repeated after its time-out, and its
    // answer brings the next one in the list.
    EXPECT_EQ(requestAt(sent.back().at + kTimeoutMs + kSendMs).toHex(), outstanding.toHex());
    answer(outstanding);
    EXPECT_EQ(test::ParamIdOf(nextRequest()), queryIds().value(2));

    prompts.confirmAnswers = {Prompts::Answer::Ok};
    window->close();
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowTest, ExitItemQuitsWithoutAQuestion) {
    connectModule();
    ASSERT_FALSE(firstRequest().isEmpty());  // the read is under way
    action("sExit")->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(MainWindowTest, ConnectDialogExitQuits) {
    clock.advance(100);
    ASSERT_NE(form("Form1"), nullptr);
    prompts.confirmAnswers = {Prompts::Answer::Ok};
    form("Form1")->close();
    EXPECT_EQ(prompts.count(QStringLiteral("是否退出程序？")), 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowTest, DirectEntrySetsThePanelsAndAsksForAParameterFile) {
    clock.advance(100);
    QWidget* dialog = form("Form1");
    ASSERT_NE(dialog, nullptr);
    files.answers = {QStringLiteral("/tmp/site-a.KT83")};
    test::click(dialog, QStringLiteral("Command2"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(panelText(1), QStringLiteral("未连接"));
    // "参数来源：无" until the chosen file becomes the source.
    EXPECT_EQ(panelText(2), QStringLiteral("参数来源：文件 site-a"));
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_EQ(files.asked[0].title, QStringLiteral("打开"));
    EXPECT_EQ(files.asked[0].filter, QStringLiteral("KT83DataFile(*.KT83)"));
    EXPECT_EQ(session->state.paramFilePath, QStringLiteral("/tmp/site-a.KT83"));
    EXPECT_TRUE(session->state.paramFileOpen);
    // Nothing was searched: the module is never asked.
    clock.advance(3000);
    EXPECT_TRUE(moduleHearsNothing());
}

// 直接进入 while the search waits for the module's answer ends the search; the port stays as it
// is, and an answer that comes now connects nothing.
TEST_F(MainWindowTest, DirectEntryDuringTheSearchTakesNoLateAnswer) {
    clock.advance(100);
    QWidget* dialog = form("Form1");
    ASSERT_NE(dialog, nullptr);
    test::choose(dialog, QStringLiteral("Combo1"), QStringLiteral("COM%1").arg(kModuleCom));
    test::choose(dialog, QStringLiteral("Combo2"), QStringLiteral("9600"));
    test::choose(dialog, QStringLiteral("Combo3"), QStringLiteral("N,8,1"));
    test::click(dialog, QStringLiteral("Command1"));
    clock.advance(1000);
    ASSERT_EQ(line.nextFrame().toHex(), test::ReadFrame("000000").toHex());
    test::click(dialog, QStringLiteral("Command2"));  // and the file dialog is cancelled
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(line.reply(test::ReplyFrame("000000", "0102030405")));
    clock.advance(3000);
    EXPECT_TRUE(moduleHearsNothing());  // neither another probe nor a read
    EXPECT_EQ(panelText(1), QStringLiteral("未连接"));
    EXPECT_EQ(panelText(2), QStringLiteral("参数来源：无"));
    EXPECT_FALSE(visible("Form2"));
    EXPECT_TRUE(prompts.shown.empty()) << prompts.texts().join(u'|').toStdString();
}

TEST_F(MainWindowTest, CancelledOpenLeavesNoFileCurrent) {
    action("sOpenFile")->trigger();
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_TRUE(session->state.paramFilePath.isEmpty());
    EXPECT_FALSE(session->state.paramFileOpen);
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
    ASSERT_EQ(session->state.paramText[1], QStringLiteral("first"));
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
        EXPECT_EQ(session->state.paramFilePath, good);
        EXPECT_EQ(session->state.paramText[1], QStringLiteral("first"));
        EXPECT_EQ(panelText(2), QStringLiteral("参数来源：文件 site-a"));
    }
}

TEST_F(MainWindowTest, ConnectSuccessWritesPanelOneHidesTheDialogAndStartsTheReadAfter100ms) {
    connectModule(QStringLiteral("19200"), QStringLiteral("E,8,1"));
    EXPECT_EQ(panelText(1), QStringLiteral("已连接 COM4 19200,E,8,1"));
    QWidget* dialog = form("Form1");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("连接KT83"));
    // The overview and the prompt may be made ready while the read waits, but not shown.
    EXPECT_FALSE(visible("Form2"));
    EXPECT_FALSE(visible("Form4"));

    clock.advance(kReadStartMs - 1);
    EXPECT_FALSE(visible("Form2"));
    EXPECT_FALSE(visible("Form4"));
    EXPECT_TRUE(moduleHearsNothing());
    clock.advance(1);  // Timer5: the full read starts
    QWidget* busy = form("Form2");
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(busy->windowModality(), Qt::ApplicationModal);
    ASSERT_NE(form("Form4"), nullptr);
    EXPECT_TRUE(form("Form4")->isMaximized());
    // Timer3: the first request, on the line the search found.
    EXPECT_EQ(requestAt(clock.now() + kSendMs).toHex(), test::ReadFrame("000000").toHex());
    // While the read runs, write-all is not offered.
    EXPECT_FALSE(setAllOffered());
}

TEST_F(MainWindowTest, FullReadSendsTheListInOrderThenShowsTheValues) {
    connectModule();
    playFullRead();
    EXPECT_EQ(sentIds(), queryIds());
    ASSERT_EQ(sent.size(), 37u);
    for (const Sent& s : sent) EXPECT_EQ(s.frame.toHex(), test::ReadFrame(s.paramId.toLatin1()).toHex());
    // Each request leaves 10 ms after the previous reply was taken, the quiet time after it came.
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].at - sent[i - 1].at, kQuietMs + kSendMs) << i;
    EXPECT_EQ(panelText(2), QStringLiteral("参数来源：KT83"));
    EXPECT_FALSE(visible("Form2"));
    EXPECT_TRUE(visible("Form4"));
    // The read is over: nothing more is asked, and write-all is offered again.
    clock.advance(5000);
    EXPECT_TRUE(moduleHearsNothing());
    EXPECT_TRUE(setAllOffered());
    EXPECT_TRUE(prompts.shown.empty()) << prompts.texts().join(u'|').toStdString();
    // The decoded values reached the overview (slot 38 mode code 0 and slot 25 off).
    EXPECT_FALSE(session->state.paramText[slot::AppMode].isEmpty());
    EXPECT_EQ(overviewText(3), session->state.paramText[slot::AppMode]);

    // A late reply repeats the completion; nothing more is sent.
    form("Form4")->close();
    panel(2)->clear();
    ASSERT_TRUE(line.reply(test::ReplyFrame("000804") + QByteArray(20, '\0')));
    clock.advance(2000);
    EXPECT_TRUE(moduleHearsNothing());
    EXPECT_EQ(panelText(2), QStringLiteral("参数来源：KT83"));
    EXPECT_TRUE(visible("Form4"));

    // So does one for another parameter, and the overview shows the value it brought.
    form("Form4")->close();
    ASSERT_TRUE(line.reply(test::ReplyFrame("000F02", "03")));
    clock.advance(2000);
    EXPECT_TRUE(moduleHearsNothing());
    EXPECT_EQ(session->state.paramText[slot::AppMode], QStringLiteral("GPRS大包传输"));
    EXPECT_TRUE(visible("Form4"));
    EXPECT_EQ(overviewText(3), QStringLiteral("GPRS大包传输"));
}

TEST_F(MainWindowTest, UnansweredParameterIsAskedFourTimesThenTheReadFails) {
    const QString silent = QStringLiteral("000D02");
    connectModule();
    const int position = queryIds().indexOf(silent) + 1;  // its turn, from 1
    ASSERT_GT(position, 1);
    bool promptVisibleAtMessage = false;
    qint64 failedAt = -1;
    prompts.onShown = [&](const test::ScriptedPrompts::Shown& s) {
        if (s.text != kQueryFailed) return;
        promptVisibleAtMessage = visible("Form2");
        failedAt = clock.now();
    };
    playFullRead(silent);

    EXPECT_EQ(sentIds().mid(0, position - 1), queryIds().mid(0, position - 1));
    ASSERT_EQ(sent.size(), size_t(position - 1 + kMaxSends));
    EXPECT_EQ(sent[position - 1].at - sent[position - 2].at, kQuietMs + kSendMs);
    // A repeat leaves one send interval after its time-out: 1000 + 10 ms apart.
    for (size_t i = position - 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].paramId, silent);
        if (i >= size_t(position)) {
            EXPECT_EQ(sent[i].at - sent[i - 1].at, kTimeoutMs + kSendMs) << i;
        }
    }
    EXPECT_EQ(failedAt - sent.back().at, kTimeoutMs);
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
    EXPECT_TRUE(prompts.shown.back().title.isEmpty());
    EXPECT_TRUE(promptVisibleAtMessage);  // the prompt hides only after the message
    EXPECT_FALSE(visible("Form2"));
    EXPECT_EQ(panelText(2), QStringLiteral("参数来源："));
    // The read is over: nothing more is asked, and write-all is offered again.
    clock.advance(5000);
    EXPECT_TRUE(moduleHearsNothing());
    EXPECT_TRUE(setAllOffered());
    EXPECT_EQ(prompts.count(kQueryFailed), 1);

    // A late valid reply resumes the read with the next position, without the busy prompt.
    answer(sent.back().frame);
    const QByteArray next = nextRequest();
    ASSERT_EQ(sent.size(), size_t(position - 1 + kMaxSends + 1));
    EXPECT_EQ(test::ParamIdOf(next), queryIds().value(position));  // the next turn
    EXPECT_FALSE(visible("Form2"));
}

TEST_F(MainWindowTest, ClosingTheBusyPromptAsksAndOkStillEndsInTheFailureMessage) {
    connectModule();
    answer(firstRequest());
    answer(nextRequest());
    QByteArray outstanding = nextRequest();  // out and unanswered
    ASSERT_EQ(test::ParamIdOf(outstanding), queryIds().value(2));
    QWidget* prompt = form("Form2");
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(prompt->isVisible());

    prompts.confirmAnswers = {Prompts::Answer::Cancel};
    prompt->close();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("是否退出自动查询"));
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("警告!"));
    EXPECT_TRUE(prompt->isVisible());
    // The read goes on: the answer is taken and brings the next request.
    answer(outstanding);
    outstanding = nextRequest();
    ASSERT_EQ(test::ParamIdOf(outstanding), queryIds().value(3));

    // OK while the module's answer is coming in: that answer is dropped with every later one,
    // and the outstanding request is repeated until its sends are used up.
    prompts.confirmAnswers = {Prompts::Answer::Ok};
    const size_t before = sent.size();
    const qint64 leftAt = sent.back().at;
    ASSERT_TRUE(line.arrive(test::ReplyTo(outstanding) + QByteArray(20, '\0')));
    prompt->close();
    EXPECT_FALSE(prompt->isVisible());
    for (int repeat = 1; repeat < kMaxSends; ++repeat) {
        EXPECT_EQ(requestAt(leftAt + repeat * (kTimeoutMs + kSendMs)).toHex(), outstanding.toHex()) << repeat;
        answer(outstanding);
    }
    const qint64 failsAt = leftAt + (kMaxSends - 1) * (kTimeoutMs + kSendMs) + kTimeoutMs;
    clock.advance(failsAt - 1 - clock.now());
    EXPECT_EQ(prompts.count(kQueryFailed), 0);
    clock.advance(1);
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
    EXPECT_EQ(panelText(2), QStringLiteral("参数来源："));
    EXPECT_EQ(sent.size(), before + kMaxSends - 1);
    clock.advance(3000);
    EXPECT_TRUE(moduleHearsNothing());
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
    EXPECT_TRUE(setAllOffered());
}

// The busy prompt shows for write-all too (10 ms from an acknowledgement to the next write, 500 ms
// for an acknowledgement). OK on its close question stops the write that was about to leave and
// drops every acknowledgement from then on: the first write's time-out, still running, brings the
// next write instead and counts as its first; that write goes three times, and the fourth
// time-out ends write-all with the failure message.
TEST_F(MainWindowTest, ClosingTheBusyPromptOfWriteAllStopsTheWriteAboutToLeave) {
    constexpr qint64 kWriteTimeoutMs = 500;
    const QString kSetFailed = QStringLiteral("设置失败！");
    connectModule();
    // Values write-all can send again: the simulated module's factory settings.
    const sim::Module factory;
    playFullRead(QString(), [&](const QByteArray& request) {
        return test::ReplyTo(request) + factory.value(test::ParamIdOf(request));
    });
    ASSERT_EQ(sent.size(), 37u);
    ASSERT_TRUE(prompts.shown.empty()) << prompts.texts().join(u'|').toStdString();
    action("sSetAll")->trigger();
    ASSERT_TRUE(visible("Form2")) << prompts.texts().join(u'|').toStdString();
    const QByteArray first = requestAt(clock.now() + kSendMs);
    ASSERT_GE(first.size(), test::kFrameHeadSize);
    EXPECT_EQ(first.at(test::kFrameHeadSize - 1), char(test::kWriteCode));
    const qint64 firstAt = sent.back().at;
    // Acknowledged, the next write is due 10 ms later; the prompt is closed a millisecond before.
    ASSERT_TRUE(line.reply(test::ReplyTo(first)));
    clock.advance(kSendMs - 1);
    prompts.confirmAnswers = {Prompts::Answer::Ok};
    form("Form2")->close();
    EXPECT_FALSE(visible("Form2"));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("是否退出自动查询")});

    // Nothing leaves until the first write's time-out; then the next entry, three times.
    const QByteArray next = requestAt(firstAt + kWriteTimeoutMs + kSendMs);
    ASSERT_GE(next.size(), test::kFrameHeadSize);
    EXPECT_EQ(next.at(test::kFrameHeadSize - 1), char(test::kWriteCode));
    EXPECT_NE(test::ParamIdOf(next), test::ParamIdOf(first));
    for (int repeat = 1; repeat < kMaxSends - 1; ++repeat) {
        ASSERT_TRUE(line.reply(test::ReplyTo(next)));  // dropped
        EXPECT_EQ(requestAt(sent.back().at + kWriteTimeoutMs + kSendMs).toHex(), next.toHex()) << repeat;
    }
    clock.advance(sent.back().at + kWriteTimeoutMs - 1 - clock.now());
    EXPECT_EQ(prompts.count(kSetFailed), 0);
    clock.advance(1);
    EXPECT_EQ(prompts.count(kSetFailed), 1);
    clock.advance(3000);
    EXPECT_TRUE(moduleHearsNothing());
    EXPECT_EQ(prompts.count(kSetFailed), 1);
    EXPECT_FALSE(visible("Form2"));
}

TEST_F(MainWindowTest, VanishedPortReportsOnceAndTheReadEndsByItsTimeouts) {
    connectModule();
    answer(firstRequest());
    ASSERT_FALSE(nextRequest().isEmpty());  // out and unanswered
    const qint64 leftAt = sent.back().at;
    ASSERT_EQ(panelText(1), QStringLiteral("已连接 COM4 9600,N,8,1"));
    line.pty().vanish();
    ASSERT_TRUE(test::waitUntil([&] { return prompts.count(kPortLost) > 0; }, 2000));
    test::pump(200);  // the port's errors would go on while it stayed open
    // Reported once, however often the loss is told.
    emit session->port.portLost();
    EXPECT_EQ(prompts.count(kPortLost), 1);
    EXPECT_EQ(panelText(1), QStringLiteral("未连接"));
    // The outstanding request's time-outs end the read: three repeats, then the fourth time-out.
    const qint64 failsAt = leftAt + (kMaxSends - 1) * (kTimeoutMs + kSendMs) + kTimeoutMs;
    clock.advance(failsAt - 1 - clock.now());
    EXPECT_EQ(prompts.count(kQueryFailed), 0);
    clock.advance(1);
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
    clock.advance(10000);
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
    EXPECT_EQ(panelText(2), QStringLiteral("参数来源："));
    EXPECT_TRUE(setAllOffered());
}

TEST_F(MainWindowTest, AboutBoxShowsTheMakerTextsAndClosesOnAnyClick) {
    // Each round clicks another place: a label, the picture and, for the empty name, the box
    // itself.
    for (const char* target : {"Label3", "Image1", ""}) {
        action("sAbout")->trigger();
        // The search returns the first box it finds, so the one from the round before must really
        // be gone. The QPointer turns null when its box is destroyed, which is what the end of the
        // round checks.
        QPointer<AboutBox> box = window->findChild<AboutBox*>();
        ASSERT_FALSE(box.isNull());
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowTitle(), QStringLiteral("关于"));
        // The divisions give 405 by 168 pixels.
        EXPECT_EQ(box->size(), QSize(6075 / 15, 2520 / 15));
        EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("Label1"))->text(), window->windowTitle());
        const QStringList prefixes = {"公司名称： ", "联系地址： ", "联系电话： ", "公司主页： "};
        for (int i = 0; i < 4; ++i) {
            // The four texts are in Label2 to Label5, since Label1 holds the title.
            auto* label = box->findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 2));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->text().startsWith(prefixes[i])) << label->text().toStdString();
            // Longer than its prefix, so the label carries an actual text whatever its wording.
            EXPECT_GT(label->text().size(), prefixes[i].size());
        }
        QWidget* clicked = *target ? box->findChild<QWidget*>(QLatin1String(target)) : box.data();
        ASSERT_NE(clicked, nullptr);
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(2, 2));
        // Deferred deletion waits for an event loop, and none runs between these lines, so the
        // pending deletes are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull()) << target;
    }
}

}  // namespace
}  // namespace kt83
