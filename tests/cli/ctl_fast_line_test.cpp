// kt83ctl --fast as a program against the simulated module on a real pseudo-terminal: the same
// files and values as the standard line, the line's faults ending in a retry or a named failure,
// and the fall-back for a module that needs time.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <tuple>

#include "lib/server.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/write_all_list.h"
#include "support/file_as_read.h"
#include "support/program_run.h"
#include "support/pty_pair.h"

namespace kt83::cli {
namespace {

using Outcome = test::ProgramOutcome;

const QString kSlowedDown = QStringLiteral("模块应答较慢，改用标准节奏");

// kt83ctl on the module's port at its settings, the connection not remembered.
Outcome RunCtl(const QStringList& command) {
    const QStringList fixed = {"-p", "COM1", "-b", "115200", "-f", "N,8,1", "--no-remember"};
    return test::RunProgram(QStringLiteral(KT83CTL_PATH), fixed + command);
}

QStringList withFast(bool fast, const QStringList& command) { return fast ? QStringList{"--fast"} + command : command; }

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int slowDownLines(const QString& err) { return err.split('\n').count(kSlowedDown); }

class CtlFastLine : public ::testing::Test {
protected:
    bool startModule(const sim::Faults& faults = {}, QHash<QString, QByteArray> values = {}) {
        sim::Options o;
        o.com = 1;
        o.baud = 115200;
        o.format = QStringLiteral("N,8,1");
        o.faults = faults;
        o.initialValues = std::move(values);
        return module.start(o);
    }
    // Every value the module holds, by ParamId.
    QHash<QString, QByteArray> moduleValues() const {
        QHash<QString, QByteArray> values;
        for (const QString& id : FullReadIds()) values[id] = module.value(id);
        return values;
    }

    test::PrivateRuntimeDir runtime;
    QTemporaryDir files;
    sim::Server module;
};

TEST_F(CtlFastLine, AReadGivesTheSameFileAndListWithAndWithoutFast) {
    // Values other than the factory's, among them a domain name with its length byte.
    ASSERT_TRUE(startModule({}, {{"000D01", QByteArray::fromHex("012C")},
                                 {"000E02", QByteArray::fromHex("0063")},
                                 {"000804", QByteArray("\x0f"
                                                       "fast.example.cn",
                                                       16)}}));
    const QString standardPath = files.filePath("standard.KT83");
    const QString fastPath = files.filePath("fast.KT83");
    const Outcome standard = RunCtl({"read", "-o", standardPath, "--json"});
    ASSERT_EQ(standard.code, 0) << standard.err.toStdString();
    const Outcome fast = RunCtl({"--fast", "read", "-o", fastPath, "--json"});
    ASSERT_EQ(fast.code, 0) << fast.err.toStdString();

    const QByteArray saved = contents(standardPath);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(contents(fastPath), saved);
    EXPECT_EQ(saved, test::FileAsRead(module));
    EXPECT_TRUE(saved.contains("\r\n37=99\r\n")) << saved.toStdString();
    EXPECT_EQ(fast.out, standard.out);
    EXPECT_FALSE(fast.out.isEmpty());
    // The module kept pace: the line never slowed down.
    EXPECT_EQ(slowDownLines(fast.err), 0) << fast.err.toStdString();
    EXPECT_EQ(fast.err, standard.err);
}

TEST_F(CtlFastLine, AVerifiedWriteLeavesTheSameValuesWithAndWithoutFast) {
    ASSERT_TRUE(startModule());
    const QHash<QString, QByteArray> factory = moduleValues();
    const QString path = files.filePath("site.KT83");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::FileAsRead(module, {{slot::PassiveAddress, QStringLiteral("12")},
                                          {slot::Heartbeat, QStringLiteral("77")},
                                          {slot::MainIp, QStringLiteral("192.168.7.9")},
                                          {slot::MainDomain, QStringLiteral("fast.example.cn")}}));
    }
    QHash<QString, QByteArray> written[2];
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "standard");
        module.resetToFactory();
        module.clearRequests();
        const Outcome r = RunCtl(withFast(fast, {"-q", "write", "--verify", path}));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, "");
        for (const WriteAllRow& row : WriteAllRows()) {
            EXPECT_GE(module.requestCount(row.paramId, 1), 1) << row.paramId;
            EXPECT_GE(module.requestCount(row.paramId, 2), 1) << row.paramId;  // read back
        }
        written[fast] = moduleValues();
    }
    EXPECT_EQ(written[true], written[false]);
    EXPECT_EQ(written[true].value("000E02").toHex(), "000c");
    EXPECT_EQ(written[true].value("000802").toHex(), "c0a80709");
    EXPECT_NE(written[true].value("000804"), factory.value("000804"));
}

// One fault of the simulated module, and how a read ends under it on either line: a retry, so
// every value is the module's (0), or a failure naming the parameter (3). Never a wrong value.
struct FaultCase {
    const char* name;
    sim::Faults faults;
    int code;
    QString failing;  // the parameter named when the read fails
};

