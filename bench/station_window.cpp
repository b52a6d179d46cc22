// The station window (offscreen) against simulated modules at 115200 baud on pseudo-terminals,
// with an SQLite record:
//  - four ports at once against one port alone, both driven through the window's 开始;
//  - the longest pause of the window's event loop while four ports run (a 2 ms timer's lateness).
#include "station/station_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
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
#include "support/file_as_read.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

using namespace kt83;

namespace {

template <class W>
W* find(const QObject* parent, const char* name) {
    return parent->findChild<W*>(QString::fromLatin1(name));
}

struct Timing {
    double ms = -1;
    double longestPauseMs = 0;  // while the ports run, after 开始 has returned
    double startMs = 0;         // 开始 itself: the record opened, the ports set up
};

// The lateness of a 2 ms timer: how long the event loop went without turning.
class PauseMeter {
public:
    PauseMeter() {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(2);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, beat_.nsecsElapsed() / 1e6 - 2);
            beat_.restart();
        });
    }
    void start() {
        longest_ = 0;
        beat_.start();
        ticker_.start();
    }
    double stop() {
        ticker_.stop();
        return longest_;
    }

private:
    QTimer ticker_;
    QElapsedTimer beat_;
    double longest_ = 0;
};

// The same meter on an idle event loop: what the machine's scheduling alone costs.
double IdlePauseMs(int ms) {
    PauseMeter meter;
    meter.start();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return meter.stop();
}

// One run of the window on the given ports, each to its one module's end.
Timing RunWindow(station::StationWindow& window, const std::vector<int>& coms, int first) {
    for (QCheckBox* c : window.findChildren<QCheckBox*>()) {
        if (c->objectName().startsWith(QLatin1String("portCheck_"))) c->setChecked(false);
    }
    for (int com : coms) window.findChild<QCheckBox*>(QStringLiteral("portCheck_COM%1").arg(com))->setChecked(true);
    find<QSpinBox>(&window, "firstSpin")->setValue(first);
    find<QSpinBox>(&window, "lastSpin")->setValue(first + 999);

    Timing timing;
    PauseMeter meter;
    QElapsedTimer t;
    t.start();
    find<QAbstractButton>(&window, "startButton")->click();
    timing.startMs = double(t.elapsed());
    if (!window.running()) return timing;
    meter.start();
    while (window.running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timing.longestPauseMs = meter.stop();
    timing.ms = double(t.elapsed());
    for (QWidget* tile : window.findChildren<QWidget*>()) {
        // A port whose module failed makes the figures meaningless.
        if (tile->objectName().startsWith(QLatin1String("tile_")) &&
            tile->findChild<QWidget*>(QStringLiteral("tileStep"))->property("text").toString() !=
                QStringLiteral("完成"))
            timing.ms = -1;
    }
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::PrivateFolders folders;
    QTemporaryDir files;

    test::Modules modules;
    QString error;
    if (!test::StartModules(modules, 4, 115200, error)) return 1;
    const QString path = files.filePath(QStringLiteral("bench.KT83"));
    if (!test::WriteWholeFile(path, test::ProvisionBenchProfile())) return 1;

    test::ScriptedPrompts prompts;
    Session session(prompts);
    test::OneFileDialogs dialogs(path);
    station::StationWindow window(session, dialogs);
    window.resize(1200, 800);
    window.show();
    window.refreshPorts();
    find<QAbstractButton>(&window, "profileButton")->click();
    find<QLineEdit>(&window, "recordEdit")->setText(files.filePath(QStringLiteral("record.db")));
    // A new record: the first 开始 makes it (and clears the box), as on a bench's first run.
    find<QCheckBox>(&window, "createRecordCheck")->setChecked(true);
    find<QComboBox>(&window, "baudCombo")->setCurrentText(QStringLiteral("115200"));
    find<QComboBox>(&window, "formatCombo")->setCurrentText(QStringLiteral("N,8,1"));

    int first = 1000;
    for (int round = 1; round <= 3; ++round) {
        const auto [one, four] = test::OneThenFourPorts(
            [&](const std::vector<int>& coms, int from) { return RunWindow(window, coms, from); }, first);
        const double idle = IdlePauseMs(5000);
        std::printf(
            "round %d: one port %.0f ms; four ports %.0f ms, against one %.3f (goal <= 1.15); longest event-loop "
            "pause while four ports run %.1f ms (goal < 50), one port %.1f ms, idle loop for 5 s %.1f ms; "
            "开始 itself %.1f ms (four), %.1f ms (one)\n",
            round, one.ms, four.ms, one.ms > 0 && four.ms > 0 ? four.ms / one.ms : -1, four.longestPauseMs,
            one.longestPauseMs, idle, four.startMs, one.startMs);
        std::fflush(stdout);
    }
    return 0;
}
