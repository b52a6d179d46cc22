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

void RequestLoop::begin(int firstIndex, bool armTimeout) {
    index = firstIndex;
    count = 0;
    send_.start();
    if (armTimeout) timeout_.start();
}

void RequestLoop::advance() {
    index += 1;
    count = 0;
    send_.start();
}

void RequestLoop::onSend() {
    send_.stop();
    timeout_.stop();
    if (steps_.send && steps_.send(index)) {
        timeout_.start();
        return;
    }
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
    if (steps_.fail) steps_.fail();
}

}  // namespace kt83
