#include "link/write_verify.h"

#include <gtest/gtest.h>

#include <memory>

#include "lib/server.h"
#include "link/link_client.h"
#include "link/session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

// The write → read back → compare chain against the simulated module on a real pseudo-terminal,
// at the sequences' own pace.

namespace kt83 {
namespace {

using Stage = WriteVerify::Stage;
using Failure = WriteVerify::Failure;

class WriteVerifyChain : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Options options;
        options.com = 6;
        options.baud = 115200;
        ASSERT_TRUE(module.start(options)) << module.errorString().toStdString();
        session.port.setPortNumber(module.comNumber());
        ASSERT_TRUE(session.port.setSettingsText(QStringLiteral("115200,N,8,1")));
        ASSERT_TRUE(session.port.open());
        session.link.setQuietTime(SerialLink::quietTimeFor(QStringLiteral("115200")));
    }
    void TearDown() override { module.stop(); }

    // Starts the chain on entries and waits for its end (and a moment after it, for anything
    // that would come too late).
    void run(const WriteList& entries, int timeoutMs = 15000) {
        job = session.client.writeVerify(entries);
        QObject::connect(job.get(), &WriteVerify::stageChanged, [this](Stage stage) {
            stages << stage;
            if (onStage) onStage(stage);
        });
        QObject::connect(job.get(), &WriteVerify::progress,
                         [this](int done, int total) { progress << qMakePair(done, total); });
        QObject::connect(job.get(), &WriteVerify::finished, [this] { ++finished; });
        QObject::connect(job.get(), &WriteVerify::failed, [this] { ++failed; });
        job->start();
        ASSERT_TRUE(test::waitUntil([this] { return finished + failed > 0; }, timeoutMs));
        test::pump(200);
    }

    // (ParamId, operation) of every request the module received: 1 write, 2 read.
    QStringList received() const {
        QStringList list;
        for (const sim::ReceivedRequest& r : module.requests())
            list << QStringLiteral("%1/%2").arg(r.paramId).arg(r.operation);
        return list;
    }

    test::PrivateRuntimeDir runtime;
    sim::Server module;
    test::ScriptedPrompts prompts;
    Session session{prompts};
    std::unique_ptr<WriteVerify> job;
    std::function<void(Stage)> onStage;
    QList<Stage> stages;
    QList<QPair<int, int>> progress;
    int finished = 0;
    int failed = 0;
};

WriteList Entries(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    WriteList list;
    for (const auto& [id, text] : pairs) list.append(QString::fromLatin1(id), QString::fromUtf8(text));
    return list;
}

TEST_F(WriteVerifyChain, WritesThenReadsEveryValueBackAndEndsOnceWhenTheyStayed) {
    run(Entries({{"000E01", "开启"}, {"000E02", "12"}}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(job->failure(), Failure::None);
    EXPECT_EQ(received(), (QStringList{"000E01/1", "000E02/1", "000E01/2", "000E02/2"}));
    EXPECT_EQ(stages, (QList<Stage>{Stage::Write, Stage::ReadBack, Stage::Compare}));
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{1, 2}, {2, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(module.value("000E02").toHex(), "000c");
}

// The module acknowledges the write but keeps another value: only the comparison sees it, in the
// station's words, and the switch reads "开启" either way, so the bytes decide.
TEST_F(WriteVerifyChain, AValueThatDidNotStayFailsNamingItWithBothValues) {
    sim::Faults faults;
    faults.storeOther = {{QStringLiteral("000E01"), QByteArray::fromHex("63")}};
    module.setFaults(faults);
    run(Entries({{"000E01", "开启"}, {"000E02", "12"}}));
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(job->failure(), Failure::Differs);
    EXPECT_EQ(job->differing(), QStringList{"000E01"});
    const QString difference = QStringLiteral("000E01（被动模式）写入“开启”（01），读回“开启”（63）");
    EXPECT_EQ(job->differences(), QStringList{difference});
    EXPECT_EQ(job->reason(), difference);
    EXPECT_EQ(received(), (QStringList{"000E01/1", "000E02/1", "000E01/2", "000E02/2"}));
}

TEST_F(WriteVerifyChain, AWriteNotAcknowledgedEndsItBeforeAnyReadBack) {
    module.setSilentIds({QStringLiteral("000E02")});
    run(Entries({{"000E01", "开启"}, {"000E02", "12"}, {"000E00", "9600N,8,1"}}));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(job->failure(), Failure::NotAcknowledged);
    EXPECT_EQ(job->failedParamId(), "000E02");
    EXPECT_EQ(job->reason(), QStringLiteral("参数000E02（被动地址）没有确认写入"));
    // At most four sends, then nothing more: neither the next write nor a read-back.
    EXPECT_EQ(received(), (QStringList{"000E01/1", "000E02/1", "000E02/1", "000E02/1", "000E02/1"}));
    EXPECT_EQ(stages, QList<Stage>{Stage::Write});
}

TEST_F(WriteVerifyChain, AReadBackNotAnsweredFailsNamingTheParameter) {
    // Acknowledged, then silent from the read-back on.
    onStage = [this](Stage stage) {
        if (stage == Stage::ReadBack) module.setSilentIds({QStringLiteral("000E02")});
    };
    run(Entries({{"000E01", "开启"}, {"000E02", "12"}}));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(job->failure(), Failure::NoReadBack);
    EXPECT_EQ(job->reason(), QStringLiteral("读回时参数000E02（被动地址）没有应答"));
    EXPECT_EQ(received(),
              (QStringList{"000E01/1", "000E02/1", "000E01/2", "000E02/2", "000E02/2", "000E02/2", "000E02/2"}));
}

// Cancelled as a stage begins (a presenter whose record failed): nothing more is sent and no end
// is reported.
TEST_F(WriteVerifyChain, CancelledAsTheReadBackBeginsItSendsNothingMoreAndNeverEnds) {
    onStage = [this](Stage stage) {
        if (stage == Stage::ReadBack) job->cancel();
    };
    job = session.client.writeVerify(Entries({{"000E01", "开启"}}));
    QObject::connect(job.get(), &WriteVerify::stageChanged, [this](Stage stage) { onStage(stage); });
    QObject::connect(job.get(), &WriteVerify::finished, [this] { ++finished; });
    QObject::connect(job.get(), &WriteVerify::failed, [this] { ++failed; });
    job->start();
    test::pump(2500);
    EXPECT_EQ(finished + failed, 0);
    EXPECT_EQ(received(), QStringList{"000E01/1"});
}

// Only the bytes the module's own identification length covers count, so a content written
// without its length reads that length back too.
TEST_F(WriteVerifyChain, AnIdentificationContentAlsoReadsBackTheModulesLength) {
    ASSERT_TRUE(module.setValue(QStringLiteral("000453"), QByteArray::fromHex("02")));
    sim::Faults faults;
    faults.storeOther = {{QStringLiteral("000454"), QByteArray::fromHex("1234FFFF")}};
    module.setFaults(faults);
    run(Entries({{"000454", "12340000"}}));
    EXPECT_EQ(received(), (QStringList{"000454/1", "000454/2", "000453/2"}));
    EXPECT_EQ(finished, 1) << job->reason().toStdString();

    ASSERT_TRUE(module.setValue(QStringLiteral("000453"), QByteArray::fromHex("04")));
    module.clearRequests();
    finished = failed = 0;
    run(Entries({{"000454", "12340000"}}));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(job->differing(), QStringList{"000454"});
}

}  // namespace
}  // namespace kt83
