#include "link/receive_assembly.h"

#include <algorithm>
#include <cstring>

namespace kt83 {

ReceiveAssembly::ReceiveAssembly(QByteArray& buffer, int& count) : buffer_(buffer), count_(count) {}

void ReceiveAssembly::feed(const QByteArray& chunk, qint64 nowMs) {
    if (chunk.isEmpty()) return;
    lastArrivalMs_ = nowMs;
    if (buffer_.size() < kCapacity) buffer_.resize(kCapacity);
    // Byte by byte this is: clamp the count to the last position, store, count on. In one go the
    // room left takes the head of the chunk and the last position ends with its final byte.
    if (count_ > kCapacity - 1) count_ = kCapacity - 1;
    const int room = kCapacity - count_;
    const int stored = std::min(room, static_cast<int>(chunk.size()));
    std::memcpy(buffer_.data() + count_, chunk.constData(), static_cast<size_t>(stored));
    count_ += stored;
    if (chunk.size() > room) buffer_[kCapacity - 1] = chunk.back();
}

QByteArray ReceiveAssembly::take(qint64 nowMs) {
    if (!isComplete(nowMs)) return {};
    QByteArray rx = buffer_.left(count_);
    count_ = 0;
    return rx;
}

QByteArray ReceiveAssembly::takeFirst(int length) {
    const int n = std::clamp(length, 0, count_);
    QByteArray rx = buffer_.left(n);
    std::memmove(buffer_.data(), buffer_.constData() + n, static_cast<size_t>(count_ - n));
    count_ -= n;
    return rx;
}

}  // namespace kt83
