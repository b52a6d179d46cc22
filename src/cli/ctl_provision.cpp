/*
 * Carries out the provision command: it prints a report from the provisioning record, or it
 * provisions the modules on the named ports with addresses from an identity range. A run checks
 * its options first and opens the record after them, then adds a configuration for each port to
 * one ProvisionStation, which works on the application's event loop until it signals that it is
 * finished. SIGINT and SIGTERM reach that loop as a byte through a file-wide socket pair, so one
 * StopSignals may exist at a time. The outcomes of the ports then become one summary table and one
 * exit code.
 */
#include "cli/ctl_provision.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSysInfo>
#include <functional>
#include <memory>
#include <vector>

#include "cli/ctl_commands.h"
#include "cli/terminal_prompts.h"
#include "console/echoed_text.h"
#include "link/port_discovery.h"
#include "link/remembered_port.h"
#include "platform/port_map.h"
#include "protocol/run_state.h"
#include "provision/identity_range.h"
#include "provision/port_list.h"
#include "provision/port_run.h"
#include "provision/profile.h"
#include "provision/provision_record.h"
#include "provision/provision_station.h"
#include "provision/record_location.h"
#include "provision/report.h"
#include "provision/station_name.h"

namespace kt83::cli {

namespace {

using namespace kt83::provision;

// Returns the code it was given, so that a caller can print the error and leave in one statement;
// text comes without its newline.
int fail(CtlIo& io, int code, const QString& text) {
    io.err(text + QLatin1Char('\n'));
    return code;
}

// Both filters are parsed before the record is opened, so a bad --since or --result ends as a
// usage error whatever state the record is in.
int report(const CtlOptions& o, CtlIo& io) {
    ReportFilter filter;
    QString error;
    if (!o.since.isEmpty()) {
        QDateTime since;
        if (!ParseSince(o.since, QDateTime::currentDateTimeUtc(), since, error)) return fail(io, kExitUsage, error);
        filter.since = since;
    }
    if (!o.result.isEmpty() && !ParseResultFilter(o.result, filter.result, error)) return fail(io, kExitUsage, error);
    // An empty --station stays empty here; the host name stands in for it in a run, not in a
    // report.
    filter.station = o.station;
    filter.withValues = o.csv || o.json;
    RecordLocation location;
    if (!ParseRecordLocation(o.db, location, error)) return fail(io, kExitUsage, error);
    const std::unique_ptr<ProvisionRecord> record =
        ProvisionRecord::open(location, ProvisionRecord::Use::Report, error);
    if (!record) return fail(io, kExitRecord, error);
    const std::optional<std::vector<AttemptRow>> rows = record->report(filter, error);
    if (!rows) return fail(io, kExitRecord, error);
    // JSON wins when both --json and --csv are given.
    if (o.json) {
        io.outBytes(ReportJson(*rows));
    } else if (o.csv) {
        io.outBytes(ReportCsv(*rows).toUtf8());
    } else {
        io.out(ReportTable(*rows));
    }
    return kExitDone;
}

// SIGINT and SIGTERM end a run the way a full range does: no new module is taken, the modules in
// hand are finished and recorded. A second one ends the program at once.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where neither Qt nor io may be used; write() and signal() are among the
// calls POSIX allows there. Both signals go back to their default action, so a SIGTERM after a
// SIGINT also ends the program at once.
void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

// One port's search: every candidate of its baud rates and formats, the remembered one first.
PortRunConfig portConfig(const CtlOptions& o, const QString& port, const QVector<ComPort>& listed,
                         const RunState& tables) {
    PortRunConfig c;
    c.port = port;
    c.loop = o.loop;
    if (o.trace) c.traceDir = o.traceTarget;
    QString portChoice = port;
    if (port.startsWith(QLatin1Char('/'))) {
        const QString canonical = QFileInfo(port).canonicalFilePath();
        // The candidate list names ports by COM number, so a path needs one. A path that matches a
        // listed device, directly or through a symbolic link, takes that device's number, say
        // COM3; one that matches none keeps COM0, which the resolver below turns back into the
        // path itself.
        portChoice = QStringLiteral("COM0");
        for (const ComPort& p : listed) {
            if (p.device == port || (!canonical.isEmpty() && QFileInfo(p.device).canonicalFilePath() == canonical))
                portChoice = QStringLiteral("COM%1").arg(p.number);
        }
    }
    // Looked up at every open: with --loop an adapter may come and go.
    c.resolver = [port](int number) { return number == 0 ? port : DeviceForCom(number); };
    c.candidates =
        BuildCandidateList({portChoice}, ValuesToTry(o.baud.isEmpty() ? kAutoDetect : o.baud, tables.baudList),
                           ValuesToTry(o.format.isEmpty() ? kAutoDetect : o.format, tables.formatList));
    if (!o.noRemember)
        c.candidates = WithRememberedFirst(c.candidates, RememberedCandidate(RememberedPortStore::load(), listed));
    c.verifyRead = o.verify;
    c.fastLine = o.fast;
    c.quietMs = o.quietTimeMs;
    // Without --fast both wait functions keep the defaults of PortRunConfig.
    if (o.fast) {
        c.waitFor = &FastAnswerStartMs;
        c.answerWaitFor = &FastCandidateWaitMs;
    }
    return c;
}

// The ports the user named that are not there: a COM number the port discovery does not list, or
// a path that is no character device.
QStringList missingPorts(const QStringList& ports, const QVector<ComPort>& listed) {
    QStringList missing;
    for (const QString& port : ports) {
        if (port.startsWith(QLatin1Char('/'))) {
            // stat() follows symbolic links, so a link to a serial device counts as present, while
            // a plain file or a folder is reported as missing.
            struct stat st {};
            if (stat(QFile::encodeName(port).constData(), &st) != 0 || !S_ISCHR(st.st_mode)) missing << port;
            continue;
        }
        bool known = false;
        for (const ComPort& p : listed) known = known || port == QStringLiteral("COM%1").arg(p.number);
        if (!known) missing << port;
    }
    return missing;
}

// A row without a module reads "none", which keeps it apart from a module that was found and
// failed.
QString resultText(const ModuleOutcome& m) {
    if (!m.found) return QStringLiteral("none");
    return m.ok ? kResultOk : kResultFailed;
}

// Works in two passes: the first finds the widest cell of each column, the second pads to it. With
// COM1 and COM12 in the port column the width is 5 and each cell takes 7 characters.
QString summaryTable(const std::vector<ModuleOutcome>& outcomes) {
    QVector<QStringList> lines = {{QStringLiteral("port"), QStringLiteral("version"), QStringLiteral("address"),
                                   QStringLiteral("result"), QStringLiteral("step"), QStringLiteral("time"),
                                   QStringLiteral("reason")}};
    for (const ModuleOutcome& m : outcomes) {
        lines.push_back({m.port, m.version.isEmpty() ? QStringLiteral("-") : m.version,
                         m.address ? QString::number(*m.address) : QStringLiteral("-"), resultText(m), StepText(m.step),
                         QString::number(m.ms / 1000.0, 'f', 1) + QStringLiteral(" s"), m.reason});
    }
    QVector<int> widths(lines.first().size(), 0);
    for (const QStringList& l : lines) {
        // Measured on the escaped text, since that is what gets printed; the raw length would
        // shift the columns wherever escaping adds characters.
        for (int i = 0; i < l.size(); ++i) widths[i] = std::max(widths[i], int(EscapeValue(l[i]).size()));
    }
    QString out;
    for (const QStringList& l : lines) {
        QString text;
        for (int i = 0; i < l.size(); ++i)
            text += i + 1 < l.size() ? EscapeValue(l[i]).leftJustified(widths[i] + 2) : EscapeValue(l[i]);
        // An empty reason would leave the padding of the column before it at the end of the line;
        // trimming removes it.
        out += text.trimmed() + QLatin1Char('\n');
    }
    return out;
}

// SIGINT and SIGTERM while a run lasts: the handler only writes a byte, which the event loop
// turns into a stop; the usual handling comes back when the run ends.
class StopSignals {
public:
    StopSignals(QObject* context, const std::function<void()>& onStop) {
        // Without a socket pair the handlers are not installed, and a signal keeps its default
        // action.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, context, [onStop] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = read(signalPipe[0], &byte, 1);
            onStop();
        });
        // Installed last: from here on a signal may arrive at any moment, and the handler needs
        // the open descriptor.
        signal(SIGINT, onStopSignal);
        signal(SIGTERM, onStopSignal);
    }
    ~StopSignals() {
        // The order matters: first no handler may write any more, then the notifier goes while its
        // descriptor is still open, and the descriptors are closed last.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        notifier_.reset();
        for (int& fd : signalPipe) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

int runResult(const CtlOptions& o, CtlIo& io, const std::vector<std::unique_ptr<PortRun>>& runs,
              const IdentityRange& range);

// The summary's row of a port that gave no module.
ModuleOutcome noModuleRow(const PortRun& run) {
    ModuleOutcome none;
    none.port = run.port();
    none.found = false;
    // The first reason that holds is shown: a port that found no module says so even if the range
    // is used up as well.
    none.reason = run.noModule()    ? QStringLiteral("未找到模块")
                  : run.rangeFull() ? QStringLiteral("身份地址已用完")
                                    : QStringLiteral("已停止");
    none.ms = run.searchMs();
    return none;
}

// Every port gave up its search without finding anything: none was stopped before.
bool stoppedEarly(const std::vector<std::unique_ptr<PortRun>>& runs) {
    // One port that has no outcome and did not report an unsuccessful search is enough for true. A
    // port halted by a full range would count too, so runResult rules that case out before it
    // asks.
    for (const auto& r : runs) {
        if (r->outcomes().empty() && !r->noModule()) return true;
    }
    return false;
}

int runPorts(const CtlOptions& o, CtlIo& io, const Profile& profile, const IdentityRange& range,
             const QStringList& ports, ProvisionRecord& record, const QString& station) {
    const QVector<ComPort> listed = ComPorts();
    RunState tables;
    BuildConnectTables(tables, PortChoices(listed));

    QObject context;  // receives the run's signals while it runs
    bool over = false;
    bool looping = false;
    // Declared after context and the two flags, so it is destroyed before them, and a signal sent
    // while it is torn down still finds what the lambdas refer to.
    ProvisionStation run(profile, range, record);
    for (const QString& port : ports) {
        PortRunConfig c = portConfig(o, port, listed, tables);
        c.station = station;
        QObject::connect(&run.addPort(c), &PortRun::line, &context, [&](const QString& text) {
            if (!o.quiet) io.err(text + QLatin1Char('\n'));
        });
    }
    // exit() has no effect before exec() has started. A run that finishes inside start() is
    // therefore remembered in over, and exec() is skipped; otherwise it would wait for an end that
    // has already passed.
    QObject::connect(&run, &ProvisionStation::finished, &context, [&] {
        over = true;
        if (looping) QCoreApplication::exit();
    });

    {
        // The inner block restores the default signal handling before the summary is made, so
        // Ctrl-C during the output ends the program.
        const StopSignals stopping(&context, [&] {
            if (!o.quiet) io.err(QStringLiteral("停止：手中的模块完成后结束\n"));
            run.stop();
        });
        run.start();
        // The ports run on the application's one loop until the last of them is done.
        looping = true;
        if (!over) QCoreApplication::exec();
    }
    return runResult(o, io, run.ports(), range);
}

// The summary table and the exit code of a finished run.
int runResult(const CtlOptions& o, CtlIo& io, const std::vector<std::unique_ptr<PortRun>>& runs,
              const IdentityRange& range) {
    std::vector<ModuleOutcome> outcomes;
    bool rangeFull = false;
    bool someFound = false;
    bool someNotFound = false;
    QString recordError;
    for (const auto& r : runs) {
        // Outcomes are grouped by port in the order the ports were added, not by the time they
        // finished.
        outcomes.insert(outcomes.end(), r->outcomes().begin(), r->outcomes().end());
        someFound = someFound || !r->outcomes().empty();
        rangeFull = rangeFull || r->rangeFull();
        if (recordError.isEmpty()) recordError = r->recordError();
        // Without --loop every port was to give a module: one that gave none is in the table.
        if (!o.loop && r->outcomes().empty() && r->recordError().isEmpty()) {
            someNotFound = true;
            outcomes.push_back(noModuleRow(*r));
        }
    }
    // With --quiet a table that would hold just its heading is left out; one with rows is still
    // printed.
    if (!o.quiet || !outcomes.empty()) io.out(summaryTable(outcomes));
    if (rangeFull)
        io.err(QStringLiteral("身份地址 %1-%2 已全部分配完，各串口已停止。\n").arg(range.first).arg(range.last));
    // The checks below run from the gravest result down: a record error outranks everything, even
    // modules that went well.
    if (!recordError.isEmpty()) return kExitRecord;
    // Without --loop, a search that failed on COM1 while COM2 was stopped does not count as "no
    // module" and ends as kExitNotProvisioned. With --loop, a stopped run that found nothing does
    // end as kExitNoModule.
    if (!someFound && !rangeFull && (o.loop || !stoppedEarly(runs))) {
        io.err(QStringLiteral("自动识别失败，请核查是否有KT83连接？\n"));
        return kExitNoModule;
    }
    // A range used up before any module got an address: nothing was provisioned.
    if (!someFound) return kExitNotProvisioned;
    // Without --loop a port that gave no module spoils the result: COM1 done and COM2 empty gives
    // kExitNotProvisioned. With --loop idle ports are not held against the run.
    bool allOk = !someNotFound;
    for (const ModuleOutcome& m : outcomes) allOk = allOk && m.ok;
    return allOk ? kExitDone : kExitNotProvisioned;
}

}  // namespace

int RunProvision(const CtlOptions& o, CtlIo& io) {
    // Checked ahead of the branch because a report filters by the same station name.
    if (const QString refusal = StationNameRefusal(o.station); !refusal.isEmpty()) return fail(io, kExitUsage, refusal);
    if (o.report) return report(o, io);
    Profile profile;
    QString error;
    int code = kExitUsage;
    // value(0) gives an empty string when the operand is absent, where at(0) would be out of
    // range. LoadProfile may replace code, so its failures need not end as usage errors.
    if (!LoadProfile(o.args.value(0), profile, error, code)) return fail(io, code, error);
    if (o.identity.isEmpty())
        return fail(io, kExitUsage, QStringLiteral("provision 需要 --identity 身份地址段，如 1000-1999"));
    IdentityRange range;
    if (!ParseIdentityRange(o.identity, range, error)) return fail(io, kExitUsage, error);
    if (o.port.isEmpty()) return fail(io, kExitUsage, QStringLiteral("provision 需要 -p 串口，如 COM1-COM8"));
    QStringList ports;
    if (!ParsePortList(o.port, ports, error)) return fail(io, kExitUsage, error);
    // All absent ports are collected, so the user sees them in one message.
    const QStringList missing = missingPorts(ports, ComPorts());
    if (!missing.isEmpty()) {
        QStringList shown;
        for (const QString& port : missing) shown << EscapeValue(EchoedText(port));
        return fail(io, kExitUsage, QStringLiteral("串口不存在：%1").arg(shown.join(QLatin1Char(' '))));
    }
    if (o.trace) {
        const QFileInfo folder(o.traceTarget);
        if (!folder.isDir() || !folder.isWritable())
            return fail(io, kExitFileError,
                        QStringLiteral("跟踪文件夹不存在或不可写：%1").arg(EscapeValue(EchoedText(o.traceTarget))));
    }
    RecordLocation location;
    if (!ParseRecordLocation(o.db, location, error)) return fail(io, kExitUsage, error);
    // The option can add the permission to create the record, but does not take away one that the
    // location already carries.
    location.createIfMissing = location.createIfMissing || o.createRecord;
    bool recordMissing = false;
    const std::unique_ptr<ProvisionRecord> record =
        ProvisionRecord::open(location, ProvisionRecord::Use::Run, error, &recordMissing);
    if (!record) {
        if (recordMissing) error += QStringLiteral("；要新建记录请加 --create-record");
        return fail(io, kExitRecord, error);
    }
    const QString station = o.station.isEmpty() ? QSysInfo::machineHostName() : o.station;
    // Addresses that a killed run had taken but never sent go back before anything is handed out.
    const int recovered = record->recoverInterrupted(error);
    // A negative count means failure, with the reason in error; zero means there was nothing to
    // take back.
    if (recovered < 0) return fail(io, kExitRecord, error);
    if (recovered > 0 && !o.quiet)
        io.err(QStringLiteral("已收回 %1 个未写入模块的身份地址（上次运行中断）\n").arg(recovered));
    return runPorts(o, io, profile, range, ports, *record, station);
}

}  // namespace kt83::cli
