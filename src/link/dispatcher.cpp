#include "link/dispatcher.h"

#include "link/frame.h"
#include "link/registry.h"
#include "link/run_state.h"
#include "platform/prompts.h"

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

Dispatcher::Dispatcher(RunState& state, Prompts& prompts, QObject* parent)
    : QObject(parent), state_(state), prompts_(prompts) {}

bool Dispatcher::PassesConnectCheck(const QByteArray& rx) {
    return rx.size() >= 11 && rx.startsWith(kFrameHead) && rx[9] == 0 && rx[10] == 0;
}

bool Dispatcher::PassesReplyCheck(const QByteArray& rx) {
    return rx.size() >= 12 && rx.startsWith(kFrameHead) && static_cast<uint8_t>(rx[11]) > 2;
}

bool Dispatcher::AnswersRequest(const QByteArray& rx, const QByteArray& awaited) {
    return awaited.size() == 2 && rx.size() >= 11 && rx.mid(9, 2) == awaited;
}

void Dispatcher::DispatchReply() {
    if (state_.LinkState == LinkState::Idle) return;
    const QByteArray rx = state_.reception();
    state_.RxCount = 0;
    DispatchReply(rx);
}

void Dispatcher::DispatchReply(const QByteArray& rx) {
    const LinkState link = state_.LinkState;
    if (link == LinkState::Idle) return;
    // An event that brought nothing is not a reception.
    if (rx.isEmpty()) return;
    const quint64 reception = ++receptions_;

    if (link == LinkState::Console) {
        emit consoleReceived(rx);
        return;
    }
    if (link == LinkState::Connecting) {
        if (PassesConnectCheck(rx)) {
            state_.LinkState = LinkState::FullRead;
            emit connected();
            state_.ParamChanged = true;
        }
        return;
    }
    if (!PassesReplyCheck(rx)) return;
    if (decodesReplies(link)) {
        const int idLow = static_cast<uint8_t>(rx[9]);
        const int sub = static_cast<uint8_t>(rx[10]);
        if (idLow == 0x0D && sub == 0x04) {
            // A status reply without its state byte is as incomplete as a short value.
            if (rx.size() < 13) return;
            identityState(static_cast<uint8_t>(rx[12]));
        } else if (DecodeReply(state_, rx) == DecodeResult::TooShort) {
            return;
        }
    }
    // A valid reply to another request (a late one, or one whose identifier was damaged on the
    // line) is kept in its own slot above but is not this request's answer.
    if (!AnswersRequest(rx, state_.AwaitedReply)) return;
    if (lastAdvanced_ > reception || !advancesOnReply(link)) return;
    lastAdvanced_ = reception;
    emit replyAccepted(link);
}

void Dispatcher::identityState(int code) {
    const std::optional<QString> text = IdentityStatusText(code);
    if (!text) {
        prompts_.message(QString::number(code));
        return;
    }
    emit identityStatus(code, *text);
}

}  // namespace kt83
