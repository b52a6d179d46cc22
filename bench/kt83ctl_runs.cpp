// kt83ctl as a program against the simulated module on pseudo-terminals:
//  - `read` of all 37 parameters at 9600 baud, wall time (process start to exit) against the
//    floor the line imposes: the probe's reply, then per request the reply's line time, the 100 ms
//    quiet time and the 10 ms pacing (on a pseudo-terminal a request costs no line time; only the
//    simulated module's replies are paced);
//  - `find` with the connection remembered, and `find --fast` with nothing remembered against
//    the one-second search, for a module at 115200,E,8,2 on the second port (the first port has
//    a module that never answers).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "lib/server.h"
#include "link/port_discovery.h"
#include "protocol/registry.h"
#include "protocol/run_state.h"
#include "support/unattended.h"

namespace {

QString CtlPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../kt83ctl"); }

// Wall time of one run in ms; -1 when it failed.
double TimedRun(const QStringList& args, QString* out = nullptr) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(CtlPath(), args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "kt83ctl %s failed: %s\n", qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        return -1;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ms;
}

void ReadBenchmark() {
    kt83::sim::Server module;
    kt83::sim::Options o;
    o.com = 1;
    if (!module.start(o)) return;
    const double byteMs = 10.0 * 1000.0 / 9600.0;
    double floorMs = (12 + module.value(QStringLiteral("000000")).size()) * byteMs + 100;
    for (const QString& id : kt83::FullReadIds()) floorMs += (12 + module.value(id).size()) * byteMs + 100 + 10;

    QTemporaryDir out;
    std::printf("kt83ctl read of %d parameters at 9600 baud, floor %.1f ms (probe included)\n", kt83::kQueryIdCount,
                floorMs);
    const QStringList read = {"-q", "-p", "COM1", "-b", "9600", "-f", "N,8,1", "read", "-o", out.path()};
    double plainMs = 0;
    for (int run = 1; run <= 3; ++run) {
        module.clearRequests();
        const double ms = TimedRun(read);
        if (ms < 0) return;
        plainMs += ms / 3;
        std::printf("  run %d: %.1f ms, %d requests, ratio %.4f\n", run, ms, module.requestCount(), ms / floorMs);
    }
    std::printf("  goal: ratio at most 1.03\n");

    // Each parameter twice: the probe once, every request's reply twice.
    const double probeMs = (12 + module.value(QStringLiteral("000000")).size()) * byteMs + 100;
    const double verifiedFloorMs = probeMs + 2 * (floorMs - probeMs);
    std::printf("kt83ctl read --verify, floor %.1f ms\n", verifiedFloorMs);
    for (int run = 1; run <= 3; ++run) {
        module.clearRequests();
        const double ms = TimedRun(read + QStringList{"--verify"});
        if (ms < 0) return;
        std::printf("  run %d: %.1f ms, %d requests, ratio %.4f to its floor, %.2fx the plain read\n", run, ms,
                    module.requestCount(), ms / verifiedFloorMs, ms / plainMs);
    }
    std::printf("  expected: about 2x the plain read\n");
}

void FindBenchmark() {
    kt83::sim::Server mute, module;
    if (!kt83::test::StartSilentAndLastModules(mute, module)) return;
    std::printf("kt83ctl find, module at 115200,E,8,2 on COM2, a silent module on COM1\n");
    QString found;
    // Remembered by a first connection on the module's own settings.
    if (TimedRun({"-q", "-p", "COM2", "-b", "115200", "-f", "E,8,2", "find"}) < 0) return;
    for (int run = 1; run <= 3; ++run) {
        const double ms = TimedRun({"-q", "find"}, &found);
        std::printf("  remembered, run %d: %.1f ms  (%s)\n", run, ms, qPrintable(found));
    }
    std::printf("  goal: at most 300 ms\n");

    const double fast = TimedRun({"-q", "--no-remember", "--fast", "find"}, &found);
    std::printf("  --fast, nothing remembered: %.1f ms  (%s)\n", fast, qPrintable(found));
    const double second1 = TimedRun({"-q", "--no-remember", "find"}, &found);
    std::printf("  one second per candidate, ports side by side: %.1f ms  (%s)\n", second1, qPrintable(found));
    // The window's order, one port after the other: every candidate of COM1, then COM2 up to
    // the one that answered.
    const int answered = kt83::BuildCandidateList({"COM2"}, kt83::BaudTexts(), kt83::FormatTexts())
                             .indexOf(QStringLiteral("002") + found.section(' ', 2, 2));
    const double sequential = (54 + answered + 1) * 1000.0;
    std::printf("  one second per candidate, one port after the other (the window's order): %.0f ms\n", sequential);
    if (fast > 0 && second1 > 0)
        std::printf("  --fast is %.1fx faster than the side-by-side second, %.1fx than the window's order; goal 10x\n",
                    second1 / fast, sequential / fast);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!QFileInfo(CtlPath()).isExecutable()) {
        std::fprintf(stderr, "build kt83ctl first (%s)\n", qPrintable(CtlPath()));
        return 1;
    }
    kt83::test::PrivateFolders folders;  // kt83ctl remembers its connection there, never in the user's folder
    ReadBenchmark();
    FindBenchmark();
    return 0;
}
