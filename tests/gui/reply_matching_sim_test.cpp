/*
 * These tests run the tool's read and write sequences against a simulated module that answers
 * wrongly, late or not at all. Each test goes through the same list of faults: it starts the
 * simulator, connects a session, runs one sequence and then looks at the prompts, the values and
 * the simulator's request counts. The full read and write-all go through the main window, the page
 * query and page set through a page on an open port. After each fault everything is torn down, so
 * the next one starts with a new session and a restarted simulator.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "connect/connect_dialog.h"
#include "lib/server.h"
#include "link/port_discovery.h"
#include "link/session.h"
#include "pages/serial_address_page.h"
#include "protocol/write_all_list.h"
#include "shell/busy_prompt.h"
#include "shell/main_window.h"
#include "support/module_session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

using test::box;
using test::choose;
using test::click;

// A module whose replies do not always belong to the request they follow. Every sequence must
// either end with every value it asked for (read) or acknowledged (write), or say that it failed.
struct Fault {
    const char* name;
    // Writes the fault into the simulator's options. The first id is the parameter whose reply is
    // disturbed, the second the one the sequence requests right after it.
    std::function<void(sim::Options&, const QString& asked, const QString& next)> apply;
    bool completes;  // the sequence can still finish: it asks again for what it did not get
};

const Fault kFaults[] = {
    {"the reply's identifier byte is damaged",
     [](sim::Options& o, const QString& asked, const QString& next) {
         o.faults.misreplyFor = asked;
         o.faults.misreplyAs = next;
     },
     true},
    {"the reply is another parameter's",
     [](sim::Options& o, const QString& asked, const QString& next) {
         o.faults.misreplyFor = asked;
         o.faults.misreplyAs = next;
         // The only difference from the entry before: the value is misreplied too, not just the
         // identifier.
         o.faults.misreplyValue = true;
     },
     true},
    // The late first answer reaches the tool while it waits on the next parameter, which the
    // module never answers.
    {"a late duplicate arrives while the next request goes unanswered",
     [](sim::Options& o, const QString& asked, const QString& next) {
         o.faults.lateFor = asked;
         // The delayed answer to the first parameter arrives while the tool waits on the silent
         // second one. Taking it for the second one's answer would end the sequence with a wrong
         // value, so failure is the right outcome here.
         o.faults.lateMs = 1500;
         o.faults.silentIds = {next};
     },
     false},
};

const QString kLength = QStringLiteral("000F05");    // address length, slot 41
const QString kGroupMax = QStringLiteral("000F06");  // group maximum, slot 42: same layout, read next

sim::Options ModuleWith(const Fault& fault, const QString& asked, const QString& next) {
    sim::Options options;
    // The two values differ on purpose: hex 04 reads as 4 and 0C as 12. If one reply were stored
    // under the other parameter, the slot would show the wrong number.
    options.initialValues = {{kLength, QByteArray::fromHex("04")}, {kGroupMax, QByteArray::fromHex("0C")}};
    fault.apply(options, asked, next);
    return options;
}

class ReplyMatchingSimTest : public ::testing::Test {
protected:
    // The users go before what they use: page, window, session, then the simulator. The tests also
    // call this at the end of each fault, and the framework calls it once more, so it has to work
    // when everything is already gone.
    void TearDown() override {
        page.reset();
        window.reset();
        session.reset();
        server.stop();
    }
    void startModule(const sim::Options& options) {
        ASSERT_TRUE(server.start(options)) << server.errorString().toStdString();
    }
    // Opens the port without a main window, so no full read starts and the page's own sequence is
    // the one under test.
    void openPort() {
        session = std::make_unique<Session>(prompts);
        BuildConnectTables(session->state, {});
        ASSERT_TRUE(test::OpenSessionOn(*session, server));
    }
    // The main window connected at fixed settings; the full read starts on its own.
    void connectWindow() {
        session = std::make_unique<Session>(prompts);
        window = std::make_unique<MainWindow>(*session);
        window->setQuitAction([] {});
        window->show();
        // Unlike a session on the manual clock, this one lets the connect dialog come up by
        // itself, so the test has to wait for it.
        ASSERT_TRUE(test::waitUntil([&] { return window->connectDialog() != nullptr; }, 2000));
        ConnectDialog* dialog = window->connectDialog();
        choose(dialog, "Combo1", QStringLiteral("COM%1").arg(server.comNumber()));
        choose(dialog, "Combo2", QStringLiteral("9600"));
        choose(dialog, "Combo3", QStringLiteral("N,8,1"));
        click(dialog, "Command1");
    }
    // The status panel names the module as the source only once the read is complete; after a
    // failed read the text ends at the colon.
    bool fullReadDone() const { return window->panelText(StatusPanel::Source) == QStringLiteral("参数来源：KT83"); }
    QString slot(int n) const { return session->state.paramText[n]; }
    QString lastShown() const { return prompts.shown.empty() ? QString() : prompts.shown.back().text; }
    QString pageRun(const char* button) {
        // Old prompts are cleared first, so the one that ends the wait comes from this run. If
        // none arrives in time the result is an empty text, which matches no expected message.
        prompts.shown.clear();
        click(page.get(), QLatin1String(button));
        test::waitUntil([&] { return !prompts.shown.empty(); }, 20000);
        return lastShown();
    }

    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    sim::Server server;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SettingsPage> page;
};

TEST_F(ReplyMatchingSimTest, FullReadEndsWithEveryValueOrFails) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        startModule(ModuleWith(fault, kLength, kGroupMax));
        connectWindow();
        // Either outcome ends the wait, so a failing sequence does not use up the whole time
        // limit.
        test::waitUntil([&] { return fullReadDone() || !prompts.shown.empty(); }, 25000);
        if (fault.completes) {
            EXPECT_TRUE(fullReadDone()) << prompts.texts().join(u'|').toStdString();
            EXPECT_TRUE(prompts.shown.empty());
            EXPECT_EQ(slot(slot::AddressLength), QStringLiteral("4"));
            EXPECT_EQ(slot(slot::GroupMaximum), QStringLiteral("12"));
            // The first reply could not be used, so the value must have been asked for at least
            // twice.
            EXPECT_GE(server.requestCount(kLength), 2);
        } else {
            EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("查询失败！")});
            EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源："));
            // The silent parameter is requested four times, the first try and three repeats,
            // before the read gives up.
            EXPECT_EQ(server.requestCount(kGroupMax), 4);
        }
        TearDown();
        // TearDown() leaves the recorded prompts alone, and a message left from this fault would
        // end the next wait at once.
        prompts.shown.clear();
    }
}

TEST_F(ReplyMatchingSimTest, PageQueryEndsWithEveryValueOrFails) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        startModule(ModuleWith(fault, kLength, kGroupMax));
        openPort();
        page = std::make_unique<SerialAddressPage>(*session);
        const QString done = pageRun("Command2");
        if (fault.completes) {
            EXPECT_EQ(done, QStringLiteral("参数查询完成！"));
            EXPECT_EQ(slot(slot::AddressLength), QStringLiteral("4"));
            EXPECT_EQ(slot(slot::GroupMaximum), QStringLiteral("12"));
            EXPECT_EQ(box(page.get(), "Text1")->text(), QStringLiteral("4"));
        } else {
            EXPECT_EQ(done, QStringLiteral("查询失败！"));
        }
        // Exactly one message per run: a success must not be accompanied by a failure prompt, nor
        // the other way round.
        EXPECT_EQ(prompts.shown.size(), 1u);
        TearDown();
    }
}

TEST_F(ReplyMatchingSimTest, PageSetIsDoneOnlyWhenEveryWriteWasAcknowledged) {
    // The set writes the address length, then the start position.
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        // The second id is the start position and not the group maximum, because the set writes it
        // right after the address length.
        startModule(ModuleWith(fault, kLength, QStringLiteral("000F04")));
        openPort();
        page = std::make_unique<SerialAddressPage>(*session);
        choose(page.get(), "Combo1", QStringLiteral("GPRS透明智能2"));
        choose(page.get(), "Combo2", QStringLiteral("BCD"));
        box(page.get(), "Text1")->setText(QStringLiteral("7"));
        box(page.get(), "Text2")->setText(QStringLiteral("3"));
        box(page.get(), "Text3")->setText(QStringLiteral("20"));
        const QString done = pageRun("Command3");
        if (fault.completes) {
            EXPECT_EQ(done, QStringLiteral("参数设置完成！"));
            // The module holds the numbers in hex: 7 is 07, 3 is 03, and 20 is 14, since 16 + 4 =
            // 20.
            EXPECT_EQ(server.value(kLength).toHex(), "07");
            EXPECT_EQ(server.value(QStringLiteral("000F04")).toHex(), "03");
            EXPECT_EQ(server.value(kGroupMax).toHex(), "14");
        } else {
            EXPECT_EQ(done, QStringLiteral("设置失败！"));
            // Four tries for the write that is never acknowledged, then the sequence stops: the
            // group maximum that would follow is not sent at all.
            EXPECT_EQ(server.requestCount(QStringLiteral("000F04"), 1), 4);
            EXPECT_EQ(server.requestCount(kGroupMax, 1), 0);
        }
        EXPECT_EQ(prompts.shown.size(), 1u);
        TearDown();
    }
}

TEST_F(ReplyMatchingSimTest, WriteAllEndsOnlyWhenEveryWriteWasAcknowledged) {
    const auto& rows = WriteAllRows();
    // Looks up the address length in the write-all list. The search stops at the last row, so a
    // missing parameter, or one with no row after it, fails the assertion below.
    int at = 0;
    while (at + 1 < kWriteAllCount && QLatin1String(rows[at].paramId) != kLength) ++at;
    ASSERT_LT(at + 1, kWriteAllCount);
    const QString next = QLatin1String(rows[at + 1].paramId);
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        // The module starts without the real parameter ids in its faults, because connecting and
        // the full read have to finish before write-all can be tested.
        sim::Options options = ModuleWith(fault, QString(), QString());
        startModule(options);
        connectWindow();
        ASSERT_TRUE(test::waitUntil([&] { return fullReadDone(); }, 25000));
        // The faults start with write-all: the acknowledgement of the address length.
        sim::Options faulty = ModuleWith(fault, kLength, next);
        server.setFaults(faulty.faults);
        // From here on the counts cover write-all alone and not the requests of the full read.
        server.clearRequests();
        window->findChild<QAction*>(QStringLiteral("sSetAll"))->trigger();
        // A hidden busy prompt alone does not mean the end, as it is also hidden before write-all
        // begins. At least one request must have been seen as well.
        const bool ended = test::waitUntil(
            [&] { return !prompts.shown.empty() || (!window->busyPrompt()->isVisible() && server.requestCount() > 0); },
            25000);
        ASSERT_TRUE(ended);
        // Leaves time for a message that comes just after the sequence ends, so the check for no
        // prompts is not made too early.
        test::pump(300);
        if (fault.completes) {
            EXPECT_TRUE(prompts.shown.empty()) << prompts.texts().join(u'|').toStdString();
            // The last row of the list was written exactly once, which shows that the sequence ran
            // through to its end.
            EXPECT_EQ(server.requestCount(QLatin1String(rows[kWriteAllCount - 1].paramId), 1), 1);
        } else {
            EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("设置失败！")});
            EXPECT_EQ(server.requestCount(next, 1), 4);
            EXPECT_EQ(server.requestCount(QLatin1String(rows[at + 2].paramId), 1), 0);
        }
        TearDown();
        prompts.shown.clear();
    }
}

}  // namespace
}  // namespace kt83
