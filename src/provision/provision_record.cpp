/*
 * Stores provisioning attempts and the identity addresses given to them, in SQLite or PostgreSQL.
 * open() connects and either creates, upgrades and test-writes the schema (Use::Run) or only looks
 * at it (Use::Report). An attempt's row is then made by beginAttempt, and its id is what the later
 * calls, up to finish, work on. No two attempts hold the same address, because takeAddress picks
 * and inserts it in one transaction and the address is the table's primary key. Whether an address
 * may be given back depends on the step stored for its attempt, which is why steps are written as
 * they begin.
 */
#include "provision/provision_record.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <cerrno>

namespace kt83::provision {

namespace {

// How long SQLite waits for another process's write transaction before giving up.
constexpr int kSqliteBusyTimeoutMs = 30000;
constexpr int kWalRetryMs = 20;
// The PostgreSQL advisory lock that makes taking an address one at a time across benches ("KT83").
constexpr qint64 kAddressLockKey = 0x4B543833;

// UTC in a fixed width with milliseconds, so comparing the stored texts compares the times. The
// since filter and the ORDER BY of report() both rely on that, and parseStartedAt relies on the
// width.
QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// The start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat), or empty.
QString processStartTime(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return QString();
    const QByteArray line = stat.readAll();
    // The command name is in parentheses and may itself hold blanks and parentheses.
    const int close = line.lastIndexOf(')');
    if (close < 0) return QString();
    // Skipping the parenthesis and the blank makes the state field number 0 of the split: "42 (a
    // b) S 1 ..." is cut to "S 1 ...". Field 22 is then index 22 - 3 = 19.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int kStartTimeAfterName = 19;  // field 22, counted from field 3 (the state)
    return fields.size() > kStartTimeAfterName ? QString::fromLatin1(fields[kStartTimeAfterName]) : QString();
}

// First part of the owner text. ownerIsAlive compares it with the stored one, so it has to come
// out the same in every process of a machine; the host name stands in where the system has no id.
QString machineId() {
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? QSysInfo::machineHostName() : QString::fromLatin1(id);
}

QStringList schemaStatements(bool postgresql) {
    const QString id =
        postgresql ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    // Columns that refer to an attempt's id need 64 bits on PostgreSQL to match BIGSERIAL;
    // SQLite's INTEGER holds 64 bits already.
    const QString bigint = postgresql ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    // The order matters: provision_attempt comes before the tables that reference it. ensureSchema
    // runs the whole list in one transaction, so a failure part way leaves no half-made schema. A
    // column added here also needs a step in upgradeStatements, or databases made earlier will
    // lack it.
    return {
        QStringLiteral("CREATE TABLE kt83_schema (version INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE provision_attempt ("
                       "id %1, started_at TEXT NOT NULL, station TEXT NOT NULL, owner TEXT NOT NULL, "
                       "port TEXT NOT NULL, device TEXT NOT NULL, module_version TEXT, identity_address INTEGER, "
                       "address_state TEXT, profile_name TEXT NOT NULL, profile_hash TEXT NOT NULL, "
                       "result TEXT NOT NULL, step TEXT NOT NULL, failing_params TEXT, duration_ms %2, "
                       "reason TEXT, host TEXT, pid %2, trace TEXT)")
            .arg(id, bigint),
        QStringLiteral("CREATE INDEX provision_attempt_started_at ON provision_attempt (started_at)"),
        // The values read before and after are most of an attempt's bytes: kept apart, they do not
        // slow a report that leaves them out.
        QStringLiteral("CREATE TABLE attempt_values (attempt_id %1 PRIMARY KEY REFERENCES provision_attempt (id), "
                       "before_values TEXT, after_values TEXT)")
            .arg(bigint),
        QStringLiteral("CREATE TABLE identity_address (address INTEGER PRIMARY KEY, "
                       "attempt_id %1 NOT NULL REFERENCES provision_attempt (id), "
                       "state TEXT NOT NULL CHECK (state IN ('taken', 'used')))")
            .arg(bigint),
        QStringLiteral("INSERT INTO kt83_schema (version) VALUES (%1)").arg(kSchemaVersion),
    };
}

// From one schema version to the next, each list run in one transaction with the version's
// update; the rows stay as they are.
QStringList upgradeStatements(int from, bool postgresql) {
    const QString bigint = postgresql ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    // upgradeSchema raises the stored version even when the list is empty. A new kSchemaVersion
    // that changes tables therefore needs its own case here, or the number would claim columns
    // that do not exist.
    switch (from) {
        case 1:
            // Rows of schema 1 say "done" for every finished attempt and name no reason; their
            // owner column still tells whether their process runs.
            return {QStringLiteral("ALTER TABLE provision_attempt ADD COLUMN reason TEXT"),
                    QStringLiteral("ALTER TABLE provision_attempt ADD COLUMN host TEXT"),
                    QStringLiteral("ALTER TABLE provision_attempt ADD COLUMN pid %1").arg(bigint),
                    QStringLiteral("ALTER TABLE provision_attempt ADD COLUMN trace TEXT")};
        default:
            return {};
    }
}

// The select list and tables of a report; the values are joined only when they are shown.
QString reportSource(bool withValues, int schema) {
    // Every variant yields the same 21 columns in the same order, because rowOf reads them by
    // position. NULL fills the two value columns when they are not wanted and the last four when
    // the schema is still version 1, which a report reads without upgrading. The WHERE 1 = 1 lets
    // report() append each filter as another AND.
    return QStringLiteral(
               "SELECT a.id, a.started_at, a.station, a.port, a.device, a.module_version, a.identity_address, "
               "a.address_state, a.profile_name, a.profile_hash, %1, a.result, a.step, a.failing_params, "
               "a.duration_ms, a.owner, %3 FROM provision_attempt a%2 WHERE 1 = 1")
        .arg(withValues ? QStringLiteral("v.before_values, v.after_values") : QStringLiteral("NULL, NULL"),
             withValues ? QStringLiteral(" LEFT JOIN attempt_values v ON v.attempt_id = a.id") : QString(),
             schema >= 2 ? QStringLiteral("a.reason, a.host, a.pid, a.trace")
                         : QStringLiteral("NULL, NULL, NULL, NULL"));
}

// The lowest address of a range that no row holds; bound: first, first, last, last.
const QString kLowestFreeAddress = QStringLiteral(
    "SELECT MIN(c.a) FROM (SELECT CAST(? AS INTEGER) AS a UNION ALL "
    "SELECT address + 1 FROM identity_address WHERE address >= ? AND address < ?) c "
    "WHERE c.a <= ? AND NOT EXISTS (SELECT 1 FROM identity_address u WHERE u.address = c.a)");

// The process id of an owner text ("machine:pid:start"), for rows written before the pid column.
std::optional<qint64> pidOfOwner(const QString& owner) {
    // A text without exactly three parts, or with a middle part that is not a number, gives
    // nullopt, as ok then stays false.
    const QStringList parts = owner.split(QLatin1Char(':'));
    bool ok = false;
    const qint64 pid = parts.size() == 3 ? parts[1].toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(pid) : std::nullopt;
}

// started_at as written by nowText(); the general ISO parser is the slow part of a long report.
QDateTime parseStartedAt(const QString& text) {
    static const QLatin1String shape("0000-00-00T00:00:00.000Z");
    // Only the length and the T are checked before the digits are taken from fixed places: the
    // year at 0, the month at 5, the day at 8, the hour at 11, the milliseconds at 20. Text of
    // another length goes to the general parser.
    if (text.size() != shape.size() || text[10] != QLatin1Char('T'))
        return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
    const auto n = [&](int at, int len) { return QStringView(text).mid(at, len).toInt(); };
    return QDateTime(QDate(n(0, 4), n(5, 2), n(8, 2)), QTime(n(11, 2), n(14, 2), n(17, 2), n(20, 3)), Qt::UTC);
}

}  // namespace

// These texts are stored in the step column and read back by stepFromText. Changing one makes
// existing rows unreadable as steps: stepOf then takes them for Done and recoverInterrupted passes
// them over, so their addresses stay held.
QString StepText(Step step) {
    switch (step) {
        case Step::Search:
            return QStringLiteral("search");
        case Step::Read:
            return QStringLiteral("read");
        case Step::Address:
            return QStringLiteral("address");
        case Step::Write:
            return QStringLiteral("write");
        case Step::ReadBack:
            return QStringLiteral("read-back");
        case Step::Compare:
            return QStringLiteral("compare");
        case Step::Done:
            return QStringLiteral("done");
    }
    return QString();
}

namespace {

std::optional<Step> stepFromText(const QString& text) {
    // Goes through StepText so that the two directions cannot drift apart. A step added to the
    // enum must be added to this list too, or its stored text reads back as nullopt.
    for (Step s : {Step::Search, Step::Read, Step::Address, Step::Write, Step::ReadBack, Step::Compare, Step::Done}) {
        if (StepText(s) == text) return s;
    }
    return std::nullopt;
}

}  // namespace

// Machine, process id and process start time, joined by colons. The start time tells this process
// from a later one that was given the same id.
QString ProvisionRecord::thisProcessOwner() {
    const qint64 pid = getpid();
    return QStringLiteral("%1:%2:%3").arg(machineId()).arg(pid).arg(processStartTime(pid));
}

// Doubt counts as alive. recoverInterrupted gives back the address of an owner reported dead, and
// doing that under a running process would let a second module get the same address.
bool ProvisionRecord::ownerIsAlive(const QString& owner) {
    const QStringList parts = owner.split(QLatin1Char(':'));
    // Another machine's process cannot be seen from here: it is taken to be alive.
    if (parts.size() != 3 || parts[0] != machineId()) return true;
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    // kill() takes 0 and negative numbers as process groups, so such an id must not reach the call
    // below.
    if (!ok || pid <= 0) return true;
    // Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH means it does
    // not: EPERM, for one, comes from a living process of another user.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    const QString start = processStartTime(pid);
    // Gone between the two looks, or a new process under the dead one's id.
    return !start.isEmpty() && start == parts[2];
}

ProvisionRecord::ProvisionRecord(const RecordLocation& location, const QString& connectionName)
    : location_(location), connectionName_(connectionName) {}

// Qt wants no QSqlDatabase object left on a connection when it is removed, so the member is
// emptied first. db_ is invalid here when no connection was added, for example for a report on a
// file that does not exist yet.
ProvisionRecord::~ProvisionRecord() {
    if (db_.isValid()) db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

std::unique_ptr<ProvisionRecord> ProvisionRecord::open(const RecordLocation& location, Use use, QString& error,
                                                       bool* missing) {
    // Qt keeps connections by name, and adding one under a name in use replaces it. The counter
    // gives each record of the process a name of its own.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("kt83-provision-%1").arg(++serial);
    std::unique_ptr<ProvisionRecord> record(new ProvisionRecord(location, name));
    const bool connected = record->connect(use, error);
    // Set on failure as well, so the caller can tell a record that is not there from one that
    // cannot be used. On failure the record is destroyed on return, which closes and removes its
    // connection.
    if (missing) *missing = record->missing_;
    if (!connected) return nullptr;
    return record;
}

QString ProvisionRecord::failure(const QString& what, const QString& detail) const {
    // The three texts go in with a single arg() call, so a "%1" inside a path or a driver's
    // message is not taken for a place to fill.
    return QStringLiteral("记录数据库 %1：%2（%3）").arg(location_.display, what, detail.trimmed());
}

// Only registers the connection; connect() opens it. Settings left empty are not passed on, so
// libpq falls back to its own defaults for them, such as its environment variables and password
// file.
void ProvisionRecord::addPostgresql() {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
    db_.setDatabaseName(location_.database);
    if (!location_.host.isEmpty()) db_.setHostName(location_.host);
    if (location_.port > 0) db_.setPort(location_.port);
    if (!location_.user.isEmpty()) db_.setUserName(location_.user);
    if (!location_.password.isEmpty()) db_.setPassword(location_.password);
    db_.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=kt83ctl"));
}

// True has two meanings: a connection was registered in db_, or empty_ was set and db_ stays
// invalid. The caller has to look at empty_ before it opens db_.
bool ProvisionRecord::addSqlite(Use use, QString& error) {
    const QFileInfo file(location_.sqlitePath);
    if (!file.exists()) {
        // Checked before anything is made: a mistyped path leaves no folder and no file behind.
        if (!location_.createIfMissing) {
            missing_ = true;
            error = failure(QStringLiteral("不存在"), QStringLiteral("未新建"));
            return false;
        }
        // A report on a record that does not exist yet is simply empty. Opening the connection
        // would create the file.
        if (use == Use::Report) {
            empty_ = true;
            return true;
        }
    }
    if (file.exists() && !file.isFile()) {
        error = failure(QStringLiteral("无法打开"), QStringLiteral("不是普通文件"));
        return false;
    }
    if (!QDir().mkpath(file.absolutePath())) {
        error = failure(QStringLiteral("无法创建文件夹"), file.absolutePath());
        return false;
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(location_.sqlitePath);
    // With this set, a statement that meets another process's lock waits up to 30 s before it
    // reports busy. BEGIN IMMEDIATE in begin() counts on it when several processes take addresses
    // at once.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs));
    return true;
}

namespace {
// SQLite's "busy" and "locked": another process holds the file for a moment.
bool isBusy(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}
}  // namespace

// The journal mode is kept in the database file, so only a run changes it. The other two settings
// belong to the connection and have to be made each time it is opened.
bool ProvisionRecord::sqlitePragmas(Use use, QString& error) {
    if (use == Use::Run) {
        // WAL lets a report read while a bench writes; FULL makes each commit survive a power loss,
        // not only a killed process.
        // A new file can only turn to WAL while no other process reads it; SQLite then answers
        // with the old mode instead of waiting, so it is asked again until the busy time-out.
        QSqlQuery q(db_);
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            bool wal = false;
            if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next()) {
                wal = q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            } else if (!isBusy(q.lastError())) {
                error = failure(QStringLiteral("无法使用"), q.lastError().text());
                return false;
            }
            q.finish();
            if (wal) break;
            // The time is looked at after a try, so there is at least one. A busy error and an
            // answer with the old mode both lead here, and the loop goes on in steps of 20 ms
            // until more than 30 s have passed.
            if (waited.elapsed() > kSqliteBusyTimeoutMs) {
                error = failure(QStringLiteral("无法使用"), QStringLiteral("不能切换到 WAL 日志"));
                return false;
            }
            QThread::msleep(kWalRetryMs);
        }
        if (!exec(QStringLiteral("PRAGMA synchronous=FULL"), {}, error)) return false;
    }
    // SQLite leaves foreign keys unchecked unless each connection asks for it, and ignores the
    // request inside a transaction. It is therefore made here, before the first begin().
    return exec(QStringLiteral("PRAGMA foreign_keys=ON"), {}, error);
}

// Returns 0 when there is no kt83_schema table and nullopt when the question itself failed.
// Callers must keep the two apart: ensureSchema answers 0 by creating the tables.
std::optional<int> ProvisionRecord::schemaVersion(QString& error) {
    QSqlQuery q(db_);
    // Both queries ask whether the table exists without touching it. On PostgreSQL a failed SELECT
    // from a table that is not there would abort the transaction ensureSchema has open.
    const QString sql = isPostgresql()
                            ? QStringLiteral("SELECT to_regclass('kt83_schema') IS NOT NULL")
                            : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'kt83_schema'");
    if (!q.exec(sql) || !q.next()) {
        error = failure(QStringLiteral("无法读取"), q.lastError().text());
        return std::nullopt;
    }
    if (!q.value(0).toBool()) return 0;
    q.finish();
    QSqlQuery v(db_);
    if (!v.exec(QStringLiteral("SELECT MAX(version) FROM kt83_schema")) || !v.next()) {
        error = failure(QStringLiteral("无法读取"), v.lastError().text());
        return std::nullopt;
    }
    return v.value(0).toInt();
}

QString ProvisionRecord::newerSchemaRefusal(int version, const QString& consequence) const {
    return failure(
        QStringLiteral("格式版本为 %1，本程序只认识到版本 %2，请使用更新的 kt83ctl").arg(version).arg(kSchemaVersion),
        consequence);
}

bool ProvisionRecord::connect(Use use, QString& error) {
    const QString driver = isPostgresql() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        error =
            failure(QStringLiteral("无法使用"),
                    QStringLiteral("缺少 Qt 的 %1 驱动 %2")
                        .arg(isPostgresql() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
                             isPostgresql() ? QStringLiteral("libqt6sql6-psql") : QStringLiteral("libqt6sql6-sqlite")));
        return false;
    }
    if (isPostgresql()) {
        addPostgresql();
    } else if (!addSqlite(use, error)) {
        return false;
    } else if (empty_) {
        return true;
    }
    if (!db_.open()) {
        error = failure(QStringLiteral("无法连接"), db_.lastError().text());
        return false;
    }
    // Before the pragmas, which would turn an empty file into a database.
    if (!location_.createIfMissing && !recordIsThere(error)) return false;
    if (!isPostgresql() && !sqlitePragmas(use, error)) return false;
    // A run must be able to create, upgrade and write, so all of that is tried now, before the
    // record is handed to the caller. The lines below are for a report, which makes no schema and
    // upgrades none.
    if (use == Use::Run) return ensureSchema(error) && proveWritable(error);
    const std::optional<int> version = schemaVersion(error);
    if (!version) return false;
    if (*version > kSchemaVersion) {
        error = newerSchemaRefusal(*version, QStringLiteral("未读取任何记录"));
        return false;
    }
    // A database without the record's tables makes an empty report, just as a file that does not
    // exist does.
    empty_ = *version == 0;
    // Kept because a report reads an older schema as it stands; reportSource picks its columns by
    // this number.
    schema_ = *version;
    return true;
}

