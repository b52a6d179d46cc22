#include "link/connect_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "lib/server.h"
#include "link/session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

const QByteArray kProbe = QByteArray::fromHex("4F3F2F1F5F6F000400000002");
// The module version's answer to the probe.
const QByteArray kProbeAnswer = QByteArray::fromHex("4F3F2F1F5F6F00040000000356312E30");

// Long enough for the probe's answer at 1200 baud to arrive and be assembled.
constexpr int kWaitMs = 700;

QString candidate(int com, const char* settings) {
    return QStringLiteral("%1").arg(com, 3, 10, QLatin1Char('0')) + QLatin1String(settings);
}

// kt83ctl's and the station's pacing for a port given with its baud rate and format.
SearchPacing fourAsks() {
    SearchPacing pacing = SearchPacing::sideBySide();
    pacing.probeAttempts = 4;
    return pacing;
}

class ConnectSearchWithModules : public ::testing::Test {
protected:
    bool startModule(sim::Server& module, int com, int baud) {
        sim::Options o;
        o.com = com;
        o.baud = baud;
        return module.start(o);
    }

    // A search on a manual clock that waits 50 ms for an answer to begin, and records each
    // candidate it takes up.
    std::unique_ptr<ConnectSearch> shortWaitSearch(const QStringList& candidates) {
        SearchPacing pacing = SearchPacing::sideBySide();
        pacing.waitFor = [](const QString&) { return 50; };
        pacing.answerWaitFor = [](const QString&) { return 1000; };
        auto search = LinkClient::searchOnOwnSession(prompts, candidates, pacing, &clock);
        QObject::connect(search.get(), &ConnectSearch::candidateTried, [this](const QString& c, bool) { taken << c; });
        return search;
    }

    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    ManualClock clock;
    QStringList taken;
};

// Two ports searched at once on one event loop: the port whose module answers first wins, and
// the other search stops at once, closes its port and never reaches its own module's settings.
TEST_F(ConnectSearchWithModules, TwoPortsSideBySideTheFirstAnswerWinsAndTheOtherPortCloses) {
    sim::Server slow, quick;
    ASSERT_TRUE(startModule(slow, 1, 9600));
    ASSERT_TRUE(startModule(quick, 2, 4800));
    SearchPacing pacing = SearchPacing::sideBySide();
    pacing.waitFor = [](const QString&) { return kWaitMs; };
    const auto firstSearch = LinkClient::searchOnOwnSession(prompts,
                                                            {candidate(1, "1200,N,8,1"), candidate(1, "1200,N,8,2"),
                                                             candidate(1, "1200,O,8,1"), candidate(1, "9600,N,8,1")},
                                                            pacing);
    const auto secondSearch =
        LinkClient::searchOnOwnSession(prompts, {candidate(2, "1200,N,8,1"), candidate(2, "4800,N,8,1")}, pacing);
    ConnectSearch& first = *firstSearch;
    ConnectSearch& second = *secondSearch;
    QStringList tried;
    QStringList found;
    bool failed = false;
    for (ConnectSearch* s : {&first, &second}) {
        QObject::connect(s, &ConnectSearch::candidateTried, [&](const QString& c, bool) { tried << c; });
        QObject::connect(s, &ConnectSearch::found, [&](const QString& c) {
            found << c;
            first.stop();
        });
        QObject::connect(s, &ConnectSearch::failed, [&] { failed = true; });
    }
    first.start();
    second.start();
    // Both ports are probed before either waits out its first candidate.
    EXPECT_EQ(tried, QStringList({candidate(1, "1200,N,8,1"), candidate(2, "1200,N,8,1")}));

    ASSERT_TRUE(test::waitUntil([&] { return !found.isEmpty(); }, 5000));
    EXPECT_EQ(found, QStringList{candidate(2, "4800,N,8,1")});
    EXPECT_EQ(second.foundCandidate(), candidate(2, "4800,N,8,1"));
    EXPECT_TRUE(second.session().port.isOpen());
    EXPECT_EQ(second.session().port.settingsText(), "4800,N,8,1");
    EXPECT_EQ(quick.requestCount("000000"), 1);
    EXPECT_FALSE(first.running());
    EXPECT_FALSE(first.session().port.isOpen());

    // Left running, the first search would have probed its module at 9600 by now.
    test::pump(3 * kWaitMs);
    EXPECT_EQ(slow.requestCount(), 0);
    EXPECT_FALSE(first.session().port.isOpen());
    EXPECT_EQ(found.size(), 1);
    EXPECT_FALSE(failed);
}

