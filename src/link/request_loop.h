#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>

#include "platform/timer.h"

namespace kt83 {

class FastLine;

// The paced request / time-out / repeat loop shared by the full read, the page queries and sets,
// the wizard and write-all. The send timer sends the request at the current index or, when the
// list is used up, completes; the time-out timer repeats the request and gives up after the
// fourth time-out; the dispatcher's advance moves to the next index.
class RequestLoop : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSends = 4;

    struct Steps {
        // Sends the request at index; false when there is none left (the sequence is complete).
        std::function<bool(int index)> send;
        std::function<void()> complete;
        std::function<void()> fail;
    };

    RequestLoop(int sendIntervalMs, int timeoutMs, QObject* parent = nullptr, ManualClock* clock = nullptr);

    void setSteps(Steps steps) { steps_ = std::move(steps); }
    // While the fast line is active a request leaves its gap after the last reply, not the send
    // interval, and one whose answer has not begun by its answer wait is sent again at the
    // standard pace, the line slowed down for good; that send counts as none of the four.
    void setFastLine(FastLine* fast, std::function<int()> requestBytes) {
        fast_ = fast;
        requestBytes_ = std::move(requestBytes);
    }
    // Names the two timers as the owning window calls them (e.g. "Timer3", "Timer2").
    void setTimerNames(const QString& send, const QString& timeout);

    // Index and time-out counter of the window (AutoRead or requestIndex, timeoutCount).
    int index = 0;
    int count = 0;

    // Sets the index, clears the counter and starts the send timer (and the time-out timer too
    // when armTimeout: the full read starts both at once).
    void begin(int firstIndex, bool armTimeout = false);
    // The dispatcher's advance step while it runs: next index, counter cleared, send timer
    // started. A loop that completed or failed stays ended: whoever presents it may begin anew.
    void advance();
    // Stops both timers and counts as not running, without completing or failing.
    void halt();

    Timer& sendTimer() { return send_; }
    Timer& timeoutTimer() { return timeout_; }

    // From begin() until the sequence completes or fails.
    bool running() const { return running_; }

signals:
    void runningChanged(bool running);

private:
    void setRunning(bool running);
    void onSend();
    void onTimeout();
    bool fast() const;
    void startSend();
    // The fast line's answer wait has passed: false when the answer has begun (the standard
    // time-out goes on), true when the request was sent again at the standard pace.
    bool slowDownUnanswered();
    // The fast line: true when bytes arrived less than a gap ago, and the send was put off until
    // the line has been quiet for one (for no longer than the standard quiet time).
    bool lineStillBusy();

    Timer send_;
    Timer timeout_;
    Steps steps_;
    bool running_ = false;
    const int sendIntervalMs_;
    const int timeoutMs_;
    FastLine* fast_ = nullptr;
    std::function<int()> requestBytes_;
    bool awaitingAnswerStart_ = false;
    qint64 sentAtMs_ = 0;
    qint64 sendDueMs_ = -1;  // when a put-off send first fell due
};

// Whether any of the watched sequences runs: they share LinkState and the request lists, so the
// windows offer to start one only while none runs.
class SequenceMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void watch(RequestLoop* loop);
    bool busy() const;

signals:
    void busyChanged(bool busy);

private:
    void update();

    QVector<QPointer<RequestLoop>> loops_;
    bool busy_ = false;
};

}  // namespace kt83
