// The test page at 115200 baud:
//   1. send-to-display latency of a 1000-byte loop-back through the simulated module (from the
//      click on "发送数据" to the received data in Text3), divided by its floor: line time both
//      ways plus the quiet time;
//   2. the page under a 115200 baud stream for a while (30 s by default): CPU share of one core
//      taken by the user-interface thread, and the longest pause of its event loop. Two streams:
//      one without any gap (the line never goes quiet, so receptions pile up in the link) and one
//      of 1000-byte bursts each followed by just over the quiet time (a reception every burst, the
//      page's busiest case).
// Prints figures only. Usage: test_page_stream [seconds per stream]
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "lib/server.h"
#include "link/session.h"
#include "pages/frame_log_model.h"
#include "pages/monitor_page.h"
#include "pages/test_page.h"
#include "protocol/names.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

namespace {

constexpr int kBaud = 115200;
constexpr double kBitsPerByte = 10.0;  // 8N1
constexpr int kQuietMs = 100;
constexpr double kBytesPerSecond = kBaud / kBitsPerByte;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double threadCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// quit() would also close the windows, and a closed test page destroys itself.
void stopLoop() { QCoreApplication::exit(0); }

QByteArray pattern(int size, int seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return bytes;
}

// 1. Loop-back through the simulated module in a transparent mode.
bool loopBack(QApplication& app) {
    kt83::sim::Server module;
    kt83::sim::Options options;
    options.baud = kBaud;
    options.initialValues[QStringLiteral("000F02")] = QByteArray(1, '\0');  // GPRS透明回传
    if (!module.start(options)) {
        std::fprintf(stderr, "simulated module: %s\n", qPrintable(module.errorString()));
        return false;
    }
    kt83::test::ScriptedPrompts prompts;
    kt83::Session session(prompts);
    session.state.paramText[kt83::slot::AppMode] = QStringLiteral("GPRS透明回传");
    session.state.paramText[kt83::slot::PassiveMode] = kt83::kOff;
    session.port.setPortNumber(module.comNumber());
    session.port.setSettingsText(QStringLiteral("115200,N,8,1"));
    if (!session.port.open()) return false;
    session.link.setQuietTime(kQuietMs);

    auto* page = new kt83::TestPage(session);
    page->show();
    auto* data = page->findChild<QLineEdit*>(QStringLiteral("Text2"));
    auto* shown = page->findChild<QLineEdit*>(QStringLiteral("Text3"));
    auto* send = page->findChild<QPushButton*>(QStringLiteral("Command1"));

    constexpr int kBytes = 1000;
    constexpr int kRounds = 20;
    std::vector<double> latencies;
    Clock::time_point clicked;
    QObject::connect(shown, &QLineEdit::textChanged, page, [&](const QString& text) {
        if (text.isEmpty()) return;
        latencies.push_back(msSince(clicked));
        if (static_cast<int>(latencies.size()) == kRounds) {
            stopLoop();
            return;
        }
        // Leave the line quiet for a moment between rounds.
        QTimer::singleShot(50, page, [&] {
            data->setText(QString::fromLatin1(pattern(kBytes, static_cast<int>(latencies.size())).toHex()));
            shown->clear();
            clicked = Clock::now();
            send->click();
        });
    });
    data->setText(QString::fromLatin1(pattern(kBytes, 0).toHex()));
    clicked = Clock::now();
    send->click();
    QTimer::singleShot(60000, &app, &stopLoop);
    app.exec();
    delete page;
    module.stop();
    if (latencies.empty()) {
        std::printf("loop-back: no data came back\n");
        return false;
    }

    std::sort(latencies.begin(), latencies.end());
    const double lineMs = kBytes / kBytesPerSecond * 1000.0;
    const double floorMs = 2 * lineMs + kQuietMs;
    const double median = latencies[latencies.size() / 2];
    std::printf("loop-back of %d bytes at %d baud, %zu rounds, click to data shown:\n", kBytes, kBaud,
                latencies.size());
    std::printf("  median latency          %.1f ms (min %.1f, max %.1f)\n", median, latencies.front(),
                latencies.back());
    std::printf("  floor (line both ways + quiet time) %.1f ms = 2 x %.1f + %d\n", floorMs, lineMs, kQuietMs);
    std::printf("  latency / floor         %.2f (median), %.2f (max)\n", median / floorMs, latencies.back() / floorMs);
    // A pseudo-terminal passes the tool's own bytes at once; only the module paces its reply.
    const double ptyFloorMs = lineMs + kQuietMs;
    std::printf("  latency / pty floor (reply line time + quiet time, %.1f ms) %.2f (median)\n", ptyFloorMs,
                median / ptyFloorMs);
    return true;
}

// A pseudo-terminal whose master end a thread feeds at the line's byte rate.
class Feeder {
public:
    bool open() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return false;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        path_ = QString::fromLocal8Bit(ttyname(slave_));
        return true;
    }
    ~Feeder() {
        stop();
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    QString path() const { return path_; }

    // burst 0: without gaps; otherwise bursts of that many bytes, each followed by gapMs of silence.
    void start(int burst, int gapMs) {
        running_ = true;
        thread_ = std::thread([this, burst, gapMs] { run(burst, gapMs); });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    long long written() const { return written_; }

private:
    void run(int burst, int gapMs) {
        Clock::time_point start = Clock::now();
        long long sent = 0;  // bytes of the current run of bytes (a burst, or the whole stream)
        while (running_) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            long long due = static_cast<long long>(elapsed * kBytesPerSecond);
            if (burst > 0) due = std::min<long long>(due, burst);
            if (due > sent) {
                const QByteArray chunk = pattern(static_cast<int>(due - sent), static_cast<int>(sent));
                const ssize_t n = ::write(master_, chunk.constData(), chunk.size());
                if (n > 0) {
                    sent += n;
                    written_ += n;
                }
            }
            if (burst > 0 && sent >= burst) {
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                start = Clock::now();
                sent = 0;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<long long> written_{0};
};

// 2. The page on a stream.
bool stream(QApplication& app, const char* label, int burst, int gapMs, int seconds, bool withMonitor = false) {
    Feeder feeder;
    if (!feeder.open()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return false;
    }
    kt83::test::ScriptedPrompts prompts;
    kt83::Session session(prompts);
    session.state.paramText[kt83::slot::AppMode] = QStringLiteral("GPRS透明回传");
    session.state.paramText[kt83::slot::PassiveMode] = kt83::kOff;
    session.port.setDeviceResolver([&](int) { return feeder.path(); });
    session.port.setSettingsText(QStringLiteral("115200,N,8,1"));
    if (!session.port.open()) return false;
    session.link.setQuietTime(kQuietMs);
    session.line.wire().linkState = kt83::LinkState::Console;

    auto* page = new kt83::TestPage(session);
    page->show();
    std::unique_ptr<kt83::MonitorPage> monitor;
    if (withMonitor) {
        monitor = std::make_unique<kt83::MonitorPage>(session, nullptr);
        monitor->show();
    }
    int receptions = 0;
    QObject::connect(page->findChild<QLineEdit*>(QStringLiteral("Text3")), &QLineEdit::textChanged, page,
                     [&] { ++receptions; });

    // The event loop's pauses: the longest gap between ticks of a 1 ms timer. On a loaded machine
    // most of a long pause can be the thread waiting for a core, so the CPU time the thread spent
    // inside each gap is kept too: the longest of those is the pause the page itself causes.
    QElapsedTimer sinceTick;
    double longestPauseMs = 0;
    double longestPauseCpuMs = 0;
    double longestBusyMs = 0;
    double cpuAtTick = kt83::test::ThreadCpuMs();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double pauseMs = sinceTick.nsecsElapsed() / 1e6;
        const double cpuNow = kt83::test::ThreadCpuMs();
        if (pauseMs > longestPauseMs) {
            longestPauseMs = pauseMs;
            longestPauseCpuMs = cpuNow - cpuAtTick;
        }
        longestBusyMs = std::max(longestBusyMs, cpuNow - cpuAtTick);
        cpuAtTick = cpuNow;
        sinceTick.restart();
    });

    const double cpuStart = threadCpuSeconds();
    const Clock::time_point wallStart = Clock::now();
    feeder.start(burst, gapMs);
    cpuAtTick = kt83::test::ThreadCpuMs();
    sinceTick.start();
    tick.start();
    QTimer::singleShot(seconds * 1000, &app, &stopLoop);
    app.exec();
    tick.stop();
    feeder.stop();
    const double wall = msSince(wallStart) / 1000.0;
    const double cpu = threadCpuSeconds() - cpuStart;
    const int logSize = page->logText().size();
    const int monitorRows = monitor ? monitor->log().rowCount() : 0;
    monitor.reset();
    delete page;

    std::printf("%s, %d s at %d baud (%lld bytes, %d receptions shown, log %d characters):\n", label, seconds, kBaud,
                feeder.written(), receptions, logSize);
    if (withMonitor) std::printf("  monitor open: %d rows\n", monitorRows);
    std::printf("  CPU share of one core   %.1f %% (goal at most 10 %%)\n", 100.0 * cpu / wall);
    std::printf("  longest event-loop pause %.1f ms (goal under 50 ms), %.1f ms of it on the CPU\n", longestPauseMs,
                longestPauseCpuMs);
    std::printf("  longest pause on the CPU %.1f ms (the thread busy between two ticks)\n", longestBusyMs);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kt83::test::PrivateFolders folders;
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    bool ok = loopBack(app);
    ok = stream(app, "continuous stream (no gap)", 0, 0, seconds) && ok;
    ok = stream(app, "1000-byte bursts, 110 ms apart", 1000, kQuietMs + 10, seconds) && ok;
    ok = stream(app, "continuous stream (no gap), monitor open", 0, 0, seconds, true) && ok;
    ok = stream(app, "1000-byte bursts, 110 ms apart, monitor open", 1000, kQuietMs + 10, seconds, true) && ok;
    return ok ? 0 : 1;
}