TEST_F(ConnectSearchWithModules, NoAnswerOnAnyCandidateFailsAndClosesThePort) {
    sim::Server module;
    ASSERT_TRUE(startModule(module, 1, 9600));
    SearchPacing pacing = SearchPacing::sideBySide();
    pacing.waitFor = [](const QString&) { return 300; };
    const auto owned =
        LinkClient::searchOnOwnSession(prompts, {candidate(1, "4800,N,8,1"), candidate(1, "19200,N,8,1")}, pacing);
    ConnectSearch& search = *owned;
    int failures = 0;
    QObject::connect(&search, &ConnectSearch::failed, [&] { ++failures; });
    search.start();
    ASSERT_TRUE(test::waitUntil([&] { return failures > 0; }, 3000));
    EXPECT_FALSE(search.session().port.isOpen());
    EXPECT_EQ(search.foundCandidate(), "");
    test::pump(200);
    EXPECT_EQ(failures, 1);
}

// The short wait ends while the event loop has not yet looked at the port, as on a busy machine:
// the answer the system already holds must still win, not be thrown away by the next candidate.
TEST_F(ConnectSearchWithModules, AnAnswerWaitingWhenTheShortWaitEndsIsTaken) {
    sim::Server module;
    sim::Options o;
    o.com = 1;
    o.faults.lateFor = QStringLiteral("000000");
    o.faults.lateMs = 100;
    ASSERT_TRUE(module.start(o));
    const auto search = shortWaitSearch({candidate(1, "9600,N,8,1"), candidate(1, "4800,N,8,1")});
    search->start();
    // The probe leaves with the first events; the answer starts 100 ms after it.
    test::pump(20);
    // No events now: the whole answer piles up unseen.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(module.requestCount("000000"), 1);
    ASSERT_EQ(search->session().line.wire().rxCount, 0);

    clock.advance(50);
    EXPECT_TRUE(search->running());
    EXPECT_EQ(taken, QStringList{candidate(1, "9600,N,8,1")});
    clock.advance(150);  // the quiet time ends the reception
    EXPECT_EQ(search->foundCandidate(), candidate(1, "9600,N,8,1"));
    EXPECT_EQ(taken, QStringList{candidate(1, "9600,N,8,1")});
}

// With nothing held, the short wait passes the candidate over at once.
TEST_F(ConnectSearchWithModules, ASilentCandidateIsPassedOverWhenTheShortWaitEnds) {
    sim::Server module;
    ASSERT_TRUE(startModule(module, 1, 9600));
    const auto search = shortWaitSearch({candidate(1, "4800,N,8,1"), candidate(1, "9600,N,8,1")});
    search->start();
    test::pump(100);
    clock.advance(50);
    EXPECT_EQ(taken, QStringList({candidate(1, "4800,N,8,1"), candidate(1, "9600,N,8,1")}));
}

