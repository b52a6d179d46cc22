#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "lib/line_settings.h"
#include "lib/module.h"

namespace kt83::sim {

// How a simulated module is started.
struct Options {
    int com = 0;                               // COM number of its link; 0: the lowest number without a link
    int baud = 9600;                           // the baud rate it answers on
    QString format = QStringLiteral("N,8,1");  // its character format, P,8,S
    Faults faults;
    QSet<int> takenAddresses;                  // identity addresses reported as taken (status 3)
    int progressSteps = 1;                     // status answers 160 between 1 and 161
    QHash<QString, QByteArray> initialValues;  // parameter values set at start (factory values stay)
};

// A simulated KT83 on a pseudo-terminal, served by its own thread (a poll() loop, no Qt event
// loop), so the tool under test can run its event loop on the main thread. The slave side is
// published as the link COM<n> in the port-map folder. Every public function is thread-safe.
class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the pseudo-terminal, publishes the link and starts the thread. False (see
    // errorString()) when the options are invalid or the pty or the link cannot be made.
    bool start(const Options& options);
    // Stops the thread, closes the pseudo-terminal and removes the link. Safe to call twice.
    void stop();
    bool isRunning() const { return running_; }
    QString errorString() const;

    int comNumber() const;
    QString devicePath() const;    // the slave, e.g. /dev/pts/3
    QString linkPath() const;      // <PortMapDir()>/COM<n>
    QString settingsText() const;  // e.g. 9600,N,8,1
    QString statusLine() const;    // e.g. COM1 /dev/pts/3 9600,N,8,1 (the program's first line)

    // Parameter values (the value part of a read reply).
    QByteArray value(const QString& paramId) const;
    bool setValue(const QString& paramId, const QByteArray& value);
    QByteArray factoryValue(const QString& paramId) const;
    void resetToFactory();

    // Identity-change exchange.
    int identityStatus() const;
    void setTakenAddresses(const QSet<int>& addresses);
    void setProgressSteps(int steps);

    // Faults; they take effect from the next request.
    Faults faults() const;
    void setFaults(const Faults& faults);
    void setSilentIds(const QSet<QString>& paramIds);
    void setDropEvery(int n);
    void setCorruptMarker(bool on);
    void setEchoOperation(bool on);
    void setSplitGapMs(int ms);
    void setVanishAfter(int n);
    // From the next request on, nothing is answered for ms milliseconds.
    void setBusyFor(int ms);
    void setStrayStatusFor(const QString& paramId);
    void setMisreply(const QString& paramId, const QString& asParamId, bool otherValue);
    void setLateReply(const QString& paramId, int ms);
    // The next times read replies to paramId carry a damaged value, each differently (-1: every one).
    void damageValue(const QString& paramId, int times);
    // Line timing (see Faults): a processing time before each reply, a gap after a reply within
    // which requests are ignored, the next reply to paramId sent twice joined, junk after replies.
    void setAnswerAfterMs(int ms);
    void setMinGapMs(int ms);
    void setJoinedReply(const QString& paramId);
    void setTrailingJunk(int bytes);

    // What the module received: configuration frames and user data (envelopes stripped).
    QVector<ReceivedRequest> requests() const;
    QStringList requestedIds() const;  // ParamIds of requests(), in order
    int requestCount() const;
    int requestCount(const QString& paramId) const;
    int requestCount(const QString& paramId, int operation) const;
    void clearRequests();
    // Waits until at least count requests have been received (since the last clearRequests()).
    bool waitForRequests(int count, int timeoutMs) const;
    QVector<QByteArray> userData() const;
    // Bytes dropped because the line's baud rate or stop bits did not match.
    long long ignoredBytes() const;
    // The vanish fault has fired: the pty is closed and the link removed.
    bool vanished() const;
    // When the last byte of the latest reply was written (steady clock, ns since its epoch);
    // 0 before the first reply. Lets benchmarks measure from the end of a reply.
    long long lastReplyEndNs() const { return lastReplyEndNs_; }

private:
    // Changes one fault setting under the lock, keeping the others.
    void editFaults(const std::function<void(Faults&)>& edit);
    void run();
    void closeLine();  // closes the pty and removes the link
    bool createLink(int requested);

    mutable std::mutex mutex_;  // guards module_, and the strings below once started
    mutable std::condition_variable changed_;
    Module module_;
    LineSettings line_;
    QString error_;
    QString device_;
    QString link_;
    int com_ = 0;
    long long ignoredBytes_ = 0;
    bool vanished_ = false;

    int master_ = -1;
    int slave_ = -1;  // kept open so the pty survives clients opening and closing it
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::atomic<long long> lastReplyEndNs_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

}  // namespace kt83::sim
