// The provisioning record on each backend: schema, addresses, report.
#include "provision/provision_record.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <set>

#include "provision/report.h"
#include "record_backends.h"

namespace kt83::provision {
namespace {

using test::Backend;
using test::FreshRecord;

const AttemptStart kStart{QStringLiteral("bench-1"), QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB2"),
                          QStringLiteral("site-A.KT83"), QStringLiteral("ab12")};

class ProvisionRecordTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override { ASSERT_FALSE(fresh_.db().isEmpty()) << qPrintable(fresh_.error()); }

    std::unique_ptr<ProvisionRecord> open(ProvisionRecord::Use use = ProvisionRecord::Use::Run) {
        RecordLocation l;
        QString error;
        EXPECT_TRUE(ParseRecordLocation(fresh_.db(), l, error));
        std::unique_ptr<ProvisionRecord> r = ProvisionRecord::Open(l, use, error);
        lastError_ = error;
        return r;
    }
    qint64 attempt(ProvisionRecord& r, const AttemptStart& start = kStart) {
        QString error;
        const std::optional<qint64> id = r.beginAttempt(start, error);
        EXPECT_TRUE(id) << qPrintable(error);
        return id.value_or(-1);
    }
    std::vector<AttemptRow> rows(ProvisionRecord& r, const ReportFilter& filter = {}) {
        QString error;
        const auto result = r.report(filter, error);
        EXPECT_TRUE(result) << qPrintable(error);
        return result.value_or(std::vector<AttemptRow>{});
    }
    void raw(const QString& sql) {
        QString error;
        ASSERT_TRUE(fresh_.raw(sql, error)) << qPrintable(error);
    }

    FreshRecord fresh_{GetParam()};
    QString lastError_;
};

TEST_P(ProvisionRecordTest, SchemaIsCreatedOnceAndANewerOneIsRefused) {
    {
        auto r = open();
        ASSERT_TRUE(r) << qPrintable(lastError_);
        attempt(*r);
    }
    // A second opening keeps what is there.
    auto again = open();
    ASSERT_TRUE(again) << qPrintable(lastError_);
    EXPECT_EQ(rows(*again).size(), 1u);
    again.reset();

    raw(QStringLiteral("UPDATE kt83_schema SET version = %1").arg(kSchemaVersion + 1));
    for (ProvisionRecord::Use use : {ProvisionRecord::Use::Run, ProvisionRecord::Use::Report}) {
        EXPECT_FALSE(open(use));
        EXPECT_TRUE(lastError_.contains(QStringLiteral("格式版本为 %1").arg(kSchemaVersion + 1)))
            << qPrintable(lastError_);
    }
}

TEST_P(ProvisionRecordTest, AddressesAreTakenLowestFirstGivenBackOnlyBeforeTheWriteAndRunOut) {
    auto r = open();
    ASSERT_TRUE(r) << qPrintable(lastError_);
    const IdentityRange range{10, 12};
    QString error;
    const qint64 a = attempt(*r), b = attempt(*r), c = attempt(*r), d = attempt(*r), e = attempt(*r);
    EXPECT_EQ(r->takeAddress(a, range).address, 10);
    EXPECT_EQ(r->takeAddress(b, range).address, 11);
    // a's module never got 10: it goes back and is the next one handed out.
    ASSERT_TRUE(r->releaseAddress(a, error)) << qPrintable(error);
    EXPECT_EQ(r->takeAddress(c, range).address, 10);
    // Once b's write began its module may hold 11: it is never given back.
    ASSERT_TRUE(r->beginWrite(b, error)) << qPrintable(error);
    EXPECT_FALSE(r->releaseAddress(b, error));
    ASSERT_TRUE(r->markAddressUsed(b, error)) << qPrintable(error);
    EXPECT_EQ(r->takeAddress(d, range).address, 12);
    const AddressTake full = r->takeAddress(e, range);
    EXPECT_FALSE(full.address);
    EXPECT_TRUE(full.rangeFull);
    EXPECT_TRUE(full.error.contains(QStringLiteral("10-12"))) << qPrintable(full.error);
    // Another range of the same record goes on.
    EXPECT_EQ(r->takeAddress(e, IdentityRange{11, 20}).address, 13);

    const std::vector<AttemptRow> all = rows(*r);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].addressState, QStringLiteral("released"));
    EXPECT_EQ(all[1].addressState, QStringLiteral("used"));
    EXPECT_EQ(all[1].step, QStringLiteral("write"));
    EXPECT_EQ(all[2].addressState, QStringLiteral("taken"));
    EXPECT_EQ(all[2].step, QStringLiteral("address"));
}

