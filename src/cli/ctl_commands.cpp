#include "cli/ctl_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTimer>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cli/ctl_options.h"
#include "cli/ctl_provision.h"
#include "cli/ctl_values.h"
#include "console/echoed_text.h"
#include "link/connect_search.h"
#include "link/dispatcher.h"
#include "link/fast_line.h"
#include "link/frame_tap.h"
#include "link/module_job.h"
#include "link/port_discovery.h"
#include "link/ports_search.h"
#include "link/remembered_port.h"
#include "link/request_loop.h"
#include "link/sequences.h"
#include "link/session.h"
#include "paramfile/file_ini.h"
#include "paramfile/param_file.h"
#include "paramfile/param_file_commands.h"
#include "platform/port_map.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/write_all_list.h"

#ifndef KT83_VERSION
// Used when the build defines no version; --version then prints "kt83ctl 0".
#define KT83_VERSION "0"
#endif

namespace kt83::cli {

namespace {

// The probe and the longest answer to it (the six-byte version).
constexpr int kProbeBytes = kFrameHeadLength;
constexpr int kProbeAnswerBytes = kValueOffset + 6;
constexpr int kBarWidth = 30;

// The -o and write operand for standard output and input.
const QString kStandardStream = QStringLiteral("-");

QString noSuchPortText(const QString& port) {
    return QStringLiteral("串口不存在：%1").arg(EscapeValue(EchoedText(port)));
}

bool isCharacterDevice(const QString& path) {
    // stat() follows symbolic links, so a link to a serial device passes as the device itself. A
    // missing path fails the call and gives false.
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Something that exists but is no regular file or folder: a pipe, a terminal, /dev/stdout.
// Reading it first could block, and it cannot be replaced by a new file.
bool isStreamTarget(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// /dev/stdout, /dev/fd/1 and the like: the file is our standard output, which a replacement would
// leave behind.
bool isStandardOutput(const QString& path) {
    struct stat target {};
    struct stat out {};
    // Device and inode together identify a file, whatever path leads to it. This also holds when
    // standard output is redirected to a regular file and -o names that same file.
    return stat(QFile::encodeName(path).constData(), &target) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

// The serial code reports a port locked by another program as a permission error; a device we
// may read and write was refused because it is held.
bool heldByAnotherProgram(const QString& device) {
    // Meaningful only after an open has failed: by itself, the check shows just that permissions
    // are not the obstacle.
    return access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
}

QString DeviceIn(const QVector<ComPort>& ports, int number) {
    // The first entry with the number wins; an unknown number gives an empty string.
    for (const ComPort& p : ports) {
        if (p.number == number) return p.device;
    }
    return QString();
}

QString portHeldText(const QString& device) { return QStringLiteral("串口已被占用：%1").arg(device); }

class Ctl {
public:
    using Then = std::function<void(int code)>;

    Ctl(const CtlOptions& options, CtlIo& io) : o_(options), io_(io), prompts_(io), session_(prompts_) {
        QObject::connect(&session_.port, &SerialPort::portLost, [this] {
            portLost_ = true;
            if (jobLost_) std::exchange(jobLost_, nullptr)();
        });
        // An identity status without a status line: its number, as a message on stderr.
        QObject::connect(&session_.dispatcher, &Dispatcher::unknownIdentityStatus,
                         [this](int code) { prompts_.message(QString::number(code)); });
        session_.client.setFastLine(o_.fast, o_.quietTimeMs);
        QObject::connect(&session_.fastLine, &FastLine::slowedDown, [this] {
            if (!chatty()) return;
            endProgress();
            error(QStringLiteral("模块应答较慢，改用标准节奏"));
        });
    }

    // Starts the command; done(code) comes once, when its last job has ended (before start()
    // returns when nothing is to be waited for).
    void start(Then done) {
        done_ = std::move(done);
        if (const int code = openTrace(); code != kExitDone) return done_(code);
        runCommand([this](int code) {
            if (traceFailed_) {
                error(QStringLiteral("跟踪文件写入失败：%1").arg(EchoedText(o_.traceTarget)));
                if (code == kExitDone) code = kExitFileError;
            }
            done_(code);
        });
    }

private:
    // --trace: every frame of every session this run opens, on stderr or into a file.
    int openTrace() {
        if (!o_.trace) return kExitDone;
        if (o_.traceTarget.isEmpty()) {
            trace_ = std::make_unique<TraceWriter>([this](const QString& line) {
                // A progress bar on the terminal gives way to the line.
                io_.err((io_.errIsTerminal ? QStringLiteral("\r\033[K") : QString()) + line + QLatin1Char('\n'));
            });
        } else {
            traceFile_.setFileName(o_.traceTarget);
            if (!traceFile_.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return fail(kExitFileError, QStringLiteral("无法写入跟踪文件：%1（%2）")
                                                .arg(EchoedText(o_.traceTarget), traceFile_.errorString()));
            trace_ = std::make_unique<TraceWriter>([this](const QString& line) {
                const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
                // Each line at once: the trace of a run that is killed ends with its last frame.
                if (traceFile_.write(bytes) != bytes.size() || !traceFile_.flush()) traceFailed_ = true;
            });
        }
        session_.link.setListener(trace_.get());
        return kExitDone;
    }

    void runCommand(const Then& then) {
        if (o_.command == Command::Ports) return then(ports());
        if (const int code = prepare(); code != kExitDone) return then(code);
        runModule(then);
    }

    // What the command has the module chain do after the search: read and get read, write and
    // set write (and read back with --verify); find and reset need only the connection.
    ModulePlan planOfCommand() {
        ModulePlan plan;
        switch (o_.command) {
            case Command::Read:
            case Command::Get:
                // Any list of parameters is read at the full read's pace.
                plan.readIds = o_.command == Command::Read ? FullReadIds() : ids_;
                plan.verifiedRead = o_.verify;
                break;
            case Command::Write:
            case Command::Set:
                session_.state.paramChanged = true;
                plan.writes = writes_;
                plan.readBack = o_.verify;
                break;
            default:
                break;
        }
        return plan;
    }

    // The command's module work as one chain: every port searched side by side, the winner's
    // connection moved onto our session, then the command's read, or its writes sent at
    // write-all's pace and, with --verify, read back and compared (a value the module did not
    // keep is named with both values, as the station names it).
    void runModule(const Then& then) {
        ModulePlan plan = planOfCommand();
        search_ = makeSearch();
        plan.portsSearch = search_.get();
        moduleJob_ = session_.client.moduleJob(plan);
        ModuleJob& job = *moduleJob_;
        KeepValuesIn(job, session_.state);
        QObject::connect(&job, &ModuleJob::connected, &context_, [this] {
            clearSearchLine();
            probeReply_ = search_->foundReply();
            rememberConnection();
        });
        QObject::connect(&job, &ModuleJob::stepChanged, &context_, [this] { endProgress(); });
        QObject::connect(&job, &ModuleJob::progress, &context_, [this, &job](int done, int total) {
            const int i = done - 1;
            switch (job.step()) {
                case ModuleJob::Step::Read:
                    return progress(done, total,
                                    label(job.plan().readIds.value(i), slotText(job.plan().readIds.value(i))));
                case ModuleJob::Step::Write:
                    return progress(done, total, label(writes_.paramIds.value(i), writes_.texts.value(i)));
                default:
                    return progress(done, total,
                                    label(job.readBackIds().value(i), slotText(job.readBackIds().value(i))));
            }
        });
        const auto end = [this, &job, then](bool done) {
            jobLost_ = nullptr;
            job.cancel();
            endProgress();
            if (job.failure() == ModuleJob::Failure::NoModule || job.failure() == ModuleJob::Failure::NoPort) {
                clearSearchLine();
                return then(searchFailure(job));
            }
            commandAfter(done, job, then);
        };
        QObject::connect(&job, &ModuleJob::finished, &context_, [end] { end(true); });
        QObject::connect(&job, &ModuleJob::failed, &context_, [end] { end(false); });
        jobLost_ = [end] { end(false); };
        job.start();
    }

    void commandAfter(bool done, const ModuleJob& job, const Then& then) {
        switch (o_.command) {
            case Command::Find:
                return then(find());
            case Command::Read:
                return then(done ? readDone(job.plan().readIds) : readFailure(job));
            case Command::Get:
                return then(done ? getDone() : readFailure(job));
            case Command::Write:
            case Command::Set:
                return then(writeResult(job));
            case Command::Reset:
                return reset(then);
            case Command::Ports:
            case Command::Provision:  // RunProvision's
            case Command::None:
                break;
        }
        then(kExitUsage);
    }

    void error(const QString& text) { io_.err(text + QLatin1Char('\n')); }
    bool chatty() const { return !o_.quiet; }

    // --- checks that need no module: bad input ends here, before anything is sent -----------
    int prepare() {
        // One look at the ports serves the whole run: asking the system again for every
        // candidate would cost more than the candidate's wait.
        ports_ = ComPorts();
        resolver_ = [ports = ports_](int number) { return DeviceIn(ports, number); };
        session_.port.setDeviceResolver(resolver_);
        BuildConnectTables(session_.state, PortChoices(ports_));
        if (const int code = prepareCommand(); code != kExitDone) return code;
        return resolvePorts();
    }

    // The command's own checks and what it will send.
    int prepareCommand() {
        switch (o_.command) {
            case Command::Get:
                for (const QString& text : o_.args) {
                    const ParamIdArg id = ParseParamIdArg(text);
                    if (!id.refusal.isEmpty()) return fail(kExitUsage, id.refusal);
                    ids_ << id.paramId;
                }
                return kExitDone;
            case Command::Set:
                return prepareSet();
            case Command::Write:
                return loadWriteFile(o_.args[0]);
            case Command::Reset:
                // Asked before the search, whose probe would already be something sent.
                if (!o_.yes && prompts_.confirm(seqtext::kResetQuestion, seqtext::kResetTitle) != Prompts::Answer::Ok)
                    return fail(kExitUsage, QStringLiteral("已取消，未发送任何数据。"));
                return kExitDone;
            case Command::Read:
                return prepareRead();
            default:
                return kExitDone;
        }
    }

    int prepareSet() {
        const ParamIdArg id = ParseParamIdArg(o_.args[0]);
        if (!id.refusal.isEmpty()) return fail(kExitUsage, id.refusal);
        const QString refusal = EncodeOrRefuse(*id.row, o_.args[1]).refusal;
        if (!refusal.isEmpty()) return fail(kExitUsage, refusal);
        writes_ = {};
        writes_.append(id.paramId, o_.args[1]);
        session_.state.paramText[id.row->slot] = o_.args[1];
        return kExitDone;
    }

    int prepareRead() {
        if (o_.output == kStandardStream && o_.json)
            return fail(kExitUsage, QStringLiteral("-o - 与 --json 不能同用：两者都写到标准输出"));
        if (!o_.output.isEmpty() && o_.output != kStandardStream && !isStreamTarget(o_.output)) {
            const QFileInfo target(o_.output);
            const QFileInfo folder(target.isDir() ? target.absoluteFilePath() : target.absolutePath());
            if (!folder.isDir())
                return fail(kExitFileError, QStringLiteral("文件夹不存在：%1").arg(EchoedText(folder.filePath())));
        }
        return kExitDone;
    }

    int loadWriteFile(const QString& path) {
        QByteArray bytes;
        QString reason;
        FileReadResult result = FileReadResult::Read;
        if (path == kStandardStream) {
            bytes = io_.readAll(kParamFileLimit + 1);
            result = WithinParamFileLimit(bytes, reason);
        } else {
            result = ReadWholeFile(path, bytes, reason);
        }
        const QString problem = ParamFileReadProblem(result, path, reason, bytes);
        if (!problem.isEmpty()) return fail(kExitFileError, problem);
        RunState& st = session_.state;
        StoreParamSlots(st.paramText, bytes);
        writes_ = WriteAllEntries(st.paramText);
        const QString refusal = writes_.firstRefusal();
        if (!refusal.isEmpty()) return fail(kExitUsage, refusal + Utf8FileNote(bytes));
        return kExitDone;
    }

    // The port asked for by --port as a port choice ("COM3"), or the exit code of a refusal.
    int portChoiceOf(const QString& asked, QString& choice) {
        if (!asked.startsWith(QLatin1Char('/'))) {
            choice = asked.toUpper();
            for (const ComPort& p : ports_) {
                if (choice == QStringLiteral("COM%1").arg(p.number)) return kExitDone;
            }
            return fail(kExitUsage, noSuchPortText(asked));
        }
        if (!isCharacterDevice(asked)) return fail(kExitUsage, noSuchPortText(asked));
        const QString canonical = QFileInfo(asked).canonicalFilePath();
        for (const ComPort& p : ports_) {
            if (p.device == asked || QFileInfo(p.device).canonicalFilePath() == canonical)
                choice = QStringLiteral("COM%1").arg(p.number);
        }
        if (!choice.isEmpty()) return kExitDone;
        // A device without a COM number is opened as port 0.
        resolver_ = [device = asked, ports = ports_](int number) {
            return number == 0 ? device : DeviceIn(ports, number);
        };
        session_.port.setDeviceResolver(resolver_);
        choice = QStringLiteral("COM0");
        return kExitDone;
    }

    int resolvePorts() {
        const RunState& st = session_.state;
        QString portChoice = kAutoDetect;
        if (!o_.port.isEmpty()) {
            portChoice.clear();
            if (const int code = portChoiceOf(o_.port.trimmed(), portChoice); code != kExitDone) return code;
            fixedPort_ = true;
        }
        candidates_ = BuildCandidateList(ValuesToTry(portChoice, st.portList),
                                         ValuesToTry(o_.baud.isEmpty() ? kAutoDetect : o_.baud, st.baudList),
                                         ValuesToTry(o_.format.isEmpty() ? kAutoDetect : o_.format, st.formatList));
        if (!o_.noRemember)
            candidates_ = WithRememberedFirst(candidates_, RememberedCandidate(RememberedPortStore::load(), ports_));
        return kExitDone;
    }

    // Returns the code it was given, so a caller can report and leave in one statement.
    int fail(int code, const QString& text) {
        error(text);
        return code;
    }

    // --- the automatic search ---------------------------------------------------------------
    // The candidates of each port, ports in search order.
    QVector<QStringList> candidatesByPort() const {
        // Only neighbours are grouped: a new group starts whenever the three-character port prefix
        // changes. A port whose candidates were split by another port's would get two groups, and
        // so two searches.
        QVector<QStringList> groups;
        QString port;
        for (const QString& candidate : candidates_) {
            if (groups.isEmpty() || candidate.left(3) != port) {
                port = candidate.left(3);
                groups.push_back({});
            }
            groups.last() << candidate;
        }
        return groups;
    }

    // Every port is searched at once on its own session; the first answer wins and the other
    // searches stop and close their ports.
    std::unique_ptr<PortsSearch> makeSearch() {
        SearchPacing pacing = SearchPacing::sideBySide();
        // Port, baud rate and format all given: one candidate, asked as often as any request.
        if (fixedPort_) pacing.probeAttempts = RequestLoop::kMaxSends;
        if (o_.fast) {
            pacing.waitFor = &FastAnswerStartMs;
            pacing.answerWaitFor = &FastCandidateWaitMs;
        }
        auto search = std::make_unique<PortsSearch>(prompts_, candidates_, pacing);
        search->setSessionSetup([this](Session& s) {
            s.port.setDeviceResolver(resolver_);
            s.link.setListener(trace_.get());
            // The probe's answer is taken when whole, too.
            s.client.setFastLine(o_.fast, o_.quietTimeMs);
        });
        PortsSearch* ports = search.get();
        QObject::connect(ports, &PortsSearch::candidateTried, &context_,
                         [this, ports](Session& s, const QString& candidate, bool opened) {
                             showCandidate(candidate);
                             const SerialPort::OpenError why = s.port.lastOpenError();
                             if (!opened && fixedPort_ && why != SerialPort::OpenError::BadSettings &&
                                 why != SerialPort::OpenError::None && !openFailure_) {
                                 openFailure_ = kExitNoModule;
                                 openMessage_ = openErrorText(why, s.port.lastDevice());
                                 ports->giveUp();
                             }
                         });
        return search;
    }

    void clearSearchLine() {
        if (chatty() && io_.errIsTerminal) io_.control(QStringLiteral("\r\033[K"));
    }

    int searchFailure(const ModuleJob& job) {
        if (job.failure() == ModuleJob::Failure::NoPort)
            return fail(kExitNoModule, openErrorText(session_.port.lastOpenError(), session_.port.lastDevice()));
        if (openFailure_) return fail(openFailure_, openMessage_);
        error(seqtext::kSearchFailed);
        QStringList refused;
        for (const QString& device : search_->deniedDevices()) {
            if (heldByAnotherProgram(device)) {
                error(portHeldText(device));
            } else {
                refused << device;
            }
        }
        if (!refused.isEmpty()) error(AccessHelpText(refused));
        return kExitNoModule;
    }

    // The found connection, now on our session, is remembered for the next run.
    void rememberConnection() {
        if (o_.noRemember) return;
        const SerialPort& port = session_.port;
        if (const auto remembered =
                RememberedPortStore::fromConnection(port.portNumber(), port.lastDevice(), port.settingsText()))
            RememberedPortStore::save(*remembered);
    }

    // Each port's current candidate: on a terminal all of them on one line, otherwise a line each.
    void showCandidate(const QString& candidate) {
        // A single candidate needs no report of its progress.
        if (!chatty() || candidates_.size() < 2) return;
        const int number = candidate.left(3).toInt();
        const QString settings = candidate.mid(3);
        if (!io_.errIsTerminal) {
            // For a device without a COM number both calls return the path the user typed, so it
            // is printed once instead of twice.
            const QString name = portName(number);
            const QString device = deviceOf(number);
            io_.err(name == device ? QStringLiteral("搜索 %1 %2\n").arg(name, settings)
                                   : QStringLiteral("搜索 %1 %2 %3\n").arg(name, device, settings));
            return;
        }
        // Each port keeps one entry, overwritten by its newest candidate. The map is sorted by
        // number, so the ports keep their places on the line while their settings change.
        shownCandidates_[number] = settings;
        QStringList parts;
        for (auto it = shownCandidates_.cbegin(); it != shownCandidates_.cend(); ++it)
            parts << QStringLiteral("%1 %2").arg(portName(it.key()), it.value());
        io_.control(QStringLiteral("\r\033[K"));
        io_.err(parts.join(QStringLiteral("  ")));
    }

    QString deviceOf(int number) const { return number == 0 && fixedPort_ ? o_.port : DeviceIn(ports_, number); }

    QString portName(int number) const {
        return number == 0 && fixedPort_ ? o_.port : QStringLiteral("COM%1").arg(number);
    }

    static QString openErrorText(SerialPort::OpenError why, const QString& device) {
        switch (why) {
            case SerialPort::OpenError::AccessDenied: {
                // A permission error has two causes: the device is locked, or we really lack the
                // rights. Only the second names the owning group, which is left out when the
                // system knows none.
                if (heldByAnotherProgram(device)) return portHeldText(device);
                const QString group = QFileInfo(device).group();
                return QStringLiteral("没有权限打开串口：%1%2")
                    .arg(device, group.isEmpty() ? QString() : QStringLiteral("（属组：%1）").arg(group));
            }
            case SerialPort::OpenError::Busy:
                return portHeldText(device);
            case SerialPort::OpenError::NoSuchPort:
                return noSuchPortText(device);
            default:
                return QStringLiteral("串口无法打开：%1").arg(device);
        }
    }

    QString connectedPortName() const {
        const int number = session_.port.portNumber();
        // Port 0 is a device opened by path. The dash fills its column in find's output, where the
        // path follows as the next field.
        return number == 0 ? QStringLiteral("-") : QStringLiteral("COM%1").arg(number);
    }

    // --- the paced sequences ------------------------------------------------------------------
    // Ends a sequence that did not do all it was asked: the lost port first, then the window's
    // failure text, then the parameters concerned.
    int sequenceFailed(const QString& failure, const QStringList& lines) {
        // With the port gone, the parameter lines are left out: the fault then lies with the line
        // and not with one parameter.
        if (portLost_ || !session_.port.isOpen()) {
            error(seqtext::kPortLost);
            error(failure);
            return kExitNoAnswer;
        }
        error(failure);
        for (const QString& line : lines) error(line);
        return kExitNoAnswer;
    }

    void progress(int done, int total, const QString& label) {
        // Reports outside 1 to total are dropped, which also keeps the bar's fill between 0 and
        // its full width.
        if (!chatty() || done < 1 || done > total) return;
        if (!io_.errIsTerminal) {
            io_.err(QStringLiteral("%1/%2 %3\n").arg(done).arg(total).arg(label));
            return;
        }
        // Integer division rounds down, so the bar is full only at the last step: 3 of 8 gives 3 *
        // 30 / 8 = 11 marks and 19 dots.
        const int filled = total > 0 ? done * kBarWidth / total : kBarWidth;
        io_.control(QStringLiteral("\r\033[K"));
        io_.err(QStringLiteral("[%1%2] %3/%4 %5")
                    .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('.')))
                    .arg(done)
                    .arg(total)
                    .arg(label));
        barShown_ = true;
    }

    // Clears the line only if a bar was drawn, so an error that follows starts on an empty line
    // and redirected output gets no control codes.
    void endProgress() {
        if (barShown_) io_.control(QStringLiteral("\r\033[K"));
        barShown_ = false;
    }

    QString slotText(const QString& paramId) const {
        const RegistryRow* row = FindRowByParamId(paramId);
        return row ? session_.state.paramText[row->slot] : QString();
    }

    static QString label(const QString& paramId, const QString& text) {
        const QString caption = CaptionOf(paramId);
        return caption.isEmpty() ? QStringLiteral("%1=%2").arg(paramId, text)
                                 : QStringLiteral("%1 %2=%3").arg(paramId, caption, text);
    }

    // A read that did not get every value it asked for. The chain moves a read on only with the
    // reply to its own request, so one that completed got every parameter it asked for.
    int readFailure(const ModuleJob& job) {
        if (portLost_ || !session_.port.isOpen()) return sequenceFailed(seqtext::kReadFailed, {});
        const QString named = NamedParam(job.failedParamId());
        if (job.failure() == ModuleJob::Failure::Disagreed)
            return sequenceFailed(
                seqtext::kReadFailed,
                {QStringLiteral("参数%1读了%2次，没有两次的值相同！").arg(named).arg(VerifiedRead::kMaxAsks)});
        return sequenceFailed(seqtext::kReadFailed, {QStringLiteral("参数%1没有应答！").arg(named)});
    }

    QJsonObject jsonOf(const QString& paramId) const {
        const RegistryRow* row = FindRowByParamId(paramId);
        // Slot -1 marks an id the registry does not know; its text is then empty.
        return QJsonObject{{QStringLiteral("slot"), row ? row->slot : -1},
                           {QStringLiteral("paramId"), paramId},
                           {QStringLiteral("caption"), CaptionOf(paramId)},
                           {QStringLiteral("text"), slotText(paramId)}};
    }

    void printJson(const QStringList& ids) {
        QJsonArray items;
        for (const QString& id : ids) items.append(jsonOf(id));
        io_.out(QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Indented)));
    }

    // --- the commands ------------------------------------------------------------------------
    int find() {
        RunState scratch;
        const QString version = DecodeReply(scratch, probeReply_) == DecodeResult::Stored
                                    ? scratch.paramText[slot::ModuleVersion]
                                    : QString();
        if (o_.json) {
            const QJsonObject found{{QStringLiteral("port"), connectedPortName()},
                                    {QStringLiteral("device"), session_.port.lastDevice()},
                                    {QStringLiteral("settings"), session_.port.settingsText()},
                                    {QStringLiteral("version"), version}};
            io_.out(QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Indented)));
            return kExitDone;
        }
        io_.out(QStringLiteral("%1 %2 %3 %4\n")
                    .arg(connectedPortName(), session_.port.lastDevice(), session_.port.settingsText(), version));
        return kExitDone;
    }

