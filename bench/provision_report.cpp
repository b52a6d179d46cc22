// The provisioning record with 10 000 provisioned modules in SQLite: wall time of
// `kt83ctl provision --report --since ...` (process start to exit), for a day's rows and for all of
// them, and the query and formatting alone inside one process. Goal: under 100 ms.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "protocol/registry.h"
#include "provision/provision_record.h"
#include "provision/report.h"

namespace {

constexpr int kRows = 10000;
constexpr int kDays = 30;
// Odd, so that Median returns a run that was really measured: index 7 / 2 = 3, the fourth of the
// seven sorted times.
constexpr int kRuns = 7;

// Resolved from this program's own folder, not the working directory, so kt83ctl must lie one
// folder above the benchmark.
QString CtlPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../kt83ctl"); }

// Every parameter with a text as long as a read gives, as the run records before and after.
QString Values(int address) {
    // The row at slot 29 carries the address; every other parameter gets the same 15-character
    // text, so all records are about equally large.
    QJsonObject o;
    for (const kt83::RegistryRow& row : kt83::Registry())
        o[QLatin1String(row.paramId)] = row.slot == 29 ? QString::number(address) : QStringLiteral("192.168.100.200");
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Opening the record through ProvisionRecord comes first, since the inserts below rely on its
// tables being there. The object it returns is gone by the end of the condition, before the second
// connection writes to the same file.
bool Fill(const QString& path) {
    kt83::provision::RecordLocation l;
    QString error;
    kt83::provision::ParseRecordLocation(path, l, error);
    l.createIfMissing = true;
    if (!kt83::provision::ProvisionRecord::open(l, kt83::provision::ProvisionRecord::Use::Run, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        // One transaction for all rows; otherwise SQLite would commit each insert by itself, which
        // is far slower.
        q.exec(QStringLiteral("BEGIN"));
        q.prepare(QStringLiteral(
            "INSERT INTO provision_attempt (started_at, station, owner, port, device, module_version, "
            "identity_address, "
            "address_state, profile_name, profile_hash, result, step, failing_params, duration_ms) VALUES (?, ?, "
            "'bench', ?, '/dev/ttyUSB0', 'HB05T0', ?, 'used', 'site-A.KT83', "
            "'0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef', ?, 'done', '[]', 9000)"));
        QSqlQuery values(db);
        // last_insert_rowid() belongs to the connection, so this query must use the same one as
        // the attempt insert and run straight after it.
        values.prepare(
            QStringLiteral("INSERT INTO attempt_values (attempt_id, before_values, after_values) VALUES "
                           "(last_insert_rowid(), ?, ?)"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < kRows && ok; ++i) {
            // Spreads the rows evenly, oldest first, 259.2 s apart: i = 0 lies 2592000 s (30 days)
            // back, i = 9999 only 259 s. The last day therefore holds about 333 rows. The product
            // reaches 2.592e10 before the division, hence qint64.
            const qint64 back = qint64(kDays) * 86400 * (kRows - i) / kRows;
            q.addBindValue(now.addSecs(-back).toString(Qt::ISODateWithMs));
            q.addBindValue(QStringLiteral("bench-%1").arg(i % 4));
            q.addBindValue(QStringLiteral("COM%1").arg(1 + i % 8));
            q.addBindValue(1000 + i);
            // Rows 0, 50, 100 and so on fail, 200 of the 10000.
            q.addBindValue(i % 50 == 0 ? QStringLiteral("failed") : QStringLiteral("ok"));
            values.addBindValue(Values(1));
            values.addBindValue(Values(1000 + i));
            // The attempt must go in first, and if it fails the values are not tried, as they
            // would attach to an earlier attempt's id.
            ok = q.exec() && values.exec();
        }
        q.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, so the block
    // above ends their lives first.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Takes a copy because sorting reorders it. The list must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median over kRuns fresh processes, or -1 as soon as one run fails. The line count is that of the
// last run.
double ProgramMs(const QStringList& args, int* lines) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(CtlPath(), args);
        // Waiting also drains the child's output into QProcess's buffer, so a long report cannot
        // stall on a full pipe.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "kt83ctl %s failed: %s\n", qPrintable(args.join(' ')),
                         p.readAllStandardError().constData());
            return -1;
        }
        // The clock is read before the output is counted, which keeps that work out of the figure.
        times.push_back(t.nsecsElapsed() / 1e6);
        *lines = p.readAllStandardOutput().count('\n');
    }
    return Median(times);
}

// Opens the record anew in each run, so the figure covers open, query and formatting but no
// process start.
double InProcessMs(const QString& path, const QDateTime& since, size_t* rows) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        kt83::provision::RecordLocation l;
        QString error;
        kt83::provision::ParseRecordLocation(path, l, error);
        auto record = kt83::provision::ProvisionRecord::open(l, kt83::provision::ProvisionRecord::Use::Report, error);
        kt83::provision::ReportFilter filter;
        filter.since = since;
        const auto result = record->report(filter, error);
        const QString text = kt83::provision::ReportTable(*result);
        times.push_back(t.nsecsElapsed() / 1e6);
        *rows = result->size();
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("provision.db"));
    if (!Fill(path)) return 1;
    std::printf("record: %d provisioned modules over %d days, SQLite, median of %d runs\n", kRows, kDays, kRuns);
    for (const char* since : {"1d", "30d"}) {
        for (const char* format : {"", "--csv", "--json"}) {
            QStringList args = {QStringLiteral("provision"), QStringLiteral("--report"), QStringLiteral("--since"),
                                QString::fromLatin1(since),  QStringLiteral("--db"),     path};
            // The empty entry stands for the default output; passing it on would hand kt83ctl an
            // empty argument.
            if (*format) args << QString::fromLatin1(format);
            int lines = 0;
            const double ms = ProgramMs(args, &lines);
            std::printf("kt83ctl provision --report --since %-3s %-6s %8.1f ms  (%d lines out)  goal < 100 ms\n", since,
                        format, ms, lines);
        }
    }
    size_t rows = 0;
    const double day = InProcessMs(path, QDateTime::currentDateTimeUtc().addDays(-1), &rows);
    std::printf("in process, open + query + table, since 1 day: %8.1f ms  (%zu rows)\n", day, rows);
    // One day beyond kDays, because the oldest row is already slightly more than 30 days old by
    // now and a cutoff at exactly 30 would drop it.
    const double all = InProcessMs(path, QDateTime::currentDateTimeUtc().addDays(-kDays - 1), &rows);
    std::printf("in process, open + query + table, all rows:    %8.1f ms  (%zu rows)\n", all, rows);
    return 0;
}
