/*
 * Turns inotify events on a set of folders into a delayed portsChanged signal. start() arms a
 * watch for each folder, on the folder itself or on its nearest existing ancestor. readEvents()
 * drains the descriptor and passes each event to the folders whose watch it names; onEvent() then
 * either moves the watch or decides whether the entry concerns a port, and changed() starts the
 * settle timer. A non-empty awaitedChild marks a folder that is still waited for. stop() brings
 * the object back to its state before start().
 */
#include "platform/port_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "platform/port_map.h"
#include "platform/timer.h"

namespace kt83 {

namespace {

// One mask for every watch: two folders may share an inode (a folder and the parent another one
// waits on), and inotify keeps one mask per inode.
constexpr quint32 kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr quint32 kEntryCameOrWent = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr quint32 kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// An event takes at most 16 bytes plus a 256-byte name, so the buffer has room for several and a
// read cannot fail for lack of space.
constexpr size_t kEventBufferSize = 4096;

constexpr int kHighestComNumber = 255;

bool isComLinkName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^COM([1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() && match.captured(1).toInt() <= kHighestComNumber;
}

QString parentOf(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

PortWatcher::PortWatcher(const QStringList& deviceFolders, const QStringList& linkFolders, QObject* parent,
                         ManualClock* clock)
    : QObject(parent), settle_(new Timer(kSettleMs, this, clock)) {
    for (const QString& path : deviceFolders) folders_.push_back({cleanAbsolute(path), false, -1, {}});
    for (const QString& path : linkFolders) folders_.push_back({cleanAbsolute(path), true, -1, {}});
    connect(settle_, &Timer::timeout, this, [this] {
        // changed() starts the timer only while it is idle, so stopping it here lets the next
        // burst be timed afresh.
        settle_->stop();
        emit portsChanged();
    });
}

PortWatcher::~PortWatcher() { stop(); }

QStringList PortWatcher::machineDeviceFolders() {
    return {QStringLiteral("/dev"), QStringLiteral("/dev/pts"), QStringLiteral("/dev/serial/by-id"),
            QStringLiteral("/dev/serial/by-path")};
}

QStringList PortWatcher::machineLinkFolders() { return {PortMapDir()}; }

bool PortWatcher::isSerialDeviceName(const QString& name) {
    // The size test leaves out plain "tty", the controlling terminal of the calling process.
    return (name.startsWith(QLatin1String("tty")) && name.size() > 3) || name.startsWith(QLatin1String("rfcomm")) ||
           name.startsWith(QLatin1String("ircomm"));
}

bool PortWatcher::start() {
    if (fd_ >= 0) return true;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    bool all = true;
    for (Folder& folder : folders_) {
        arm(folder);
        // One refused folder makes the result false, yet the others stay watched. A folder waited
        // for through an ancestor counts as a success.
        all = all && folder.wd >= 0;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PortWatcher::readEvents);
    return all;
}

void PortWatcher::stop() {
    // The notifier goes first, so Qt no longer polls the descriptor number once it is closed and
    // free for reuse.
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) ::close(fd_);  // drops every watch with it
    fd_ = -1;
    for (Folder& folder : folders_) {
        folder.wd = -1;
        folder.awaitedChild.clear();
    }
    settle_->stop();
}

// Watches the folder, or while it does not exist the nearest parent that does, remembering which
// child of that parent leads towards it.
void PortWatcher::arm(Folder& folder) {
    QString path = folder.path;
    QString child;
    for (;;) {
        const int wd = inotify_add_watch(fd_, QFile::encodeName(path).constData(), kWatchMask);
        if (wd >= 0) {
            folder.wd = wd;
            folder.awaitedChild = child;
            return;
        }
        // Only a missing path sends the search upward; other errors, such as a denied permission,
        // leave the folder unwatched. For /dev/serial/by-id without /dev/serial, two steps up end
        // with a watch on /dev and "serial" as the awaited child.
        if ((errno != ENOENT && errno != ENOTDIR) || path == QLatin1String("/")) {
            folder.wd = -1;
            folder.awaitedChild.clear();
            return;
        }
        child = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        path = parentOf(path);
    }
}

void PortWatcher::disarm(Folder& folder) {
    const int wd = folder.wd;
    // Cleared before the scan below, so the folder cannot match itself there.
    folder.wd = -1;
    folder.awaitedChild.clear();
    if (wd < 0) return;
    for (const Folder& other : folders_) {
        if (other.wd == wd) return;  // the same inode serves another folder too
    }
    // The kernel answers with IN_IGNORED for this wd, but no folder holds that number any more, so
    // the event does not cause another rearm.
    inotify_rm_watch(fd_, wd);
}

void PortWatcher::rearm(Folder& folder) {
    // A move from one ancestor to another brings no port into view, so it is not reported.
    const bool wasWaiting = !folder.awaitedChild.isEmpty();
    disarm(folder);
    arm(folder);
    const bool waiting = !folder.awaitedChild.isEmpty();
    // The folder came (with whatever links it already holds) or went (with all of them).
    if (!(wasWaiting && waiting)) changed();
}

void PortWatcher::readEvents() {
    alignas(inotify_event) char buffer[kEventBufferSize];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) return;  // EAGAIN: all read
        size_t at = 0;
        while (at + sizeof(inotify_event) <= static_cast<size_t>(got)) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char* nameStart = buffer + at + sizeof event;
            // The kernel pads the name with NULs up to event.len. A length of 0 gives an empty
            // name, which onEvent() takes as an event about the watched folder itself.
            const QString name = QFile::decodeName(QByteArray(nameStart, qstrnlen(nameStart, event.len)));
            at += sizeof event + event.len;
            // An overflow event carries wd -1, the same value an unwatched folder has, so it must
            // not reach the loop over the folders.
            if (event.mask & IN_Q_OVERFLOW) {
                changed();  // events were lost: anything may have changed
                continue;
            }
            for (Folder& folder : folders_) {
                if (folder.wd == event.wd) onEvent(folder, event.mask, name);
            }
        }
    }
}

