#include "link/reply_parser.h"

#include "link/frame.h"
#include "link/registry.h"

namespace kt83 {
namespace {

int byteAt(const QByteArray& rx, int pos) { return static_cast<uint8_t>(rx[pos]); }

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
        if (rx.size() < 11 || !rx.startsWith(kFrameHead) || rx[9] != 0 || rx[10] != 0)
            return invalid(replyreason::kNotProbeAnswer);
        ReplyEvent event;
        event.kind = ReplyKind::ProbeAnswered;
        return event;
    }
    if (!rx.startsWith(kFrameHead)) return invalid(replyreason::kBadHead);
    if (rx.size() < 12) return invalid(replyreason::kTooShort);
    if (byteAt(rx, 11) <= 2) return invalid(replyreason::kBadReplyCode);

    ReplyEvent event;
    event.identifierLow = byteAt(rx, 9);
    event.subCode = byteAt(rx, 10);
    if (!decodesReplies(owner)) {
        event.kind = ReplyKind::Acknowledgement;
        return event;
    }
    if (event.identifierLow == 0x0D && event.subCode == 0x04) {
        // A status reply without its state byte is as incomplete as a short value.
        if (rx.size() < 13) return invalid(replyreason::kTooShort);
        event.kind = ReplyKind::IdentityStatus;
        event.identityCode = byteAt(rx, 12);
        return event;
    }
    event.row = FindRow(event.identifierLow, event.subCode);
    // A short reply would otherwise be decoded from bytes of an earlier reception.
    if (event.row && !HoldsWholeValue(*event.row, rx)) return invalid(replyreason::kTooShort);
    event.kind = ReplyKind::Value;
    return event;
}

}  // namespace kt83
