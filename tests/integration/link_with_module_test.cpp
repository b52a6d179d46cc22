/*
 * Runs reads, writes, a factory reset, an identity change and the connect search through the
 * session's link client, and checks both sides: what the module was asked or now stores, and what
 * came back as slot text, status codes or signals. SetUp starts the module and opens the session
 * on it. A test then takes a job from session.client, and run() starts it and pumps events until
 * it ends or the wait is over. The session gets no manual clock here, so pauses and timeouts take
 * real time.
 */
#include <gtest/gtest.h>

#include "lib/server.h"
#include "link/connect_search.h"
#include "link/dispatcher.h"
#include "link/identity_change.h"
#include "link/link_client.h"
#include "link/session.h"
#include "protocol/frame.h"
#include "support/module_session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

// The tool's jobs through the link client against the simulated module on a real
// pseudo-terminal: a request goes out, the reply is assembled by quiet time, checked, decoded and
// the job moves on to its end.
class LinkWithModule : public ::testing::Test {
protected:
    // The module has to run before the session opens on it. A failed ASSERT here keeps the test
    // body from running at all.
    void SetUp() override {
        sim::Options options;
        options.com = 4;
        ASSERT_TRUE(module.start(options)) << module.errorString().toStdString();
        ASSERT_TRUE(test::OpenSessionOn(session, module));
    }
    void TearDown() override { module.stop(); }

    // Starts the job and waits for its end: "finished", "failed", or "running" after waitMs.
    template <class Job>
    QString run(Job& job, int waitMs = 2000) {
        // Stays "running" when neither signal comes, so a timeout is a result a test can expect
        // and not a failure of the helper.
        QString end = QStringLiteral("running");
        // Context of both connections. Being declared after end, it is destroyed first on return
        // and cuts the lambdas off before the string they write to is gone.
        QObject scope;
        QObject::connect(&job, &Job::finished, &scope, [&] { end = QStringLiteral("finished"); });
        QObject::connect(&job, &Job::failed, &scope, [&] { end = QStringLiteral("failed"); });
        job.start();
        test::waitUntil([&] { return end != QLatin1String("running"); }, waitMs);
        return end;
    }
    // A read presented as the window presents it: its values go into the slots.
    QString read(const QStringList& ids) {
        const auto job = session.client.read(ids);
        // Has to be connected before run() starts the job, or a value could arrive with nobody to
        // put it into its slot.
        KeepValuesIn(*job, session.state);
        return run(*job);
    }
    QString write(const QString& id, const QString& text) {
        WriteList entries;
        entries.append(id, text);
        return run(*session.client.write(entries));
    }
    // A candidate of the connect search: port number and line settings.
    QString candidate(const QString& settings) const {
        // Port 4 with "9600,N,8,1" gives "0049600,N,8,1": three digits of port, then the settings
        // with no separator.
        return QStringLiteral("%1%2").arg(module.comNumber(), 3, 10, QLatin1Char('0')).arg(settings);
    }

    // Members are built from top to bottom and destroyed in reverse, so the session goes before
    // the prompts it was built with.
    test::PrivateRuntimeDir runtime;
    sim::Server module;
    test::ScriptedPrompts prompts;
    Session session{prompts};
};

// The list of requested ids must hold the id once: the reply is taken at the first request,
// without a repeat.
TEST_F(LinkWithModule, AReadIsDecodedIntoItsSlotAndFinishes) {
    module.setValue(QStringLiteral("000F02"), QByteArray::fromHex("01"));
    EXPECT_EQ(read({QStringLiteral("000F02")}), QStringLiteral("finished"));
    EXPECT_EQ(module.requestedIds(), QStringList{QStringLiteral("000F02")});
    EXPECT_EQ(session.state.paramText[38], QStringLiteral("GPRS透明智能"));
}

