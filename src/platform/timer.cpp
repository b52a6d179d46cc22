/*
 * Runs timers on Qt's event loop or on virtual time. With a ManualClock, start() sets a deadline
 * and arms the timer, and advance() jumps from deadline to deadline; without one, an owned QTimer
 * drives the same fire().
 */
#include "platform/timer.h"

#include <algorithm>

namespace kt83 {

void ManualClock::arm(Timer* t) {
    if (std::find(armed_.begin(), armed_.end(), t) == armed_.end()) armed_.push_back(t);
}

void ManualClock::disarm(Timer* t) { armed_.erase(std::remove(armed_.begin(), armed_.end(), t), armed_.end()); }

// Equal deadlines go to the timer armed first; null ends the loop in advance().
Timer* ManualClock::nextDue(qint64 limit) const {
    Timer* best = nullptr;
    for (Timer* t : armed_) {
        if (t->deadline_ <= limit && (!best || t->deadline_ < best->deadline_)) best = t;
    }
    return best;
}

// From 0, advance(4000) fires a 1000 ms timer at 1000, 2000, 3000 and 4000. A zero interval falls
// due again 1 ms on, so advance(0) fires it once and ends.
void ManualClock::advance(qint64 ms) {
    const qint64 target = now_ + ms;
    while (Timer* t = nextDue(target)) {
        now_ = std::max(now_, t->deadline_);
        // A repeating timer is due again one interval later unless its handler stops or restarts it.
        t->deadline_ = now_ + std::max(1, t->interval_);
        t->fire();
    }
    now_ = target;
}

Timer::Timer(int intervalMs, QObject* parent, ManualClock* clock)
    : QObject(parent), interval_(intervalMs), clock_(clock) {
    if (!clock_) {
        qtimer_ = new QTimer(this);
        qtimer_->setTimerType(Qt::PreciseTimer);
        qtimer_->setInterval(intervalMs);
        connect(qtimer_, &QTimer::timeout, this, &Timer::fire);
    }
}

Timer::~Timer() {
    if (clock_) clock_->disarm(this);
}

void Timer::setInterval(int ms) {
    interval_ = ms;
    if (qtimer_) qtimer_->setInterval(ms);
}

void Timer::start() {
    active_ = true;
    if (qtimer_) {
        qtimer_->start();
    } else {
        deadline_ = clock_->now() + interval_;
        clock_->arm(this);
    }
}

void Timer::stop() {
    active_ = false;
    if (qtimer_) {
        qtimer_->stop();
    } else {
        clock_->disarm(this);
    }
}

void Timer::fire() {
    if (active_) emit timeout();
}

}  // namespace kt83
