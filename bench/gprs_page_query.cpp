// The GPRS page's query of its 16 parameters from the simulated module at 9600 baud through the
// real page, pseudo-terminal and serial code: wall time against the protocol's floor (for each
// request: line time of the reply + the 100 ms quiet time + the 50 ms pacing; the pseudo-terminal
// hands the request over at once, only the module paces what it sends).
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <cstdio>

#include "lib/server.h"
#include "link/session.h"
#include "pages/gprs_channel_page.h"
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
    // The page's closing message ends the event loop.
    prompts.onShown = [](const kt83::test::ScriptedPrompts::Shown& shown) {
        if (shown.kind == kt83::test::ScriptedPrompts::Shown::Message) QCoreApplication::exit();
    };
    kt83::Session session(prompts);
    if (!kt83::test::OpenSessionOn(session, module)) return 1;
    kt83::GprsChannelPage page(session);

    const QStringList ids = {"000D01", "000D02", "000D03", "00080E", "00080D", "00080B", "00080C", "000813",
                             "000801", "000805", "000802", "000803", "000804", "000806", "000807", "000808"};
    const double byteMs = 10.0 * 1000.0 / 9600.0;
    double floorMs = 0;
    for (const QString& id : ids) floorMs += (12 + module.value(id).size()) * byteMs + 100 + 50;

    std::printf("GPRS page query of %d parameters at 9600 baud, floor %.1f ms\n", int(ids.size()), floorMs);
    auto* query = page.findChild<QPushButton*>(QStringLiteral("Command2"));
    double worst = 0;
    for (int run = 1; run <= 3; ++run) {
        module.clearRequests();
        QElapsedTimer t;
        t.start();
        query->click();
        app.exec();
        const double wallMs = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, wallMs / floorMs);
        const QString closing = prompts.shown.empty() ? QString() : prompts.shown.back().text;
        std::printf("  run %d: %.1f ms, %d requests, %s\n", run, wallMs, module.requestCount(),
                    closing.toUtf8().constData());
    }
    std::printf("GPRS page query ratio %.4f (worst of 3 runs; goal at most 1.03)\n", worst);
    module.stop();
    return 0;
}