bool ProvisionRecord::recordIsThere(QString& error) {
    const std::optional<int> version = schemaVersion(error);
    if (!version) return false;
    if (*version > 0) return true;
    // A database (or SQLite file) that exists but holds no record: perhaps the wrong one.
    missing_ = true;
    error = failure(QStringLiteral("没有配置记录的数据表"), QStringLiteral("未新建"));
    return false;
}

// Runs one statement and leaves transactions to the caller, who must roll back on false if one is
// open. An UPDATE or DELETE that matches no row still counts as success, so an unknown attempt id
// is not noticed here. Values are bound in the order of the question marks.
bool ProvisionRecord::exec(const QString& sql, const QVariantList& values, QString& error) {
    QSqlQuery q(db_);
    // PostgreSQL prepares only queries, never schema statements.
    if (values.isEmpty()) {
        if (q.exec(sql)) return true;
        error = failure(QStringLiteral("操作失败"), q.lastError().text());
        return false;
    }
    if (!q.prepare(sql)) {
        error = failure(QStringLiteral("操作失败"), q.lastError().text());
        return false;
    }
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        error = failure(QStringLiteral("操作失败"), q.lastError().text());
        return false;
    }
    return true;
}

// Must be matched by one commit() or rollback() on every path. Neither database nests
// transactions: SQLite refuses a second BEGIN, and PostgreSQL carries on in the first one.
bool ProvisionRecord::begin(QString& error) {
    QSqlQuery q(db_);
    // SQLite: IMMEDIATE takes the write lock now, so two processes never both read an address as
    // free; the other one waits (busy time-out) instead.
    if (!q.exec(isPostgresql() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) {
        error = failure(QStringLiteral("无法开始事务"), q.lastError().text());
        return false;
    }
    return true;
}

bool ProvisionRecord::commit(QString& error) {
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        error = failure(QStringLiteral("无法提交"), q.lastError().text());
        // A COMMIT that fails, for example because SQLite is busy, can leave the transaction open,
        // and the next begin() would then fail. The error text is taken first, so it tells why the
        // commit failed.
        rollback();
        return false;
    }
    return true;
}