TEST_P(ProvisionRecordTest, ReportKeepsEveryColumnAndFilters) {
    auto r = open();
    ASSERT_TRUE(r) << qPrintable(lastError_);
    QString error;
    const qint64 ok = attempt(*r);
    ASSERT_EQ(r->takeAddress(ok, IdentityRange{1000, 1999}).address, 1000);
    ASSERT_TRUE(r->setModule(ok, QStringLiteral("HB05T0"), QStringLiteral(R"({"000D01":"1"})"), error));
    ASSERT_TRUE(r->beginWrite(ok, error) && r->markAddressUsed(ok, error));
    ASSERT_TRUE(r->finish(ok, true, {}, QStringLiteral(R"({"000D01":"1000"})"), 2345, error)) << qPrintable(error);
    AttemptStart other = kStart;
    other.station = QStringLiteral("bench-2");
    other.port = QStringLiteral("COM4");
    const qint64 failed = attempt(*r, other);
    ASSERT_TRUE(r->finish(failed, false, {QStringLiteral("000D02"), QStringLiteral("000803")}, QString(), 900, error));
    const qint64 running = attempt(*r, other);
    ASSERT_TRUE(r->setStep(running, Step::Read, error));
    raw(QStringLiteral("UPDATE provision_attempt SET started_at = '2026-01-01T00:00:00.000Z' WHERE id = %1").arg(ok));

    const std::vector<AttemptRow> all = rows(*r);
    ASSERT_EQ(all.size(), 3u);
    const AttemptRow& first = all[0];
    EXPECT_EQ(first.startedAt, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(first.station, QStringLiteral("bench-1"));
    EXPECT_EQ(first.device, QStringLiteral("/dev/ttyUSB2"));
    EXPECT_EQ(first.moduleVersion, QStringLiteral("HB05T0"));
    EXPECT_EQ(first.identityAddress, 1000);
    EXPECT_EQ(first.profileName, QStringLiteral("site-A.KT83"));
    EXPECT_EQ(first.profileHash, QStringLiteral("ab12"));
    EXPECT_EQ(first.result, kResultOk);
    EXPECT_EQ(first.step, QStringLiteral("done"));
    EXPECT_EQ(first.durationMs, 2345);
    EXPECT_EQ(first.beforeValues, QStringLiteral(R"({"000D01":"1"})"));
    EXPECT_EQ(first.afterValues, QStringLiteral(R"({"000D01":"1000"})"));
    ReportFilter table;
    table.withValues = false;
    EXPECT_TRUE(rows(*r, table)[0].beforeValues.isEmpty());
    EXPECT_EQ(all[1].failingParams, (QStringList{"000D02", "000803"}));
    EXPECT_EQ(all[2].result, kResultInProgress);
    EXPECT_EQ(all[2].step, QStringLiteral("read"));

    ReportFilter since;
    since.since = QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(rows(*r, since).size(), 2u);
    ReportFilter station;
    station.station = QStringLiteral("bench-2");
    EXPECT_EQ(rows(*r, station).size(), 2u);
    ReportFilter result;
    result.result = kResultInProgress;
    station.result = kResultFailed;
    ASSERT_EQ(rows(*r, result).size(), 1u);
    EXPECT_EQ(rows(*r, result)[0].id, running);
    ASSERT_EQ(rows(*r, station).size(), 1u);
    EXPECT_EQ(rows(*r, station)[0].id, failed);

    // The report of a reader sees the writer's rows.
    auto reader = open(ProvisionRecord::Use::Report);
    ASSERT_TRUE(reader) << qPrintable(lastError_);
    EXPECT_EQ(rows(*reader).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProvisionRecordTest, testing::Values(Backend::Sqlite, Backend::Postgresql),
                         [](const testing::TestParamInfo<Backend>& info) { return test::BackendName(info.param); });

TEST(ProvisionReport, CsvQuotesAndJsonKeepsValuesAsObjects) {
    AttemptRow r;
    r.id = 7;
    r.startedAt = QDateTime(QDate(2026, 12, 15), QTime(8, 30, 1, 250), Qt::UTC);
    r.station = QStringLiteral("hall \"A\", bench 1");
    r.port = QStringLiteral("COM1");
    r.identityAddress = 1001;
    r.result = kResultFailed;
    r.step = QStringLiteral("done");
    r.failingParams = QStringList{"000D02", "000803"};
    r.beforeValues = QStringLiteral(R"({"000D01":"1","000813":"澄岚"})");
    const QString csv = ReportCsv({r});
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("id,time,station,port,device,module_version,identity_address")));
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("7,2026-12-15T08:30:01.250Z,\"hall \"\"A\"\", bench 1\",COM1,,,1001,")))
        << qPrintable(lines[1]);
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",failed,done,000D02 000803,,")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(R"("{""000D01"":""1"",""000813"":""澄岚""}",)")));

    const QJsonArray array = QJsonDocument::fromJson(ReportJson({r})).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject o = array[0].toObject();
    EXPECT_EQ(o[QStringLiteral("identity_address")].toInt(), 1001);
    EXPECT_TRUE(o[QStringLiteral("module_version")].isNull());
    EXPECT_TRUE(o[QStringLiteral("duration_ms")].isNull());
    EXPECT_EQ(o[QStringLiteral("before")].toObject()[QStringLiteral("000813")].toString(), QStringLiteral("澄岚"));
    EXPECT_EQ(o[QStringLiteral("failing_params")].toArray().size(), 2);

    const QString table = ReportTable({r});
    EXPECT_TRUE(table.contains(QStringLiteral("2026-12-15 08:30:01"))) << qPrintable(table);
    EXPECT_TRUE(table.contains(QStringLiteral("000D02 000803")));
}

