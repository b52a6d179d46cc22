// kt83ctl provision as the technician runs it, against simulated modules on pseudo-terminals.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <memory>
#include <set>

#include "lib/server.h"
#include "paramfile/param_file.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/write_all_list.h"
#include "provision/port_run.h"
#include "record_backends.h"
#include "support/file_as_read.h"
#include "support/program_run.h"
#include "support/pty_pair.h"

namespace kt83::provision {
namespace {

using test::Backend;
using test::FreshRecord;

using Outcome = kt83::test::ProgramOutcome;

void Start(QProcess& p, const QStringList& args) {
    p.start(QStringLiteral(KT83CTL_PATH), args);
    ASSERT_TRUE(p.waitForStarted(5000));
}

Outcome RunKt83ctl(const QStringList& args) { return kt83::test::RunProgram(QStringLiteral(KT83CTL_PATH), args); }

// The values a factory-fresh simulated module holds, with some slots changed: the profile.
QByteArray ProfileBytes(const QHash<int, QString>& changed) { return kt83::test::FileAsRead(sim::Module(), changed); }

int AddressIn(const sim::Server& module) {
    const QByteArray v = module.value(ParamIdOf(slot::IdentityAddress));
    return v.size() == 2 ? (quint8(v[0]) << 8 | quint8(v[1])) : -1;
}

int Writes(const sim::Server& module) {
    int n = 0;
    for (const sim::ReceivedRequest& r : module.requests()) n += r.operation == 1;
    return n;
}

class ProvisionRun : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        ASSERT_FALSE(fresh_.db().isEmpty()) << qPrintable(fresh_.error());
        QFile f(profile_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Values a fresh module does not hold, so that a module that was not written shows.
        f.write(ProfileBytes({{slot::Heartbeat, QStringLiteral("77")},
                              {slot::MainIp, QStringLiteral("192.168.7.9")},
                              {slot::PassiveMode, QStringLiteral("开启")},
                              {slot::ServerType, QStringLiteral("自建")}}));
    }

    sim::Server& startModule(int com, const sim::Faults& faults = {}, const QString& format = "N,8,1") {
        sim::Options o;
        o.com = com;
        o.baud = 115200;
        o.format = format;
        o.faults = faults;
        modules_[com] = std::make_unique<sim::Server>();
        EXPECT_TRUE(modules_[com]->start(o)) << qPrintable(modules_[com]->errorString());
        return *modules_[com];
    }

    QStringList args(const QString& ports, const QString& range, const QStringList& more = {}) const {
        return QStringList{"provision",
                           profile_,
                           "--identity",
                           range,
                           "-p",
                           ports,
                           "-b",
                           "115200",
                           "-f",
                           "N,8,1",
                           "--no-remember",
                           "--station",
                           "bench-T",
                           "--db",
                           fresh_.db(),
                           "--create-record"} +
               more;
    }

    QJsonArray report() const { return reportOf(fresh_.db()); }
    static QJsonArray reportOf(const QString& db) {
        const Outcome r = RunKt83ctl({"provision", "--report", "--json", "--db", db});
        EXPECT_EQ(r.code, 0) << qPrintable(r.err);
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }
    // Waits until the record holds count modules provisioned ok.
    static bool waitForOk(const QString& db, int count) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            int ok = 0;
            for (const QJsonValue& v : reportOf(db)) ok += v.toObject()["result"].toString() == "ok";
            if (ok >= count) return true;
            QThread::msleep(100);
        }
        return false;
    }

    static QJsonObject rowOf(const QJsonArray& rows, const QString& port) {
        for (const QJsonValue& v : rows) {
            if (v.toObject()[QStringLiteral("port")].toString() == port) return v.toObject();
        }
        return {};
    }

    kt83::test::PrivateRuntimeDir runtime_;
    QTemporaryDir files_;
    QString profile_ = files_.filePath(QStringLiteral("site-A.KT83"));
    FreshRecord fresh_{GetParam()};
    std::map<int, std::unique_ptr<sim::Server>> modules_;
};

