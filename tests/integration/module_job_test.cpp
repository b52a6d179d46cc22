/*
 * Checks that a ModuleJob enters just the steps its plan calls for, in order, and ends once with
 * finished or failed, or with neither when the writes hook gives nothing. ModuleChain holds the
 * module, the session and the recorders; run() builds the job, connects its signals to the
 * recorders, starts it and waits. Tests then compare the recorders with the requests the module
 * received. A plan that has no search needs connect() first. The failures are rows of a table
 * behind one parameterised test, and the two ports search tests connect the job themselves to hear
 * its connected signal.
 */
#include "link/module_job.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <memory>

#include "lib/server.h"
#include "link/link_client.h"
#include "link/ports_search.h"
#include "link/session.h"
#include "protocol/registry.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

// The module chain (search → read → write → read back → compare) against the simulated module on
// a real pseudo-terminal, at the jobs' own pace.

namespace kt83 {
namespace {

using Step = ModuleJob::Step;
using Failure = ModuleJob::Failure;

// Port 6 with "115200,N,8,1" gives "006115200,N,8,1". The fixed three digits let the port be taken
// back out with left(3), as the Search failure row does.
QString Candidate(int com, const char* settings) {
    return QStringLiteral("%1").arg(com, 3, 10, QLatin1Char('0')) + QLatin1String(settings);
}

// Keeps the order of the pairs, which is the order the writes go out in. The texts are UTF-8
// because some are Chinese; the ids are plain Latin-1.
WriteList Entries(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    WriteList list;
    for (const auto& [id, text] : pairs) list.append(QString::fromLatin1(id), QString::fromUtf8(text));
    return list;
}

// Public members, since the arrange functions of the failure table are not part of the class and
// reach into module and onStep through a reference.
class ModuleChain : public ::testing::Test {
public:
    // Starts the module but leaves the session closed, so a plan with a search begins unconnected.
    // At 115200 baud a candidate of 9600 finds nothing, and port 6 keeps clear of the silent port
    // 7 used further down.
    void SetUp() override {
        sim::Options options;
        options.com = 6;
        options.baud = 115200;
        ASSERT_TRUE(module.start(options)) << module.errorString().toStdString();
    }
    void TearDown() override { module.stop(); }

    // The plan searches the simulated module's port at its settings.
    ModulePlan searching() const {
        ModulePlan plan;
        plan.candidates = {Candidate(module.comNumber(), "115200,N,8,1")};
        plan.pacing = SearchPacing::sideBySide();
        return plan;
    }
    // The session connected as a search leaves it, for plans without a search.
    void connect() {
        // Number and settings are set before the port is opened, and the quiet time is derived
        // from the same baud rate. A failed ASSERT leaves this helper but not the test that called
        // it.
        session.port.setPortNumber(module.comNumber());
        ASSERT_TRUE(session.port.setSettingsText(QStringLiteral("115200,N,8,1")));
        ASSERT_TRUE(session.port.open());
        session.link.setQuietTime(SerialLink::quietTimeFor(QStringLiteral("115200")));
    }

    // Starts the chain and waits for its end, and a moment after it for anything too late.
    void run(const ModulePlan& plan, int timeoutMs = 15000) {
        // Replaces the job of an earlier run, but the recorders keep their contents: a test that
        // runs twice has to clear those it checks again.
        job = session.client.moduleJob(plan);
        // Without a hook the job is left to the plan's own writes.
        if (hook) job->setWritesHook(hook);
        QObject::connect(job.get(), &ModuleJob::stepChanged, [this](Step step) {
            steps << step;
            // Runs inside the signal, after the step is recorded. The failure rows count on
            // stepChanged coming before the step's first request, so that a module silenced here
            // is silent in time.
            if (onStep) onStep(step);
        });
        QObject::connect(job.get(), &ModuleJob::progress,
                         [this](int done, int total) { progress << qMakePair(done, total); });
        QObject::connect(job.get(), &ModuleJob::valueRead, [this](int slot, const QString& text) {
            // Collects the values of the read and of the read-back in one list, as "000E02=12".
            values << QStringLiteral("%1=%2").arg(ParamIdOf(slot), text);
        });
        QObject::connect(job.get(), &ModuleJob::finished, [this] { ++finished; });
        QObject::connect(job.get(), &ModuleJob::failed, [this] { ++failed; });
        job->start();
        if (expectEnd) {
            // Waits for either end, so a job that fails when it should finish shows up in the
            // counters at once and not as a timeout.
            ASSERT_TRUE(test::waitUntil([this] { return finished + failed > 0; }, timeoutMs));
        }
        // A second end signalled in this time would raise the counters above 1. Where no end is
        // expected there was no wait above, so the longer 2500 ms is the whole time the job gets.
        test::pump(expectEnd ? 200 : 2500);
    }

