#include "link/dispatcher.h"

#include "link/frame.h"
#include "link/line_state.h"
#include "link/registry.h"
#include "link/reply_parser.h"
#include "link/run_state.h"

namespace kt83 {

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

Dispatcher::Dispatcher(RunState& state, LineState& line, QObject* parent)
    : QObject(parent), state_(state), line_(line) {}

bool Dispatcher::AnswersRequest(const QByteArray& rx, const QByteArray& awaited) {
    return awaited.size() == 2 && rx.size() > kSubCodeAt && FrameReplyKey(rx) == awaited;
}

void Dispatcher::DispatchReply() {
    if (line_.linkState == LinkState::Idle) return;
    const QByteArray rx = line_.reception();
    line_.rxCount = 0;
    DispatchReply(rx);
}

void Dispatcher::DispatchReply(const QByteArray& rx) {
    const LinkState link = line_.linkState;
    if (link == LinkState::Idle) return;
    // An event that brought nothing is not a reception.
    if (rx.isEmpty()) return;
    const quint64 reception = ++receptions_;
    const ReplyEvent event = ParseReception(link, rx);
    const bool answers = AnswersRequest(rx, line_.awaitedReply);
    // The protocol has no checksum: while a sequence waits, a valid reply for another parameter
    // may be its own reply with a damaged identifier, so it must not reach any slot.
    const bool waiting = sequenceWaiting_ && sequenceWaiting_();
    switch (event.kind) {
        case ReplyKind::Invalid:
            return;
        case ReplyKind::ConsoleData:
            emit consoleReceived(rx);
            return;
        case ReplyKind::ProbeAnswered:
            line_.linkState = LinkState::FullRead;
            emit connected();
            state_.ParamChanged = true;
            return;
        case ReplyKind::IdentityStatus:
            identityState(event.identityCode);
            break;
        case ReplyKind::Value:
            if (waiting && !answers) return;
            // The reply a job awaits is the job's: it reports the value, and whoever presents
            // the job stores it. Anything else (a late answer, the module's own) is decoded here.
            if (answers && line_.holder && lastAdvanced_ <= reception && advancesOnReply(link)) break;
            if (event.row && DecodeReply(state_, rx) == DecodeResult::Stored && !waiting) emit lateReplyStored(link);
            break;
        case ReplyKind::Acknowledgement:
            break;
    }
    if (!answers) return;
    if (lastAdvanced_ > reception || !advancesOnReply(link)) return;
    lastAdvanced_ = reception;
    // One reply moves its request on once: a duplicate arriving before the next request leaves
    // must not skip that request.
    line_.awaitedReply.clear();
    emit replyAccepted(link, rx);
}

void Dispatcher::identityState(int code) {
    const std::optional<QString> text = IdentityStatusText(code);
    if (!text) {
        emit unknownIdentityStatus(code);
        return;
    }
    emit identityStatus(code, *text);
}

}  // namespace kt83