// Each port's module alone decides its result: a silent parameter, a value that does not stay and
// a port lost in the write fail their own modules, and the record says at which step and why in
// the words of the port's lines, while the others are provisioned with addresses of their own.
TEST_P(ProvisionRun, PortsAtOnceEachModuleDecidesItsOwnResultAndTheRecordSaysWhy) {
    startModule(1);
    startModule(2);
    sim::Faults silent;
    silent.silentIds = {ParamIdOf(slot::AppMode)};
    startModule(3, silent);
    sim::Faults storesOther;
    // A value that reads as another, one whose words agree though its byte does not, and one
    // that reads as no text at all.
    storesOther.storeOther = {{QStringLiteral("000802"), QByteArray::fromHex("0A000001")},
                              {QStringLiteral("000E01"), QByteArray::fromHex("63")},
                              {QStringLiteral("000813"), QByteArray::fromHex("02")}};
    startModule(4, storesOther);
    sim::Faults vanishes;
    vanishes.vanishAfter = 45;  // the probe and the 37 reads, then a few writes
    startModule(5, vanishes);

    const Outcome r = RunKt83ctl(args("COM1-COM5", "1000-1999"));
    EXPECT_EQ(r.code, 6) << qPrintable(r.err);

    const QJsonArray rows = report();
    ASSERT_EQ(rows.size(), 5) << qPrintable(r.err);
    std::set<int> addresses;
    for (int com : {1, 2}) {
        const QJsonObject row = rowOf(rows, QStringLiteral("COM%1").arg(com));
        EXPECT_EQ(row["result"].toString(), "ok") << com << qPrintable(r.err);
        EXPECT_EQ(row["step"].toString(), "done");
        EXPECT_EQ(row["address_state"].toString(), "used");
        EXPECT_EQ(row["station"].toString(), "bench-T");
        EXPECT_EQ(row["device"].toString(), modules_[com]->devicePath());
        EXPECT_EQ(row["module_version"].toString(), QString::fromLatin1(modules_[com]->value("000000")));
        EXPECT_EQ(row["identity_address"].toInt(), AddressIn(*modules_[com]));
        addresses.insert(row["identity_address"].toInt());
        EXPECT_EQ(modules_[com]->value("00080E").toHex(), "4d");  // heartbeat 77
        const QJsonObject after = row["after"].toObject();
        EXPECT_EQ(after["000802"].toString(), "192.168.7.9");
        EXPECT_EQ(after["000D01"].toString(), QString::number(row["identity_address"].toInt()));
        EXPECT_FALSE(row["before"].toObject()["00080E"].toString() == "77");
    }

    for (const QJsonValue& v : rows) {
        EXPECT_GT(v.toObject()["pid"].toInteger(), 0);
        EXPECT_FALSE(v.toObject()["host"].toString().isEmpty());
    }
    const QJsonObject silentRow = rowOf(rows, "COM3");
    EXPECT_EQ(silentRow["result"].toString(), "failed");
    EXPECT_EQ(silentRow["step"].toString(), "read");
    const QString silentReason = silentRow["reason"].toString();
    EXPECT_TRUE(silentReason.contains(ParamIdOf(slot::AppMode)) && silentReason.contains("没有应答"))
        << qPrintable(silentReason);
    EXPECT_TRUE(r.err.contains("COM3 失败：身份地址 -，" + silentReason)) << qPrintable(r.err);
    // The search's answer named the version, though the read failed.
    EXPECT_EQ(silentRow["module_version"].toString(), QString::fromLatin1(modules_[3]->value("000000")));
    EXPECT_EQ(silentRow["failing_params"].toArray(), QJsonArray{ParamIdOf(slot::AppMode)});
    // It failed in the read: it never got an address, and none is held for it.
    EXPECT_TRUE(silentRow["identity_address"].isNull());
    EXPECT_EQ(Writes(*modules_[3]), 0);

    const QJsonObject otherRow = rowOf(rows, "COM4");
    EXPECT_EQ(otherRow["result"].toString(), "failed");
    EXPECT_EQ(otherRow["step"].toString(), "compare");
    EXPECT_EQ(otherRow["reason"].toString(),
              QStringLiteral("000802（主服务IP）写入“192.168.7.9”（C0 A8 07 09），读回“10.0.0.1”（0A 00 00 01）；"
                             "000813（中心站方式）写入“自建”（00），读回02（无对应文本）；"
                             "000E01（被动模式）写入“开启”（01），读回“开启”（63）"));
    EXPECT_EQ(otherRow["failing_params"].toArray(), (QJsonArray{"000802", "000813", "000E01"}));
    EXPECT_EQ(otherRow["after"].toObject()["000802"].toString(), "10.0.0.1");
    // The module holds its address: it is never handed out again.
    EXPECT_EQ(otherRow["address_state"].toString(), "used");
    addresses.insert(otherRow["identity_address"].toInt());

    const QJsonObject lostRow = rowOf(rows, "COM5");
    EXPECT_EQ(lostRow["result"].toString(), "failed");
    EXPECT_EQ(lostRow["step"].toString(), "write");
    EXPECT_EQ(lostRow["reason"].toString(), "串口连接已断开");
    addresses.insert(lostRow["identity_address"].toInt());
    EXPECT_EQ(addresses, (std::set<int>{1000, 1001, 1002, 1003}));

    // The report's table tells the failures apart as the live lines did.
    const Outcome table = RunKt83ctl({"provision", "--report", "--db", fresh_.db()});
    EXPECT_TRUE(table.out.contains("串口连接已断开")) << qPrintable(table.out);
    EXPECT_TRUE(table.out.contains(silentReason)) << qPrintable(table.out);
    EXPECT_EQ(table.out.count(" compare "), 1) << qPrintable(table.out);

    EXPECT_TRUE(r.err.contains("COM4 失败")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("000802")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("10.0.0.1")) << qPrintable(r.err);
    // The summary: one line per module after the header.
    const QStringList summary = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(summary.size(), 6) << qPrintable(r.out);
    EXPECT_TRUE(summary[0].startsWith("port")) << qPrintable(r.out);
    EXPECT_EQ(r.out.count(" ok "), 2) << qPrintable(r.out);
    EXPECT_EQ(r.out.count(" failed "), 3) << qPrintable(r.out);
}

