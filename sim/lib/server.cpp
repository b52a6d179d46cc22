#include "lib/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>

#include "lib/param_table.h"
#include "platform/port_map.h"

namespace kt83::sim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr int kHighestCom = 255;

// POSIX calls such as symlink() and unlink() take bytes, so the path is converted with the
// encoding Qt uses for file names.
QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

// Puts the slave side into raw mode on the module's own settings, so that a client that opens it
// without configuring finds the module's line (and so that nothing is ever echoed back).
bool MakeRaw(int fd, const LineSettings& line) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    const speed_t speed = SpeedConstant(line.baud);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    // CLOCAL ignores modem control lines, which a pseudo-terminal lacks, and CREAD enables the
    // receiver.
    t.c_cflag |= CLOCAL | CREAD;
    if (line.stopBits == 2)
        t.c_cflag |= CSTOPB;
    else
        t.c_cflag &= ~CSTOPB;
    // A blocking read returns as soon as one byte is there, with no timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Whether the line as the client set it up matches the module's own settings. tcgetattr on the
// master reports the slave's termios: the client's baud rate and CSTOPB show there. Parity does
// not: the pty driver clears PARENB on every change (and a client's parity change fails after
// open), so parity cannot be checked and any parity is accepted.
bool LineMatches(int master, const LineSettings& line) {
    termios t{};
    if (tcgetattr(master, &t) != 0) return false;
    const bool twoStopBits = (t.c_cflag & CSTOPB) != 0;
    // Both sides must agree on whether two stop bits are used, so a client with CSTOPB set is
    // rejected on a one-stop-bit line and the reverse.
    return cfgetospeed(&t) == SpeedConstant(line.baud) && twoStopBits == (line.stopBits == 2);
}

// A piece of output on the line's schedule: byte i leaves at start + i character times.
struct Segment {
    QByteArray bytes;
    // Bytes already handed to the terminal; after a partial write the next one resumes at this
    // offset.
    int written = 0;
    Clock::time_point start;
};

}  // namespace

Server::Server() = default;

// Destroying a std::thread that is still joinable ends the process, so the worker has to be joined
// here.
Server::~Server() { stop(); }

bool Server::start(const Options& options) {
    // Comes before the lock because stop() takes the same non-recursive mutex, and before the
    // fields are cleared because closeLine() needs the old link_ and device_ to remove the old
    // link.
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    error_.clear();
    device_.clear();
    link_.clear();
    com_ = 0;
    vanished_ = false;
    ignoredBytes_ = 0;
    // The stop() above may have left this set, and the new worker would then leave its loop at
    // once.
    stopRequested_ = false;

    LineSettings line;
    line.baud = options.baud;
    if (!IsSupportedBaud(options.baud)) {
        error_ = QStringLiteral("unsupported baud rate %1").arg(options.baud);
        return false;
    }
    if (!ParseFormat(options.format, line)) {
        error_ =
            QStringLiteral("bad format %1 (expected P,8,S with P one of N, O, E and S 1 or 2)").arg(options.format);
        return false;
    }
    // Zero means that no number was requested; createLink() then picks one.
    if (options.com < 0 || options.com > kHighestCom) {
        error_ = QStringLiteral("COM number %1 outside 1..%2").arg(options.com).arg(kHighestCom);
        return false;
    }
    line_ = line;
    ModuleConfig config;
    config.line = line;
    config.faults = options.faults;
    config.takenAddresses = options.takenAddresses;
    config.progressSteps = qMax(0, options.progressSteps);
    // A fresh module drops the values, request log and counters of an earlier run.
    module_ = Module(config);
    // Nothing has been opened yet, so a failure in this loop can return without closeLine().
    for (auto it = options.initialValues.cbegin(); it != options.initialValues.cend(); ++it) {
        if (!module_.setValue(it.key(), it.value())) {
            error_ = QStringLiteral("unknown parameter %1").arg(it.key());
            return false;
        }
    }

    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal, and O_CLOEXEC
    // keeps child programs from inheriting it and holding the line open.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        error_ = QStringLiteral("cannot create a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        closeLine();
        return false;
    }
    device_ = QString::fromLocal8Bit(name);
    // This descriptor stays open for the whole run: on Linux the master reports a hang-up once the
    // last slave descriptor is closed, which would otherwise happen whenever a client disconnects.
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0 || !MakeRaw(slave_, line)) {
        error_ = QStringLiteral("cannot set up %1: %2").arg(device_, QString::fromLocal8Bit(strerror(errno)));
        closeLine();
        return false;
    }
    // With a client that does not read, a write to a full terminal now returns EAGAIN instead of
    // blocking the worker, which must still react to stop().
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    // The link appears only after the slave is configured, so a client that finds it opens a line
    // that is already set up.
    if (!createLink(options.com)) {
        closeLine();
        return false;
    }
    int pipeFds[2];
    // Non-blocking ends lets run() drain the pipe until it is empty without getting stuck there.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = QStringLiteral("cannot create a pipe");
        closeLine();
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    running_ = true;
    // The worker reads master_, line_ and wakeRead_ without the lock, so they must be set before
    // this point. It may start while mutex_ is held, since it first needs the mutex when input
    // arrives.
    thread_ = std::thread([this] { run(); });
    return true;
}

