#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "link/session.h"

namespace kt83 {

// The automatic search on one port: its candidates one after the other, each probed and given
// its wait for an answer, on a Session of its own. Nothing here blocks, so several searches, one
// per port, run side by side on one event loop and the first answer can stop the rest.
class ConnectSearch : public QObject {
    Q_OBJECT
public:
    // How long a candidate waits for its answer, from its settings text ("9600,N,8,1").
    using WaitFor = std::function<int(const QString& settings)>;

    ConnectSearch(Prompts& prompts, const QStringList& candidates, QObject* parent = nullptr,
                  ManualClock* clock = nullptr);
    ~ConnectSearch() override;

    // The default waits a full search interval per candidate.
    void setWaitFor(WaitFor waitFor) { waitFor_ = std::move(waitFor); }
    // When set, a candidate whose answer has begun to arrive gets this long from then on, so the
    // first wait need only cover the start of an answer.
    void setAnswerWaitFor(WaitFor waitFor) { answerWaitFor_ = std::move(waitFor); }
    // A lone candidate (port, baud rate and format all given) is asked this many times, a wait
    // apart, on the port it opened, before the search fails: its answer may be late or damaged
    // like any other. A search of several candidates asks each once, whatever is set here.
    void setProbeAttempts(int attempts) { probeAttempts_ = attempts; }
    Session& session() { return *session_; }
    const QStringList& candidates() const { return candidates_; }

    // Tries the first candidate at once.
    void start();
    // Ends the search and closes the port; nothing more is signalled.
    void stop();
    bool running() const { return running_; }

    // The candidate that was answered, and the answer.
    QString foundCandidate() const { return found_; }
    QByteArray foundReply() const { return reply_; }
    // Devices that refused us for lack of permission.
    const QStringList& deniedDevices() const { return denied_; }

signals:
    // A candidate was taken up; opened is false when its port could not be opened or set (the
    // port's lastOpenError says why), in which case the next one follows at once.
    void candidateTried(const QString& candidate, bool opened);
    // The module answered the probe; the port stays open on the candidate's settings.
    void found(const QString& candidate);
    // Every candidate went unanswered; the port is closed.
    void failed();

private:
    void tick();
    // Sends the lone candidate's probe once more while it has asks left; false when it has none.
    bool askAgain();
    void onConnected();
    void onBytes();

    std::unique_ptr<Session> session_;
    QStringList candidates_;
    Timer* timer_ = nullptr;
    WaitFor waitFor_;
    WaitFor answerWaitFor_;
    bool answerBegun_ = false;
    int index_ = 0;
    int probeAttempts_ = 1;
    int probesSent_ = 0;
    bool running_ = false;
    QString found_;
    QByteArray reply_;
    QByteArray lastReply_;
    QStringList denied_;
};

}  // namespace kt83