// The result is ignored: callers have already filled in their error, and a failed rollback would
// not change what they report. PostgreSQL accepts no other work on the connection after a failed
// statement until this has run.
void ProvisionRecord::rollback() {
    QSqlQuery q(db_);
    q.exec(QStringLiteral("ROLLBACK"));
}

bool ProvisionRecord::ensureSchema(QString& error) {
    if (!begin(error)) return false;
    // Without the lock two benches starting together on a new database could both find no schema
    // and both create it. The version is read after the lock is held, so the second bench sees
    // what the first one committed. On SQLite, BEGIN IMMEDIATE does the same job.
    if (isPostgresql() && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kAddressLockKey}, error)) {
        rollback();
        return false;
    }
    const std::optional<int> version = schemaVersion(error);
    if (!version) {
        rollback();
        return false;
    }
    if (*version > kSchemaVersion) {
        rollback();
        error = newerSchemaRefusal(*version, QStringLiteral("未做任何改动"));
        return false;
    }
    // Nothing was changed, but the transaction still has to end, which also lets the lock go.
    if (*version == kSchemaVersion) return commit(error);
    if (*version > 0) {
        // One version at a time: from 1 to 3 would run the list for 1 and then the list for 2. All
        // of them share the transaction, so a failure leaves the database at the version it had.
        for (int from = *version; from < kSchemaVersion; ++from) {
            if (!upgradeSchema(from, error)) {
                rollback();
                return false;
            }
        }
        return commit(error);
    }
    for (const QString& statement : schemaStatements(isPostgresql())) {
        if (!exec(statement, {}, error)) {
            rollback();
            return false;
        }
    }
    return commit(error);
}