// Two benches share one record and one range at the same moment.
TEST_P(ProvisionRun, TwoProcessesOnOneRecordNeverShareAnAddress) {
    for (int com = 1; com <= 6; ++com) startModule(com);
    QProcess a, b;
    Start(a, args("COM1-COM3", "2000-2005"));
    Start(b, args("COM4-COM6", "2000-2005"));
    const Outcome ra = kt83::test::FinishProgram(a), rb = kt83::test::FinishProgram(b);
    EXPECT_EQ(ra.code, 0) << qPrintable(ra.err + ra.out);
    EXPECT_EQ(rb.code, 0) << qPrintable(rb.err + rb.out);
    std::set<int> held;
    for (int com = 1; com <= 6; ++com) held.insert(AddressIn(*modules_[com]));
    EXPECT_EQ(held, (std::set<int>{2000, 2001, 2002, 2003, 2004, 2005}));
    const QJsonArray rows = report();
    EXPECT_EQ(rows.size(), 6);
    for (const QJsonValue& v : rows) EXPECT_EQ(v.toObject()["result"].toString(), "ok");
}

INSTANTIATE_TEST_SUITE_P(Backends, ProvisionRun, testing::Values(Backend::Sqlite, Backend::Postgresql),
                         [](const testing::TestParamInfo<Backend>& info) { return test::BackendName(info.param); });

class ProvisionRunSqlite : public ProvisionRun {};