// A database the bench may not write, or cannot reach, stops before anything.
TEST(ProvisionRecordPostgresql, ReadOnlyOrUnreachableDatabaseIsRefused) {
    QString error;
    test::PostgresServer* server = FreshRecord::Server(error);
    ASSERT_TRUE(server) << qPrintable(error);
    const auto open = [](const QString& db, ProvisionRecord::Use use, QString& why) {
        RecordLocation l;
        EXPECT_TRUE(ParseRecordLocation(db, l, why));
        return ProvisionRecord::Open(l, use, why) != nullptr;
    };
    // Read-only from the start: the schema cannot be created.
    ASSERT_TRUE(server->createDatabase(QStringLiteral("readonly_fresh"), error, true)) << qPrintable(error);
    EXPECT_FALSE(open(server->url(QStringLiteral("readonly_fresh")), ProvisionRecord::Use::Run, error));
    EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << qPrintable(error);

    // Read-only after the schema was made: the probe write finds it; a report still reads.
    ASSERT_TRUE(server->createDatabase(QStringLiteral("readonly_later"), error)) << qPrintable(error);
    const QString later = server->url(QStringLiteral("readonly_later"));
    ASSERT_TRUE(open(later, ProvisionRecord::Use::Run, error)) << qPrintable(error);
    ASSERT_TRUE(
        server->admin(QStringLiteral("ALTER DATABASE readonly_later SET default_transaction_read_only = on"), error))
        << qPrintable(error);
    error.clear();
    EXPECT_FALSE(open(later, ProvisionRecord::Use::Run, error));
    EXPECT_TRUE(error.contains(QStringLiteral("不可写入"))) << qPrintable(error);
    EXPECT_TRUE(open(later, ProvisionRecord::Use::Report, error)) << qPrintable(error);

    error.clear();
    EXPECT_FALSE(open(QStringLiteral("postgresql:///provision?host=") + server->socketDir() + QStringLiteral("&port=1"),
                      ProvisionRecord::Use::Run, error));
    EXPECT_TRUE(error.contains(QStringLiteral("无法连接"))) << qPrintable(error);
}

TEST(ProvisionRecordSqlite, DamagedFileIsRefusedAndLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("provision.db"));
    const QByteArray junk = QByteArray("this is no database, just a file someone named so\n").repeated(200);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    RecordLocation l;
    QString error;
    ASSERT_TRUE(ParseRecordLocation(path, l, error));
    for (ProvisionRecord::Use use : {ProvisionRecord::Use::Run, ProvisionRecord::Use::Report}) {
        error.clear();
        EXPECT_FALSE(ProvisionRecord::Open(l, use, error));
        EXPECT_TRUE(error.contains(path)) << qPrintable(error);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

TEST(ProvisionRecordSqlite, ReportOfAMissingFileIsEmptyAndCreatesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/provision.db"));
    RecordLocation l;
    QString error;
    ASSERT_TRUE(ParseRecordLocation(path, l, error));
    auto r = ProvisionRecord::Open(l, ProvisionRecord::Use::Report, error);
    ASSERT_TRUE(r) << qPrintable(error);
    EXPECT_TRUE(r->report({}, error)->empty());
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace kt83::provision
