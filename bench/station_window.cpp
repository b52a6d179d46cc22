// The station window (offscreen) against simulated modules at 115200 baud on pseudo-terminals,
// with an SQLite record:
//  - four ports at once against one port alone, both driven through the window's 开始;
//  - the longest pause of the window's event loop while four ports run (a 2 ms timer's lateness).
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
#include "link/frame.h"
#include "link/registry.h"
#include "link/session.h"
#include "paramfile/param_file.h"
#include "platform/file_dialogs.h"
#include "private_folders.h"
#include "silent_prompts.h"
#include "station/station_window.h"

using namespace kt83;

namespace {

QByteArray FactoryProfile() {
    sim::Module module;
    RunState state;
    BuildQueryIdList(state);
    for (int i = 1; i <= kQueryIdCount; ++i) {
        const QString& id = state.QueryIdList[i];
        DecodeReply(state, ReadRequest(id).left(11) + char(3) + module.value(id));
    }
    state.ParamText[slot::Heartbeat] = QStringLiteral("77");
    return WithParamSlots(QByteArray(), state.ParamText);
}

class OneFile : public FileDialogs {
public:
    explicit OneFile(QString path) : path_(std::move(path)) {}
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override { return path_; }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override { return path_; }

private:
    QString path_;
};

template <class W>
W* find(const QObject* parent, const char* name) {
    return parent->findChild<W*>(QString::fromLatin1(name));
}

struct Timing {
    double ms = -1;
    double longestPauseMs = 0;
};

// One run of the window on the given ports, each to its one module's end.
Timing RunWindow(station::StationWindow& window, const std::vector<int>& coms, int first) {
    for (QCheckBox* c : window.findChildren<QCheckBox*>()) {
        if (c->objectName().startsWith(QLatin1String("portCheck_"))) c->setChecked(false);
    }
    for (int com : coms) window.findChild<QCheckBox*>(QStringLiteral("portCheck_COM%1").arg(com))->setChecked(true);
    find<QSpinBox>(&window, "firstSpin")->setValue(first);
    find<QSpinBox>(&window, "lastSpin")->setValue(first + 999);

    Timing timing;
    QElapsedTimer beat;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        timing.longestPauseMs = std::max(timing.longestPauseMs, beat.nsecsElapsed() / 1e6 - 2);
        beat.restart();
    });
    QElapsedTimer t;
    t.start();
    beat.start();
    ticker.start();
    find<QAbstractButton>(&window, "startButton")->click();
    if (!window.running()) return timing;
    while (window.running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timing.ms = double(t.elapsed());
    ticker.stop();
    for (QWidget* tile : window.findChildren<QWidget*>()) {
        // A port whose module failed makes the figures meaningless.
        if (tile->objectName().startsWith(QLatin1String("tile_")) &&
            tile->findChild<QWidget*>(QStringLiteral("tileStep"))->property("text").toString() != QStringLiteral("完成"))
            timing.ms = -1;
    }
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrivateFolders folders;
    QTemporaryDir files;

    std::vector<std::unique_ptr<sim::Server>> modules;
    for (int com = 1; com <= 4; ++com) {
        sim::Options o;
        o.com = com;
        o.baud = 115200;
        modules.push_back(std::make_unique<sim::Server>());
        if (!modules.back()->start(o)) return 1;
    }
    const QString path = files.filePath(QStringLiteral("bench.KT83"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(FactoryProfile());
    }

    SilentPrompts prompts;
    Session session(prompts);
    OneFile dialogs(path);
    station::StationWindow window(session, dialogs);
    window.resize(1200, 800);
    window.show();
    window.refreshPorts();
    find<QAbstractButton>(&window, "profileButton")->click();
    find<QLineEdit>(&window, "recordEdit")->setText(files.filePath(QStringLiteral("record.db")));
    find<QComboBox>(&window, "baudCombo")->setCurrentText(QStringLiteral("115200"));
    find<QComboBox>(&window, "formatCombo")->setCurrentText(QStringLiteral("N,8,1"));

    int first = 1000;
    for (int round = 1; round <= 3; ++round) {
        const Timing one = RunWindow(window, {1}, first);
        first += 1000;
        const Timing four = RunWindow(window, {1, 2, 3, 4}, first);
        first += 1000;
        std::printf(
            "round %d: one port %.0f ms; four ports %.0f ms, against one %.3f (goal <= 1.15); longest event-loop "
            "pause with four ports %.1f ms (goal < 50), with one %.1f ms\n",
            round, one.ms, four.ms, one.ms > 0 && four.ms > 0 ? four.ms / one.ms : -1, four.longestPauseMs,
            one.longestPauseMs);
        std::fflush(stdout);
    }
    return 0;
}