// The range runs out under a module: it is a failed module, named as such, and nothing is
// written to it.
TEST_P(ProvisionRunSqlite, AFullRangeStopsThePortsWithAMessage) {
    startModule(1);
    startModule(2);
    const Outcome r = RunKt83ctl(args("COM1-COM2", "3000"));
    EXPECT_EQ(r.code, 6) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("身份地址 3000-3000 已全部分配完")) << qPrintable(r.err);
    const int written = (AddressIn(*modules_[1]) == 3000) + (AddressIn(*modules_[2]) == 3000);
    EXPECT_EQ(written, 1);
    const int unwritten = Writes(*modules_[1]) == 0 || Writes(*modules_[2]) == 0;
    EXPECT_EQ(unwritten, 1);
    const QJsonArray rows = report();
    ASSERT_EQ(rows.size(), 2);
    // The module that got no address says so, and holds none.
    const QJsonObject unserved = rowOf(rows, AddressIn(*modules_[1]) == 3000 ? "COM2" : "COM1");
    EXPECT_EQ(unserved["result"].toString(), "failed");
    EXPECT_EQ(unserved["step"].toString(), "address");
    EXPECT_TRUE(unserved["identity_address"].isNull());
    EXPECT_TRUE(unserved["reason"].toString().contains("身份地址 3000-3000 已全部分配完"));
}

// Without --loop every port named was to give a module: a port where none answered is in the
// summary, and the exit status says that not every port was provisioned.
TEST_P(ProvisionRunSqlite, APortWithoutAModuleIsInTheSummaryAndTheStatus) {
    startModule(1);
    kt83::test::PtyPair empty(2);
    ASSERT_TRUE(empty.ok());
    const Outcome r = RunKt83ctl(args("COM1-COM2", "7000-7009", {"--fast"}));
    EXPECT_EQ(r.code, 6) << qPrintable(r.err);
    EXPECT_EQ(AddressIn(*modules_[1]), 7000);
    const QStringList summary = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(summary.size(), 3) << qPrintable(r.out);
    EXPECT_TRUE(summary[1].startsWith("COM1") && summary[1].contains(" ok ")) << qPrintable(r.out);
    EXPECT_TRUE(summary[2].startsWith("COM2") && summary[2].contains(" none ") && summary[2].endsWith("未找到模块"))
        << qPrintable(r.out);
    EXPECT_EQ(report().size(), 1);  // no attempt without a module
}

// --fast changes the pace, nothing else: a module provisioned on the fast line holds the same
// values and has the same row in a record of its own as one provisioned without.
TEST_P(ProvisionRunSqlite, WithFastTheModuleAndItsRecordAreTheSameAsWithout) {
    sim::Server& standardModule = startModule(1);
    sim::Server& fastModule = startModule(2);
    FreshRecord fastRecord{Backend::Sqlite};
    ASSERT_FALSE(fastRecord.db().isEmpty()) << qPrintable(fastRecord.error());

    const Outcome standard = RunKt83ctl(args("COM1", "8000-8009"));
    ASSERT_EQ(standard.code, 0) << qPrintable(standard.err);
    QStringList fastArgs = args("COM2", "8000-8009", {"--fast"});
    fastArgs[fastArgs.indexOf("--db") + 1] = fastRecord.db();
    const Outcome fast = RunKt83ctl(fastArgs);
    ASSERT_EQ(fast.code, 0) << qPrintable(fast.err);
    EXPECT_FALSE(fast.err.contains("模块应答较慢")) << qPrintable(fast.err);

    for (const QString& id : FullReadIds()) {
        EXPECT_EQ(fastModule.value(id).toHex(), standardModule.value(id).toHex()) << qPrintable(id);
    }
    EXPECT_EQ(AddressIn(fastModule), 8000);
    EXPECT_EQ(fastModule.value("00080E").toHex(), "4d");  // the profile's heartbeat 77

    const QJsonArray standardRows = report();
    const QJsonArray fastRows = reportOf(fastRecord.db());
    ASSERT_EQ(standardRows.size(), 1);
    ASSERT_EQ(fastRows.size(), 1);
    const QJsonObject s = standardRows[0].toObject(), f = fastRows[0].toObject();
    EXPECT_EQ(f["result"].toString(), "ok");
    for (const char* column : {"result", "step", "identity_address", "address_state", "module_version", "station",
                               "reason", "failing_params", "before", "after"}) {
        EXPECT_EQ(f[column], s[column]) << column;
    }
    EXPECT_EQ(f["after"].toObject()["000D01"].toString(), "8000");
    EXPECT_EQ(f["before"].toObject().size(), kQueryIdCount);
    EXPECT_EQ(f["after"].toObject().size(), kWriteAllCount);
}

