// Write-all of its 33 parameters to the simulated module at 9600 baud through the real main
// window, pseudo-terminal and serial code: wall time against the protocol's floor (for each write:
// line time of the acknowledgement + the 100 ms quiet time + the 10 ms pacing; the
// pseudo-terminal hands the request over at once, only the module paces what it sends).
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "lib/server.h"
#include "link/request_loop.h"
#include "link/session.h"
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

    // Values every entry can encode: what the module holds now, as a full read would show them.
    const std::pair<int, const char*> values[] = {{4, "开启"},
                                                  {5, "3"},
                                                  {6, "2"},
                                                  {7, "4E2D"},
                                                  {10, "UDP"},
                                                  {11, "10.0.0.1"},
                                                  {12, "5000"},
                                                  {13, "a.example"},
                                                  {14, "单通道"},
                                                  {15, "10.0.0.2"},
                                                  {16, "5001"},
                                                  {17, "b.example"},
                                                  {20, "3"},
                                                  {21, "10"},
                                                  {22, "5"},
                                                  {23, "60"},
                                                  {28, "自建"},
                                                  {29, "300"},
                                                  {31, "000001F4"},
                                                  {35, "009600N,8,1"},
                                                  {36, "关闭"},
                                                  {37, "17"},
                                                  {38, "GPRS透明回传"},
                                                  {39, "1234"},
                                                  {40, "1"},
                                                  {41, "4"},
                                                  {42, "10"},
                                                  {43, "HEX"},
                                                  {44, "13800000000"},
                                                  {45, "开启"},
                                                  {46, "关闭"},
                                                  {47, "开启"},
                                                  {48, "关闭"}};
    for (const auto& [slot, text] : values) session.state.paramText[slot] = QString::fromUtf8(text);

    QAction* setAll = window.findChild<QAction*>(QStringLiteral("sSetAll"));
    const double byteMs = 10.0 * 1000.0 / 9600.0;
    // The same write-all again with the communication monitor open and listening.
    for (const bool monitorOpen : {false, true}) {
        if (monitorOpen) window.showMonitor();
        double worst = 0;
        for (int run = 1; run <= 3; ++run) {
            module.clearRequests();
            QElapsedTimer t;
            double wallMs = 0;
            QObject::connect(&window.writeAllLoop(), &kt83::RequestLoop::runningChanged, &app, [&](bool running) {
                if (running) return;
                wallMs = t.nsecsElapsed() / 1e6;
                app.exit();
            });
            const double cpuStart = kt83::test::ThreadCpuMs();
            t.start();
            setAll->trigger();
            app.exec();
            const double cpuMs = kt83::test::ThreadCpuMs() - cpuStart;
            QObject::disconnect(&window.writeAllLoop(), &kt83::RequestLoop::runningChanged, &app, nullptr);
            // The floor from what was written: each acknowledgement carries the value now held.
            double floorMs = 0;
            for (const kt83::sim::ReceivedRequest& r : module.requests())
                floorMs += (12 + module.value(r.paramId).size()) * byteMs + 100 + 10;
            worst = std::max(worst, wallMs / floorMs);
            std::printf("  run %d: %.1f ms for %d writes, floor %.1f ms, UI thread CPU %.1f ms\n", run, wallMs,
                        module.requestCount(), floorMs, cpuMs);
        }
        std::printf("write-all ratio %.4f, monitor %s (worst of 3 runs; goal at most 1.03)\n", worst,
                    monitorOpen ? "open" : "closed");
    }
    module.stop();
    return 0;
}
