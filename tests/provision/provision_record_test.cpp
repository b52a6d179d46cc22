// The provisioning record on each backend: schema, addresses, report.
#include "provision/provision_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

#include "provision/report.h"
#include "record_backends.h"

namespace kt83::provision {
namespace {

using test::Backend;
using test::FreshRecord;

// Checks the provisioning record by opening real databases, driving it through its own calls and
// reading the outcome back through report(). An attempt goes through beginAttempt, takeAddress,
// beginWrite, markAddressUsed and finish; several tests stop partway to see what the report says
// of the state left behind. Situations the interface cannot produce, such as an older schema, a
// foreign owner or an early start time, are made with raw SQL. The fixture's tests run once per
// backend. The plain tests at the end check the output formats on a hand-made row, and databases
// or files that cannot be used.
const AttemptStart kStart{QStringLiteral("bench-1"),     QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB2"),
                          QStringLiteral("site-A.KT83"), QStringLiteral("ab12"), QString()};

class ProvisionRecordTest : public testing::TestWithParam<Backend> {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without a database; the message then carries the backend's own error.
    void SetUp() override { ASSERT_FALSE(fresh_.db().isEmpty()) << qPrintable(fresh_.error()); }

    std::unique_ptr<ProvisionRecord> open(ProvisionRecord::Use use = ProvisionRecord::Use::Run) {
        RecordLocation l;
        QString error;
        EXPECT_TRUE(ParseRecordLocation(fresh_.db(), l, error));
        l.createIfMissing = true;  // the fresh record is made as --create-record makes it
        std::unique_ptr<ProvisionRecord> r = ProvisionRecord::open(l, use, error);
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

    // Initialised anew for each test instance, since GoogleTest builds a new fixture object per
    // test and parameter; no rows or addresses carry over between tests.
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
    // Closes the record before its version is changed underneath, so the openings below have to
    // read the new number from the database.
    again.reset();

    // One above the current version is the smallest number that counts as newer. The refusal must
    // name that number, for reports as well as runs.
    raw(QStringLiteral("UPDATE kt83_schema SET version = %1").arg(kSchemaVersion + 1));
    for (ProvisionRecord::Use use : {ProvisionRecord::Use::Run, ProvisionRecord::Use::Report}) {
        EXPECT_FALSE(open(use));
        EXPECT_TRUE(lastError_.contains(QStringLiteral("格式版本为 %1").arg(kSchemaVersion + 1)))
            << qPrintable(lastError_);
    }
}

// A named record that is not there (no file; a database without the record's tables) is refused
// by a run and by a report, naming it, and nothing is made; asked to create, a report still makes
// nothing and a run makes it. Once made it is used without being asked again.
TEST_P(ProvisionRecordTest, ANamedRecordThatIsNotThereIsMadeOnlyWhenAsked) {
    RecordLocation l;
    QString error;
    ASSERT_TRUE(ParseRecordLocation(fresh_.db(), l, error));
    EXPECT_FALSE(l.createIfMissing);
    const auto refused = [&](ProvisionRecord::Use use) {
        bool missing = false;
        error.clear();
        const bool opened = ProvisionRecord::open(l, use, error, &missing) != nullptr;
        EXPECT_TRUE(missing) << qPrintable(error);
        EXPECT_TRUE(error.contains(l.display)) << qPrintable(error);
        if (GetParam() == Backend::Sqlite) {
            EXPECT_FALSE(QFile::exists(l.sqlitePath));
        }
        return !opened;
    };
    EXPECT_TRUE(refused(ProvisionRecord::Use::Run));
    EXPECT_TRUE(refused(ProvisionRecord::Use::Report));

    l.createIfMissing = true;
    {
        auto report = ProvisionRecord::open(l, ProvisionRecord::Use::Report, error);
        ASSERT_TRUE(report) << qPrintable(error);
        EXPECT_TRUE(report->report({}, error).value().empty());
    }
    l.createIfMissing = false;
    EXPECT_TRUE(refused(ProvisionRecord::Use::Run));  // the report made nothing

    l.createIfMissing = true;
    ASSERT_TRUE(ProvisionRecord::open(l, ProvisionRecord::Use::Run, error)) << qPrintable(error);
    l.createIfMissing = false;
    for (ProvisionRecord::Use use : {ProvisionRecord::Use::Run, ProvisionRecord::Use::Report}) {
        bool missing = true;
        EXPECT_TRUE(ProvisionRecord::open(l, use, error, &missing)) << qPrintable(error);
        EXPECT_FALSE(missing);
    }
}

TEST_P(ProvisionRecordTest, AddressesAreTakenLowestFirstGivenBackOnlyBeforeTheWriteAndRunOut) {
    auto r = open();
    ASSERT_TRUE(r) << qPrintable(lastError_);
    const IdentityRange range{10, 12};
    QString error;
    // Five attempts for a range of three addresses: one gives its address back, three end up
    // holding 10, 11 and 12, and the last finds the range full. They are separate declarators, so
    // they are begun from a to e and the rows come back as all[0] to all[4].
    const qint64 a = attempt(*r), b = attempt(*r), c = attempt(*r), d = attempt(*r), e = attempt(*r);
    EXPECT_EQ(r->takeAddress(a, range).address, 10);
    EXPECT_EQ(r->takeAddress(b, range).address, 11);
    // a's module never got 10: it goes back and is the next one handed out.
    ASSERT_TRUE(r->releaseAddress(a, error)) << qPrintable(error);
    EXPECT_EQ(r->takeAddress(c, range).address, 10);
    // Once b's write began its module may hold 11: it is never given back.
    ASSERT_TRUE(r->beginWrite(b, error)) << qPrintable(error);
    // The refusal must also leave the address where it is: markAddressUsed for the same attempt
    // succeeds next, and d gets 12 rather than 11.
    EXPECT_FALSE(r->releaseAddress(b, error));
    ASSERT_TRUE(r->markAddressUsed(b, error)) << qPrintable(error);
    EXPECT_EQ(r->takeAddress(d, range).address, 12);
    const AddressTake full = r->takeAddress(e, range);
    // A full range is told by rangeFull and an empty address together, so a caller can tell it
    // from other errors without reading the text.
    EXPECT_FALSE(full.address);
    EXPECT_TRUE(full.rangeFull);
    EXPECT_TRUE(full.error.contains(QStringLiteral("10-12"))) << qPrintable(full.error);
    // Another range of the same record goes on.
    EXPECT_EQ(r->takeAddress(e, IdentityRange{11, 20}).address, 13);

    const std::vector<AttemptRow> all = rows(*r);
    ASSERT_EQ(all.size(), 5u);
    // Row a keeps the state "released" although address 10 now belongs to c: the attempt's history
    // is separate from who holds the address.
    EXPECT_EQ(all[0].addressState, QStringLiteral("released"));
    EXPECT_EQ(all[1].addressState, QStringLiteral("used"));
    EXPECT_EQ(all[1].step, QStringLiteral("write"));
    EXPECT_EQ(all[2].addressState, QStringLiteral("taken"));
    // c took an address but never began its write, so its step stays at "address", while b's moved
    // on to "write".
    EXPECT_EQ(all[2].step, QStringLiteral("address"));
}

TEST_P(ProvisionRecordTest, ReportKeepsEveryColumnAndFilters) {
    auto r = open();
    ASSERT_TRUE(r) << qPrintable(lastError_);
    QString error;
    const qint64 ok = attempt(*r);
    ASSERT_EQ(r->takeAddress(ok, IdentityRange{1000, 1999}).address, 1000);
    ASSERT_TRUE(r->setModule(ok, QStringLiteral("HB05T0"), QStringLiteral(R"({"000D01":"1"})"), error));
    // The && keeps the order: the address is marked used only if beginWrite succeeded.
    ASSERT_TRUE(r->beginWrite(ok, error) && r->markAddressUsed(ok, error));
    ASSERT_TRUE(
        r->finish(ok, true, Step::Done, QString(), {}, QStringLiteral(R"({"000D01":"1000"})"), 2345, QString(), error))
        << qPrintable(error);
    AttemptStart other = kStart;
    other.station = QStringLiteral("bench-2");
    other.port = QStringLiteral("COM4");
    const qint64 failed = attempt(*r, other);
    ASSERT_TRUE(r->finish(failed, false, Step::Compare, QStringLiteral("内码读回不符"),
                          {QStringLiteral("000D02"), QStringLiteral("000803")}, QString(), 900, QString(), error));
    // Left without finish() on purpose, so it is the one row still in progress for the result
    // filter below.
    const qint64 running = attempt(*r, other);
    ASSERT_TRUE(r->setStep(running, Step::Read, error));
    // Moves only the first row back to a known time. That allows an exact comparison of startedAt
    // and puts the row before the bound of the since filter, while it stays first in the list.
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
    // Without values the list is the same but the before and after texts are left empty; the row
    // checked here does have them stored, as the lines above show.
    ReportFilter table;
    table.withValues = false;
    EXPECT_TRUE(rows(*r, table)[0].beforeValues.isEmpty());
    EXPECT_EQ(all[1].failingParams, (QStringList{"000D02", "000803"}));
    EXPECT_EQ(all[2].result, kResultInProgress);
    EXPECT_EQ(all[2].step, QStringLiteral("read"));

    ReportFilter since;
    // The first row was moved to January and falls before this bound; the other two keep the start
    // times they were given when begun.
    since.since = QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(rows(*r, since).size(), 2u);
    ReportFilter station;
    station.station = QStringLiteral("bench-2");
    EXPECT_EQ(rows(*r, station).size(), 2u);
    ReportFilter result;
    result.result = kResultInProgress;
    // Adds a second condition to the station filter, and both must hold: bench-2 has two rows, one
    // failed and one in progress, so exactly the failed one is left.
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

// A record written by the first release of the schema: its tables as that release made them and
// one row of each kind it wrote.
QStringList SchemaOneRecord(Backend backend) {
    // Only the generated key and the 64-bit column type differ between the backends; the rest of
    // the SQL is shared.
    const bool pg = backend == Backend::Postgresql;
    const QString id =
        pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString bigint = pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    // The order matters: each table comes after the one it references, and the attempts are
    // inserted before the addresses and values that point at them. Those rows refer to attempts 1
    // and 2, the first ids generated in a new table.
    return {
        QStringLiteral("CREATE TABLE kt83_schema (version INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE provision_attempt (id %1, started_at TEXT NOT NULL, station TEXT NOT NULL, "
                       "owner TEXT NOT NULL, port TEXT NOT NULL, device TEXT NOT NULL, module_version TEXT, "
                       "identity_address INTEGER, address_state TEXT, profile_name TEXT NOT NULL, "
                       "profile_hash TEXT NOT NULL, result TEXT NOT NULL, step TEXT NOT NULL, failing_params TEXT, "
                       "duration_ms %2)")
            .arg(id, bigint),
        QStringLiteral("CREATE INDEX provision_attempt_started_at ON provision_attempt (started_at)"),
        QStringLiteral("CREATE TABLE attempt_values (attempt_id %1 PRIMARY KEY REFERENCES provision_attempt (id), "
                       "before_values TEXT, after_values TEXT)")
            .arg(bigint),
        QStringLiteral("CREATE TABLE identity_address (address INTEGER PRIMARY KEY, "
                       "attempt_id %1 NOT NULL REFERENCES provision_attempt (id), "
                       "state TEXT NOT NULL CHECK (state IN ('taken', 'used')))")
            .arg(bigint),
        QStringLiteral("INSERT INTO kt83_schema (version) VALUES (1)"),
        QStringLiteral("INSERT INTO provision_attempt (started_at, station, owner, port, device, module_version, "
                       "identity_address, address_state, profile_name, profile_hash, result, step, failing_params, "
                       "duration_ms) VALUES ('2026-11-02T08:00:00.000Z', 'bench-old', 'elsewhere:4242:99', 'COM1', "
                       "'/dev/ttyUSB0', 'HB05T0', 700, 'used', 'site-A.KT83', 'ab12', 'ok', 'done', '[]', 2100)"),
        QStringLiteral("INSERT INTO provision_attempt (started_at, station, owner, port, device, module_version, "
                       "identity_address, address_state, profile_name, profile_hash, result, step, failing_params, "
                       "duration_ms) VALUES ('2026-11-02T08:01:00.000Z', 'bench-old', 'elsewhere:4242:99', 'COM2', "
                       "'/dev/ttyUSB1', 'HB05T0', 701, 'used', 'site-A.KT83', 'ab12', 'failed', 'done', "
                       "'[\"000802\"]', 2300)"),
        QStringLiteral("INSERT INTO identity_address (address, attempt_id, state) VALUES (700, 1, 'used')"),
        QStringLiteral("INSERT INTO identity_address (address, attempt_id, state) VALUES (701, 2, 'used')"),
        QStringLiteral("INSERT INTO attempt_values (attempt_id, before_values, after_values) "
                       "VALUES (1, '{\"000D01\":\"1\"}', '{\"000D01\":\"700\"}')"),
    };
}

// A record of the first schema opens: a report reads it as it is, a run upgrades it in place and
// every row, address and value stays; the new columns are empty on the old rows and filled on new
// ones.
TEST_P(ProvisionRecordTest, ASchemaOneRecordIsUpgradedInPlaceAndKeepsItsRows) {
    // Runs on the still empty database, before any ProvisionRecord has opened it; otherwise the
    // current schema would be there already and these CREATE TABLE statements would fail.
    for (const QString& statement : SchemaOneRecord(GetParam())) raw(statement);
    {
        // Comes before the run's opening, because that one upgrades the tables. The block closes
        // the reader first.
        auto reader = open(ProvisionRecord::Use::Report);
        ASSERT_TRUE(reader) << qPrintable(lastError_);
        const std::vector<AttemptRow> old = rows(*reader);
        ASSERT_EQ(old.size(), 2u);
        EXPECT_EQ(old[1].failingParams, QStringList{"000802"});
        // The old table has no pid column; 4242 is the middle part of the owner
        // 'elsewhere:4242:99'.
        EXPECT_EQ(old[0].pid, 4242);  // from the owner column
    }
    auto r = open();
    ASSERT_TRUE(r) << qPrintable(lastError_);
    const std::vector<AttemptRow> kept = rows(*r);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].station, QStringLiteral("bench-old"));
    EXPECT_EQ(kept[0].identityAddress, 700);
    EXPECT_EQ(kept[0].result, kResultOk);
    EXPECT_EQ(kept[0].afterValues, QStringLiteral(R"({"000D01":"700"})"));
    EXPECT_EQ(kept[1].result, kResultFailed);
    // The first schema had no reason column, so an old failure has none. The table still has to
    // name the failing parameter, exactly once.
    EXPECT_TRUE(kept[1].reason.isEmpty());
    EXPECT_EQ(ReportTable(kept).count(QStringLiteral("000802")), 1) << qPrintable(ReportTable(kept));