// A module that needs 50 ms between requests: the port's lines say once that the line went back
// to the standard pace, and the module is provisioned as on the standard line.
TEST_P(ProvisionRunSqlite, WithFastAModuleThatNeedsAGapIsServedAtTheStandardPace) {
    sim::Faults needsGap;
    needsGap.minGapMs = 50;
    sim::Server& module = startModule(1, needsGap);
    const Outcome r = RunKt83ctl(args("COM1", "8100-8109", {"--fast"}));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.err.split('\n').count(QStringLiteral("COM1 模块应答较慢，改用标准节奏")), 1) << qPrintable(r.err);
    EXPECT_EQ(AddressIn(module), 8100);
    EXPECT_EQ(module.value("00080E").toHex(), "4d");
    int ignored = 0;
    for (const sim::ReceivedRequest& q : module.requests()) ignored += q.ignored;
    EXPECT_EQ(ignored, 1);
    EXPECT_EQ(rowOf(report(), "COM1")["result"].toString(), "ok");
}

// A profile saved from the SMS page holds only the bytes its length says; the module reads back
// all four. The bytes the module looks at agree, so the module is done.
TEST_P(ProvisionRunSqlite, AShortIdentificationContentReadsBackAsWritten) {
    QFile f(profile_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ProfileBytes({{slot::SmsPolicy, QStringLiteral("开启")},
                          {slot::SmsLength, QStringLiteral("2")},
                          {slot::SmsContent, QStringLiteral("4E2D")}}));
    f.close();
    sim::Server& module = startModule(1);
    const Outcome r = RunKt83ctl(args("COM1", "6000-6009"));
    EXPECT_EQ(r.code, 0) << qPrintable(r.out) << qPrintable(r.err);
    EXPECT_EQ(module.value(ParamIdOf(slot::SmsContent)).toHex().toUpper(), QByteArray("4E2D0000"));
    EXPECT_EQ(AddressIn(module), 6000);
}

// --verify: the read step takes a value only when two replies agree; a module whose value never
// comes back the same twice fails in the read, before it is given an address.
TEST_P(ProvisionRunSqlite, VerifyReadsEachValueUntilTwoRepliesAgree) {
    sim::Faults onceDamaged;
    onceDamaged.damageValue = {{QStringLiteral("000803"), 1}};
    sim::Server& first = startModule(1, onceDamaged);
    sim::Faults alwaysDamaged;
    alwaysDamaged.damageValue = {{QStringLiteral("000803"), -1}};
    sim::Server& second = startModule(2, alwaysDamaged);
    const QByteArray port = first.value(QStringLiteral("000803"));
    const Outcome r = RunKt83ctl(args("COM1,COM2", "6100-6109", {"--verify"}));
    EXPECT_EQ(r.code, 6) << qPrintable(r.err);

    const QJsonArray rows = report();
    const QJsonObject good = rowOf(rows, QStringLiteral("COM1"));
    EXPECT_EQ(good["result"].toString(), "ok");
    EXPECT_EQ(good["before"].toObject()["000803"].toString(), QString::number(quint8(port[0]) * 256 + quint8(port[1])));
    const QJsonObject bad = rowOf(rows, QStringLiteral("COM2"));
    EXPECT_EQ(bad["result"].toString(), "failed");
    EXPECT_EQ(bad["step"].toString(), "read");
    EXPECT_EQ(bad["reason"].toString(), QStringLiteral("读取时参数000803（主端口）读了4次，没有两次的值相同"));
    EXPECT_TRUE(bad["identity_address"].isNull());
    EXPECT_EQ(Writes(second), 0);
}