// Publishes the slave as COM<n>. A requested number may replace a link whose target is gone;
// without one, the lowest number that has no link at all is taken (symlink() is atomic, so two
// simulators starting together cannot take the same number).
bool Server::createLink(int requested) {
    const QString dir = PortMapDir();
    if (!EnsurePortMapDir(dir)) {
        error_ = QStringLiteral("port-map folder %1 cannot be made private").arg(dir);
        return false;
    }
    const QByteArray target = Encoded(device_);
    auto linkFor = [&](int n) { return dir + QStringLiteral("/COM%1").arg(n); };
    if (requested > 0) {
        const QString path = linkFor(requested);
        const QFileInfo info(path);
        // exists() follows the path, so a COM3 link to a terminal that is gone is removed, while
        // one with a live target stays and makes symlink() fail.
        if (info.isSymLink() && !QFileInfo::exists(info.symLinkTarget())) unlink(Encoded(path).constData());
        if (symlink(target.constData(), Encoded(path).constData()) != 0) {
            error_ = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        com_ = requested;
        link_ = path;
        return true;
    }
    for (int n = 1; n <= kHighestCom; ++n) {
        const QString path = linkFor(n);
        if (symlink(target.constData(), Encoded(path).constData()) == 0) {
            com_ = n;
            link_ = path;
            return true;
        }
        // An existing entry just means trying the next number; any other error, such as a missing
        // permission, would probably repeat for every number, so the search ends.
        if (errno != EEXIST) {
            error_ = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
    }
    error_ = QStringLiteral("every COM number up to %1 is taken").arg(kHighestCom);
    return false;
}

// Expects mutex_ to be held. It copes with a half-finished start() because descriptors that were
// not opened are still -1.
void Server::closeLine() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    // Resetting both lets stop() call this again after a vanish without closing descriptor numbers
    // that may since have been reused.
    master_ = slave_ = -1;
    if (!link_.isEmpty()) {
        // Remove the link only while it is still ours.
        const QFileInfo info(link_);
        // Relies on device_ still holding the path the link was created with; a link that now
        // points elsewhere is left alone.
        if (info.isSymLink() && info.symLinkTarget() == device_) unlink(Encoded(link_).constData());
    }
}

// Does nothing harmful when the server was not started or has already stopped, as each step checks
// what it releases.
void Server::stop() {
    if (thread_.joinable()) {
        // Set before the pipe write, so the woken loop is sure to see it.
        stopRequested_ = true;
        const char c = 1;
        (void)!write(wakeWrite_, &c, 1);
        // mutex_ must not be held here: the worker may be waiting for it in handle() or vanish(),
        // and the join would then deadlock.
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    closeLine();
    // The worker polls this pipe, so it is closed only after the join.
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
    running_ = false;
    changed_.notify_all();
}

void Server::run() {
    const nanoseconds charTime(line_.characterTimeNs());
    // A frame without a known length ends after a quiet line of a few character times.
    const nanoseconds quietGap = std::max<nanoseconds>(5 * charTime, std::chrono::milliseconds(3));
    std::deque<Segment> output;
    Clock::time_point lineFreeAt = Clock::now();  // when the last scheduled byte has left
    Clock::time_point lastInput = Clock::now();
    bool inputPending = false;
    bool writeBlocked = false;
    int master = master_;

    // Segments stay ordered by start time: a late reply lets the replies due before it go first,
    // and is written right after them when they overlap its start.
    auto enqueue = [&](Segment seg) {
        auto at = std::upper_bound(output.begin(), output.end(), seg.start,
                                   [](Clock::time_point t, const Segment& s) { return t < s.start; });
        output.insert(at, std::move(seg));
    };
    // Configuration replies are due answerAfterMs after their request was complete (now).
    auto schedule = [&](const Output& out, int splitGapMs, int answerAfterMs) {
        for (const Reply& reply : out.replies) {
            const Clock::time_point now = Clock::now();
            const Clock::time_point due = reply.config ? now + std::chrono::milliseconds(answerAfterMs) : now;
            if (reply.delayMs > 0) {
                enqueue({reply.bytes, 0, due + std::chrono::milliseconds(reply.delayMs)});
                continue;
            }
            Clock::time_point start = std::max(due, lineFreeAt);
            const bool split = reply.config && splitGapMs > 0 && reply.bytes.size() >= 2;
            const int firstSize = split ? reply.bytes.size() / 2 : reply.bytes.size();
            enqueue({reply.bytes.left(firstSize), 0, start});
            lineFreeAt = start + firstSize * charTime;
            if (split) {
                start = lineFreeAt + std::chrono::milliseconds(splitGapMs);
                enqueue({reply.bytes.mid(firstSize), 0, start});
                lineFreeAt = start + (reply.bytes.size() - firstSize) * charTime;
            }
        }
    };
    auto vanish = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        closeLine();
        vanished_ = true;
        master = -1;
        output.clear();
        inputPending = false;
        changed_.notify_all();
    };
    Clock::time_point busyUntil = Clock::now();
    Clock::time_point lastReplyEnd;  // when the last byte of the latest reply left
    bool replied = false;
    // Too soon for a module that needs minGapMs after its reply: that reply is still due or
    // going out, or its last byte left less than minGapMs ago.
    auto tooSoon = [&](int minGapMs) {
        if (minGapMs <= 0) return false;
        if (!output.empty()) return true;
        return replied && Clock::now() - lastReplyEnd < std::chrono::milliseconds(minGapMs);
    };
    auto handle = [&](const QByteArray* bytes) {
        Output out;
        int splitGapMs = 0;
        int answerAfterMs = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            module_.ignoreRequests(tooSoon(module_.faults().minGapMs));
            out = bytes ? module_.receive(*bytes) : module_.lineQuiet();
            module_.ignoreRequests(false);
            inputPending = module_.hasPendingInput();
            splitGapMs = module_.faults().splitGapMs;
            answerAfterMs = module_.faults().answerAfterMs;
        }
        const Clock::time_point now = Clock::now();
        if (out.busyMs > 0) busyUntil = now + std::chrono::milliseconds(out.busyMs);
        if (now < busyUntil) out.replies.clear();
        changed_.notify_all();
        if (out.vanish)
            vanish();
        else
            schedule(out, splitGapMs, answerAfterMs);
    };
    // Writes every byte that is due; the reply thus takes its true line time.
    auto pump = [&] {
        while (master >= 0 && !output.empty() && !writeBlocked) {
            Segment& seg = output.front();
            const Clock::time_point now = Clock::now();
            if (now < seg.start) return;
            const long long due = std::min<long long>(seg.bytes.size(), (now - seg.start) / charTime + 1);
            if (due > seg.written) {
                const ssize_t n = write(master, seg.bytes.constData() + seg.written, due - seg.written);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK) writeBlocked = true;
                    return;
                }
                seg.written += static_cast<int>(n);
            }
            if (seg.written < seg.bytes.size()) return;
            lastReplyEnd = Clock::now();
            replied = true;
            lastReplyEndNs_ = std::chrono::duration_cast<nanoseconds>(lastReplyEnd.time_since_epoch()).count();
            // A segment that was due while this one was on the line follows it at the line's
            // pace, not all at once.
            const Clock::time_point lineFree = seg.start + seg.bytes.size() * charTime;
            output.pop_front();
            if (!output.empty() && output.front().written == 0)
                output.front().start = std::max(output.front().start, lineFree);
        }
    };

    while (!stopRequested_) {
        pump();
        // Sleep until the next byte is due, the quiet gap ends, input arrives or stop() wakes us.
        Clock::time_point wake = Clock::time_point::max();
        if (!output.empty() && !writeBlocked) {
            const Segment& seg = output.front();
            wake = std::max(seg.start, seg.start + seg.written * charTime);
        }
        if (inputPending) wake = std::min(wake, lastInput + quietGap);
        timespec ts{};
        timespec* timeout = nullptr;
        if (wake != Clock::time_point::max()) {
            const long long ns =
                std::max<long long>(0, std::chrono::duration_cast<nanoseconds>(wake - Clock::now()).count());
            ts.tv_sec = ns / 1000000000LL;
            ts.tv_nsec = ns % 1000000000LL;
            timeout = &ts;
        }
        pollfd fds[2] = {{wakeRead_, POLLIN, 0},
                         {master, static_cast<short>(POLLIN | (writeBlocked ? POLLOUT : 0)), 0}};
        const int ready = ppoll(fds, 2, timeout, nullptr);
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char drain[16];
            while (read(wakeRead_, drain, sizeof drain) > 0) {
            }
            continue;  // the loop condition sees stopRequested_
        }
        if (master >= 0 && (fds[1].revents & POLLOUT)) writeBlocked = false;
        if (master >= 0 && (fds[1].revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                const QByteArray bytes(buffer, static_cast<int>(n));
                if (LineMatches(master, line_)) {
                    lastInput = Clock::now();
                    handle(&bytes);
                } else {
                    // Wrong baud rate or stop bits: to the module this is noise; it stays silent.
                    std::lock_guard<std::mutex> lock(mutex_);
                    ignoredBytes_ += n;
                }
            }
        } else if (master >= 0 && (fds[1].revents & (POLLHUP | POLLERR))) {
            // Not expected while our own slave descriptor is open; do not spin if it happens.
            usleep(10000);
        }
        if (inputPending && Clock::now() >= lastInput + quietGap) handle(nullptr);
    }
}

