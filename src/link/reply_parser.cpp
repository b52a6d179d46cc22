#include "link/reply_parser.h"

#include "link/frame.h"
#include "link/registry.h"

namespace kt83 {
namespace {

// Positions in a reception: the identifier's low byte, the sub-code, the reply code, the first
// value byte.
constexpr int kIdentifierLowAt = 9;
constexpr int kSubCodeAt = 10;
constexpr int kReplyCodeAt = 11;
constexpr int kValueAt = 12;
// A reply code at or below this is no reply.
constexpr int kLastNonReplyCode = 2;
// The identity-change status: identifier 0D, sub-code 04.
constexpr int kStatusIdentifierLow = 0x0D;
constexpr int kStatusSubCode = 0x04;

int byteAt(const QByteArray& rx, int pos) { return static_cast<uint8_t>(rx[pos]); }

// Ends inside the marker or holds it whole: what a split reply's first piece is.
bool beginsFrame(const QByteArray& rx) {
    return rx.size() < kFrameHead.size() ? kFrameHead.startsWith(rx) : rx.startsWith(kFrameHead);
}

ReplyEvent invalid(const QString& reason) {
    ReplyEvent event;
    event.reason = reason;
    return event;
}

}  // namespace

ReplyEvent ParseReception(LinkState owner, const QByteArray& rx) {
    if (owner == LinkState::Idle) return invalid(replyreason::kIgnored);
    if (owner == LinkState::Console) {
        ReplyEvent event;
        event.kind = ReplyKind::ConsoleData;
        return event;
    }
    if (owner == LinkState::Connecting) {
        if (!beginsFrame(rx)) return invalid(replyreason::kNotProbeAnswer);
        if (rx.size() <= kSubCodeAt) return invalid(replyreason::kTooShort);
        if (rx[kIdentifierLowAt] != 0 || rx[kSubCodeAt] != 0) return invalid(replyreason::kNotProbeAnswer);
        ReplyEvent event;
        event.kind = ReplyKind::ProbeAnswered;
        return event;
    }
    if (!beginsFrame(rx)) return invalid(replyreason::kBadHead);
    if (rx.size() <= kReplyCodeAt) return invalid(replyreason::kTooShort);
    if (byteAt(rx, kReplyCodeAt) <= kLastNonReplyCode) return invalid(replyreason::kBadReplyCode);

    ReplyEvent event;
    event.identifierLow = byteAt(rx, kIdentifierLowAt);
    event.subCode = byteAt(rx, kSubCodeAt);
    if (!decodesReplies(owner)) {
        event.kind = ReplyKind::Acknowledgement;
        return event;
    }
    if (event.identifierLow == kStatusIdentifierLow && event.subCode == kStatusSubCode) {
        // A status reply without its state byte is as incomplete as a short value.
        if (rx.size() <= kValueAt) return invalid(replyreason::kTooShort);
        event.kind = ReplyKind::IdentityStatus;
        event.identityCode = byteAt(rx, kValueAt);
        return event;
    }
    event.row = FindRow(event.identifierLow, event.subCode);
    // A short reply would otherwise be decoded from bytes of an earlier reception.
    if (event.row && !HoldsWholeValue(*event.row, rx)) return invalid(replyreason::kTooShort);
    event.kind = ReplyKind::Value;
    return event;
}

}  // namespace kt83