    // The upgraded record goes on: its used addresses stay used, new rows carry the new columns.
    const qint64 next = attempt(*r);
    // 700 and 701 were marked used by the old rows. Had the upgrade lost them, 700 would be handed
    // out a second time.
    EXPECT_EQ(r->takeAddress(next, IdentityRange{700, 710}).address, 702);
    QString error;
    ASSERT_TRUE(r->finish(next, false, Step::Address, QStringLiteral("身份地址 700-710 已全部分配完，停止。"), {},
                          QString(), 10, QString(), error))
        << qPrintable(error);
    const std::vector<AttemptRow> now = rows(*r);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[2].step, QStringLiteral("address"));
    EXPECT_EQ(now[2].reason, QStringLiteral("身份地址 700-710 已全部分配完，停止。"));
    EXPECT_EQ(now[2].pid, static_cast<qint64>(getpid()));
    EXPECT_FALSE(now[2].host.isEmpty());
    // Closes the upgraded record so that the next opening starts from what is stored in the
    // database.
    r.reset();
    // Opened again it is of the current schema and left as it is.
    auto again = open();
    ASSERT_TRUE(again) << qPrintable(lastError_);
    EXPECT_EQ(rows(*again).size(), 3u);
}

// A row whose process died (kill -9, a power cut) shows as interrupted with the address it holds;
// a row of this very process is still in progress.
TEST_P(ProvisionRecordTest, ARowOfADeadProcessShowsAsInterrupted) {
    auto r = open();
    ASSERT_TRUE(r) << qPrintable(lastError_);
    QString error;
    const qint64 dead = attempt(*r);
    ASSERT_EQ(r->takeAddress(dead, IdentityRange{1, 9}).address, 1);
    ASSERT_TRUE(r->beginWrite(dead, error)) << qPrintable(error);
    const qint64 alive = attempt(*r);
    QStringList owner = ProvisionRecord::thisProcessOwner().split(QLatin1Char(':'));
    ASSERT_EQ(owner.size(), 3);
    owner[1] = QStringLiteral("2147483000");  // above any pid_max: no such process
    raw(QStringLiteral("UPDATE provision_attempt SET owner = '%1' WHERE id = %2").arg(owner.join(':')).arg(dead));

    const std::vector<AttemptRow> all = rows(*r);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].result, kResultInterrupted);
    EXPECT_EQ(all[0].step, QStringLiteral("write"));
    EXPECT_EQ(all[0].identityAddress, 1);
    EXPECT_EQ(all[1].result, kResultInProgress);
    const QString table = ReportTable(all);
    EXPECT_TRUE(table.contains(QRegularExpression(QStringLiteral("\\b1\\s+interrupted\\s+write\\b"))))
        << qPrintable(table);

    ReportFilter interrupted;
    interrupted.result = kResultInterrupted;
    ASSERT_EQ(rows(*r, interrupted).size(), 1u);
    EXPECT_EQ(rows(*r, interrupted)[0].id, dead);
    ReportFilter inProgress;
    inProgress.result = kResultInProgress;
    ASSERT_EQ(rows(*r, inProgress).size(), 1u);
    EXPECT_EQ(rows(*r, inProgress)[0].id, alive);
}

