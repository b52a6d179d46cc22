// Saves a PNG of the main window with the communication monitor open after a full read from the
// simulated module (docs/monitor.png). One parameter's reply comes late, so the picture also
// shows how a stray reply looks. Runs offscreen or on any display.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "lib/server.h"
#include "link/session.h"
#include "platform/prompts.h"
#include "protocol/registry.h"
#include "shell/main_window.h"
#include "support/module_session.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kt83monitorshot <file.png>\n");
        return 2;
    }
    kt83::test::PrivateFolders folders;

    kt83::sim::Server module;
    if (!module.start(kt83::sim::Options{})) {
        std::fprintf(stderr, "kt83monitorshot: %s\n", qPrintable(module.errorString()));
        return 1;
    }
    module.setLateReply(QStringLiteral("000E02"), 1050);

    kt83::test::ScriptedPrompts prompts;
    kt83::Session session(prompts);
    kt83::MainWindow window(session);
    window.startupTimer().stop();  // no connect dialog: the port is opened here as the dialog would
    window.resize(1180, 760);
    window.show();
    window.showMonitor();
    if (!kt83::test::OpenSessionOn(session, module)) return 1;
    window.setPanelText(kt83::StatusPanel::Connection,
                        QStringLiteral("已连接 COM%1 9600,N,8,1").arg(module.comNumber()));

    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.panelText(kt83::StatusPanel::Source) != QStringLiteral("参数来源：KT83")) return;
        poll.stop();
        // The read shows the overview at its end; the monitor comes back in front, and the late
        // reply still arrives.
        QTimer::singleShot(1500, [&] {
            window.showMonitor();
            QTimer::singleShot(300,
                               [&] { app.exit(window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1); });
        });
    });
    session.line.wire().linkState = kt83::LinkState::FullRead;
    window.startFullRead();
    poll.start();
    const int code = app.exec();
    module.stop();
    return code;
}