bool ProvisionRecord::upgradeSchema(int from, QString& error) {
    for (const QString& statement : upgradeStatements(from, isPostgresql())) {
        if (!exec(statement, {}, error)) return false;
    }
    // No WHERE is needed, as the table holds the single row that schemaStatements inserted.
    return exec(QStringLiteral("UPDATE kt83_schema SET version = ?"), {from + 1}, error);
}

// Everything happens in one transaction that is rolled back even on success, so no test row stays
// and no other connection sees one. On PostgreSQL the row still uses up an id, because sequences
// do not roll back; gaps between attempt ids are therefore normal.
bool ProvisionRecord::proveWritable(QString& error) {
    // A read-only file, a read-only server or missing rights show only when something is written:
    // write a row into each table and take it back.
    if (!begin(error)) return false;
    QSqlQuery q(db_);
    q.prepare(
        QStringLiteral("INSERT INTO provision_attempt (started_at, station, owner, port, device, profile_name, "
                       "profile_hash, result, step) VALUES (?, '', ?, '', '', '', '', ?, ?) RETURNING id"));
    for (const QVariant& v : QVariantList{nowText(), thisProcessOwner(), kResultInProgress, StepText(Step::Search)})
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        error = failure(QStringLiteral("不可写入"), q.lastError().text());
        q.finish();
        rollback();
        return false;
    }
    const qint64 id = q.value(0).toLongLong();
    q.finish();
    // Both rows refer to the attempt inserted above, which the foreign keys demand.
    for (const QString& sql :
         {QStringLiteral("INSERT INTO identity_address (address, attempt_id, state) VALUES (-1, ?, 'taken')"),
          QStringLiteral("INSERT INTO attempt_values (attempt_id) VALUES (?)")}) {
        QSqlQuery probe(db_);
        probe.prepare(sql);
        probe.addBindValue(id);
        if (!probe.exec()) {
            error = failure(QStringLiteral("不可写入"), probe.lastError().text());
            probe.finish();
            rollback();
            return false;
        }
    }
    rollback();
    return true;
}

