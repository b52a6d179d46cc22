// The fast line against the standard one, on simulated modules that pace their replies at the
// baud rate on pseudo-terminals, every figure in one run:
//  - kt83ctl read of every parameter at 115200 and at 9600, plain and --fast;
//  - provisioning one module with kt83ctl provision (read, write, read back, compare, record),
//    plain and --fast;
//  - four port runs at once against one, as the station window runs them with 快速 ticked and not;
//  - kt83ctl read --fast of a module that ignores requests coming within 50 ms of its reply.
// Each figure beside the bytes it put on the line (counted in its --trace) and the time those
// bytes take at the baud rate, N,8,1. Every run is checked: exit 0 is not enough, the values the
// module holds or the file holds must be the right ones. Median and worst of --rounds N (5).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/module.h"
#include "lib/server.h"
#include "paramfile/param_file.h"
#include "protocol/names.h"
#include "provision/profile.h"
#include "provision/provision_record.h"
#include "support/file_as_read.h"
#include "support/port_runs.h"
#include "support/unattended.h"

using namespace kt83;

namespace {

constexpr int kBitsPerCharacter = 10;  // N,8,1: a start bit, eight data bits, a stop bit
constexpr double kGapCharacters = 3.5;
const QString kFormat = QStringLiteral("N,8,1");
const QString kSlowedDown = QStringLiteral("模块应答较慢，改用标准节奏");

QString CtlPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../kt83ctl"); }

// What a trace says went over the line.
struct LineBytes {
    int sent = 0;
    int received = 0;
    int requests = 0;
    double firstMs = -1;  // the first and the last frame, from the trace's start
    double lastMs = -1;
    // Request to its reply taken (the module and the line), and reply to the next request (the
    // tool's own turn): summed over the trace, and the longest one.
    double answerMs = 0, turnMs = 0, longestAnswerMs = 0, longestTurnMs = 0;
    int total() const { return sent + received; }
};

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

LineBytes CountTrace(const QString& path) {
    LineBytes bytes;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return bytes;
    double sentAt = -1, receivedAt = -1;
    while (!f.atEnd()) {
        const QStringList columns = QString::fromUtf8(f.readLine()).split(QLatin1Char('\t'));
        if (columns.size() < 3) continue;
        const int n = int(columns[2].split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
        const double at = columns[0].toDouble();
        if (bytes.firstMs < 0) bytes.firstMs = at;
        bytes.lastMs = at;
        if (columns[1] == QStringLiteral("发")) {
            bytes.sent += n;
            ++bytes.requests;
            if (receivedAt >= 0) {
                bytes.turnMs += at - receivedAt;
                bytes.longestTurnMs = std::max(bytes.longestTurnMs, at - receivedAt);
            }
            sentAt = at;
            receivedAt = -1;
        } else {
            bytes.received += n;
            if (sentAt >= 0) {
                bytes.answerMs += at - sentAt;
                bytes.longestAnswerMs = std::max(bytes.longestAnswerMs, at - sentAt);
            }
            receivedAt = at;
            sentAt = -1;
        }
    }
    return bytes;
}

// Every trace file in a folder (one per port and module); the port with the most bytes (of
// those alike, the one whose line ended last).
std::pair<LineBytes, LineBytes> CountTraces(const QString& dir) {
    LineBytes all, most;
    for (const QFileInfo& file : QDir(dir).entryInfoList(QDir::Files)) {
        const LineBytes one = CountTrace(file.filePath());
        all.sent += one.sent;
        all.received += one.received;
        all.requests += one.requests;
        if (all.firstMs < 0 || one.firstMs < all.firstMs) all.firstMs = one.firstMs;
        all.lastMs = std::max(all.lastMs, one.lastMs);
        if (one.total() > most.total() || (one.total() == most.total() && one.lastMs > most.lastMs)) most = one;
    }
    return {all, most};
}

double LineMs(int bytes, int baud) { return bytes * double(kBitsPerCharacter) * 1000.0 / baud; }

// The repetitions of one figure.
struct Runs {
    std::vector<double> ms;                         // the runs that did what they should
    int failed = 0;                                 // exit not 0, or values wrong
    int slowedDown = 0;                             // runs whose line fell back to the standard pace
    int slowLines = 0;                              // the most times one run said so
    LineBytes bytes;                                // the last good run's
    LineBytes most;                                 // the busiest port's, for runs of several ports
    int ignored = 0;                                // requests the module ignored as too soon, the last good run
    std::vector<double> firstFrameMs, lastFrameMs;  // port runs: when the line began and ended
    std::vector<LineBytes> lastPort;                // port runs: the port that ended last, run by run
    double median() const { return Median(ms); }
    double worst() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
};

struct CtlResult {
    double ms = -1;
    int exitCode = -1;
    QString err;
};

CtlResult RunCtl(const QStringList& args) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(CtlPath(), args);
    CtlResult r;
    if (!p.waitForFinished(300000)) return r;
    r.ms = double(t.nsecsElapsed()) / 1e6;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Counts a run of kt83ctl that did what it should (exit 0, right is what the module holds): its
// time and whether its line fell back to the standard pace. Says why one did not, and counts it.
bool KeepRun(Runs& runs, const CtlResult& r, const QStringList& args, bool right, const char* what) {
    if (r.exitCode != 0 || !right) {
        std::fprintf(stderr, "kt83ctl %s: exit %d, %s %s\n%s", qPrintable(args.join(' ')), r.exitCode, what,
                     right ? "right" : "wrong", qPrintable(r.err));
        ++runs.failed;
        return false;
    }
    runs.ms.push_back(r.ms);
    runs.slowedDown += r.err.contains(kSlowedDown) ? 1 : 0;
    runs.slowLines = std::max(runs.slowLines, int(r.err.count(kSlowedDown)));
    return true;
}

int Ignored(const sim::Server& module) {
    int n = 0;
    for (const sim::ReceivedRequest& r : module.requests()) n += r.ignored ? 1 : 0;
    return n;
}

// One kt83ctl read of every parameter into a file, checked against what the module holds.
void ReadOnce(sim::Server& module, int baud, bool fast, Runs& runs) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    const QString out = dir.filePath(QStringLiteral("read.KT83"));
    QStringList args = {"-p",
                        QStringLiteral("COM%1").arg(module.comNumber()),
                        "-b",
                        QString::number(baud),
                        "-f",
                        kFormat,
                        "--no-remember",
                        "--trace=" + trace};
    if (fast) args << "--fast";
    args << "read"
         << "-o" << out;
    module.clearRequests();
    const CtlResult r = RunCtl(args);
    QFile file(out);
    const bool right = file.open(QIODevice::ReadOnly) && file.readAll() == test::FileAsRead(module);
    if (!KeepRun(runs, r, args, right, "values")) return;
    runs.bytes = CountTrace(trace);
    runs.ignored = Ignored(module);
}

// Whether a module holds the profile, with the address it was given.
bool HoldsProfile(const sim::Server& module, const provision::Profile& profile, int address) {
    ParamTable held;
    StoreParamSlots(held, test::FileAsRead(module));
    ParamTable expected = profile.table;
    expected[slot::IdentityAddress] = QString::number(address);
    return held == expected;
}

// kt83ctl provision of the one module on COM1, its record in dir, addresses from first on.
void ProvisionOnce(sim::Server& module, const QString& profilePath, const provision::Profile& profile,
                   const QString& dir, int first, bool fast, Runs& runs) {
    QTemporaryDir traces;
    QStringList args = {"-b", "115200", "-f", kFormat};
    if (fast) args << "--fast";
    args << "provision" << profilePath << "--identity" << QStringLiteral("%1-%2").arg(first).arg(first + 999) << "-p"
         << "COM1"
         << "--db" << dir + QStringLiteral("/record.db") << "--create-record"
         << "--trace" << traces.path();
    module.resetToFactory();
    module.clearRequests();
    const CtlResult r = RunCtl(args);
    const bool right = HoldsProfile(module, profile, first);
    if (!KeepRun(runs, r, args, right, "module")) return;
    runs.bytes = CountTraces(traces.path()).first;
}

// Port runs on the given ports at once, as the station window sets them up (its 快速 is the fast
// line alone; the search keeps its pace).
void PortsOnce(test::Modules& modules, const std::vector<int>& coms, const provision::Profile& profile,
               provision::ProvisionRecord& record, int first, bool fast, Runs& runs) {
    QTemporaryDir traces;
    for (int com : coms) {
        modules[size_t(com - 1)]->resetToFactory();
        modules[size_t(com - 1)]->clearRequests();
    }
    const double ms = test::RunPortsMs(coms, profile, record, first, [&](provision::PortRunConfig& c) {
        c.fastLine = fast;
        c.traceDir = traces.path();
    });
    // Each port takes the lowest free address of the range; which port got which is its own
    // race, so the addresses are checked as a set.
    std::vector<int> free;
    for (int i = 0; i < int(coms.size()); ++i) free.push_back(first + i);
    bool right = ms > 0;
    for (int com : coms) {
        const sim::Server& m = *modules[size_t(com - 1)];
        auto it = std::find_if(free.begin(), free.end(), [&](int a) { return HoldsProfile(m, profile, a); });
        if (it == free.end()) {
            right = false;
        } else {
            free.erase(it);
        }
    }
    if (!right) {
        std::fprintf(stderr, "%zu port runs%s: %s\n", coms.size(), fast ? " (fast)" : "",
                     ms < 0 ? "a module was not provisioned" : "a module holds wrong values");
        ++runs.failed;
        return;
    }
    runs.ms.push_back(ms);
    std::tie(runs.bytes, runs.most) = CountTraces(traces.path());
    runs.firstFrameMs.push_back(runs.bytes.firstMs);
    runs.lastFrameMs.push_back(runs.bytes.lastMs);
    runs.lastPort.push_back(runs.most);
}

const char* Verdict(bool pass) { return pass ? "PASS" : "MISS"; }

void PrintRuns(const char* name, const Runs& r, int baud, size_t rounds) {
    std::printf(
        "  %-9s median %8.1f ms  worst %8.1f ms  (%zu of %zu runs good)  line %d bytes (%d sent, %d "
        "received, %d requests), %.1f ms at %d baud",
        name, r.median(), r.worst(), r.ms.size(), rounds, r.bytes.total(), r.bytes.sent, r.bytes.received,
        r.bytes.requests, LineMs(r.bytes.total(), baud), baud);
    if (r.slowedDown)
        std::printf(", fell back to the standard pace in %d (slow-down line at most %d a run)", r.slowedDown,
                    r.slowLines);
    if (r.ignored) std::printf(", %d requests ignored by the module", r.ignored);
    std::printf("\n");
}

// A figure with its standard and fast runs: the ratios to the line's own time and to each other.
void PrintFigure(const char* title, const Runs& standard, const Runs& fast, int baud, size_t rounds) {
    std::printf("%s\n", title);
    PrintRuns("standard", standard, baud, rounds);
    PrintRuns("fast", fast, baud, rounds);
    const double physical = LineMs(fast.bytes.total(), baud);
    const double gaps = fast.bytes.requests * kGapCharacters * kBitsPerCharacter * 1000.0 / baud;
    // A pseudo-terminal takes a request at once: only the module's replies take their line time.
    const double paced = LineMs(fast.bytes.received, baud);
    std::printf(
        "  physical line time %.1f ms (%d bytes x %d bits / %d baud); 1.3x that plus 3.5 characters per "
        "request: %.1f ms; the replies alone (all the pseudo-terminal paces) %.1f ms\n",
        physical, fast.bytes.total(), kBitsPerCharacter, baud, 1.3 * physical + gaps, paced);
    std::printf("  fast/physical %.2f   standard/physical %.2f   fast/standard %.3f   fast/replies' line time %.2f\n",
                fast.median() / physical, standard.median() / LineMs(standard.bytes.total(), baud),
                fast.median() / standard.median(), fast.median() / paced);
}

bool AllGood(const Runs& r, size_t rounds) { return r.failed == 0 && r.ms.size() == rounds; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    size_t rounds = 5;
    const QStringList args = QCoreApplication::arguments();
    if (const int i = int(args.indexOf(QStringLiteral("--rounds"))); i > 0 && i + 1 < args.size())
        rounds = size_t(std::max(1, args[i + 1].toInt()));
    if (!QFileInfo(CtlPath()).isExecutable()) {
        std::fprintf(stderr, "build kt83ctl first (%s)\n", qPrintable(CtlPath()));
        return 1;
    }
    test::PrivateFolders folders;
    QTemporaryDir files;

    // COM1 to COM4 for the port runs (COM1 also for the reads at 115200), COM5 at 9600, COM6 a
    // module that needs 50 ms after its reply.
    test::Modules modules;
    QString error;
    if (!test::StartModules(modules, 4, 115200, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    sim::Server slowBaud, needsGap;
    sim::Options o;
    o.com = 5;
    o.baud = 9600;
    if (!slowBaud.start(o)) return 1;
    o.com = 6;
    o.baud = 115200;
    o.faults.minGapMs = 50;
    if (!needsGap.start(o)) return 1;

    const QString profilePath = files.filePath(QStringLiteral("bench.KT83"));
    if (!test::WriteWholeFile(profilePath, test::ProvisionBenchProfile())) return 1;
    provision::Profile profile;
    int code = 0;
    if (!provision::LoadProfile(profilePath, profile, error, code)) return 1;
    provision::RecordLocation location;
    if (!provision::ParseRecordLocation(files.filePath(QStringLiteral("ports.db")), location, error)) return 1;
    location.createIfMissing = true;
    auto record = provision::ProvisionRecord::open(location, provision::ProvisionRecord::Use::Run, error);
    if (!record) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    std::printf("fast line against standard line, %zu rounds, N,8,1 (%d bits a character)\n", rounds,
                kBitsPerCharacter);
    std::fflush(stdout);

    Runs read115Std, read115Fast;
    for (size_t i = 0; i < rounds; ++i) {
        ReadOnce(*modules[0], 115200, false, read115Std);
        ReadOnce(*modules[0], 115200, true, read115Fast);
    }
    PrintFigure("kt83ctl read, 115200", read115Std, read115Fast, 115200, rounds);
    const double bound = 1.3 * LineMs(read115Fast.bytes.total(), 115200) +
                         read115Fast.bytes.requests * kGapCharacters * kBitsPerCharacter * 1000.0 / 115200;
    std::printf(
        "  goal: fast median <= 450 ms: %s; <= 1.3x the line time plus 3.5 characters per request "
        "(%.1f ms): %s\n",
        Verdict(AllGood(read115Fast, rounds) && read115Fast.median() <= 450), bound,
        Verdict(AllGood(read115Fast, rounds) && read115Fast.median() <= bound));
    std::fflush(stdout);

    Runs read96Std, read96Fast;
    for (size_t i = 0; i < rounds; ++i) {
        ReadOnce(slowBaud, 9600, false, read96Std);
        ReadOnce(slowBaud, 9600, true, read96Fast);
    }
    PrintFigure("kt83ctl read, 9600", read96Std, read96Fast, 9600, rounds);
    std::printf("  goal: fast median <= 1600 ms: %s\n",
                Verdict(AllGood(read96Fast, rounds) && read96Fast.median() <= 1600));
    std::fflush(stdout);

    Runs provStd, provFast;
    int first = 10000;
    for (size_t i = 0; i < rounds; ++i) {
        ProvisionOnce(*modules[0], profilePath, profile, files.path(), first, false, provStd);
        first += 1000;
        ProvisionOnce(*modules[0], profilePath, profile, files.path(), first, true, provFast);
        first += 1000;
    }
    PrintFigure("kt83ctl provision of one module, 115200 (search, read, write, read back, compare, record)", provStd,
                provFast, 115200, rounds);
    std::printf("  goal: fast median <= 1500 ms: %s\n",
                Verdict(AllGood(provFast, rounds) && provFast.median() <= 1500));
    std::fflush(stdout);

    Runs oneStd, fourStd, oneFast, fourFast;
    std::vector<double> fastRatios;
    first = 1000;
    for (size_t i = 0; i < rounds; ++i) {
        for (const bool fast : {false, true}) {
            Runs& one = fast ? oneFast : oneStd;
            Runs& four = fast ? fourFast : fourStd;
            const size_t before = one.ms.size() + four.ms.size();
            test::OneThenFourPorts(
                [&](const std::vector<int>& coms, int from) {
                    PortsOnce(modules, coms, profile, *record, from, fast, coms.size() == 1 ? one : four);
                    return 0;
                },
                first);
            if (fast && one.ms.size() + four.ms.size() == before + 2)
                fastRatios.push_back(four.ms.back() / one.ms.back());
        }
    }
    std::printf("station, four port runs at once against one, 115200 (快速: the fast line, the search at its pace)\n");
    PrintRuns("std one", oneStd, 115200, rounds);
    PrintRuns("std four", fourStd, 115200, rounds);
    PrintRuns("fast one", oneFast, 115200, rounds);
    PrintRuns("fast four", fourFast, 115200, rounds);
    const double portPhysical = LineMs(fourFast.most.total(), 115200);
    std::printf("  four ports: the busiest port %d bytes, physical line time %.1f ms (the ports run side by side)\n",
                fourFast.most.total(), portPhysical);
    std::printf(
        "  fast four/physical %.2f   fast one/physical %.2f   fast four/standard four %.3f   fast one/standard "
        "one %.3f\n",
        fourFast.median() / portPhysical, oneFast.median() / LineMs(oneFast.bytes.total(), 115200),
        fourFast.median() / fourStd.median(), oneFast.median() / oneStd.median());
    // Where the four ports' extra time goes: before the first frame (each port opened and its
    // record row begun in turn), on the line, after the last frame (the record rows finished).
    for (const Runs* r : {&oneFast, &fourFast}) {
        const double first = Median(r->firstFrameMs), last = Median(r->lastFrameMs);
        std::printf("  %s: first frame at %.0f ms, last frame at %.0f ms (line %.0f ms), done at %.1f ms (medians)\n",
                    r == &oneFast ? "fast one " : "fast four", first, last, last - first, r->median());
    }
    // Round by round, where the last port's line time went: waiting for replies (the module's
    // thread and the paced bytes) or the tool's turn between a reply and the next request (one
    // event loop for every port).
    for (const Runs* r : {&oneFast, &fourFast}) {
        for (size_t i = 0; i < r->ms.size() && i < r->lastPort.size(); ++i) {
            const LineBytes& p = r->lastPort[i];
            std::printf(
                "  %s run %zu: %.1f ms; last port: replies awaited %.0f ms (longest %.0f), the tool's turns "
                "%.0f ms (longest %.0f), %d requests\n",
                r == &oneFast ? "fast one " : "fast four", i + 1, r->ms[i], p.answerMs, p.longestAnswerMs, p.turnMs,
                p.longestTurnMs, p.requests);
        }
    }
    const double fastRatio = fourFast.median() / oneFast.median();
    std::printf("  four against one: standard %.3f, fast %.3f (medians); fast, round by round:",
                fourStd.median() / oneStd.median(), fastRatio);
    for (const double r : fastRatios) std::printf(" %.3f", r);
    std::printf("\n");
    std::printf("  goal: fast four/one <= 1.15: %s\n",
                Verdict(AllGood(oneFast, rounds) && AllGood(fourFast, rounds) && fastRatio <= 1.15));
    std::fflush(stdout);

    Runs gapStd, gapFast;
    for (size_t i = 0; i < rounds; ++i) {
        ReadOnce(needsGap, 115200, false, gapStd);
        ReadOnce(needsGap, 115200, true, gapFast);
    }
    PrintFigure("kt83ctl read, 115200, a module that ignores requests within 50 ms of its reply (--min-gap 50)", gapStd,
                gapFast, 115200, rounds);
    std::printf("  goal: every fast read completes with the right values, no slower than the standard line: %s\n",
                Verdict(AllGood(gapFast, rounds) && gapFast.median() <= gapStd.median()));
    return 0;
}
