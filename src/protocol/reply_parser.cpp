#include "protocol/reply_parser.h"

#include "protocol/frame.h"
#include "protocol/registry.h"

namespace kt83 {
namespace {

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
        if (!BeginsFrame(rx)) return invalid(replyreason::kNotProbeAnswer);
        if (rx.size() <= kSubCodeAt) return invalid(replyreason::kTooShort);
        if (rx[kIdentifierLowAt] != 0 || rx[kSubCodeAt] != 0) return invalid(replyreason::kNotProbeAnswer);
        ReplyEvent event;
        event.kind = ReplyKind::ProbeAnswered;
        return event;
    }
    if (!BeginsFrame(rx)) return invalid(replyreason::kBadHead);
    if (rx.size() <= kReplyCodeAt) return invalid(replyreason::kTooShort);
    if (FrameByte(rx, kReplyCodeAt) <= kLastNonReplyCode) return invalid(replyreason::kBadReplyCode);

    ReplyEvent event;
    event.identifierLow = FrameByte(rx, kIdentifierLowAt);
    event.subCode = FrameByte(rx, kSubCodeAt);
    if (!decodesReplies(owner)) {
        event.kind = ReplyKind::Acknowledgement;
        return event;
    }
    if (event.identifierLow == kIdentityIdentifierLow && event.subCode == kIdentityStatusSubCode) {
        // A status reply without its state byte is as incomplete as a short value.
        if (rx.size() <= kValueOffset) return invalid(replyreason::kTooShort);
        event.kind = ReplyKind::IdentityStatus;
        event.identityCode = FrameByte(rx, kValueOffset);
        return event;
    }
    event.row = FindRow(event.identifierLow, event.subCode);
    // A short reply would otherwise be decoded from bytes of an earlier reception.
    if (event.row && !HoldsWholeValue(*event.row, rx)) return invalid(replyreason::kTooShort);
    event.kind = ReplyKind::Value;
    return event;
}

bool AnswersRequest(const QByteArray& rx, const QByteArray& awaited) {
    return awaited.size() == 2 && rx.size() > kSubCodeAt && FrameReplyKey(rx) == awaited;
}

std::optional<QString> IdentityStatusText(int code) {
    switch (static_cast<IdentityStatus>(code)) {
        case IdentityStatus::Untouched:
            return QStringLiteral("未做任何关于修改身份地址的操作！");
        case IdentityStatus::AwaitingServer:
            return QStringLiteral("已经成功向服务器发送了指令，正在等待服务器响应中！");
        case IdentityStatus::Changed:
            return QStringLiteral("修改身份地址成功！");
        case IdentityStatus::Conflict:
            return QStringLiteral("身份地址有冲突！");
        case IdentityStatus::Applying:
            return QStringLiteral("还在申请中！");
        case IdentityStatus::Granted:
            return QStringLiteral("申请成功，可以修改身份地址了！");
        default:
            return std::nullopt;
    }
}

}  // namespace kt83
