/*
 * Drives a sequence of requests with two timers: the send timer runs the send step for the current
 * index, and the time-out timer repeats it or gives up. advance() moves on to the next index when
 * called from outside. With an active FastLine the gaps and the first wait come from it, and an
 * unanswered request slows the line down before any time-out is counted. SequenceMonitor merges
 * the running states of several loops into one busy signal.
 */
#include "link/request_loop.h"

#include <algorithm>
#include <utility>

#include "link/fast_line.h"

namespace kt83 {

RequestLoop::RequestLoop(int sendIntervalMs, int timeoutMs, QObject* parent, ManualClock* clock)
    : QObject(parent),
      send_(sendIntervalMs, this, clock),
      timeout_(timeoutMs, this, clock),
      sendIntervalMs_(sendIntervalMs),
      timeoutMs_(timeoutMs) {
    connect(&send_, &Timer::timeout, this, &RequestLoop::onSend);
    connect(&timeout_, &Timer::timeout, this, &RequestLoop::onTimeout);
}

void RequestLoop::setTimerNames(const QString& send, const QString& timeout) {
    send_.setObjectName(send);
    timeout_.setObjectName(timeout);
}

void RequestLoop::setRunning(bool running) {
    if (running_ == running) return;
    running_ = running;
    emit runningChanged(running);
}

void RequestLoop::begin(int firstIndex, bool armTimeout) {
    setRunning(true);
    index = firstIndex;
    count = 0;
    startSend();
    if (armTimeout) {
        timeout_.setInterval(timeoutMs_);
        timeout_.start();
    }
}

void RequestLoop::advance() {
    // A reply that comes after the run has ended must not start the send timer again.
    if (!running_) return;
    index += 1;
    count = 0;
    startSend();
}

bool RequestLoop::fast() const { return fast_ && fast_->active(); }

void RequestLoop::startSend() {
    sendDueMs_ = -1;
    send_.setInterval(fast() ? fast_->gapMs() : sendIntervalMs_);
    send_.start();
}

bool RequestLoop::lineStillBusy() {
    if (!fast() || fast_->lastArrivalMs() < 0) return false;
    const qint64 now = fast_->nowMs();
    // Remembers when the send first fell due, so repeated delays share one limit. With a gap of
    // 10, a standard quiet time of 50, a send due at 100 and the last byte at 95, it waits until
    // 105; further bytes move that on, but never past 150.
    if (sendDueMs_ < 0) sendDueMs_ = now;
    const qint64 quietAt = fast_->lastArrivalMs() + fast_->gapMs();
    // A line that never falls quiet does not hold the request back longer than the standard line would.
    const qint64 latest = sendDueMs_ + fast_->standardQuiet();
    if (now >= quietAt || now >= latest) return false;
    send_.setInterval(static_cast<int>(std::min(quietAt, latest) - now));
    send_.start();
    return true;
}

void RequestLoop::halt() {
    awaitingAnswerStart_ = false;
    sendDueMs_ = -1;
    send_.stop();
    timeout_.stop();
    setRunning(false);
}

void RequestLoop::onSend() {
    // Bytes still coming after the reply (junk, a stray): the request waits for the line's gap.
    if (lineStillBusy()) return;
    sendDueMs_ = -1;
    send_.stop();
    timeout_.stop();
    if (steps_.send && steps_.send(index)) {
        // The send step may have ended the run instead of sending.
        if (!running_) return;
        awaitingAnswerStart_ = fast();
        if (awaitingAnswerStart_) {
            sentAtMs_ = fast_->nowMs();
            timeout_.setInterval(fast_->answerWaitMs(requestBytes_ ? requestBytes_() : 0));
        } else {
            timeout_.setInterval(timeoutMs_);
        }
        timeout_.start();
        return;
    }
    // Not running before the complete step is called, so that step may begin a new run.
    setRunning(false);
    if (steps_.complete) steps_.complete();
}

bool RequestLoop::slowDownUnanswered() {
    if (fast_->heardSince(sentAtMs_)) {
        // Its answer is coming: the rest of the standard time-out.
        timeout_.setInterval(std::max<qint64>(1, timeoutMs_ - (fast_->nowMs() - sentAtMs_)));
        timeout_.start();
        return false;
    }
    fast_->slowDown();
    // Sent again as the standard line would have: one quiet time and the send interval after the
    // last arrival.
    const qint64 since = fast_->lastArrivalMs() < 0 ? fast_->nowMs() : fast_->nowMs() - fast_->lastArrivalMs();
    // With a quiet time of 50, an interval of 100 and the last byte 30 ms ago, the repeat leaves
    // in 120 ms.
    send_.setInterval(static_cast<int>(std::max<qint64>(0, fast_->standardQuiet() + sendIntervalMs_ - since)));
    send_.start();
    return true;
}

void RequestLoop::onTimeout() {
    timeout_.stop();
    // The flag is cleared as it is read, so this wait is handled once and leaves count untouched.
    if (std::exchange(awaitingAnswerStart_, false) && fast_) {
        slowDownUnanswered();
        return;
    }
    count += 1;
    // Time-outs one to three send the same index again; the fourth fails the run.
    if (count < kMaxSends) {
        startSend();
        timeout_.setInterval(timeoutMs_);
        timeout_.start();
        return;
    }
    send_.stop();
    setRunning(false);
    if (steps_.fail) steps_.fail();
}

void SequenceMonitor::watch(RequestLoop* loop) {
    loops_.append(loop);
    connect(loop, &RequestLoop::runningChanged, this, &SequenceMonitor::update);
    // A loop deleted while running emits no runningChanged, so its destruction must trigger the
    // recount.
    connect(loop, &QObject::destroyed, this, &SequenceMonitor::update, Qt::QueuedConnection);
    update();
}

bool SequenceMonitor::busy() const {
    for (const QPointer<RequestLoop>& loop : loops_) {
        if (loop && loop->running()) return true;
    }
    return false;
}

void SequenceMonitor::update() {
    loops_.removeAll(nullptr);
    const bool now = busy();
    if (now == busy_) return;
    busy_ = now;
    emit busyChanged(now);
}

}  // namespace kt83