QString Server::errorString() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

int Server::comNumber() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return com_;
}

// The path survives stop() and is cleared by the next start().
QString Server::devicePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_;
}

QString Server::linkPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return link_;
}

QString Server::settingsText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return line_.settingsText();
}

QString Server::statusLine() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return QStringLiteral("COM%1 %2 %3").arg(com_).arg(device_, line_.settingsText());
}

// Like the other accessors that reach into the module, this locks because the worker may be
// changing it at the same time.
QByteArray Server::value(const QString& paramId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.value(paramId);
}

bool Server::setValue(const QString& paramId, const QByteArray& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.setValue(paramId, value);
}

QByteArray Server::factoryValue(const QString& paramId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.factoryValue(paramId);
}

void Server::resetToFactory() {
    std::lock_guard<std::mutex> lock(mutex_);
    module_.resetToFactory();
}

int Server::identityStatus() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.identityStatus();
}

void Server::setTakenAddresses(const QSet<int>& addresses) {
    std::lock_guard<std::mutex> lock(mutex_);
    module_.setTakenAddresses(addresses);
}

void Server::setProgressSteps(int steps) {
    std::lock_guard<std::mutex> lock(mutex_);
    module_.setProgressSteps(steps);
}

Faults Server::faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.faults();
}

// Replaces the whole set. To change one field use editFaults(), since a separate read and write
// could bring back a one-shot fault that fired in between.
void Server::setFaults(const Faults& faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    module_.setFaults(faults);
}

