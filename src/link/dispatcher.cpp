#include "link/dispatcher.h"

#include "link/line_state.h"
#include "protocol/frame.h"
#include "protocol/registry.h"
#include "protocol/reply_parser.h"
#include "protocol/run_state.h"

namespace kt83 {

Dispatcher::Dispatcher(RunState& state, LineState& line, QObject* parent)
    : QObject(parent), state_(state), line_(line) {}

void Dispatcher::dispatchReply() {
    if (line_.linkState == LinkState::Idle) return;
    const QByteArray rx = line_.reception();
    line_.rxCount = 0;
    dispatchReply(rx);
}

void Dispatcher::dispatchReply(const QByteArray& rx) {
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
            state_.paramChanged = true;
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
