#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace kt83 {

struct RunState;
class Prompts;

inline constexpr int16_t kLinkIdle = -1;
inline constexpr int16_t kLinkConnecting = 0;
inline constexpr int16_t kLinkFullRead = 1;
inline constexpr int16_t kLinkWizard = 2;
inline constexpr int16_t kLinkWriteAll = 20;
inline constexpr int16_t kLinkIdentityChange = 51;
inline constexpr int16_t kLinkConsole = 100;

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
    // The advance step of a sequence state (1, 2, 3..12, 20).
    void setAdvance(int16_t linkState, std::function<void()> hook) { advance_[linkState] = std::move(hook); }
    // The identity-change status: the code and its status line (only for codes that have one).
    void setIdentityStatus(std::function<void(int code, const QString& text)> hook) { identity_ = std::move(hook); }
    // The test console's receive handling, given the whole reception.
    void setConsoleReceive(std::function<void()> hook) { console_ = std::move(hook); }

    void DispatchReply();

    // The frame checks over a reception.
    static bool PassesConnectCheck(const QByteArray& rx);
    static bool PassesReplyCheck(const QByteArray& rx);

private:
    void identityState(int code);

    RunState& state_;
    Prompts& prompts_;
    std::function<void()> connectSuccess_;
    QHash<int, std::function<void()>> advance_;
    std::function<void(int, const QString&)> identity_;
    std::function<void()> console_;
};

}  // namespace kt83
