#include "link/connect_search.h"

#include <gtest/gtest.h>

#include "lib/server.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

// Long enough for the probe's answer at 1200 baud to arrive and be assembled.
constexpr int kWaitMs = 700;

QString candidate(int com, const char* settings) {
    return QStringLiteral("%1").arg(com, 3, 10, QLatin1Char('0')) + QLatin1String(settings);
}

class ConnectSearchWithModules : public ::testing::Test {
protected:
    bool startModule(sim::Server& module, int com, int baud) {
        sim::Options o;
        o.com = com;
        o.baud = baud;
        return module.start(o);
    }

    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
};

// Two ports searched at once on one event loop: the port whose module answers first wins, and
// the other search stops at once, closes its port and never reaches its own module's settings.
TEST_F(ConnectSearchWithModules, TwoPortsSideBySideTheFirstAnswerWinsAndTheOtherPortCloses) {
    sim::Server slow, quick;
    ASSERT_TRUE(startModule(slow, 1, 9600));
    ASSERT_TRUE(startModule(quick, 2, 4800));
    ConnectSearch first(prompts, {candidate(1, "1200,N,8,1"), candidate(1, "1200,N,8,2"), candidate(1, "1200,O,8,1"),
                                  candidate(1, "9600,N,8,1")});
    ConnectSearch second(prompts, {candidate(2, "1200,N,8,1"), candidate(2, "4800,N,8,1")});
    for (ConnectSearch* s : {&first, &second}) s->setWaitFor([](const QString&) { return kWaitMs; });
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
    ConnectSearch search(prompts, {candidate(1, "4800,N,8,1"), candidate(1, "19200,N,8,1")});
    search.setWaitFor([](const QString&) { return 300; });
    int failures = 0;
    QObject::connect(&search, &ConnectSearch::failed, [&] { ++failures; });
    search.start();
    ASSERT_TRUE(test::waitUntil([&] { return failures > 0; }, 3000));
    EXPECT_FALSE(search.session().port.isOpen());
    EXPECT_EQ(search.foundCandidate(), "");
    test::pump(200);
    EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace kt83