    // (ParamId, operation) of every configuration request the module received: 1 write, 2 read.
    QStringList received() const {
        QStringList list;
        for (const sim::ReceivedRequest& r : module.requests()) {
            // The search's probe passes this filter too: it is a read and appears as "000000/2".
            if (r.operation == 1 || r.operation == 2) list << QStringLiteral("%1/%2").arg(r.paramId).arg(r.operation);
        }
        return list;
    }

    test::PrivateRuntimeDir runtime;
    sim::Server module;
    test::ScriptedPrompts prompts;
    Session session{prompts};
    std::unique_ptr<ModuleJob> job;
    // Hook and onStep have to be set before run(); the hook is handed to the job there, and an
    // empty one is skipped.
    ModuleJob::WritesHook hook;
    std::function<void(Step)> onStep;
    // Set to false for a job that stops without a signal, which run() would otherwise wait for
    // until its timeout.
    bool expectEnd = true;
    QList<Step> steps;
    QList<QPair<int, int>> progress;
    QStringList values;
    // Counters and not flags, so that an end reported twice is noticed.
    int finished = 0;
    int failed = 0;
};

// The whole chain: the hook sees the values read and supplies the writes from them, as the
// station takes an address from its record there.
TEST_F(ModuleChain, SearchesReadsThenWritesWhatTheHookMadeOfTheValuesAndReadsThemBack) {
    ModulePlan plan = searching();
    plan.readIds = {QStringLiteral("000E01"), QStringLiteral("000E02")};
    plan.readBack = true;
    QStringList seenInHook;
    hook = [&](ModuleJob& j) -> std::optional<WriteList> {
        // A copy taken at the moment of the call. Its two entries, checked below, prove that both
        // reads had delivered their values before the hook ran.
        seenInHook = values;
        // The job is still in the read step here; the write step is not entered until the hook has
        // returned its list.
        EXPECT_EQ(j.step(), Step::Read);
        EXPECT_TRUE(received().endsWith("000E02/2"));
        // The only source of writes in this test, as plan.writes is left empty.
        return Entries({{"000E02", "12"}});
    };
    run(plan);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(job->failure(), Failure::None);
    EXPECT_EQ(job->foundCandidate(), plan.candidates[0]);
    EXPECT_EQ(steps, (QList<Step>{Step::Search, Step::Read, Step::Write, Step::ReadBack, Step::Compare}));
    EXPECT_EQ(seenInHook.size(), 2);
    // Two values from the read and one from the read-back, which asks for the written id and not
    // for 000E01 again.
    EXPECT_EQ(values.size(), 3);
    EXPECT_EQ(values.last(), QStringLiteral("000E02=12"));
    // The search's probe first, then the read, the write and its read-back.
    EXPECT_EQ(received(), (QStringList{"000000/2", "000E01/2", "000E02/2", "000E02/1", "000E02/2"}));
    // The count starts over in each step: 1 and 2 of 2 for the read, then 1 of 1 for the write and
    // for the read-back. Search and compare report no progress.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{1, 2}, {2, 2}, {1, 1}, {1, 1}}));
    // 12 is 0x0C, stored in two bytes.
    EXPECT_EQ(module.value("000E02").toHex(), "000c");
}

// kt83ctl's set: no read; without --verify no read-back either. Each left-out step sends nothing.
TEST_F(ModuleChain, LeftOutStepsAreNeitherEnteredNorSent) {
    // The plans below have no candidates, so the session must be connected beforehand.
    connect();
    ModulePlan plan;
    plan.writes = Entries({{"000E01", "开启"}, {"000E02", "12"}});
    run(plan);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(steps, QList<Step>{Step::Write});
    EXPECT_EQ(received(), (QStringList{"000E01/1", "000E02/1"}));
    EXPECT_TRUE(values.isEmpty());

    // The second run uses the same open connection. Requests, steps and the counter are emptied
    // because run() only adds to them.
    module.clearRequests();
    steps.clear();
    finished = 0;
    plan.readBack = true;
    run(plan);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(steps, (QList<Step>{Step::Write, Step::ReadBack, Step::Compare}));
    // Both writes go out before the first read-back, and the ids are read back in the order they
    // were written.
    EXPECT_EQ(received(), (QStringList{"000E01/1", "000E02/1", "000E01/2", "000E02/2"}));
}

// A hook that gives no writes ends the job there (its presenter says why): nothing is written
// and no end is reported.
TEST_F(ModuleChain, AHookThatGivesNoWritesEndsItBeforeAnythingIsWritten) {
    connect();
    ModulePlan plan;
    plan.readIds = {QStringLiteral("000E01")};
    // Filled on purpose: the list must stay unsent, which shows that an empty answer from the hook
    // outweighs the plan's own writes.
    plan.writes = Entries({{"000E01", "开启"}});
    hook = [](ModuleJob&) { return std::optional<WriteList>(); };
    expectEnd = false;
    run(plan);
    // Neither signal may come, so whoever uses such a hook cannot wait for the job's end.
    EXPECT_EQ(finished + failed, 0);
    EXPECT_EQ(steps, QList<Step>{Step::Read});
    EXPECT_EQ(received(), QStringList{"000E01/2"});
}

// A failure at each step ends the chain there, once, naming the step, the parameter and why.
struct StepFailure {
    const char* name;
    // Called once the plan is complete and before the job is built, so it may change the plan, the
    // module's faults or the fixture's onStep.
    std::function<void(ModuleChain&, ModulePlan&)> arrange;
    Step step;
    Failure failure;
    // Empty in the Search and Compare rows, where failedParamId() names no parameter; the Compare
    // row has the id in its reason text instead.
    const char* paramId;
    const char* reason;
};

class ModuleChainFailures : public ModuleChain, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(ModuleChainFailures, EndsOnceAtTheFailingStepNamingItsParameterAndWhy) {
    const StepFailure& c = GetParam();
    // The same plan for each row, with all five steps in it, so that a row has to spoil just the
    // one it is about.
    ModulePlan plan = searching();
    plan.readIds = {QStringLiteral("000E01")};
    plan.writes = Entries({{"000E01", "开启"}, {"000E02", "12"}});
    plan.readBack = true;
    c.arrange(*this, plan);
    run(plan);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(job->failedStep(), c.step);
    EXPECT_EQ(job->failure(), c.failure);
    EXPECT_EQ(job->failedParamId(), QString::fromLatin1(c.paramId));
    EXPECT_EQ(job->reason(), QString::fromUtf8(c.reason));
    // The failing step is also the last one announced: the chain does not enter the next step and
    // then give up.
    EXPECT_EQ(steps.last(), c.step);
    // Nothing after the failing step went out.
    const QStringList got = received();
    // Even the probe is missing from the list, because it was sent at a baud rate the module does
    // not listen at.
    if (c.step == Step::Search) {
        EXPECT_TRUE(got.isEmpty()) << got.join(' ').toStdString();
    }
    if (c.step == Step::Read) {
        EXPECT_FALSE(got.join(' ').contains("/1"));
    }
    if (c.step == Step::Write) {
        // The probe and the read before the first write are reads as well, so the search for a
        // read-back begins at that write. Finding no write at all would mean the chain stopped too
        // early.
        const int firstWrite = got.indexOf(QRegularExpression(QStringLiteral(".*/1")));
        EXPECT_GE(firstWrite, 0);
        EXPECT_FALSE(got.mid(firstWrite).join(' ').contains("/2"));
    }
}

// One row for each step that can fail, and a second one for the write without a read-back. The
// first string of a row becomes the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ModuleChainFailures,
    ::testing::Values(
        StepFailure{"Search",
                    [](ModuleChain&, ModulePlan& plan) {
                        // The same port with the wrong baud rate: left(3) of "006115200,N,8,1" is
                        // "006", so the candidate becomes "0069600,N,8,1".
                        plan.candidates = {Candidate(plan.candidates[0].left(3).toInt(), "9600,N,8,1")};
                    },
                    Step::Search, Failure::NoModule, "", "自动识别失败，请核查是否有KT83连接？"},
        StepFailure{"Read", [](ModuleChain& t, ModulePlan&) { t.module.setSilentIds({QStringLiteral("000E01")}); },
                    Step::Read, Failure::NoAnswer, "000E01", "读取时参数000E01（被动模式）没有应答"},
        StepFailure{"Write",
                    [](ModuleChain& t, ModulePlan&) {
                        // The lambda is stored in the fixture it refers to, so the reference is
                        // valid whenever run() calls it.
                        t.onStep = [&t](Step step) {
                            if (step == Step::Write) t.module.setSilentIds({QStringLiteral("000E02")});
                        };
                    },
                    Step::Write, Failure::NotAcknowledged, "000E02", "参数000E02（被动地址）没有确认写入"},
        StepFailure{"WriteWithoutReadBack",
                    [](ModuleChain& t, ModulePlan& plan) {
                        plan.readBack = false;
                        // Can be silent from the start, since the plan reads 000E01 only and first
                        // touches 000E02 with the write.
                        t.module.setSilentIds({QStringLiteral("000E02")});
                    },
                    Step::Write, Failure::NotAcknowledged, "000E02", "参数000E02（被动地址）没有确认写入"},
        StepFailure{"ReadBack",
                    [](ModuleChain& t, ModulePlan&) {
                        // The silence has to wait for this step. Set any earlier it would also hit
                        // the write of 000E02, and the job would fail there as not acknowledged.
                        t.onStep = [&t](Step step) {
                            if (step == Step::ReadBack) t.module.setSilentIds({QStringLiteral("000E02")});
                        };
                    },
                    Step::ReadBack, Failure::NoReadBack, "000E02", "读回时参数000E02（被动地址）没有应答"},
        StepFailure{"Compare",
                    [](ModuleChain& t, ModulePlan&) {
                        // The module acknowledges the write of 01 but keeps 63, so the chain gets
                        // as far as the compare. Both bytes decode to the same text in the reason,
                        // which shows that the stored bytes are compared and not the texts.
                        sim::Faults faults;
                        faults.storeOther = {{QStringLiteral("000E01"), QByteArray::fromHex("63")}};
                        t.module.setFaults(faults);
                    },
                    Step::Compare, Failure::Differs, "", "000E01（被动模式）写入“开启”（01），读回“开启”（63）"}),
    [](const ::testing::TestParamInfo<StepFailure>& info) { return std::string(info.param.name); });

// Ports searched side by side, each on a session of its own: the port that answers hands its
// connection to the chain's session, which does the read; the silent port heard only probes.
TEST_F(ModuleChain, APortsSearchMovesTheWinnersConnectionOntoTheJobsSession) {
    // A line with no module behind it: it takes the bytes sent to port 7 and never answers.
    test::PtyPair silent(7);
    ASSERT_TRUE(silent.ok());
    PortsSearch ports(prompts, {Candidate(7, "115200,N,8,1"), Candidate(module.comNumber(), "115200,N,8,1")},
                      SearchPacing::sideBySide());
    // Three candidates on two ports make two groups, so settings for the same port are tried
    // within one search and not side by side.
    EXPECT_EQ(PortsSearch::byPort({Candidate(7, "9600,N,8,1"), Candidate(7, "115200,N,8,1"),
                                   Candidate(module.comNumber(), "9600,N,8,1")})
                  .size(),
              2);
    QStringList connectedTo;
    ModulePlan plan;
    // The plan holds a plain pointer, so ports must stay alive while the job runs.
    plan.portsSearch = &ports;
    plan.readIds = {QStringLiteral("000E01")};
    job = session.client.moduleJob(plan);
    KeepValuesIn(*job, session.state);
    QObject::connect(job.get(), &ModuleJob::connected, [&](const QString& c) {
        connectedTo << c;
        // Checked inside the signal: by the time connected is emitted, the session already has the
        // winner's port open.
        EXPECT_TRUE(session.port.isOpen());
    });
    QObject::connect(job.get(), &ModuleJob::finished, [this] { ++finished; });
    QObject::connect(job.get(), &ModuleJob::failed, [this] { ++failed; });
    job->start();
    ASSERT_TRUE(test::waitUntil([this] { return finished + failed > 0; }, 15000));
    EXPECT_EQ(finished, 1) << job->reason().toStdString();
    EXPECT_EQ(connectedTo, QStringList{Candidate(module.comNumber(), "115200,N,8,1")});
    EXPECT_EQ(session.port.portNumber(), module.comNumber());
    // The slot is looked up in the registry by id, so the test does not depend on its number.
    EXPECT_FALSE(session.state.paramText[FindRowByParamId(QStringLiteral("000E01"))->slot].isEmpty());
    EXPECT_TRUE(received().contains(QStringLiteral("000E01/2")));
    // Whatever reached the silent port was the search's probe, never the read.
    const QByteArray heard = silent.read(200);
    EXPECT_FALSE(heard.contains(test::ReadFrame("000E01"))) << heard.toHex().toStdString();
    // The probe is a read of the first id of the full read, so these are the first bytes the
    // silent port must have heard.
    EXPECT_TRUE(heard.startsWith(test::ReadFrame(FullReadIds().first().toLatin1()))) << heard.toHex().toStdString();
}

// The module is running on port 6 but is not among the candidates. Its empty request list at the
// end shows that neither the read nor the write of the plan was sent to it.
TEST_F(ModuleChain, APortsSearchThatNobodyAnswersFailsAsNoModuleAndSendsNothingMore) {
    test::PtyPair silent(7);
    ASSERT_TRUE(silent.ok());
    PortsSearch ports(prompts, {Candidate(7, "115200,N,8,1")}, SearchPacing::sideBySide());
    ModulePlan plan;
    plan.portsSearch = &ports;
    plan.readIds = {QStringLiteral("000E01")};
    plan.writes = Entries({{"000E02", "12"}});
    int connections = 0;
    job = session.client.moduleJob(plan);
    QObject::connect(job.get(), &ModuleJob::connected, [&] { ++connections; });
    QObject::connect(job.get(), &ModuleJob::finished, [this] { ++finished; });
    QObject::connect(job.get(), &ModuleJob::failed, [this] { ++failed; });
    job->start();
    ASSERT_TRUE(test::waitUntil([this] { return finished + failed > 0; }, 15000));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(job->failure(), Failure::NoModule);
    EXPECT_EQ(job->failedStep(), Step::Search);
    EXPECT_EQ(connections, 0);
    // The session's port was never opened, as there was no winner to take a connection from.
    EXPECT_FALSE(session.port.isOpen());
    EXPECT_TRUE(received().isEmpty());
}

}  // namespace
}  // namespace kt83
