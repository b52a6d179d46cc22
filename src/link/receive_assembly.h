#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kt83 {

// Collects incoming bytes into a reception until the line has been quiet for the quiet time.
// Pure: fed with chunks and the time they arrived, asked with the time whether the reception is
// complete; whoever feeds it owns the clock and the timer. The reception lives in the caller's
// buffer and count (the line state's rxBuffer and rxCount), which the dispatcher reads.
class ReceiveAssembly {
public:
    static constexpr int kCapacity = 1001;

    // buffer is grown to kCapacity bytes when shorter; only the first count bytes belong to the reception.
    ReceiveAssembly(QByteArray& buffer, int& count);

    void setQuietTime(int ms) { quietMs_ = ms; }
    int quietTime() const { return quietMs_; }

    // Appends a chunk that arrived at nowMs and restarts the quiet time. Past the capacity every
    // further byte replaces the last one, so a long reception keeps its head and its final byte.
    // An empty chunk is no arrival and changes nothing.
    void feed(const QByteArray& chunk, qint64 nowMs);

    bool holdsReception() const { return count_ > 0; }
    // When the reception held is complete: one quiet time after its last chunk.
    qint64 quietAt() const { return lastArrivalMs_ + quietMs_; }
    bool isComplete(qint64 nowMs) const { return holdsReception() && nowMs >= quietAt(); }

    // The complete reception, handed out once: the count is cleared before returning, so the
    // next byte starts a new reception at position 0. Empty while none is complete.
    QByteArray take(qint64 nowMs);
    // What is held so far, for a look at its shape.
    QByteArray held() const { return buffer_.left(count_); }
    // The first length bytes, handed out at once: a whole reply. The bytes after it stay as the
    // start of the next reception.
    QByteArray takeFirst(int length);

private:
    QByteArray& buffer_;
    int& count_;
    int quietMs_ = 0;
    qint64 lastArrivalMs_ = 0;
};

}  // namespace kt83
