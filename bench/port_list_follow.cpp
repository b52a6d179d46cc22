// The connect dialog's port list while it is shown: the processor time it takes over 5 s of
// nothing happening (goal: 0 ms; it waits on inotify, no polling), and the time from a simulated
// module publishing its link until the list shows it (the watcher's settle time plus one listing).
#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "connect/connect_dialog.h"
#include "lib/server.h"
#include "link/session.h"
#include "platform/port_watcher.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

namespace {

double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Sleeps in the event loop, as the window does between events.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kt83::test::PrivateFolders folders;

    kt83::test::ScriptedPrompts prompts;
    kt83::Session session(prompts);
    kt83::ConnectDialog dialog(session);
    const auto idleCpuMs = [] {
        const double start = processCpuMs();
        runFor(5000);
        return processCpuMs() - start;
    };
    // The same process with nothing watched, for comparison.
    const double hiddenMs = idleCpuMs();
    dialog.show();
    runFor(500);  // let showing settle
    const double shownMs = idleCpuMs();
    std::printf(
        "port list, idle 5 s: %.1f ms of processor time with the dialog shown and watching, "
        "%.1f ms before it was shown (goal: no more than before)\n",
        shownMs, hiddenMs);

    auto* ports = dialog.findChild<QComboBox*>(QStringLiteral("Combo1"));
    constexpr int kRounds = 10;
    double totalMs = 0;
    double worstMs = 0;
    for (int i = 0; i < kRounds; ++i) {
        kt83::sim::Server module;
        kt83::sim::Options options;
        options.com = 200 + i;
        const QString name = QStringLiteral("COM%1").arg(options.com);
        QElapsedTimer t;
        t.start();
        if (!module.start(options)) return 1;
        while (ports->findText(name) < 0 && t.elapsed() < 5000) runFor(1);
        if (ports->findText(name) < 0) {
            std::printf("port list: %s never showed\n", qPrintable(name));
            return 1;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        totalMs += ms;
        worstMs = std::max(worstMs, ms);
        module.stop();
    }
    std::printf("port list: a new link shows after %.0f ms on average, %.0f ms at worst (settle time %d ms)\n",
                totalMs / kRounds, worstMs, kt83::PortWatcher::kSettleMs);
    return 0;
}