// Named in the test's name and its output by the case's name alone.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

sim::Faults Fault(const std::function<void(sim::Faults&)>& set) {
    sim::Faults f;
    set(f);
    return f;
}

const FaultCase kFaultCases[] = {
    {"Dropped", Fault([](sim::Faults& f) { f.dropEvery = 10; }), 0, {}},
    // The identifier and sub-code damaged: the value under a parameter of another width, shorter
    // and longer.
    {"DamagedIdShorter",
     Fault([](sim::Faults& f) {
         f.misreplyFor = "000E02";
         f.misreplyAs = "000E01";
     }),
     0,
     {}},
    {"DamagedIdLonger",
     Fault([](sim::Faults& f) {
         f.misreplyFor = "000E01";
         f.misreplyAs = "000E02";
     }),
     0,
     {}},
    {"AnotherParametersReply",
     Fault([](sim::Faults& f) {
         f.misreplyFor = "000E02";
         f.misreplyAs = "000E01";
         f.misreplyValue = true;
     }),
     0,
     {}},
    {"Echo", Fault([](sim::Faults& f) { f.echoOperation = true; }), 3, "000000"},
    {"SplitWithAGap", Fault([](sim::Faults& f) { f.splitGapMs = 30; }), 0, {}},
    {"TwoRepliesJoined", Fault([](sim::Faults& f) { f.joinedFor = "000E02"; }), 0, {}},
    {"TwoDomainRepliesJoined", Fault([](sim::Faults& f) { f.joinedFor = "000804"; }), 0, {}},
    {"TrailingJunk", Fault([](sim::Faults& f) { f.trailingJunk = 3; }), 0, {}},
    // Junk that takes longer than the gap: still arriving when the next request is due.
    {"LongTrailingJunk", Fault([](sim::Faults& f) { f.trailingJunk = 20; }), 0, {}},
    {"Late",
     Fault([](sim::Faults& f) {
         f.lateFor = "000E02";
         f.lateMs = 300;
     }),
     0,
     {}},
    {"LateBeyondTheTimeOut",
     Fault([](sim::Faults& f) {
         f.lateFor = "000E02";
         f.lateMs = 1200;
     }),
     0,
     {}},
    {"Busy",
     Fault([](sim::Faults& f) {
         f.busyAfter = 5;
         f.busyMs = 1500;
     }),
     0,
     {}},
};

class CtlFaultOnTheLine : public CtlFastLine, public ::testing::WithParamInterface<std::tuple<FaultCase, bool>> {};

TEST_P(CtlFaultOnTheLine, ARetryOrAFailureNamingTheParameterNeverAWrongValue) {
    const auto& [c, fast] = GetParam();
    ASSERT_TRUE(startModule(c.faults)) << module.errorString().toStdString();
    const QString path = files.filePath("read.KT83");
    const Outcome r = RunCtl(withFast(fast, {"read", "-o", path}));
    // The module's values, as a read of it saves them; reads change none of them.
    const QByteArray expected = test::FileAsRead(module);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    if (r.code == 0) {
        EXPECT_EQ(contents(path), expected);
    } else {
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(r.err.contains(QStringLiteral("参数%1没有应答").arg(NamedParam(c.failing)))) << r.err.toStdString();
    }
    EXPECT_LE(slowDownLines(r.err), fast ? 1 : 0) << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, CtlFaultOnTheLine,
                         ::testing::Combine(::testing::ValuesIn(kFaultCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FaultCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Fast" : "_Standard");
                         });

// A module that needs time between requests, or to answer: the fast line falls back to the
// standard pace, says so once, and the read completes with the module's values.
TEST_F(CtlFastLine, AModuleNeedingAGapFallsBackOnceAndReadsRight) {
    ASSERT_TRUE(startModule(Fault([](sim::Faults& f) { f.minGapMs = 50; })));
    const QString path = files.filePath("gap.KT83");
    const Outcome r = RunCtl({"--fast", "read", "-o", path});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(contents(path), test::FileAsRead(module));
    EXPECT_EQ(slowDownLines(r.err), 1) << r.err.toStdString();
    // The request that came too soon was ignored; after the fall-back none was.
    int ignored = 0;
    for (const sim::ReceivedRequest& q : module.requests()) ignored += q.ignored;
    EXPECT_EQ(ignored, 1);

    // -q prints nothing but errors, and the slow-down is none.
    const Outcome quiet = RunCtl({"-q", "--fast", "get", "000E02"});
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "1\n");
}

TEST_F(CtlFastLine, AModuleSlowToAnswerFallsBackOnceAndReadsRight) {
    ASSERT_TRUE(startModule(Fault([](sim::Faults& f) { f.answerAfterMs = 100; })));
    const QString path = files.filePath("slow.KT83");
    const Outcome r = RunCtl({"--fast", "read", "-o", path});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(contents(path), test::FileAsRead(module));
    EXPECT_EQ(slowDownLines(r.err), 1) << r.err.toStdString();
}

}  // namespace
}  // namespace kt83::cli