// Runs each fixture test against SQLite and PostgreSQL, with the backend's name in the test name
// in place of an index.
INSTANTIATE_TEST_SUITE_P(Backends, ProvisionRecordTest, testing::Values(Backend::Sqlite, Backend::Postgresql),
                         [](const testing::TestParamInfo<Backend>& info) { return test::BackendName(info.param); });

// Needs no database: the row is filled by hand, with device, module version, duration and pid left
// unset to show how each format writes a missing value.
TEST(ProvisionReport, CsvQuotesAndJsonKeepsValuesAsObjects) {
    AttemptRow r;
    r.id = 7;
    r.startedAt = QDateTime(QDate(2026, 12, 15), QTime(8, 30, 1, 250), Qt::UTC);
    r.station = QStringLiteral("hall \"A\", bench 1");
    r.port = QStringLiteral("COM1");
    r.identityAddress = 1001;
    r.result = kResultFailed;
    r.step = QStringLiteral("compare");
    r.reason = QStringLiteral("参数写入“1”，读回“9”");
    r.failingParams = QStringList{"000D02", "000803"};
    r.beforeValues = QStringLiteral(R"({"000D01":"1","000813":"澄岚"})");
    const QString csv = ReportCsv({r});
    // Splitting on CRLF checks the line ending as well; skipping empty parts drops what follows
    // the last one, leaving the header and one row.
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("id,time,station,port,device,module_version,identity_address")));
    // The station holds a comma and quotes, so it is quoted and its quotes are doubled. The two
    // empty fields after COM1 are the unset device and module version, then comes 1001.
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("7,2026-12-15T08:30:01.250Z,\"hall \"\"A\"\", bench 1\",COM1,,,1001,")))
        << qPrintable(lines[1]);
    // The quotation marks in the reason are not the ASCII quote CSV uses, so that field stays
    // bare. The two failing parameters share one field, separated by a space.
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",failed,compare,参数写入“1”，读回“9”,000D02 000803,,")))
        << qPrintable(lines[1]);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(R"("{""000D01"":""1"",""000813"":""澄岚""}",)")));

    const QJsonArray array = QJsonDocument::fromJson(ReportJson({r})).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject o = array[0].toObject();
    EXPECT_EQ(o[QStringLiteral("identity_address")].toInt(), 1001);
    // isNull() is false for a key that is absent, so these checks require the key to be present
    // with an explicit null.
    EXPECT_TRUE(o[QStringLiteral("module_version")].isNull());
    EXPECT_TRUE(o[QStringLiteral("duration_ms")].isNull());
    EXPECT_EQ(o[QStringLiteral("before")].toObject()[QStringLiteral("000813")].toString(), QStringLiteral("澄岚"));
    EXPECT_EQ(o[QStringLiteral("failing_params")].toArray().size(), 2);
    EXPECT_EQ(o[QStringLiteral("step")].toString(), QStringLiteral("compare"));
    EXPECT_EQ(o[QStringLiteral("reason")].toString(), QStringLiteral("参数写入“1”，读回“9”"));
    EXPECT_TRUE(o[QStringLiteral("pid")].isNull());

    const QString table = ReportTable({r});
    EXPECT_TRUE(table.contains(QStringLiteral("2026-12-15 08:30:01"))) << qPrintable(table);
    EXPECT_TRUE(table.contains(QStringLiteral("compare")) && table.contains(QStringLiteral("参数写入“1”，读回“9”")))
        << qPrintable(table);
}