// A fixed candidate (port, baud rate and format all given) is asked as every other request is:
// up to four times, a second apart, on the port that stays open, and then the search fails.
TEST_F(ConnectSearchWithModules, AFixedCandidateIsAskedFourTimesASecondApart) {
    sim::Server module;
    sim::Options o;
    o.com = 1;
    o.faults.silentIds = {QStringLiteral("000000")};
    ASSERT_TRUE(module.start(o));
    const auto owned = LinkClient::searchOnOwnSession(prompts, {candidate(1, "9600,N,8,1")}, fourAsks(), &clock);
    ConnectSearch& search = *owned;
    int failures = 0;
    QObject::connect(&search, &ConnectSearch::failed, [&] { ++failures; });
    QObject::connect(&search, &ConnectSearch::candidateTried, [this](const QString& c, bool) { taken << c; });
    search.start();
    for (int asked = 1; asked <= 4; ++asked) {
        SCOPED_TRACE(asked);
        ASSERT_TRUE(test::waitUntil([&] { return module.requestCount("000000") == asked; }, 2000));
        clock.advance(999);
        test::pump(20);
        EXPECT_EQ(module.requestCount("000000"), asked);
        EXPECT_EQ(failures, 0);
        EXPECT_TRUE(search.session().port.isOpen());
        clock.advance(1);
    }
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(search.session().port.isOpen());
    test::pump(50);
    EXPECT_EQ(module.requestCount("000000"), 4);
    // One candidate taken up, asked again on the same opening.
    EXPECT_EQ(taken, QStringList{candidate(1, "9600,N,8,1")});
}

// The first answer comes too late for its second: the next ask is answered and the module found.
TEST_F(ConnectSearchWithModules, AFixedCandidateWhoseFirstAnswerIsLateIsFound) {
    sim::Server module;
    sim::Options o;
    o.com = 1;
    o.faults.lateFor = QStringLiteral("000000");
    o.faults.lateMs = 200;
    ASSERT_TRUE(module.start(o));
    const auto owned = LinkClient::searchOnOwnSession(prompts, {candidate(1, "9600,N,8,1")}, fourAsks(), &clock);
    ConnectSearch& search = *owned;
    bool failed = false;
    QObject::connect(&search, &ConnectSearch::failed, [&] { failed = true; });
    search.start();
    ASSERT_TRUE(test::waitUntil([&] { return module.requestCount("000000") == 1; }, 2000));
    clock.advance(1000);  // no answer within the second
    EXPECT_FALSE(failed);
    ASSERT_TRUE(test::waitUntil([&] { return module.requestCount("000000") == 2; }, 2000));
    // The quiet time that ends a reception runs on the same clock.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            clock.advance(1);
            return !search.foundCandidate().isEmpty() || failed;
        },
        3000));
    EXPECT_EQ(search.foundCandidate(), candidate(1, "9600,N,8,1"));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(search.session().port.isOpen());
}

// A search of several candidates keeps its pacing: each is asked once.
TEST_F(ConnectSearchWithModules, SeveralCandidatesAreEachAskedOnce) {
    sim::Server module;
    sim::Options o;
    o.com = 1;
    o.faults.silentIds = {QStringLiteral("000000")};
    ASSERT_TRUE(module.start(o));
    const auto owned = LinkClient::searchOnOwnSession(prompts, {candidate(1, "9600,N,8,1"), candidate(1, "9600,O,8,1")},
                                                      fourAsks(), &clock);
    ConnectSearch& search = *owned;
    int failures = 0;
    QObject::connect(&search, &ConnectSearch::failed, [&] { ++failures; });
    search.start();
    ASSERT_TRUE(test::waitUntil([&] { return module.requestCount("000000") == 1; }, 2000));
    clock.advance(1000);
    ASSERT_TRUE(test::waitUntil([&] { return module.requestCount("000000") == 2; }, 2000));
    clock.advance(1000);
    EXPECT_EQ(failures, 1);
    test::pump(50);
    EXPECT_EQ(module.requestCount("000000"), 2);
}