    // Whether a port can be ours: "free", "held" by another program, or "denied" to us.
    static QString accessOf(const ComPort& p) {
        // Permissions are checked first, so that an access error from the open below can be read
        // as a lock held by someone else.
        if (access(QFile::encodeName(p.device).constData(), R_OK | W_OK) != 0) return QStringLiteral("denied");
        SerialPort port;
        // The resolver ignores the number, because this temporary port is never given one. The
        // open is real and takes the port for a moment, so it is closed again at once.
        port.setDeviceResolver([device = p.device](int) { return device; });
        if (port.open()) {
            port.close();
            return QStringLiteral("free");
        }
        switch (port.lastOpenError()) {
            case SerialPort::OpenError::Busy:
            case SerialPort::OpenError::AccessDenied:
                return QStringLiteral("held");
            default:
                return QStringLiteral("denied");
        }
    }

    int ports() {
        const QVector<ComPort> all = ComPorts();
        QSet<int> links;
        for (const ComPort& p : LinkedPorts(PortMapDir())) links.insert(p.number);
        const std::optional<RememberedPort> remembered = RememberedPortStore::load();
        // Looks the remembered port up among those present now; an empty result means it is
        // remembered but gone.
        const std::optional<int> rememberedNumber = remembered ? PresentNumber(*remembered, all) : std::optional<int>();
        QJsonArray items;
        QString text;
        for (const ComPort& p : all) {
            const QString name = QStringLiteral("COM%1").arg(p.number);
            const QString kind = links.contains(p.number) ? QStringLiteral("link") : QStringLiteral("system");
            const QString access = accessOf(p);
            // An empty optional equals no number, so remembered is dereferenced only when it holds
            // a value.
            const QString settings = rememberedNumber == p.number ? remembered->settingsText() : QString();
            items.append(QJsonObject{{QStringLiteral("port"), name},
                                     {QStringLiteral("number"), p.number},
                                     {QStringLiteral("device"), p.device},
                                     {QStringLiteral("kind"), kind},
                                     {QStringLiteral("access"), access},
                                     {QStringLiteral("remembered"), settings.isEmpty() ? QJsonValue() : settings}});
            // The fifth column appears only on the remembered port's line; the other lines end
            // after the access column. In the JSON the same case is null.
            text += QStringLiteral("%1\t%2\t%3\t%4%5\n")
                        .arg(name, p.device, kind, access,
                             settings.isEmpty() ? QString() : QStringLiteral("\tremembered ") + settings);
        }
        if (o_.json) {
            QJsonObject root{{QStringLiteral("ports"), items}};
            root.insert(QStringLiteral("remembered"),
                        remembered ? QJsonValue(QJsonObject{
                                         {QStringLiteral("port"), QStringLiteral("COM%1").arg(remembered->number)},
                                         {QStringLiteral("device"), remembered->device},
                                         {QStringLiteral("settings"), remembered->settingsText()},
                                         {QStringLiteral("present"), bool(rememberedNumber)}})
                                   : QJsonValue());
            io_.out(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
        } else {
            io_.out(text);
            // A remembered port that is gone is said on stderr, so the list stays one port a line.
            if (remembered && !rememberedNumber && chatty())
                error(QStringLiteral("记住的串口已不在：COM%1 %2 %3")
                          .arg(remembered->number)
                          .arg(remembered->device, remembered->settingsText()));
        }
        return kExitDone;
    }

    int readDone(const QStringList& ids) {
        if (!o_.output.isEmpty()) {
            if (const int code = save(); code != kExitDone) return code;
        }
        if (o_.json) {
            printJson(ids);
        } else if (o_.output.isEmpty()) {
            for (const QString& id : ids) io_.out(QStringLiteral("%1\t%2\t%3\n").arg(id, CaptionOf(id), slotText(id)));
        }
        return kExitDone;
    }

    int save() {
        RunState& st = session_.state;
        QString path = o_.output;
        if (path == kStandardStream || isStandardOutput(path)) {
            io_.outBytes(WithParamSlots(QByteArray(), st.paramText));
            return kExitDone;
        }
        if (isStreamTarget(path)) return writeStream(path, WithParamSlots(QByteArray(), st.paramText));
        if (QFileInfo(path).isDir()) {
            const QString name = ParamFilePresetName(st.paramText[slot::IdentityAddress]);
            if (name.isEmpty()) return fail(kExitFileError, QStringLiteral("身份地址为空，无法命名参数文件"));
            path = QDir(path).filePath(name + kParamFileExtension);
        }
        st.paramFilePath = path;
        st.paramFileOpen = true;
        if (const std::optional<ParamFileError> e = SaveParamFile(st)) {
            return fail(kExitFileError, FileSaveFailedText(e->path, e->reason));
        }
        if (chatty() && !o_.json) io_.out(path + QLatin1Char('\n'));
        return kExitDone;
    }

    // A pipe or device takes the whole text as it is; there is nothing to keep and nothing to
    // replace.
    int writeStream(const QString& path, const QByteArray& bytes) {
        QFile target(path);
        // Unbuffered, so a failure shows in write() itself and not later on close, when the result
        // would go unseen. A short write counts as a failure too.
        if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || target.write(bytes) != bytes.size()) {
            return fail(kExitFileError, FileSaveFailedText(path, target.errorString()));
        }
        return kExitDone;
    }