// Reads, edits and stores under one lock. The callback runs with mutex_ held, so it must not call
// Server methods that lock it.
void Server::editFaults(const std::function<void(Faults&)>& edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    Faults f = module_.faults();
    edit(f);
    module_.setFaults(f);
}

// Replaces the earlier set instead of adding to it. The ids are upper-cased because ParamIds are
// kept in upper case, so "000d02" works too.
void Server::setSilentIds(const QSet<QString>& paramIds) {
    editFaults([&](Faults& f) {
        f.silentIds.clear();
        for (const QString& id : paramIds) f.silentIds.insert(id.toUpper());
    });
}

void Server::setDropEvery(int n) {
    editFaults([&](Faults& f) { f.dropEvery = qMax(0, n); });
}

void Server::setCorruptMarker(bool on) {
    editFaults([&](Faults& f) { f.corruptMarker = on; });
}

void Server::setEchoOperation(bool on) {
    editFaults([&](Faults& f) { f.echoOperation = on; });
}

void Server::setSplitGapMs(int ms) {
    editFaults([&](Faults& f) { f.splitGapMs = qMax(0, ms); });
}

// Not clamped, because -1 means never. The count runs from the module's start, not from this call.
void Server::setVanishAfter(int n) {
    editFaults([&](Faults& f) { f.vanishAfter = n; });
}