// A single statement outside any transaction, so the row is stored at once and survives the end of
// the process. It starts as in progress with this process as its owner. If the process dies before
// finish(), that owner is what lets a report show the attempt as interrupted. An empty module
// version is stored as NULL.
std::optional<qint64> ProvisionRecord::beginAttempt(const AttemptStart& start, QString& error) {
    QSqlQuery q(db_);
    q.prepare(
        QStringLiteral("INSERT INTO provision_attempt (started_at, station, owner, host, pid, port, device, "
                       "module_version, profile_name, profile_hash, result, step) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    for (const QVariant& v :
         QVariantList{nowText(), start.station, thisProcessOwner(), QSysInfo::machineHostName(),
                      static_cast<qint64>(getpid()), start.port, start.device,
                      start.moduleVersion.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : start.moduleVersion,
                      start.profileName, start.profileHash, kResultInProgress, StepText(Step::Search)})
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        error = failure(QStringLiteral("无法记录"), q.lastError().text());
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

bool ProvisionRecord::setStep(qint64 attempt, Step step, QString& error) {
    return exec(QStringLiteral("UPDATE provision_attempt SET step = ? WHERE id = ?"), {StepText(step), attempt}, error);
}

bool ProvisionRecord::setModule(qint64 attempt, const QString& moduleVersion, const QString& beforeValues,
                                QString& error) {
    // The version and the values are stored together or not at all. The values row may or may not
    // exist yet, hence the insert that turns into an update; it sets before_values only, as
    // finish() sets only after_values.
    if (!begin(error)) return false;
    if (!exec(QStringLiteral("UPDATE provision_attempt SET module_version = ? WHERE id = ?"), {moduleVersion, attempt},
              error) ||
        !exec(QStringLiteral("INSERT INTO attempt_values (attempt_id, before_values) VALUES (?, ?) "
                             "ON CONFLICT (attempt_id) DO UPDATE SET before_values = excluded.before_values"),
              {attempt, beforeValues}, error)) {
        rollback();
        return false;
    }
    return commit(error);
}

// Only a look: nothing is reserved, and another process may take the address named in next before
// this one does. Addresses count as gone whether they are taken or used; a released one has no row
// and counts as free.
std::optional<RangeLeft> ProvisionRecord::rangeLeft(const IdentityRange& range, QString& error) {
    RangeLeft left;
    if (empty_) {
        left.next = range.first;
        left.left = range.size();
        return left;
    }
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM identity_address WHERE address >= ? AND address <= ?"));
    q.addBindValue(range.first);
    q.addBindValue(range.last);
    if (!q.exec() || !q.next()) {
        error = failure(QStringLiteral("无法读取身份地址"), q.lastError().text());
        return std::nullopt;
    }
    left.left = range.size() - q.value(0).toInt();
    q.finish();
    // The candidates are the first address and each held address plus one. For the range 10-13
    // with 10, 11 and 13 held they are 10, 11 and 12; the 13 adds none, being the last. Of these
    // only 12 has no row, so 12 is the answer. With 12 held too, no candidate is left and MIN
    // gives NULL.
    q.prepare(kLowestFreeAddress);
    for (const QVariant& v : QVariantList{range.first, range.first, range.last, range.last}) q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        error = failure(QStringLiteral("无法读取身份地址"), q.lastError().text());
        return std::nullopt;
    }
    if (!q.value(0).isNull()) left.next = q.value(0).toInt();
    return left;
}

// Ends in one of three ways: address set, rangeFull set with an error text, or an error alone. The
// caller has to test rangeFull first, because a full range is the planned end of a run and not a
// failure of the database.
AddressTake ProvisionRecord::takeAddress(qint64 attempt, const IdentityRange& range) {
    AddressTake take;
    if (!begin(take.error)) return take;
    // PostgreSQL: the free address has no row yet that SELECT ... FOR UPDATE could lock, so two
    // benches could both pick it and one would fail on the key. A transaction-scoped advisory lock
    // makes the pick one at a time; it is let go at commit, rollback, or when a bench's connection
    // dies. The primary key stays the last guard.
    if (isPostgresql() && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kAddressLockKey}, take.error)) {
        rollback();
        return take;
    }
    QSqlQuery q(db_);
    q.prepare(kLowestFreeAddress);
    for (const QVariant& v : QVariantList{range.first, range.first, range.last, range.last}) q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        take.error = failure(QStringLiteral("无法分配身份地址"), q.lastError().text());
        q.finish();
        rollback();
        return take;
    }
    const QVariant free = q.value(0);
    q.finish();
    // MIN over no rows still returns one row, holding NULL, so a full range shows here and not as
    // a missing row above.
    if (free.isNull()) {
        rollback();
        take.rangeFull = true;
        take.error = QStringLiteral("身份地址 %1-%2 已全部分配完，停止。").arg(range.first).arg(range.last);
        return take;
    }
    const int address = free.toInt();
    // The address row and the attempt's own columns change in the same transaction, so an address
    // is not held without its attempt saying so. The step is stored along with them, which spares
    // a separate setStep.
    if (!exec(QStringLiteral("INSERT INTO identity_address (address, attempt_id, state) VALUES (?, ?, 'taken')"),
              {address, attempt}, take.error) ||
        !exec(QStringLiteral("UPDATE provision_attempt SET identity_address = ?, address_state = 'taken', step = ? "
                             "WHERE id = ?"),
              {address, StepText(Step::Address), attempt}, take.error)) {
        rollback();
        return take;
    }
    if (!commit(take.error)) return take;
    // Set only once the commit went through: an address handed out before that could be given to
    // another module after a failure.
    take.address = address;
    return take;
}

