#include "link/serial_link.h"

#include "link/fast_line.h"
#include "link/line_state.h"
#include "platform/prompts.h"
#include "platform/serial_port.h"
#include "protocol/frame.h"
#include "protocol/reception_shape.h"

namespace kt83 {

SerialLink::SerialLink(LineState& state, SerialPort& port, Prompts& prompts, ManualClock* clock, QObject* parent)
    : QObject(parent),
      state_(state),
      port_(port),
      prompts_(prompts),
      clock_(clock),
      assembly_(state.rxBuffer, state.rxCount),
      receiveTimer_(0, this, clock) {
    static_assert(ReceiveAssembly::kCapacity == kRxBufferSize, "the assembly fills rxBuffer");
    realClock_.start();
    receiveTimer_.setObjectName(QStringLiteral("Timer1"));
    connect(&port_, &SerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&receiveTimer_, &Timer::timeout, this, &SerialLink::onQuiet);
    connect(&port_, &SerialPort::opened, this, [this] {
        openedAtMs_ = nowMs();
        if (fast_) fast_->setLine(port_.settingsText());
    });
}

void SerialLink::tap(FrameDirection direction, const QByteArray& bytes) {
    TappedFrame frame;
    frame.ms = nowMs() - openedAtMs_;
    frame.direction = direction;
    frame.bytes = bytes;
    frame.owner = state_.linkState;
    frame.awaited = state_.awaitedReply;
    frame.sequenceWaiting = sequenceWaiting_ && sequenceWaiting_();
    listener_->frameSeen(frame);
}

void SerialLink::setQuietTime(int ms) {
    quietMs_ = ms;
    receiveTimer_.setInterval(ms);
    assembly_.setQuietTime(ms);
    if (fast_) fast_->setStandardQuiet(ms);
}

void SerialLink::armQuiet(int ms) {
    receiveTimer_.setInterval(ms);
    assembly_.setQuietTime(ms);
    receiveTimer_.start();
}

qint64 SerialLink::nowMs() const { return clock_ ? clock_->now() : realClock_.elapsed(); }

namespace {
// The quiet time that ends a reception, by the first four characters of the baud text: the slow
// rates need longer gaps between their bytes.
struct QuietTime {
    QLatin1String baudHead;
    int ms;
};
constexpr int kBaudHeadLength = 4;
constexpr QuietTime kSlowRateQuietTimes[] = {
    {QLatin1String("1200"), 300},
    {QLatin1String("2400"), 200},
};
constexpr int kDefaultQuietTimeMs = 100;
}  // namespace

int SerialLink::quietTimeFor(const QString& baudText) {
    const QString head = baudText.left(kBaudHeadLength);
    for (const QuietTime& q : kSlowRateQuietTimes) {
        if (head == q.baudHead) return q.ms;
    }
    return kDefaultQuietTimeMs;
}

void SerialLink::sendFrame(const QByteArray& buffer, int length, int capacity) {
    static const QString kCannotSend = QStringLiteral("请打开串口，再发送数据！");
    endHeldReception();
    if (length < 0 || length > buffer.size() || length > capacity) {
        prompts_.message(kCannotSend);
        return;
    }
    state_.txBuffer = buffer.left(length);
    if (!port_.isOpen()) return;
    if (!port_.write(state_.txBuffer)) {
        prompts_.message(kCannotSend);
        return;
    }
    if (listener_) tap(FrameDirection::Sent, state_.txBuffer);
}

void SerialLink::sendRequest(const QByteArray& frame) {
    // Judged against the request it followed, not this one.
    endHeldReception();
    state_.awaitedReply = FrameReplyKey(frame);
    sendFrame(frame);
}

void SerialLink::onReadyRead() {
    const QByteArray chunk = port_.readAll();
    if (chunk.isEmpty()) return;
    receiveTimer_.stop();
    assembly_.feed(chunk, nowMs());
    if (fast_) fast_->noteArrival();
    if (fast_ && fast_->active()) return frameFast();
    armQuiet(quietMs_);
}

void SerialLink::frameFast() {
    while (assembly_.holdsReception()) {
        const ReceptionShape shape = ShapeOfReception(state_.linkState, assembly_.held(), state_.txBuffer.size());
        switch (shape.kind) {
            case ReceptionShape::Kind::Whole:
                deliver(assembly_.takeFirst(shape.length));
                // The dispatch may have slowed the line down, or opened a box that took the rest.
                if (!fast_->active()) {
                    if (assembly_.holdsReception()) armQuiet(quietMs_);
                    return;
                }
                continue;
            case ReceptionShape::Kind::Growing:
                // A reply on its way: a gap inside it gets the standard quiet time, as any reply does.
                return armQuiet(quietMs_);
            case ReceptionShape::Kind::Unframed:
                return armQuiet(fast_->quietMs());
        }
    }
}

void SerialLink::endHeldReception() {
    if (!fast_ || !fast_->active() || !assembly_.holdsReception()) return;
    const QByteArray held = assembly_.held();
    // A reply on its way keeps the standard quiet time; anything else would join the next reply.
    if (ShapeOfReception(state_.linkState, held, state_.txBuffer.size()).kind != ReceptionShape::Kind::Unframed) return;
    receiveTimer_.stop();
    deliver(assembly_.takeFirst(held.size()));
}

void SerialLink::deliver(const QByteArray& rx) {
    // Taken before the dispatch, which may change who owns the line.
    if (listener_ && !rx.isEmpty()) tap(FrameDirection::Received, rx);
    if (dispatch_) dispatch_(rx);
}

void SerialLink::onQuiet() {
    receiveTimer_.stop();
    // The timer restarts with every chunk, so it fires one quiet time after the last one; it may
    // also have been started with nothing held, and then an empty reception is dispatched.
    QByteArray rx;
    if (assembly_.holdsReception()) {
        rx = assembly_.take(nowMs());
        if (rx.isEmpty()) {
            receiveTimer_.start();
            return;
        }
    }
    deliver(rx);
}

}  // namespace kt83