// A database the bench may not write, or cannot reach, stops before anything.
TEST(ProvisionRecordPostgresql, ReadOnlyOrUnreachableDatabaseIsRefused) {
    QString error;
    test::PostgresServer* server = FreshRecord::Server(error);
    ASSERT_TRUE(server) << qPrintable(error);
    const auto open = [](const QString& db, ProvisionRecord::Use use, QString& why) {
        RecordLocation l;
        EXPECT_TRUE(ParseRecordLocation(db, l, why));
        l.createIfMissing = true;
        return ProvisionRecord::open(l, use, why) != nullptr;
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
        EXPECT_FALSE(ProvisionRecord::open(l, use, error));
        EXPECT_TRUE(error.contains(path)) << qPrintable(error);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

// Only the default file is made unasked, folders and all; a report of it before the first run is
// empty and makes nothing. A mistyped path (its folders missing too) or a file that holds no record
// is refused and left as it was, however it is opened.
TEST(ProvisionRecordSqlite, OnlyTheDefaultFileIsMadeUnasked) {
    QTemporaryDir dir;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    const QString defaultPath = dir.filePath(QStringLiteral("data/kt83/provision.db"));
    RecordLocation l;
    QString error;
    for (const QString& text : {QString(), defaultPath}) {
        ASSERT_TRUE(ParseRecordLocation(text, l, error));
        EXPECT_TRUE(l.createIfMissing) << qPrintable(text);
        EXPECT_EQ(l.sqlitePath, defaultPath);
    }
    {
        auto r = ProvisionRecord::open(l, ProvisionRecord::Use::Report, error);
        ASSERT_TRUE(r) << qPrintable(error);
        EXPECT_TRUE(r->report({}, error).value().empty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("data"))));
    ASSERT_TRUE(ProvisionRecord::open(l, ProvisionRecord::Use::Run, error)) << qPrintable(error);
    EXPECT_TRUE(QFile::exists(defaultPath));
    if (oldData.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", oldData);
    }

    const QString emptyFile = dir.filePath(QStringLiteral("empty.db"));
    ASSERT_TRUE(QFile(emptyFile).open(QIODevice::WriteOnly));
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        {dir.filePath(QStringLiteral("nonexistent/dir/x.db")), "不存在"},
        {emptyFile, "没有配置记录的数据表"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ParseRecordLocation(c.path, l, error));
        EXPECT_FALSE(l.createIfMissing);
        for (ProvisionRecord::Use use : {ProvisionRecord::Use::Run, ProvisionRecord::Use::Report}) {
            bool missing = false;
            error.clear();
            EXPECT_FALSE(ProvisionRecord::open(l, use, error, &missing));
            EXPECT_TRUE(missing);
            EXPECT_EQ(error, QStringLiteral("记录数据库 %1：%2（未新建）").arg(c.path, QString::fromUtf8(c.says)));
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nonexistent"))));
    EXPECT_EQ(QFileInfo(emptyFile).size(), 0);
}

}  // namespace
}  // namespace kt83::provision
