#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace kt83 {

class ManualClock;

// The fast line of kt83ctl --fast and the station's "快速": a reply ends as soon as it is whole
// (a quiet time only where its length is not known), and the next request leaves 3.5 character
// times after it. Time-outs and retries stay the standard ones. A module that does not begin to
// answer at that pace is served at the standard pace from then on (slowedDown, once). Off by
// default: the window never turns it on, so its sequences keep their own timers.
class FastLine : public QObject {
    Q_OBJECT
public:
    // What a USB serial adapter may hold received bytes for before it hands them on.
    static constexpr int kAdapterLatencyMs = 16;
    // What a module takes between the end of a request and the start of its answer, and slack
    // beyond it before an answer counts as not coming (kt83ctl's fast search waits the same).
    static constexpr int kTurnaroundMs = 30;
    static constexpr int kAnswerStartSlackMs = 20;

    // Until the link says otherwise: the standard quiet time and a character at 9600,N,8,1.
    static constexpr int kDefaultStandardQuietMs = 100;
    static constexpr double kDefaultCharacterUs = 1041.7;

    explicit FastLine(ManualClock* clock = nullptr, QObject* parent = nullptr);

    // On or off, and a quiet time of the caller's (--quiet), 0: the default.
    void configure(bool on, int quietMs = 0);
    bool enabled() const { return on_; }
    // On and not slowed down: whether the line runs fast now.
    bool active() const { return on_ && !slowed_; }
    bool slowed() const { return slowed_; }
    // A new module on the line: fast again, should it have been slowed down for the last one.
    void restart() { slowed_ = false; }

    // The line's settings ("115200,N,8,1"), for its character time.
    void setLine(const QString& settingsText);
    // The standard line's quiet time at these settings (what a slowed-down line goes back to).
    void setStandardQuiet(int ms) { standardQuietMs_ = ms; }
    int standardQuiet() const { return standardQuietMs_; }

    // 3.5 character times, at least 1 ms: the gap before the next request.
    int gapMs() const;
    // What ends a reception whose length is not known: the caller's, or the larger of 3.5
    // character times and the adapters' receive latency.
    int quietMs() const;
    // How long a request of requestBytes waits for the start of its answer at the fast pace.
    int answerWaitMs(int requestBytes) const;
    // The line time of bytes at these settings, rounded up.
    int lineMs(int bytes) const;

    // The serial link notes each arrival; a request asks whether anything came since it left.
    void noteArrival() { lastArrivalMs_ = nowMs(); }
    qint64 lastArrivalMs() const { return lastArrivalMs_; }
    bool heardSince(qint64 ms) const { return lastArrivalMs_ >= ms && lastArrivalMs_ >= 0; }
    qint64 nowMs() const;

    // From here on the standard pace; slowedDown() is said once.
    void slowDown();

signals:
    void slowedDown();

private:
    ManualClock* clock_;
    QElapsedTimer realClock_;
    bool on_ = false;
    bool slowed_ = false;
    int quietOverrideMs_ = 0;
    int standardQuietMs_ = kDefaultStandardQuietMs;
    double characterUs_ = kDefaultCharacterUs;  // until the line's settings are told
    qint64 lastArrivalMs_ = -1;
};

}  // namespace kt83