// Counts without a lock, for the range 10-13 with three rows held: 13 - 10 + 1 - 3 = 1. Another
// process may take that last one before the module is read, so takeAddress can still find the
// range full after a positive answer here.
std::optional<int> ProvisionRecord::addressesLeft(const IdentityRange& range, QString& error) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM identity_address WHERE address >= ? AND address <= ?"));
    q.addBindValue(range.first);
    q.addBindValue(range.last);
    if (!q.exec() || !q.next()) {
        error = failure(QStringLiteral("无法读取"), q.lastError().text());
        return std::nullopt;
    }
    return range.last - range.first + 1 - q.value(0).toInt();
}

// When found comes back false, error is set and the returned step means nothing.
Step ProvisionRecord::stepOf(qint64 attempt, bool& found, QString& error) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT step FROM provision_attempt WHERE id = ?"));
    q.addBindValue(attempt);
    found = false;
    if (!q.exec()) {
        error = failure(QStringLiteral("无法读取"), q.lastError().text());
        return Step::Search;
    }
    if (!q.next()) {
        error = failure(QStringLiteral("无此记录"), QString::number(attempt));
        return Step::Search;
    }
    found = true;
    // A text that is no known step counts as Done, the latest one, so releaseAddress keeps the
    // address where it cannot tell how far the attempt got.
    return stepFromText(q.value(0).toString()).value_or(Step::Done);
}

