#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "connect/connect_dialog.h"
#include "lib/server.h"
#include "link/session.h"
#include "pages/overview_page.h"
#include "pages/settings_page.h"
#include "protocol/write_all_list.h"
#include "shell/busy_prompt.h"
#include "shell/main_window.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

using test::choose;
using test::click;

const QString kQueryFailed = QStringLiteral("查询失败！");

// The whole start-up against a simulated module on a real pseudo-terminal, in real time.
class ShellEndToEndTest : public ::testing::Test {
protected:
    void TearDown() override {
        window.reset();
        session.reset();
        server.stop();
    }

    // Starts the module, the main window, and connects with port, baud and format fixed.
    void startAndConnect(const sim::Options& options) {
        ASSERT_TRUE(server.start(options)) << server.errorString().toStdString();
        session = std::make_unique<Session>(prompts);
        window = std::make_unique<MainWindow>(*session);
        window->setQuitAction([] {});
        window->show();
        ASSERT_TRUE(test::waitUntil([&] { return window->connectDialog() != nullptr; }, 2000));
        ConnectDialog* dialog = window->connectDialog();
        choose(dialog, "Combo1", QStringLiteral("COM%1").arg(server.comNumber()));
        choose(dialog, "Combo2", QStringLiteral("9600"));
        choose(dialog, "Combo3", QStringLiteral("N,8,1"));
        click(dialog, "Command1");
    }
    QStringList queryIds() const { return FullReadIds(); }
    QString overviewText(int n) { return window->overviewPage()->text(n)->text(); }

    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    sim::Server server;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ShellEndToEndTest, ConnectsReadsEveryParameterInOrderAndShowsTheModulesValues) {
    startAndConnect(sim::Options{});
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->panelText(StatusPanel::Source) == QStringLiteral("参数来源：KT83"); }, 15000))
        << window->panelText(StatusPanel::Source).toStdString();

    EXPECT_EQ(window->panelText(StatusPanel::Connection),
              QStringLiteral("已连接 COM%1 9600,N,8,1").arg(server.comNumber()));
    // The connect probe, then the 37 reads of the full read.
    EXPECT_EQ(server.requestedIds(), QStringList{QStringLiteral("000000")} + queryIds());
    EXPECT_TRUE(prompts.shown.empty()) << prompts.texts().join(u'|').toStdString();
    EXPECT_FALSE(window->busyPrompt()->isVisible());
    ASSERT_NE(window->overviewPage(), nullptr);
    EXPECT_TRUE(window->overviewPage()->isVisible());

    // Values as the module holds them, decoded here independently of the registry.
    EXPECT_EQ(overviewText(2), QString::fromLatin1(server.value(QStringLiteral("000000"))));
    const QByteArray ip = server.value(QStringLiteral("000802"));
    ASSERT_EQ(ip.size(), 4);
    // The module's factory server is its own ("自建"), so the address rows show.
    ASSERT_EQ(overviewText(24), QStringLiteral("自建"));
    EXPECT_EQ(
        overviewText(26),
        QStringLiteral("%1.%2.%3.%4").arg(uint8_t(ip[0])).arg(uint8_t(ip[1])).arg(uint8_t(ip[2])).arg(uint8_t(ip[3])));
    EXPECT_FALSE(overviewText(3).isEmpty());
    EXPECT_EQ(overviewText(3), session->state.paramText[slot::AppMode]);
}

// Write-all has to create the pages it reads marks from; they stay hidden behind the overview,
// every time.
TEST_F(ShellEndToEndTest, WriteAllAfterTheReadLeavesTheOverviewInFront) {
    startAndConnect(sim::Options{});
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->panelText(StatusPanel::Source) == QStringLiteral("参数来源：KT83"); }, 15000));
    QAction* setAll = window->findChild<QAction*>(QStringLiteral("sSetAll"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        server.clearRequests();
        setAll->trigger();
        ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == kWriteAllCount; }, 20000))
            << server.requestCount();
        ASSERT_TRUE(test::waitUntil([&] { return !window->busyPrompt()->isVisible(); }, 2000));
        test::waitUntil([] { return false; }, 300);
        EXPECT_TRUE(prompts.shown.empty()) << prompts.texts().join(u'|').toStdString();
        for (PageKind kind : kAllPages) {
            SettingsPage* page = window->settingsPage(kind);
            ASSERT_NE(page, nullptr);
            EXPECT_FALSE(page->isVisible()) << page->objectName().toStdString();
        }
        EXPECT_TRUE(window->overviewPage()->isVisible());
    }
}

