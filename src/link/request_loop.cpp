#include "link/request_loop.h"

namespace kt83 {

RequestLoop::RequestLoop(int sendIntervalMs, int timeoutMs, QObject* parent, ManualClock* clock)
    : QObject(parent), send_(sendIntervalMs, this, clock), timeout_(timeoutMs, this, clock) {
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
    send_.start();
    if (armTimeout) timeout_.start();
}

void RequestLoop::advance() {
    if (!running_) return;
    index += 1;
    count = 0;
    send_.start();
}

void RequestLoop::halt() {
    send_.stop();
    timeout_.stop();
    setRunning(false);
}

void RequestLoop::onSend() {
    send_.stop();
    timeout_.stop();
    if (steps_.send && steps_.send(index)) {
        // The send step may have ended the run instead of sending.
        if (running_) timeout_.start();
        return;
    }
    setRunning(false);
    if (steps_.complete) steps_.complete();
}

void RequestLoop::onTimeout() {
    timeout_.stop();
    count += 1;
    if (count < kMaxSends) {
        send_.start();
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
