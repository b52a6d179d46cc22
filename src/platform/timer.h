#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <vector>

namespace kt83 {

class Timer;

// Virtual time for sequence tests: timers bound to a ManualClock fire only inside advance(),
// in deadline order, so "four sends 1000 ms apart" is checked exactly and at once.
class ManualClock {
public:
    qint64 now() const { return now_; }
    // Moves time forward by ms, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Fires due timers until none is due at the current time (a zero-interval start included).
    void settle() { advance(0); }

private:
    friend class Timer;
    void arm(Timer* t);
    void disarm(Timer* t);
    Timer* nextDue(qint64 limit) const;

    qint64 now_ = 0;
    std::vector<Timer*> armed_;
};

// A window timer: interval in ms, start/stop, fires timeout() repeatedly while active, like the
// form timers the sequences are written against. Runs on Qt's event loop unless bound to a
// ManualClock.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(int intervalMs = 0, QObject* parent = nullptr, ManualClock* clock = nullptr);
    ~Timer() override;

    void setInterval(int ms);
    int interval() const { return interval_; }
    void start();
    void stop();
    bool isActive() const { return active_; }

signals:
    void timeout();

private:
    friend class ManualClock;
    void fire();

    int interval_ = 0;
    bool active_ = false;
    ManualClock* clock_ = nullptr;
    QTimer* qtimer_ = nullptr;
    qint64 deadline_ = 0;
};

}  // namespace kt83
