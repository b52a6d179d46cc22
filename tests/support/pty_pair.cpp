/*
 * Gives a test the master end of a pseudo-terminal whose slave is linked as a COM port, and a
 * private runtime folder that lasts as long as its object. Reads and writes go through the master
 * and do nothing once it is closed. Destruction closes the line first and then removes the link.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "platform/port_map.h"

namespace kt83::test {

PtyPair::PtyPair(int comNumber) : com_(comNumber) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        if (master_ >= 0) ::close(master_);
        // With -1, read and write return at once; the empty link path leaves the destructor
        // nothing to remove.
        master_ = -1;
        return;
    }
    slave_ = QString::fromLocal8Bit(ptsname(master_));
    // Holding the slave open keeps the line alive while the tool opens and closes it.
    slaveKeep_ = ::open(QFile::encodeName(slave_).constData(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (slaveKeep_ >= 0 && tcgetattr(slaveKeep_, &tio) == 0) {
        // Without raw mode the terminal would echo the test's bytes back to the master and alter
        // line ends.
        cfmakeraw(&tio);
        tcsetattr(slaveKeep_, TCSANOW, &tio);
    }
    const QString dir = PortMapDir();
    EnsurePortMapDir(dir);
    link_ = dir + QStringLiteral("/COM%1").arg(com_);
    // Linking fails when the name exists, so a leftover link goes first.
    QFile::remove(link_);
    QFile::link(slave_, link_);
}

PtyPair::~PtyPair() {
    vanish();
    if (!link_.isEmpty()) QFile::remove(link_);
}

void PtyPair::write(const QByteArray& bytes) {
    if (master_ < 0) return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += n;
    }
}

QByteArray PtyPair::read(int timeoutMs, int burstMs) {
    QByteArray out;
    if (master_ < 0) return out;
    pollfd p{master_, POLLIN, 0};
    int wait = timeoutMs;
    // Waits up to timeoutMs for the first bytes, then only burstMs after each read.
    while (::poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
        char buf[512];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, n);
        wait = burstMs;  // collect the rest of a burst
    }
    return out;
}

// Resetting both descriptors to -1 lets the destructor call this again without effect.
void PtyPair::vanish() {
    if (slaveKeep_ >= 0) ::close(slaveKeep_);
    slaveKeep_ = -1;
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

PrivateRuntimeDir::PrivateRuntimeDir() {
    // An unset variable and an empty one both read as empty, so this flag tells the destructor
    // whether to restore or unset.
    hadOld_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    old_ = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/kt83-test-XXXXXX"));
    // The folder must outlive this local object; the destructor removes it.
    tmp.setAutoRemove(false);
    path_ = tmp.path();
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path_));
}

PrivateRuntimeDir::~PrivateRuntimeDir() {
    if (hadOld_)
        qputenv("XDG_RUNTIME_DIR", old_);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    QDir(path_).removeRecursively();
}

}  // namespace kt83::test