// The same search object under the two pacings, on the test clock, against a line played by hand:
// a port that cannot be opened (port 0) and then COM7, which never answers in time.
class ConnectSearchPacing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(line.ok()); }
    void watch(ConnectSearch& search) {
        QObject::connect(&search, &ConnectSearch::candidateTried,
                         [this](const QString& c, bool opened, SerialPort::OpenError why) {
                             tried << QStringLiteral("%1 %2 %3").arg(c).arg(opened).arg(int(why));
                         });
        QObject::connect(&search, &ConnectSearch::found, [this] { ++founds; });
        QObject::connect(&search, &ConnectSearch::failed, [this] { ++failures; });
        QObject::connect(&search.session().dispatcher, &Dispatcher::connected, [this] { ++connects; });
    }
    static QString tryOf(const QString& c, bool opened, SerialPort::OpenError why) {
        return QStringLiteral("%1 %2 %3").arg(c).arg(opened).arg(int(why));
    }
    // What the tool wrote to the line; the port writes from the event loop.
    QByteArray written() {
        QByteArray got;
        test::waitUntil(
            [&] {
                got += line.read(10);
                return got.size() >= kProbe.size();
            },
            1000);
        return got + line.read(20);
    }
    // Feeds the answer and lets the quiet time that ends a reception pass on the test clock.
    void answerLate() {
        line.write(kProbeAnswer);
        test::waitUntil(
            [&] {
                clock.advance(1);
                return connects > 0;
            },
            1500);
    }
    // Feeds the answer once more, waits for it to arrive and lets the quiet time pass.
    void answerAgain() {
        line.write(kProbeAnswer);
        test::pump(50);
        clock.advance(200);
        test::pump(10);
    }

    const QStringList candidates = {candidate(0, "9600,N,8,1"), candidate(7, "9600,N,8,1")};
    const QString unopened = tryOf(candidates[0], false, SerialPort::OpenError::NoSuchPort);
    const QString opened = tryOf(candidates[1], true, SerialPort::OpenError::None);
    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    ManualClock clock;
    test::PtyPair line{7};
    QStringList tried;
    int founds = 0;
    int failures = 0;
    int connects = 0;
};

// The connect dialog's pacing on the session it is lent: one candidate a second, the first a
// second after the start, the port that cannot be opened using up its second; after the failure
// the line still awaits the probe on the open port, and a late answer connects.
TEST_F(ConnectSearchPacing, TheDialogsPacingTriesOneCandidatePerSecondAndALateAnswerStillConnects) {
    Session session(prompts, &clock);
    const std::unique_ptr<ConnectSearch> search(session.client.search(candidates, SearchPacing{}, nullptr));
    watch(*search);
    search->start();
    clock.advance(999);
    EXPECT_TRUE(tried.isEmpty());
    clock.advance(1);
    EXPECT_EQ(tried, QStringList{unopened});
    clock.advance(999);
    EXPECT_EQ(tried, QStringList{unopened});
    clock.advance(1);
    EXPECT_EQ(tried, QStringList({unopened, opened}));
    EXPECT_EQ(written(), kProbe);
    clock.advance(999);
    EXPECT_EQ(failures, 0);
    clock.advance(1);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(search->running());
    ASSERT_TRUE(session.port.isOpen());

    // The line still awaits the probe: the late answer connects, once; the full read owns the line
    // after it, so a second answer is no second connection.
    answerLate();
    EXPECT_EQ(connects, 1);
    answerAgain();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(session.port.settingsText(), QStringLiteral("9600,N,8,1"));
    // The search is over: the connection is the session's, not a find of the search.
    EXPECT_EQ(founds, 0);
    clock.advance(5000);
    EXPECT_EQ(tried.size(), 2);
    EXPECT_EQ(failures, 1);
}

// kt83ctl's and the station's pacing, on a session of its own: every candidate as soon as the one
// before is done with; the failure closes the port and a late answer counts for nothing.
TEST_F(ConnectSearchPacing, SideBySidePacingGoesOnAtOnceAndTheFailureClosesThePort) {
    const auto search = LinkClient::searchOnOwnSession(prompts, candidates, SearchPacing::sideBySide(), &clock);
    watch(*search);
    search->start();
    // The next candidate follows on the zero wait, without any time passing.
    clock.settle();
    EXPECT_EQ(tried, QStringList({unopened, opened}));
    EXPECT_EQ(written(), kProbe);
    clock.advance(999);
    EXPECT_EQ(failures, 0);
    clock.advance(1);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(search->session().port.isOpen());

    answerLate();
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(founds, 0);
}

}  // namespace
}  // namespace kt83
