#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "link/names.h"

namespace kt83 {

struct RunState;
class Prompts;

// The status line for an identity-change state code, or nullopt for a code without one.
std::optional<QString> IdentityStatusText(int code);

// Routes every complete reception by LinkState: checks it, decodes it in reading states and
// moves the waiting sequence on. Sequences register their hooks; a state without a hook only
// decodes.
class Dispatcher {
public:
    Dispatcher(RunState& state, Prompts& prompts);

    // The windows' part of the connect success step (caption, panel 1, hide, start of the read);
    // the dispatcher itself sets LinkState and ParamChanged.
    void setConnectSuccess(std::function<void()> hook) { connectSuccess_ = std::move(hook); }
    // The advance step of a sequence state; only states that have one (HasAdvanceStep) take it,
    // so the registered hooks are the one list of what advances.
    void setAdvance(int16_t linkState, std::function<void()> hook);
    // The identity-change status: the code and its status line (only for codes that have one).
    void setIdentityStatus(std::function<void(int code, const QString& text)> hook) { identity_ = std::move(hook); }
    // The test console's receive handling, given the whole reception.
    void setConsoleReceive(std::function<void(const QByteArray&)> hook) { console_ = std::move(hook); }

    // Routes one reception. The caller has already taken it out of RxBuffer and cleared RxCount,
    // so a message box opened by a hook (a nested event loop) cannot see it dispatched again.
    void DispatchReply(const QByteArray& rx);
    // Takes the reception out of RxBuffer (RxCount cleared first), then routes it.
    void DispatchReply();

    // The frame checks over a reception.
    static bool PassesConnectCheck(const QByteArray& rx);
    static bool PassesReplyCheck(const QByteArray& rx);
    // Whether a reply carries the identifier and sub-code of the request the sequence waits on
    // (byte 8 is not compared: the module is not required to echo it).
    static bool AnswersRequest(const QByteArray& rx, const QByteArray& awaited);

private:
    void identityState(int code);

    RunState& state_;
    Prompts& prompts_;
    std::function<void()> connectSuccess_;
    QHash<int, std::function<void()>> advance_;
    std::function<void(int, const QString&)> identity_;
    std::function<void(const QByteArray&)> console_;
    // Receptions are numbered; one whose hooks were overtaken by a later reception (dispatched
    // under a box this one opened) must not advance the sequence a second time.
    quint64 receptions_ = 0;
    quint64 lastAdvanced_ = 0;
};

}  // namespace kt83
