#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "provision/identity_range.h"
#include "provision/record_location.h"

namespace kt83::provision {

// The schema this program writes; a record with a higher version is refused, a lower one is
// upgraded in place when a run opens it. 2: the reason an attempt ended, and the host name and
// process id of the process that holds a row, and the file of its trace.
inline constexpr int kSchemaVersion = 2;

// How far one module's attempt got; a failed attempt keeps the step it failed in. The order
// matters: before Write the module has received nothing, so a taken address may be given back.
enum class Step { Search, Read, Address, Write, ReadBack, Compare, Done };
QString StepText(Step step);

// The result column's texts.
inline const QString kResultInProgress = QStringLiteral("in progress");
inline const QString kResultOk = QStringLiteral("ok");
inline const QString kResultFailed = QStringLiteral("failed");
// Shown, never stored: a row in progress whose process no longer runs (killed, power cut).
inline const QString kResultInterrupted = QStringLiteral("interrupted");

// One row of the record: one module attempt.
struct AttemptRow {
    qint64 id = 0;
    QDateTime startedAt;  // UTC
    QString station;
    QString port;
    QString device;
    QString moduleVersion;
    std::optional<int> identityAddress;
    QString addressState;  // "taken", "used", "released", or empty before one was taken
    QString profileName;
    QString profileHash;
    QString beforeValues;  // JSON object ParamId -> text, as read before the write
    QString afterValues;   // JSON object ParamId -> text, as read back
    QString result;        // kResultInProgress, kResultOk, kResultFailed, or kResultInterrupted
    QString step;          // StepText of the step it ended in (or is in)
    QString reason;        // why it failed, as the run's progress lines said it
    QStringList failingParams;
    std::optional<qint64> durationMs;
    QString host;  // the machine and process that hold (or held) the row
    std::optional<qint64> pid;
    QString traceFile;  // the module's frames, when the run kept a trace
};

struct AttemptStart {
    QString station;
    QString port;
    QString device;
    QString profileName;
    QString profileHash;
    QString moduleVersion;  // from the search's answer, when it carried one
};

struct ReportFilter {
    std::optional<QDateTime> since;
    QString station;
    QString result;          // a stored result, or kResultInterrupted
    bool withValues = true;  // false: leave the before and after values out (the table has no room)
};

// What is left of a range: its lowest free address (none when all are taken or used) and how many.
struct RangeLeft {
    std::optional<int> next;
    int left = 0;
};

// The outcome of taking an address.
struct AddressTake {
    std::optional<int> address;
    bool rangeFull = false;  // every address of the range is taken or used
    QString error;           // a database failure (or the range-full message)
};

// The record of every module attempt and of the identity addresses handed out, in one SQLite file
// or one PostgreSQL database shared by several benches. Every change is one committed
// transaction, so a process killed at any point leaves each row as it was last committed.
class ProvisionRecord {
public:
    enum class Use {
        Run,     // creates the schema when missing and proves that it can write
        Report,  // reads only; a missing SQLite file is an empty record
    };

    // The record, or nullptr with error set (one line naming the database). A newer schema is
    // refused. A record that is not there (no file, or a database without the record's tables) is
    // refused with *missing set unless the location may create it; then a run creates the schema
    // and a report reads it as empty. A report never creates anything.
    static std::unique_ptr<ProvisionRecord> open(const RecordLocation& location, Use use, QString& error,
                                                 bool* missing = nullptr);
    ~ProvisionRecord();
    ProvisionRecord(const ProvisionRecord&) = delete;
    ProvisionRecord& operator=(const ProvisionRecord&) = delete;

    // A new attempt row, in progress at step Search; its id.
    std::optional<qint64> beginAttempt(const AttemptStart& start, QString& error);
    bool setStep(qint64 attempt, Step step, QString& error);
    // What the full read found before anything was written.
    bool setModule(qint64 attempt, const QString& moduleVersion, const QString& beforeValues, QString& error);
    // Takes the lowest free address of the range for the attempt (step Address). Never the same
    // address twice in one record, whatever number of processes share it.
    AddressTake takeAddress(qint64 attempt, const IdentityRange& range);
    // Step Write, committed before the first write frame leaves: from here on the module may hold
    // the address, and it is never given back.
    bool beginWrite(qint64 attempt, QString& error);
    // The module acknowledged the address.
    bool markAddressUsed(qint64 attempt, QString& error);
    // How many addresses of the range nobody has taken or used; nullopt with error set.
    std::optional<int> addressesLeft(const IdentityRange& range, QString& error);
    // Gives the attempt's address back; refused once the write began.
    bool releaseAddress(qint64 attempt, QString& error);
    // The attempt's end: done when ok, else failed in the step given, with the reason in words.
    bool finish(qint64 attempt, bool ok, Step endStep, const QString& reason, const QStringList& failingParams,
                const QString& afterValues, qint64 durationMs, const QString& traceFile, QString& error);
    // Gives back the addresses of this machine's attempts whose process died before their write
    // began; their rows stay in progress at the step they reached. The number given back, or -1.
    int recoverInterrupted(QString& error);

    std::optional<std::vector<AttemptRow>> report(const ReportFilter& filter, QString& error);
    // Reads only; the answer may be out of date at once when other benches share the record.
    std::optional<RangeLeft> rangeLeft(const IdentityRange& range, QString& error);

    // This process as the owner column names it: machine, process id and its start time, so that
    // a reused process id is not taken for the dead process.
    static QString thisProcessOwner();
    static bool ownerIsAlive(const QString& owner);

private:
    ProvisionRecord(const RecordLocation& location, const QString& connectionName);
    bool connect(Use use, QString& error);
    bool recordIsThere(QString& error);
    void addPostgresql();
    bool addSqlite(Use use, QString& error);
    bool sqlitePragmas(Use use, QString& error);
    // The schema's version; 0 when there is none yet.
    std::optional<int> schemaVersion(QString& error);
    QString newerSchemaRefusal(int version, const QString& consequence) const;
    bool ensureSchema(QString& error);
    bool upgradeSchema(int from, QString& error);
    bool proveWritable(QString& error);
    bool begin(QString& error);
    bool commit(QString& error);
    void rollback();
    bool exec(const QString& sql, const QVariantList& values, QString& error);
    QString failure(const QString& what, const QString& detail) const;
    bool isPostgresql() const { return location_.kind == RecordLocation::Kind::Postgresql; }
    Step stepOf(qint64 attempt, bool& found, QString& error);

    RecordLocation location_;
    QString connectionName_;
    QSqlDatabase db_;
    bool empty_ = false;           // a report on an SQLite file that does not exist
    bool missing_ = false;         // refused: the record is not there and may not be created
    int schema_ = kSchemaVersion;  // a report reads an older record as it is
};

}  // namespace kt83::provision