TEST_F(LinkWithModule, EveryQueryParameterRoundTripsThroughTheModule) {
    module.setValue(QStringLiteral("000802"), QByteArray::fromHex("C0A8010A"));
    module.setValue(QStringLiteral("000E00"), QByteArray::fromHex("050B"));
    module.setValue(QStringLiteral("000F08"), QByteArray::fromHex("012345678901"));
    struct Case {
        const char* id;
        int slot;
        const char* text;
    };
    const Case cases[] = {
        {"000802", 11, "192.168.1.10"},
        {"000E00", 35, "115200N,8,2"},
        {"000F08", 44, "12345678901"},
    };
    QStringList ids;
    for (const Case& c : cases) ids << QString::fromLatin1(c.id);
    EXPECT_EQ(read(ids), QStringLiteral("finished"));
    // One job reads all three ids, and the requests must go out once each in the order of the
    // list.
    EXPECT_EQ(module.requestedIds(), ids);
    for (const Case& c : cases) EXPECT_EQ(session.state.paramText[c.slot], QString::fromUtf8(c.text)) << c.id;
}

TEST_F(LinkWithModule, AWriteIsAcknowledgedAndStoredByTheModule) {
    EXPECT_EQ(write(QStringLiteral("000F02"), QStringLiteral("GPRS大包传输")), QStringLiteral("finished"));
    EXPECT_EQ(module.value(QStringLiteral("000F02")), QByteArray::fromHex("03"));
    // Emptied so that the text checked below can only come from the read that follows, not from
    // anything left in the slot.
    session.state.paramText[38].clear();
    EXPECT_EQ(read({QStringLiteral("000F02")}), QStringLiteral("finished"));
    EXPECT_EQ(session.state.paramText[38], QStringLiteral("GPRS大包传输"));
}

// Within the first second (before any repeat) a faulty reply neither ends the read nor reaches
// the slot.
TEST_F(LinkWithModule, FaultyRepliesAreRefusedAndDoNotAdvance) {
    // Arming is put off into a function because the loop first resets the module's faults, which
    // would undo anything set earlier.
    struct Fault {
        const char* name;
        std::function<void()> arm;
    };
    const Fault faults[] = {
        {"corrupt marker", [&] { module.setCorruptMarker(true); }},
        {"echoed operation byte", [&] { module.setEchoOperation(true); }},
        {"reply split by a long gap", [&] { module.setSplitGapMs(250); }},
        {"silence", [&] { module.setSilentIds({QStringLiteral("000F02")}); }},
    };
    for (const Fault& f : faults) {
        // Back to no faults, so that each round tests its own fault and not the sum of those
        // before it.
        module.setFaults(sim::Faults{});
        f.arm();
        session.state.paramText[38].clear();
        auto job = session.client.read({QStringLiteral("000F02")});
        KeepValuesIn(*job, session.state);
        // A wait of 600 ms ends inside the first second. "running" shows that the job neither took
        // the faulty reply as its answer nor gave up on it.
        EXPECT_EQ(run(*job, 600), QStringLiteral("running")) << f.name;
        EXPECT_TRUE(session.state.paramText[38].isEmpty()) << f.name;
        // The job is still waiting for its reply, so it is ended before the next round arms
        // another fault on the same line.
        job->cancel();
    }
}

TEST_F(LinkWithModule, FactoryResetRestoresTheModulesValues) {
    // 258 is 1 * 256 + 2 and is stored high byte first as 0102. The ASSERT below makes sure the
    // write arrived, since otherwise the reset would have nothing to undo.
    EXPECT_EQ(write(QStringLiteral("000F03"), QStringLiteral("258")), QStringLiteral("finished"));
    ASSERT_EQ(module.value(QStringLiteral("000F03")), QByteArray::fromHex("0102"));
    EXPECT_EQ(run(*session.client.reset()), QStringLiteral("finished"));
    EXPECT_EQ(module.value(QStringLiteral("000F03")), module.factoryValue(QStringLiteral("000F03")));
}