    int getDone() {
        if (o_.json) {
            printJson(ids_);
        } else {
            for (const QString& id : ids_) io_.out(slotText(id) + QLatin1Char('\n'));
        }
        return kExitDone;
    }

    static QString unacknowledged(const QString& paramId) {
        return QStringLiteral("参数%1没有确认写入！").arg(NamedParam(paramId));
    }

    int writeResult(const ModuleJob& job) {
        if (portLost_ || !session_.port.isOpen()) return sequenceFailed(seqtext::kWriteFailed, {});
        switch (job.failure()) {
            case ModuleJob::Failure::None:
                return kExitDone;
            case ModuleJob::Failure::NotAcknowledged:
            case ModuleJob::Failure::Refused:
                return sequenceFailed(seqtext::kWriteFailed, {unacknowledged(job.failedParamId())});
            case ModuleJob::Failure::NoReadBack:
                return sequenceFailed(seqtext::kWriteFailed,
                                      {QStringLiteral("读回时参数%1没有应答！").arg(NamedParam(job.failedParamId()))});
            case ModuleJob::Failure::Differs:
                return sequenceFailed(seqtext::kWriteFailed, job.differences());
            case ModuleJob::Failure::NoModule:
            case ModuleJob::Failure::NoPort:
            case ModuleJob::Failure::NoAnswer:
            case ModuleJob::Failure::Disagreed:
                break;
        }
        return sequenceFailed(seqtext::kWriteFailed, {job.reason()});
    }

