#include "protocol/reception_shape.h"

#include <algorithm>

#include "protocol/frame.h"
#include "protocol/registry.h"

namespace kt83 {
namespace {

// A reply code at or below this is a request's own operation: an echo, no reply.
constexpr int kLastNonReplyCode = 2;
// The identity-change status: identifier 0D, sub-code 04, one state byte.
constexpr int kStatusIdentifierLow = 0x0D;
constexpr int kStatusSubCode = 0x04;
constexpr int kStatusReplyLength = kValueOffset + 1;

ReceptionShape whole(int length) { return {ReceptionShape::Kind::Whole, length}; }
ReceptionShape growing() { return {ReceptionShape::Kind::Growing, 0}; }
ReceptionShape unframed() { return {ReceptionShape::Kind::Unframed, 0}; }

ReceptionShape upTo(const QByteArray& rx, int length) { return rx.size() >= length ? whole(length) : growing(); }

}  // namespace

ReceptionShape ShapeOfReception(LinkState owner, const QByteArray& rx, int requestLength) {
    if (owner == LinkState::Idle || owner == LinkState::Console || rx.isEmpty()) return unframed();
    if (rx.size() < kFrameMarker.size()) return kFrameMarker.startsWith(rx) ? growing() : unframed();
    if (!rx.startsWith(kFrameMarker)) return unframed();
    if (rx.size() <= kReplyCodeAt) return growing();
    if (FrameByte(rx, kReplyCodeAt) <= kLastNonReplyCode) return unframed();
    const int identifierLow = FrameByte(rx, kIdentifierLowAt);
    const int subCode = FrameByte(rx, kSubCodeAt);
    if (owner != LinkState::Connecting && !decodesReplies(owner)) {
        // An acknowledgement that does not repeat the value is whole at its head; the quiet time
        // tells, as nothing says so.
        if (rx.size() < requestLength) return unframed();
        return whole(std::max(kValueOffset, requestLength));
    }
    if (identifierLow == kStatusIdentifierLow && subCode == kStatusSubCode) return upTo(rx, kStatusReplyLength);
    const RegistryRow* row = FindRow(identifierLow, subCode);
    if (!row) return unframed();
    // A value with a length byte counts one byte until that byte is in.
    return upTo(rx, ReplyLengthOf(*row, rx));
}

}  // namespace kt83