TEST_F(LinkWithModule, IdentityChangeStatusCodesReachTheChange) {
    // With one progress step the first query after the application's own status is answered 160
    // and the next one 161, the grant.
    module.setProgressSteps(1);
    QObject owner;
    IdentityChange* change = session.client.identityChange(&owner);
    QList<int> codes;
    QStringList texts;
    QObject::connect(change, &IdentityChange::status, [&](int code, const QString& text) {
        codes << code;
        texts << text;
    });
    int wanted = 0;
    QObject::connect(change, &IdentityChange::addressWanted, [&] { ++wanted; });
    // Waits for a total number of codes, not for new ones: the query in round i needs 1 + i codes,
    // so the third is done when three have come.
    const auto settle = [&](int count) { return test::waitUntil([&] { return codes.size() >= count; }, 2000); };
    change->apply();
    // Lets the application go out and be handled before the first query uses the line.
    test::pump(300);
    for (int i = 0; i < 3; ++i) {
        change->queryStatus();
        ASSERT_TRUE(settle(1 + i)) << i;
    }
    EXPECT_EQ(codes, (QList<int>{1, 160, 161}));
    EXPECT_EQ(wanted, 1);
    // Allowed because the 161 above granted the change. 300 is 1 * 256 + 44, which the module
    // stores as 012C.
    ASSERT_TRUE(change->changeTo(300));
    test::pump(300);
    change->queryStatus();
    // Looks at the latest code instead of a count, since the answer to the change can report a
    // status of its own before the query's reply.
    ASSERT_TRUE(test::waitUntil([&] { return codes.last() == 2; }, 2000)) << codes.last();
    EXPECT_EQ(texts.last(), QStringLiteral("修改身份地址成功！"));
    EXPECT_EQ(module.value(QStringLiteral("000D01")), QByteArray::fromHex("012C"));
}

// The connection search's probe, through the client: answered at the module's settings, and the
// module found; at another baud rate, no answer and the search fails.
TEST_F(LinkWithModule, TheConnectProbeIsAnsweredOnlyAtTheModulesBaudRate) {
    // SetUp left the port open. Closing it means that an open port or a connected signal later on
    // comes from the search.
    session.port.close();
    SearchPacing pacing;
    pacing.firstAtOnce = true;
    // The same wait whatever string it is asked about, so the case without an answer ends well
    // within the 3000 ms below.
    pacing.waitFor = [](const QString&) { return 400; };
    const struct {
        const char* settings;
        const char* end;
    } cases[] = {{"9600,N,8,1", "found"}, {"4800,N,8,1", "failed"}};
    for (const auto& c : cases) {
        QObject owner;
        ConnectSearch* search = session.client.search({candidate(QLatin1String(c.settings))}, pacing, &owner);
        QString end;
        int connects = 0;
        QObject::connect(search, &ConnectSearch::found, [&] { end = QStringLiteral("found"); });
        QObject::connect(search, &ConnectSearch::failed, [&] { end = QStringLiteral("failed"); });
        // The dispatcher outlives the loop, so owner is the context that ends this connection with
        // its round. Without it the lambda would still refer to the previous round's connects.
        QObject::connect(&session.dispatcher, &Dispatcher::connected, &owner, [&] { ++connects; });
        search->start();
        ASSERT_TRUE(test::waitUntil([&] { return !end.isEmpty(); }, 3000)) << c.settings;
        EXPECT_EQ(end, QLatin1String(c.end)) << c.settings;
        EXPECT_EQ(connects, end == QLatin1String("found") ? 1 : 0) << c.settings;
        session.port.close();
    }
    // Counted over both rounds: the probe at 9600 arrived once, and the one at 4800 was never
    // recorded as a request.
    EXPECT_EQ(module.requestCount(QStringLiteral("000000")), 1);
}

}  // namespace
}  // namespace kt83