// Taking the current count as the threshold makes the spell begin with the next request: after 5
// handled requests, busyAfter is 5. Count and faults are accessed under one lock, so no request
// can slip in between.
void Server::setBusyFor(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    Faults f = module_.faults();
    f.busyAfter = module_.requestsHandled();
    f.busyMs = qMax(0, ms);
    module_.setFaults(f);
}

void Server::setStrayStatusFor(const QString& paramId) {
    editFaults([&](Faults& f) { f.strayStatusFor = paramId.toUpper(); });
}

void Server::setMisreply(const QString& paramId, const QString& asParamId, bool otherValue) {
    editFaults([&](Faults& f) {
        f.misreplyFor = paramId.toUpper();
        f.misreplyAs = asParamId.toUpper();
        f.misreplyValue = otherValue;
    });
}

void Server::setLateReply(const QString& paramId, int ms) {
    editFaults([&](Faults& f) {
        f.lateFor = paramId.toUpper();
        f.lateMs = qMax(0, ms);
    });
}

void Server::setAnswerAfterMs(int ms) {
    editFaults([&](Faults& f) { f.answerAfterMs = qMax(0, ms); });
}

void Server::setMinGapMs(int ms) {
    editFaults([&](Faults& f) { f.minGapMs = qMax(0, ms); });
}

void Server::setJoinedReply(const QString& paramId) {
    editFaults([&](Faults& f) { f.joinedFor = paramId.toUpper(); });
}

void Server::setTrailingJunk(int bytes) {
    editFaults([&](Faults& f) { f.trailingJunk = qMax(0, bytes); });
}

void Server::damageValue(const QString& paramId, int times) {
    editFaults([&](Faults& f) { f.damageValue.insert(paramId.toUpper(), times); });
}

QVector<ReceivedRequest> Server::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.requests();
}

// Ids come in order of arrival with repeats kept; a frame too short to name a parameter gives an
// empty string.
QStringList Server::requestedIds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList ids;
    for (const ReceivedRequest& r : module_.requests()) ids << r.paramId;
    return ids;
}

int Server::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.requests().size();
}

int Server::requestCount(const QString& paramId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const QString id = paramId.toUpper();
    return static_cast<int>(std::count_if(module_.requests().cbegin(), module_.requests().cend(),
                                          [&](const ReceivedRequest& r) { return r.paramId == id; }));
}

// The operation is 1 for a write and 2 for a read, as in byte 11 of the frame.
int Server::requestCount(const QString& paramId, int operation) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const QString id = paramId.toUpper();
    return static_cast<int>(
        std::count_if(module_.requests().cbegin(), module_.requests().cend(),
                      [&](const ReceivedRequest& r) { return r.paramId == id && r.operation == operation; }));
}

// Restarts the counts reported by requestCount() and waitForRequests(), but not the module's own
// count behind the busy and vanish faults.
void Server::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    module_.clearRequests();
}

// The wait releases mutex_ while sleeping, so the worker can go on handling input; handle()
// signals after each call. The count includes requests logged before the wait began, and the
// result is false if it is not reached in time.
bool Server::waitForRequests(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return module_.requests().size() >= count; });
}

QVector<QByteArray> Server::userData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.userData();
}

// Counts bytes that arrived while the client's baud rate or stop bits did not match; they did not
// reach the module.
long long Server::ignoredBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ignoredBytes_;
}

// Stays true after stop(), until the next start() resets it.
bool Server::vanished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return vanished_;
}

}  // namespace kt83::sim
