// The window's second start with the module it connected to before: from the click on
// "连接进入" to "参数来源：KT83" in the status bar, against the first tick (1 s) plus the full
// read's floor (per request: the reply's line time, the 100 ms quiet time and the 10 ms pacing;
// a pseudo-terminal carries the request at once). The module answers at 115200,E,8,2 on COM2; a module on COM1 never
// answers.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "connect/connect_dialog.h"
#include "lib/server.h"
#include "link/remembered_port.h"
#include "link/session.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "shell/main_window.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kt83::test::PrivateFolders folders;

    kt83::sim::Server mute, module;
    if (!kt83::test::StartSilentAndLastModules(mute, module)) return 1;
    // What the first start left behind.
    if (!kt83::RememberedPortStore::save({module.devicePath(), 2, QStringLiteral("115200"), QStringLiteral("E,8,2")}))
        return 1;

    kt83::test::ScriptedPrompts prompts;
    kt83::Session session(prompts);
    kt83::MainWindow window(session);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!(window.connectDialog() && window.connectDialog()->isVisible()) && wait.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 5);
    kt83::ConnectDialog* dialog = window.connectDialog();
    if (!dialog) return 1;
    const auto text = [dialog](const char* name) { return dialog->findChild<QComboBox*>(name)->currentText(); };
    std::printf("window, second start: the dialog shows %s %s %s\n", qPrintable(text("Combo1")),
                qPrintable(text("Combo2")), qPrintable(text("Combo3")));

    const double byteMs = 12.0 * 1000.0 / 115200.0;  // E,8,2: 12 bits a character
    double floorMs = 0;
    for (const QString& id : kt83::FullReadIds()) floorMs += (12 + module.value(id).size()) * byteMs + 100 + 10;

    const QString done = QStringLiteral("参数来源：KT83");
    QElapsedTimer t;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    double wallMs = -1;
    double connectedMs = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (connectedMs < 0 && window.panelText(kt83::StatusPanel::Connection).startsWith(QStringLiteral("已连接")))
            connectedMs = t.nsecsElapsed() / 1e6;
        if (window.panelText(kt83::StatusPanel::Source) == done) {
            wallMs = t.nsecsElapsed() / 1e6;
            poll.stop();
            app.exit();
        }
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    t.start();
    dialog->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    poll.start();
    app.exec();
    const double goalMs = 1000 + floorMs * 1.05;
    // What the connection's own timers add to the tick and the read: the probe's line time and
    // quiet time, the 100 ms before the read starts and the pacing tick that ends it.
    const double probeMs = (12 + module.value(kt83::ParamIdOf(kt83::slot::ModuleVersion)).size()) * byteMs + 100;
    const double leastMs = 1000 + probeMs + 100 + floorMs + 10;
    std::printf("  click to \"%s\": %.1f ms (%s); connected after %.1f ms\n", qPrintable(done), wallMs,
                qPrintable(window.panelText(kt83::StatusPanel::Connection)), connectedMs);
    std::printf("  first tick 1000 ms + full read floor %.1f ms = %.1f ms; goal at most %.1f ms (floor + 5 %%)\n",
                floorMs, 1000 + floorMs, goalMs);
    std::printf("  ratio to the goal %.4f, %d requests to COM1\n", wallMs / goalMs, mute.requestCount());
    std::printf(
        "  the least the timers allow: tick + probe %.1f ms + 100 ms to the read + floor + 10 ms = %.1f ms; "
        "ratio %.4f\n",
        probeMs, leastMs, wallMs / leastMs);
    return 0;
}