void PortWatcher::onEvent(Folder& folder, quint32 mask, const QString& name) {
    const bool aboutItself = name.isEmpty();
    if (!folder.awaitedChild.isEmpty()) {
        if ((aboutItself && (mask & kFolderGone)) || (name == folder.awaitedChild && (mask & kEntryCameOrWent)))
            rearm(folder);
        return;
    }
    if (aboutItself) {
        if (mask & kFolderGone) {
            rearm(folder);
        } else if (folder.holdsLinks && (mask & IN_ATTRIB)) {
            changed();  // its owner and mode decide whether its links count
        }
        return;
    }
    if (!(mask & kEntryCameOrWent)) return;
    const bool relevant = folder.holdsLinks
                              ? isComLinkName(name)
                              : isSerialDeviceName(name) || isLinkTarget(folder.path + QLatin1Char('/') + name);
    if (relevant) changed();
}

bool PortWatcher::isLinkTarget(const QString& devicePath) const {
    for (const Folder& folder : folders_) {
        if (!folder.holdsLinks || !folder.awaitedChild.isEmpty()) continue;
        const QDir dir(folder.path);
        // QDir::System lists links whose target is gone, which is the case a removal leaves.
        for (const QString& entry : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (!isComLinkName(entry)) continue;
            // Reads the link without needing its target to exist; a canonical path would be empty
            // once the node is gone.
            const QString target = QFile::symLinkTarget(dir.filePath(entry));
            if (!target.isEmpty() && QDir::cleanPath(target) == devicePath) return true;
        }
    }
    return false;
}

void PortWatcher::changed() {
    // A running timer is not restarted, so steady changes cannot put off the report: changes at 0
    // and 150 ms are reported together at 200 ms.
    if (!settle_->isActive()) settle_->start();
}

}  // namespace kt83