// --trace DIR: each port's module has its own trace, named after the port and the time; a failed
// module's trace shows the request that went unanswered.
TEST_P(ProvisionRunSqlite, TraceFolderHoldsOneTracePerPortAndModule) {
    startModule(1);
    sim::Faults silent;
    silent.silentIds = {ParamIdOf(slot::AppMode)};
    startModule(2, silent);
    QTemporaryDir traces;
    const Outcome r = RunKt83ctl(args("COM1-COM2", "1000-1999", {"--trace", traces.path()}));
    EXPECT_EQ(r.code, 6) << qPrintable(r.err);

    const QStringList names = QDir(traces.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 2) << qPrintable(names.join(' '));
    const QRegularExpression named(QStringLiteral("^COM[12]_\\d{8}-\\d{6}-\\d{3}\\.txt$"));
    for (const QString& name : names) EXPECT_TRUE(named.match(name).hasMatch()) << qPrintable(name);
    ASSERT_TRUE(names[0].startsWith("COM1_") && names[1].startsWith("COM2_"));
    auto rowsOf = [&](const QString& name) {
        QFile f(traces.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QStringList> rows;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            rows << line.split('\t');
        return rows;
    };
    // The good module: the profile's main address written, and acknowledged.
    bool mainIpWritten = false;
    for (const QStringList& row : rowsOf(names[0])) {
        ASSERT_EQ(row.size(), 8);
        if (row[1] == "发" && row[3] == "000802" && row[5] == "写") mainIpWritten = row[6] == "192.168.7.9";
    }
    EXPECT_TRUE(mainIpWritten);
    // The failed one: the application mode asked four times, never answered.
    int asked = 0;
    for (const QStringList& row : rowsOf(names[1])) {
        ASSERT_EQ(row.size(), 8);
        if (row[3] != ParamIdOf(slot::AppMode)) continue;
        EXPECT_EQ(row[1], "发");
        ++asked;
    }
    EXPECT_EQ(asked, 4);
    // Each module's row names its trace, so a failed row can be explained from it.
    std::map<QString, QString> traceOfPort;
    for (const QJsonValue& v : report())
        traceOfPort[v.toObject()["port"].toString()] = v.toObject()["trace"].toString();
    EXPECT_EQ(traceOfPort["COM1"], traces.filePath(names[0]));
    EXPECT_EQ(traceOfPort["COM2"], traces.filePath(names[1]));

    // A folder that is not there stops the run before any port is opened.
    modules_[1]->clearRequests();
    const Outcome missing = RunKt83ctl(args("COM1", "1000-1999", {"--trace", traces.filePath("none")}));
    EXPECT_EQ(missing.code, 4);
    EXPECT_TRUE(missing.err.contains("跟踪文件夹不存在或不可写")) << qPrintable(missing.err);
    EXPECT_EQ(modules_[1]->requestCount(), 0);
}

TEST(ProvisionTrace, FileNamesStayInTheirFolder) {
    const QDateTime at(QDate(2026, 12, 16), QTime(8, 15, 0, 123));
    EXPECT_EQ(PortRun::traceFileName("COM3", at), "COM3_20261216-081500-123.txt");
    EXPECT_EQ(PortRun::traceFileName("/dev/ttyUSB0", at), "dev_ttyUSB0_20261216-081500-123.txt");
    EXPECT_EQ(PortRun::traceFileName("../../etc/x", at), "etc_x_20261216-081500-123.txt");
    EXPECT_EQ(PortRun::traceFileName("/", at), "port_20261216-081500-123.txt");
}

// --loop: a module is done, unplugged, the next one plugged into the same port gets the next
// address, found at once on the settings the last one answered; SIGINT ends the run after the
// module in hand.
TEST_P(ProvisionRunSqlite, LoopTakesTheNextModuleAfterAnUnplug) {
    const QString format = QStringLiteral("E,8,2");  // the last format the search tries
    startModule(1, {}, format);
    // Made beforehand, so that the report asked while the run starts finds it.
    QString error;
    ASSERT_TRUE(test::MakeRecord(fresh_.db(), error)) << qPrintable(error);
    QProcess p;
    Start(p, {"provision", profile_, "--identity", "4000-4009", "-p", "COM1", "-b", "115200", "--fast", "--no-remember",
              "--loop", "--db", fresh_.db()});
    const auto waitFor = [&](int count) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            int ok = 0;
            for (const QJsonValue& v : report()) ok += v.toObject()["result"].toString() == "ok";
            if (ok >= count) return true;
            QThread::msleep(100);
        }
        return false;
    };
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(AddressIn(*modules_[1]), 4000);
    EXPECT_GT(modules_[1]->ignoredBytes(), 0);  // the first search went through other settings
    modules_[1]->stop();
    QThread::msleep(300);
    startModule(1, {}, format);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(AddressIn(*modules_[1]), 4001);
    EXPECT_EQ(modules_[1]->ignoredBytes(), 0);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    const Outcome r = kt83::test::FinishProgram(p);
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("模块已取下")) << qPrintable(r.err);
    EXPECT_EQ(r.out.count(" ok "), 2) << qPrintable(r.out);
    EXPECT_EQ(report().size(), 2);
}

