// Full read of the 37 parameters from the simulated module at 9600 baud through the real main
// window, pseudo-terminal and serial code: wall time against the floor the line imposes (for each
// request: the reply's line time + the 100 ms quiet time + the 10 ms pacing). A pseudo-terminal
// carries the request at once and the simulated module paces only its replies, so the request's
// line time is not part of the floor: counting it would hide a slow tool behind a ratio below 1.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "lib/server.h"
#include "link/request_loop.h"
#include "link/session.h"
#include "protocol/registry.h"
#include "shell/main_window.h"
#include "support/module_session.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kt83::test::PrivateFolders folders;

    kt83::sim::Server module;
    if (!module.start(kt83::sim::Options{})) return 1;

    kt83::test::ScriptedPrompts prompts;
    kt83::Session session(prompts);
    kt83::MainWindow window(session);
    window.startupTimer().stop();  // no connect dialog: the port is opened here as the search would
    window.show();
    if (!kt83::test::OpenSessionOn(session, module)) return 1;

    const double byteMs = 10.0 * 1000.0 / 9600.0;
    double floorMs = 0;
    for (const QString& id : kt83::FullReadIds()) {
        const int replyBytes = 12 + module.value(id).size();
        floorMs += replyBytes * byteMs + 100 + 10;
    }

    const QString done = QStringLiteral("参数来源：KT83");
    const int runs = 3;
    std::printf("full read of %d parameters at 9600 baud, floor %.1f ms\n", kt83::kQueryIdCount, floorMs);
    // The same read again with the communication monitor open and listening.
    for (const bool monitorOpen : {false, true}) {
        if (monitorOpen) window.showMonitor();
        std::printf(" %s\n", monitorOpen ? "monitor open" : "monitor closed");
        double worst = 0;
        for (int run = 0; run < runs; ++run) {
            window.setPanelText(kt83::StatusPanel::Source, QString());
            module.clearRequests();
            QElapsedTimer t;
            QTimer poll;
            poll.setTimerType(Qt::PreciseTimer);
            poll.setInterval(1);
            double wallMs = 0;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (window.panelText(kt83::StatusPanel::Source) == done) {
                    wallMs = t.nsecsElapsed() / 1e6;
                    poll.stop();
                    app.exit();
                }
            });
            session.line.wire().linkState = kt83::LinkState::FullRead;
            const double cpuStart = kt83::test::ThreadCpuMs();
            t.start();
            window.startFullRead();
            poll.start();
            app.exec();
            std::printf("  run %d: %.1f ms, %d requests, ratio %.4f, UI thread CPU %.1f ms\n", run + 1, wallMs,
                        module.requestCount(), wallMs / floorMs, kt83::test::ThreadCpuMs() - cpuStart);
            worst = std::max(worst, wallMs / floorMs);
        }
        std::printf("  worst ratio %.4f (goal: at most 1.03)\n", worst);
    }
    module.stop();
    return 0;
}
