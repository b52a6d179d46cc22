// Shows the main window with the station window on four simulated modules (the fourth keeps
// another main server than it acknowledged), lets the run end, and saves a PNG of the screen.
// scripts/station-screenshot runs it under Xvfb for docs/station.png.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "lib/server.h"
#include "link/session.h"
#include "paramfile/param_file.h"
#include "platform/file_dialogs.h"
#include "protocol/frame.h"
#include "protocol/registry.h"
#include "shell/main_window.h"
#include "station/station_window.h"
#include "support/file_as_read.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

using namespace kt83;

namespace {

// Builds the bytes of the parameter file from the simulated module's own values, with the
// heartbeat, main server address and port replaced by the three given here.
QByteArray Profile() {
    return test::FileAsRead(sim::Module(), {{slot::Heartbeat, QStringLiteral("60")},
                                            {slot::MainIp, QStringLiteral("192.168.7.9")},
                                            {slot::MainPort, QStringLiteral("5001")}});
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kt83stationshot <file.png>\n");
        return 2;
    }
    QTemporaryDir files;
    test::Modules modules;
    QString error;
    const bool started = test::StartModules(modules, 4, 115200, error, [](int com, sim::Options& o) {
        if (com == 4) o.faults.storeOther = {{QStringLiteral("000802"), QByteArray::fromHex("0A000001")}};
    });
    if (!started) {
        std::fprintf(stderr, "kt83stationshot: %s\n", qPrintable(error));
        return 1;
    }
    const QString profile = files.filePath(QStringLiteral("产线A.KT83"));
    if (!test::WriteWholeFile(profile, Profile())) return 1;

    test::ScriptedPrompts prompts;
    prompts.onShown = [](const test::ScriptedPrompts::Shown& shown) {
        if (shown.kind == test::ScriptedPrompts::Shown::Message) std::fprintf(stderr, "%s\n", qPrintable(shown.text));
    };
    Session session(prompts);
    test::OneFileDialogs dialogs(profile);
    MainWindow window(session);
    window.startupTimer().stop();  // no connect dialog: the picture is of the station
    window.setFileDialogs(&dialogs);
    // Without a window manager showMaximized() leaves the size as it is: take the screen.
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.show();
    station::StationWindow* station = window.showStation();
    station->refreshPorts();
    station->findChild<QAbstractButton*>(QStringLiteral("profileButton"))->click();
    station->findChild<QLineEdit*>(QStringLiteral("recordEdit"))->setText(files.filePath(QStringLiteral("record.db")));
    station->findChild<QCheckBox*>(QStringLiteral("createRecordCheck"))->setChecked(true);  // a new record
    station->findChild<QLineEdit*>(QStringLiteral("stationEdit"))->setText(QStringLiteral("产线A-1"));
    station->findChild<QSpinBox*>(QStringLiteral("firstSpin"))->setValue(1000);
    station->findChild<QSpinBox*>(QStringLiteral("lastSpin"))->setValue(1999);
    station->findChild<QComboBox*>(QStringLiteral("baudCombo"))->setCurrentText(QStringLiteral("115200"));
    station->findChild<QComboBox*>(QStringLiteral("formatCombo"))->setCurrentText(QStringLiteral("N,8,1"));
    for (int com = 1; com <= 4; ++com)
        station->findChild<QCheckBox*>(QStringLiteral("portCheck_COM%1").arg(com))->setChecked(true);
    station->findChild<QAbstractButton*>(QStringLiteral("startButton"))->click();
    QElapsedTimer t;
    t.start();
    while (station->running() && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (station->running()) {
        std::fprintf(stderr, "kt83stationshot: the run did not end within 120 s\n");
        return 1;
    }
    // One more moment for the window to paint the end.
    t.restart();
    while (t.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "kt83stationshot: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