// --loop on a line where a module stays plugged in but is busy for a moment: it is not taken for
// unplugged, and nothing is provisioned twice.
TEST_P(ProvisionRunSqlite, LoopWaitsOutAModuleBusyForAMoment) {
    for (const int busyMs : {700, 1500}) {
        SCOPED_TRACE(busyMs);
        sim::Server& module = startModule(1);
        const QString db = files_.filePath(QStringLiteral("busy-%1.db").arg(busyMs));
        QString error;
        ASSERT_TRUE(test::MakeRecord(db, error)) << qPrintable(error);
        QProcess p;
        Start(p, {"provision", profile_, "--identity", "8000-8009", "-p", "COM1", "-b", "115200", "-f", "N,8,1",
                  "--no-remember", "--loop", "--db", db});
        ASSERT_TRUE(waitForOk(db, 1));
        ASSERT_EQ(AddressIn(module), 8000);
        module.setBusyFor(busyMs);
        // Long enough for a second provisioning had the silence been taken for an unplug.
        QThread::msleep(static_cast<unsigned long>(busyMs + 2500));
        EXPECT_EQ(reportOf(db).size(), 1);
        EXPECT_EQ(AddressIn(module), 8000);
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        const Outcome r = kt83::test::FinishProgram(p);
        EXPECT_EQ(r.code, 0) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("模块已取下")) << qPrintable(r.err);
        EXPECT_EQ(r.out.count(" ok "), 1) << qPrintable(r.out);
        modules_.erase(1);
    }
}

// A module silent for longer than the unplug wait is taken as gone; when it answers again it is
// known by its inner code and the address just written, and not provisioned a second time. The
// next module plugged in is.
TEST_P(ProvisionRunSqlite, LoopKnowsTheSameModuleAgain) {
    sim::Server& first = startModule(1);
    QString error;
    ASSERT_TRUE(test::MakeRecord(fresh_.db(), error)) << qPrintable(error);
    QProcess p;
    Start(p, {"provision", profile_, "--identity", "8100-8109", "-p", "COM1", "-b", "115200", "-f", "N,8,1",
              "--no-remember", "--loop", "--db", fresh_.db()});
    ASSERT_TRUE(waitForOk(fresh_.db(), 1));
    ASSERT_EQ(AddressIn(first), 8100);
    first.setBusyFor(4000);
    QElapsedTimer t;
    t.start();
    QString err;
    while (!err.contains("同一模块") && t.elapsed() < 15000) {
        p.waitForReadyRead(200);
        err += QString::fromUtf8(p.readAllStandardError());
    }
    EXPECT_TRUE(err.contains("模块已取下")) << qPrintable(err);
    EXPECT_TRUE(err.contains("COM1 同一模块（内码 ")) << qPrintable(err);
    EXPECT_TRUE(err.contains("身份地址 8100），不再配置")) << qPrintable(err);
    EXPECT_EQ(reportOf(fresh_.db()).size(), 1);
    EXPECT_EQ(AddressIn(first), 8100);

    // Unplugged for real, and a new module in its place.
    modules_[1]->stop();
    QThread::msleep(300);
    sim::Server& second = startModule(1);
    ASSERT_TRUE(waitForOk(fresh_.db(), 2));
    EXPECT_EQ(AddressIn(second), 8101);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    const Outcome r = kt83::test::FinishProgram(p);
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out.count(" ok "), 2) << qPrintable(r.out);
}