    void reset(const Then& then) {
        // No answer is awaited, as in the window; an acknowledgement only ends the wait early.
        reset_ = session_.client.reset();
        const auto end = [this, then] {
            jobLost_ = nullptr;
            // Whether the command left before the line went cannot be known.
            if (portLost_ || !session_.port.isOpen()) return then(fail(kExitNoAnswer, seqtext::kPortLost));
            then(kExitDone);
        };
        QObject::connect(reset_.get(), &FactoryReset::finished, &context_, end);
        QObject::connect(reset_.get(), &FactoryReset::failed, &context_, end);
        if (portLost_) return end();
        jobLost_ = end;
        reset_->start();
    }

    const CtlOptions& o_;
    CtlIo& io_;
    TerminalPrompts prompts_;
    Session session_;
    QStringList candidates_;
    bool fixedPort_ = false;
    QVector<ComPort> ports_;                // the ports as the run found them
    std::function<QString(int)> resolver_;  // COM number to device, from ports_ (and port 0)
    QMap<int, QString> shownCandidates_;
    QStringList ids_;
    WriteList writes_;  // what write and set send
    QByteArray probeReply_;
    bool barShown_ = false;
    bool portLost_ = false;
    // The running job's end when the port is lost under it.
    std::function<void()> jobLost_;
    Then done_;
    // The receiver of the jobs' and searches' signals: none reaches a Ctl that is gone.
    QObject context_;
    // The search.
    std::unique_ptr<PortsSearch> search_;
    int openFailure_ = 0;  // exit code of a fixed port that cannot be opened
    QString openMessage_;
    // The command's job; each lives as long as the run, so none goes while it signals.
    std::unique_ptr<ModuleJob> moduleJob_;
    std::unique_ptr<FactoryReset> reset_;
    QFile traceFile_;
    std::unique_ptr<TraceWriter> trace_;
    bool traceFailed_ = false;
};

}  // namespace

