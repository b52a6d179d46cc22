#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QSocketNotifier;

namespace kt83 {

class ManualClock;
class Timer;

// Says when the machine's serial ports may have changed: a serial device node ("tty…", "rfcomm…")
// came or went in a device folder, a link COM<n> came or went in a port-map folder, or the node a
// link points to came or went (a pseudo-terminal, an adapter's /dev/serial/by-id name). It
// watches the folders with inotify, so it wakes only when a folder changes. A folder that does
// not exist yet is waited for through its nearest existing parent. A burst of changes (an adapter
// brings several nodes) is reported once, kSettleMs after its first change; the listener then
// lists the ports afresh.
class PortWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 200;

    // clock: nullptr for real time; tests pass a ManualClock to settle bursts without waiting.
    PortWatcher(const QStringList& deviceFolders, const QStringList& linkFolders, QObject* parent = nullptr,
                ManualClock* clock = nullptr);
    ~PortWatcher() override;
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;

    // The folders of this machine: /dev, /dev/pts and the udev names of serial adapters, and the
    // port map as PortMapDir() names it now.
    static QStringList machineDeviceFolders();
    static QStringList machineLinkFolders();

    // Starts watching; false when the system gave no inotify instance or refused a folder (the
    // port list then stays as it was listed). Starting twice is harmless.
    bool start();
    void stop();
    bool isWatching() const { return fd_ >= 0; }

    // Whether a name in a device folder is a serial device by itself, whatever links point to it.
    static bool isSerialDeviceName(const QString& name);

signals:
    void portsChanged();

private:
    struct Folder {
        QString path;
        bool holdsLinks = false;
        int wd = -1;           // watch on the folder, or on its parent while it does not exist
        QString awaitedChild;  // while waiting on a parent: the name that brings the folder nearer
    };

    void arm(Folder& folder);
    void disarm(Folder& folder);
    void rearm(Folder& folder);
    void readEvents();
    void onEvent(Folder& folder, quint32 mask, const QString& name);
    bool isLinkTarget(const QString& devicePath) const;
    void changed();

    QVector<Folder> folders_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    Timer* settle_ = nullptr;
};

}  // namespace kt83
