#include "link/fast_line.h"

#include <algorithm>
#include <cmath>

#include "platform/serial_port.h"
#include "platform/timer.h"

namespace kt83 {
namespace {
// Serial-bus framing ends a frame after this many character times of silence.
constexpr double kGapCharacters = 3.5;
constexpr double kUsPerSecond = 1e6;
constexpr double kUsPerMs = 1e3;
// The answer's first bytes, beside the request, before it counts as begun.
constexpr int kAnswerStartBytes = 2;
}  // namespace

FastLine::FastLine(ManualClock* clock, QObject* parent) : QObject(parent), clock_(clock) {
    realClock_.start();
    setLine(QStringLiteral("9600,N,8,1"));
}

void FastLine::configure(bool on, int quietMs) {
    on_ = on;
    quietOverrideMs_ = std::max(0, quietMs);
    slowed_ = false;
}

void FastLine::setLine(const QString& settingsText) {
    SerialSettings s;
    if (!ParseSerialSettings(settingsText, s) || s.baud <= 0) return;
    const int bits =
        1 + s.dataBits + (s.parity == QSerialPort::NoParity ? 0 : 1) + (s.stopBits == QSerialPort::OneStop ? 1 : 2);
    characterUs_ = bits * kUsPerSecond / s.baud;
}

int FastLine::gapMs() const {
    return std::max(1, static_cast<int>(std::ceil(kGapCharacters * characterUs_ / kUsPerMs)));
}

int FastLine::quietMs() const {
    if (quietOverrideMs_ > 0) return quietOverrideMs_;
    return std::max(gapMs(), kAdapterLatencyMs);
}

int FastLine::lineMs(int bytes) const { return static_cast<int>(std::ceil(bytes * characterUs_ / kUsPerMs)); }

int FastLine::answerWaitMs(int requestBytes) const {
    return lineMs(requestBytes + kAnswerStartBytes) + kAdapterLatencyMs + kTurnaroundMs + kAnswerStartSlackMs;
}

qint64 FastLine::nowMs() const { return clock_ ? clock_->now() : realClock_.elapsed(); }

void FastLine::slowDown() {
    if (slowed_ || !on_) return;
    slowed_ = true;
    emit slowedDown();
}

}  // namespace kt83
