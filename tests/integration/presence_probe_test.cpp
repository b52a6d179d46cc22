#include "link/presence_probe.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <memory>
#include <optional>

#include "lib/server.h"
#include "link/link_client.h"
#include "link/session.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "support/module_session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

// Waiting for a module to be taken out, against the simulated module on a real pseudo-terminal:
// a module that answers stays, one that goes silent or vanishes is gone, and how.

namespace kt83 {
namespace {

using Gone = PresenceProbe::Gone;

const QString kVersionId = ParamIdOf(slot::ModuleVersion);

class PresenceProbeOnModule : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Options options;
        options.com = 7;
        options.baud = 115200;
        ASSERT_TRUE(module.start(options)) << module.errorString().toStdString();
        ASSERT_TRUE(test::OpenSessionOn(session, module, QStringLiteral("115200,N,8,1")));
    }
    void TearDown() override { module.stop(); }

    // A probe every 100 ms, gone after silentMs without an answer.
    void start(int silentMs) {
        probe = session.client.presenceProbe(100, silentMs);
        QObject::connect(probe.get(), &PresenceProbe::answered, [this] { ++answers; });
        QObject::connect(probe.get(), &PresenceProbe::gone, [this](Gone why) {
            ++goneCount;
            gone = why;
            goneAfterMs = sinceStart.elapsed();
        });
        sinceStart.start();
        probe->start();
    }

    test::PrivateRuntimeDir runtime;
    sim::Server module;
    test::ScriptedPrompts prompts;
    Session session{prompts};
    std::unique_ptr<PresenceProbe> probe;
    QElapsedTimer sinceStart;
    int answers = 0;
    int goneCount = 0;
    std::optional<Gone> gone;
    qint64 goneAfterMs = -1;
};

// The module is asked for its version over and over; its answers keep it, and nothing of them
// reaches a slot or moves anything: the probe awaits nothing. Stopped, it asks no more.
TEST_F(PresenceProbeOnModule, AModuleThatAnswersStaysAndItsAnswersAreNotDecoded) {
    const int slot = FindRowByParamId(kVersionId)->slot;
    session.state.paramText[slot].clear();
    start(600);
    EXPECT_EQ(session.line.linkState(), LinkState::Idle);
    test::pump(1500);  // more than twice the silence that would make it gone
    EXPECT_EQ(goneCount, 0);
    EXPECT_GT(answers, 0);
    const int asked = module.requestCount();
    EXPECT_GE(asked, 5);
    EXPECT_EQ(module.requestCount(kVersionId, 2), asked);  // reads of the version, nothing else
    EXPECT_TRUE(session.state.paramText[slot].isEmpty());
    EXPECT_TRUE(session.port.isOpen());

    probe->stop();
    test::pump(400);
    EXPECT_EQ(module.requestCount(), asked);
    EXPECT_EQ(goneCount, 0);
}

// Busy for a moment shorter than the silence: it stays. Longer: gone as silent, once, never
// before the silence has passed, the port left open for whoever searches next.
TEST_F(PresenceProbeOnModule, SilenceCountsOnlyWhenItLastsLongerThanTheWait) {
    struct Case {
        int busyMs;
        int silentMs;
        bool gone;
    };
    for (const Case c : {Case{400, 1200, false}, Case{4000, 800, true}}) {
        SCOPED_TRACE(c.busyMs);
        goneCount = 0;
        gone.reset();
        module.setBusyFor(c.busyMs);
        start(c.silentMs);
        test::pump(c.gone ? 2500 : c.busyMs + c.silentMs + 600);
        if (c.gone) {
            EXPECT_EQ(goneCount, 1);
            EXPECT_EQ(gone, Gone::Silent);
            EXPECT_GE(goneAfterMs, c.silentMs);
            EXPECT_TRUE(session.port.isOpen());
            EXPECT_EQ(session.line.linkState(), LinkState::Idle);
        } else {
            EXPECT_EQ(goneCount, 0);
            EXPECT_GT(answers, 0);
        }
        probe->stop();
    }
}

// The module vanishes under the probe: gone as a lost port, long before any silence would count.
TEST_F(PresenceProbeOnModule, AVanishedModuleIsGoneWithItsPort) {
    module.setVanishAfter(2);
    start(60000);
    ASSERT_TRUE(test::waitUntil([this] { return goneCount > 0; }, 5000));
    EXPECT_EQ(gone, Gone::PortLost);
    EXPECT_TRUE(module.vanished());
    EXPECT_FALSE(session.port.isOpen());
    test::pump(300);
    EXPECT_EQ(goneCount, 1);
}

// A job started while the probe runs takes the line; the probe stopped then leaves it to the job,
// whose reply still moves it.
TEST_F(PresenceProbeOnModule, StoppedAfterAJobTookTheLineItLeavesTheLineToTheJob) {
    start(3000);
    test::pump(200);
    auto read = session.client.read({kVersionId});
    KeepValuesIn(*read, session.state);
    int finished = 0;
    QObject::connect(read.get(), &Sequence::finished, [&] { ++finished; });
    read->start();
    probe->stop();
    EXPECT_EQ(session.line.linkState(), LinkState::FullRead);
    ASSERT_TRUE(test::waitUntil([&] { return finished > 0; }, 5000));
    EXPECT_EQ(session.state.paramText[FindRowByParamId(kVersionId)->slot],
              QString::fromLatin1(module.value(kVersionId)));
    EXPECT_EQ(goneCount, 0);
}

}  // namespace
}  // namespace kt83