// --loop ends where the range is used up, with the summary, not at the next module plugged in.
TEST_P(ProvisionRunSqlite, LoopEndsWhenTheRangeIsUsedUp) {
    sim::Server& module = startModule(1);
    Outcome r = RunKt83ctl(args("COM1", "8200", {"--loop"}));
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(AddressIn(module), 8200);
    EXPECT_TRUE(r.err.contains("身份地址 8200-8200 已全部分配完")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("请取下模块")) << qPrintable(r.err);
    EXPECT_EQ(r.out.count(" ok "), 1) << qPrintable(r.out);

    // Used up from the start: nothing is searched, nothing was provisioned.
    module.clearRequests();
    r = RunKt83ctl(args("COM1", "8200", {"--loop"}));
    EXPECT_EQ(r.code, 6) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("身份地址 8200-8200 已全部分配完")) << qPrintable(r.err);
    EXPECT_EQ(module.requestCount(), 0);
    r = RunKt83ctl(args("COM1", "8200"));
    EXPECT_EQ(r.code, 6) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("身份地址已用完")) << qPrintable(r.out);
    EXPECT_EQ(reportOf(fresh_.db()).size(), 1);
}

// kill -9 while the module is being written: the row shows how far it got, its address stays
// out of the range's free ones, and the next run goes on with the next address.
TEST_P(ProvisionRunSqlite, KilledDuringTheWriteThenReportAndRestart) {
    sim::Faults slow;
    slow.splitGapMs = 40;  // every reply takes a while, so the kill lands in the write
    sim::Server& module = startModule(1, slow);
    QProcess p;
    Start(p, args("COM1", "5000-5009"));
    QElapsedTimer t;
    t.start();
    while (module.requestCount(QStringLiteral("00080E"), 1) == 0 && t.elapsed() < 30000) QThread::msleep(5);
    ASSERT_EQ(module.requestCount(QStringLiteral("00080E"), 1), 1);
    const qint64 pid = p.processId();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    p.waitForFinished();

    QJsonArray rows = report();
    ASSERT_EQ(rows.size(), 1);
    // Its process no longer runs: the row is not taken for a run still going.
    EXPECT_EQ(rows[0].toObject()["result"].toString(), "interrupted");
    EXPECT_EQ(rows[0].toObject()["step"].toString(), "write");
    EXPECT_EQ(rows[0].toObject()["identity_address"].toInt(), 5000);
    EXPECT_EQ(rows[0].toObject()["pid"].toInteger(), pid);
    EXPECT_FALSE(rows[0].toObject()["address_state"].toString().isEmpty());
    const Outcome table = RunKt83ctl({"provision", "--report", "--db", fresh_.db()});
    EXPECT_TRUE(table.out.contains(QRegularExpression("\\b5000\\s+interrupted\\s+write\\b"))) << qPrintable(table.out);

    modules_[1]->stop();
    startModule(1);
    const Outcome r = RunKt83ctl(args("COM1", "5000-5009"));
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(AddressIn(*modules_[1]), 5001);
    rows = report();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rowOf(rows, "COM1")["step"].toString().isEmpty(), false);
}

// An identity status the tool has no status line for shows as its number among the port's lines;
// the read asks again and the module is provisioned.
TEST_P(ProvisionRunSqlite, AnIdentityStatusWithoutAStatusLineShowsInThePortsLines) {
    sim::Faults stray;
    stray.strayStatusFor = ParamIdOf(slot::AppMode);
    sim::Server& module = startModule(1, stray);
    const Outcome r = RunKt83ctl(args("COM1", "8300-8309"));
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.err.count(QStringLiteral("COM1 255\n")), 1) << qPrintable(r.err);
    EXPECT_EQ(r.out.count(" ok "), 1) << qPrintable(r.out);
    EXPECT_EQ(AddressIn(module), 8300);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProvisionRunSqlite, testing::Values(Backend::Sqlite),
                         [](const testing::TestParamInfo<Backend>& info) { return test::BackendName(info.param); });

}  // namespace
}  // namespace kt83::provision