// This has to be stored before the first write goes to the module. From then on releaseAddress
// refuses and recoverInterrupted passes the attempt over, so the address stays held even if the
// process dies before anything was sent.
bool ProvisionRecord::beginWrite(qint64 attempt, QString& error) { return setStep(attempt, Step::Write, error); }

// Changes the state in both tables together. For an attempt without an address both updates match
// nothing and the call still succeeds.
bool ProvisionRecord::markAddressUsed(qint64 attempt, QString& error) {
    if (!begin(error)) return false;
    if (!exec(QStringLiteral("UPDATE identity_address SET state = 'used' WHERE attempt_id = ?"), {attempt}, error) ||
        !exec(QStringLiteral("UPDATE provision_attempt SET address_state = 'used' WHERE id = ? AND "
                             "identity_address IS NOT NULL"),
              {attempt}, error)) {
        rollback();
        return false;
    }
    return commit(error);
}

// Deleting the row is what frees the address: it may be the very next one takeAddress picks. The
// attempt keeps the number in its own row, marked released, so the history still shows what it
// had.
bool ProvisionRecord::releaseAddress(qint64 attempt, QString& error) {
    if (!begin(error)) return false;
    bool found = false;
    const Step step = stepOf(attempt, found, error);
    if (!found) {
        rollback();
        return false;
    }
    // Compares by the order of the Step enum, so a step added to it must be placed according to
    // whether the module can already have received the address.
    if (step >= Step::Write) {
        rollback();
        error = failure(QStringLiteral("身份地址不能收回"), QStringLiteral("写入已开始，模块可能已收到它"));
        return false;
    }
    // Both statements ask for the state taken. An address already used stays, and a second release
    // of the same attempt finds nothing and succeeds.
    if (!exec(QStringLiteral("DELETE FROM identity_address WHERE attempt_id = ? AND state = 'taken'"), {attempt},
              error) ||
        !exec(QStringLiteral("UPDATE provision_attempt SET address_state = 'released' WHERE id = ? AND "
                             "address_state = 'taken'"),
              {attempt}, error)) {
        rollback();
        return false;
    }
    return commit(error);
}

// Stores the result, the end step and the values read after the write in one transaction. With ok
// the step becomes done whatever endStep says. The address is left as it is, so a failed attempt
// goes on holding the one it took.
bool ProvisionRecord::finish(qint64 attempt, bool ok, Step endStep, const QString& reason,
                             const QStringList& failingParams, const QString& afterValues, qint64 durationMs,
                             const QString& traceFile, QString& error) {
    // A JSON array, "[]" when nothing failed; rowOf tells an empty list by that length.
    const QString failing =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(failingParams)).toJson(QJsonDocument::Compact));
    if (!begin(error)) return false;
    if (!exec(QStringLiteral("UPDATE provision_attempt SET result = ?, step = ?, reason = ?, failing_params = ?, "
                             "duration_ms = ?, trace = ? WHERE id = ?"),
              {ok ? kResultOk : kResultFailed, StepText(ok ? Step::Done : endStep),
               reason.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : reason, failing, durationMs,
               traceFile.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : traceFile, attempt},
              error) ||
        !exec(QStringLiteral("INSERT INTO attempt_values (attempt_id, after_values) VALUES (?, ?) "
                             "ON CONFLICT (attempt_id) DO UPDATE SET after_values = excluded.after_values"),
              {attempt, afterValues}, error)) {
        rollback();
        return false;
    }
    return commit(error);
}