TEST_F(ShellEndToEndTest, ModuleThatNeverAnswersOneParameterEndsTheReadWithTheFailureMessage) {
    sim::Options options;
    options.faults.silentIds = {QStringLiteral("000D02")};
    startAndConnect(options);
    ASSERT_TRUE(test::waitUntil([&] { return prompts.count(kQueryFailed) > 0; }, 20000));

    EXPECT_EQ(server.requestCount(QStringLiteral("000D02")), 4);
    EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源："));
    const int position = FullReadIds().indexOf(QStringLiteral("000D02"));
    ASSERT_GT(position, 1);
    // Nothing after the silent parameter was asked.
    for (int i = position + 1; i < FullReadIds().size(); ++i) EXPECT_EQ(server.requestCount(FullReadIds()[i]), 0) << i;
    EXPECT_FALSE(window->busyPrompt()->isVisible());
    test::pump(300);
    EXPECT_EQ(prompts.count(kQueryFailed), 1);
}

TEST_F(ShellEndToEndTest, VanishedModuleIsReportedOnceAndTheReadEndsByItsTimeouts) {
    sim::Options options;
    options.faults.vanishAfter = 6;  // the probe and five reads, then the line disappears
    startAndConnect(options);
    ASSERT_TRUE(test::waitUntil([&] { return prompts.count(kQueryFailed) > 0; }, 20000));

    EXPECT_TRUE(server.vanished());
    EXPECT_EQ(prompts.count(QStringLiteral("串口连接已断开，请检查连接线后重新启动程序！")), 1);
    EXPECT_EQ(window->panelText(StatusPanel::Connection), QStringLiteral("未连接"));
    EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源："));
    EXPECT_FALSE(session->port.isOpen());
    test::pump(300);
    EXPECT_EQ(prompts.shown.size(), 2u) << prompts.texts().join(u'|').toStdString();
}

}  // namespace
}  // namespace kt83

namespace kt83 {
namespace {

// A module once answers the main address with a stray status reply (state 255). The box showing
// 255 stays open for 2.5 s while the read's time-out repeats the request and replies keep
// coming: each reception is dispatched once, the repeated answer fills the main address and no
// parameter is skipped.
TEST_F(ShellEndToEndTest, StrayStatusReplyUnderAnOpenBoxIsDispatchedOnceAndTheNextReplyIsKept) {
    sim::Options options;
    options.faults.strayStatusFor = QStringLiteral("000802");
    prompts.onShown = [](const test::ScriptedPrompts::Shown& shown) {
        if (shown.text == QStringLiteral("255")) test::pump(2500);
    };
    startAndConnect(options);
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->panelText(StatusPanel::Source) == QStringLiteral("参数来源：KT83"); }, 20000))
        << prompts.texts().join(QLatin1Char('|')).toStdString();
    test::pump(300);
    EXPECT_EQ(prompts.count(QStringLiteral("255")), 1);
    EXPECT_EQ(prompts.count(kQueryFailed), 0);
    EXPECT_EQ(session->state.paramText[slot::MainIp], QStringLiteral("192.168.1.10"));
    // No parameter was skipped: each was asked for, the one after the main address included.
    for (const QString& id : queryIds()) EXPECT_GE(server.requestCount(id, 2), 1) << id.toStdString();
    EXPECT_EQ(server.requestCount(QStringLiteral("000803"), 2), 1);
    EXPECT_EQ(session->state.paramText[slot::MainPort], QStringLiteral("5001"));
    EXPECT_EQ(overviewText(26), QStringLiteral("192.168.1.10"));
}

}  // namespace
}  // namespace kt83
