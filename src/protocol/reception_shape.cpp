#include "protocol/reception_shape.h"

#include <algorithm>

#include "protocol/frame.h"
#include "protocol/registry.h"

namespace kt83 {
namespace {

// The identity-change status carries one state byte.
constexpr int kStatusReplyLength = kValueOffset + 1;

ReceptionShape whole(int length) { return {ReceptionShape::Kind::Whole, length}; }
ReceptionShape growing() { return {ReceptionShape::Kind::Growing, 0}; }
ReceptionShape unframed() { return {ReceptionShape::Kind::Unframed, 0}; }

ReceptionShape upTo(const QByteArray& rx, int length) { return rx.size() >= length ? whole(length) : growing(); }

}  // namespace

ReceptionShape ShapeOfReception(LinkState owner, const QByteArray& rx, int requestLength) {
    if (owner == LinkState::Idle || owner == LinkState::Console || rx.isEmpty()) return unframed();
    if (!BeginsFrame(rx)) return unframed();
    if (rx.size() < kFrameMarker.size()) return growing();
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
    if (identifierLow == kIdentityIdentifierLow && subCode == kIdentityStatusSubCode)
        return upTo(rx, kStatusReplyLength);
    const RegistryRow* row = FindRow(identifierLow, subCode);
    if (!row) return unframed();
    // A value with a length byte counts one byte until that byte is in.
    return upTo(rx, ReplyLengthOf(*row, rx));
}

}  // namespace kt83