// Gives back the addresses of attempts whose process died before writing began, and returns how
// many, or -1 on an error. Each release is its own transaction, so those made before an error
// stay. The rows keep the result in progress, which a report turns into interrupted, but their
// address state is now released, so the next call does not pick them again.
int ProvisionRecord::recoverInterrupted(QString& error) {
    QSqlQuery q(db_);
    q.prepare(
        QStringLiteral("SELECT id, owner, step FROM provision_attempt WHERE result = ? AND address_state = 'taken'"));
    q.addBindValue(kResultInProgress);
    if (!q.exec()) {
        error = failure(QStringLiteral("无法读取"), q.lastError().text());
        return -1;
    }
    QList<qint64> dead;
    while (q.next()) {
        const std::optional<Step> step = stepFromText(q.value(2).toString());
        // All three must hold: the step is readable, it comes before the write and the owner is
        // dead. A dead process that stopped at "address" gives its address back; one that stopped
        // at "write" does not, because the module may hold it.
        if (step && *step < Step::Write && !ownerIsAlive(q.value(1).toString())) dead << q.value(0).toLongLong();
    }
    // The ids are collected and the query closed first, as releaseAddress opens transactions of
    // its own and changes the rows this query selects.
    q.finish();
    int released = 0;
    for (qint64 attempt : dead) {
        if (!releaseAddress(attempt, error)) return -1;
        ++released;
    }
    return released;
}

namespace {

// One row of a report's query (reportSource's columns).
AttemptRow rowOf(const QSqlQuery& q) {
    // The numbers are places in reportSource's select list; a column added there in the middle
    // shifts all that follow here.
    AttemptRow r;
    r.id = q.value(0).toLongLong();
    r.startedAt = parseStartedAt(q.value(1).toString());
    r.station = q.value(2).toString();
    r.port = q.value(3).toString();
    r.device = q.value(4).toString();
    r.moduleVersion = q.value(5).toString();
    if (!q.value(6).isNull()) r.identityAddress = q.value(6).toInt();
    r.addressState = q.value(7).toString();
    r.profileName = q.value(8).toString();
    r.profileHash = q.value(9).toString();
    r.beforeValues = q.value(10).toString();
    r.afterValues = q.value(11).toString();
    r.result = q.value(12).toString();
    r.step = q.value(13).toString();
    const QString failing = q.value(14).toString();
    // "[]" is two characters long, so this skips the parser for an empty list and for NULL, which
    // reads as an empty text.
    if (failing.size() > 2) {
        for (const auto& v : QJsonDocument::fromJson(failing.toUtf8()).array()) r.failingParams << v.toString();
    }
    if (!q.value(15).isNull()) r.durationMs = q.value(15).toLongLong();
    const QString owner = q.value(16).toString();
    r.reason = q.value(17).toString();
    r.host = q.value(18).toString();
    r.traceFile = q.value(20).toString();
    // Rows from schema 1 have no pid of their own, but their owner text holds one.
    r.pid = q.value(19).isNull() ? pidOfOwner(owner) : std::optional<qint64>(q.value(19).toLongLong());
    // Whether its process still runs is asked when it is shown: a stored "interrupted" could not
    // be trusted by the next look.
    if (r.result == kResultInProgress && !ProvisionRecord::ownerIsAlive(owner)) r.result = kResultInterrupted;
    return r;
}

}  // namespace

std::optional<std::vector<AttemptRow>> ProvisionRecord::report(const ReportFilter& filter, QString& error) {
    std::vector<AttemptRow> rows;
    if (empty_) return rows;
    QString sql = reportSource(filter.withValues, schema_);
    // Filled in step with the SQL: each condition adds its question mark and its value together,
    // so the order of binding matches.
    QVariantList values;
    if (filter.since) {
        sql += QStringLiteral(" AND a.started_at >= ?");
        // Converted to the format of nowText(), since the database compares started_at as text.
        values << filter.since->toUTC().toString(Qt::ISODateWithMs);
    }
    if (!filter.station.isEmpty()) {
        sql += QStringLiteral(" AND a.station = ?");
        values << filter.station;
    }
    // Interrupted is worked out in rowOf and not stored. A filter for it has to fetch the rows in
    // progress and sort them out after reading.
    const bool wantInterrupted = filter.result == kResultInterrupted;
    if (!filter.result.isEmpty()) {
        sql += QStringLiteral(" AND a.result = ?");
        values << (wantInterrupted ? kResultInProgress : filter.result);
    }
    // The id settles the order of attempts started within the same millisecond, as ports of one
    // run may do.
    sql += QStringLiteral(" ORDER BY a.started_at, a.id");
    QSqlQuery q(db_);
    // Rows are read once from first to last, so the driver need not keep the earlier ones for
    // stepping back.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        error = failure(QStringLiteral("无法读取"), q.lastError().text());
        return std::nullopt;
    }
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        error = failure(QStringLiteral("无法读取"), q.lastError().text());
        return std::nullopt;
    }
    while (q.next()) {
        AttemptRow r = rowOf(q);
        // The stored result is in progress for both: the filter's meaning decides.
        if (filter.result == kResultInProgress && r.result != kResultInProgress) continue;
        if (wantInterrupted && r.result != kResultInterrupted) continue;
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace kt83::provision