// The fast search waits for an answer to begin as the fast line does: the module's turnaround and
// slack that covers the 16 ms a USB adapter holds received bytes. A loaded machine's own lateness
// needs nothing: the search looks for bytes the system holds before it passes a candidate over.
int FastAnswerStartMs(const QString& settingsText) {
    SerialSettings s;
    if (!ParseSerialSettings(settingsText, s)) return 0;
    const int lineMs = static_cast<int>(std::ceil((kProbeBytes + 2) * CharacterBits(s) * 1000.0 / s.baud));
    return lineMs + FastLine::kTurnaroundMs + FastLine::kAnswerStartSlackMs;
}

int FastCandidateWaitMs(const QString& settingsText) {
    SerialSettings s;
    if (!ParseSerialSettings(settingsText, s)) return 0;
    const int bits = CharacterBits(s);
    const int lineMs = static_cast<int>(std::ceil((kProbeBytes + kProbeAnswerBytes) * bits * 1000.0 / s.baud));
    return lineMs + SerialLink::quietTimeFor(QString::number(s.baud)) + FastLine::kTurnaroundMs +
           FastLine::kAnswerStartSlackMs;
}

int RunCtl(const QStringList& args, CtlIo& io) {
    CtlOptions options;
    QString problem;
    if (!ParseCtlArgs(args, options, problem)) {
        io.err(problem + QStringLiteral("\n用法：kt83ctl --help\n"));
        return kExitUsage;
    }
    if (options.help) {
        io.out(options.command == Command::Provision ? ProvisionUsageText() : UsageText());
        return kExitDone;
    }
    if (options.version) {
        io.out(QStringLiteral("kt83ctl %1\n").arg(QLatin1String(KT83_VERSION)));
        return kExitDone;
    }
    if (options.command == Command::Provision) return RunProvision(options, io);
    Ctl ctl(options, io);
    std::optional<int> code;
    bool looping = false;
    ctl.start([&](int exitCode) {
        code = exitCode;
        if (looping) QCoreApplication::exit(exitCode);
    });
    if (code) return *code;
    // The command's jobs run on the application's one loop, which its last job ends.
    looping = true;
    return QCoreApplication::exec();
}

}  // namespace kt83::cli
