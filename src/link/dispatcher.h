#pragma once

#include <QHash>
#include <QObject>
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
// moves the waiting sequence on. Sequences listen to its signals, which end with their receivers;
// a state nobody listens to only decodes.
class Dispatcher : public QObject {
    Q_OBJECT
public:
    Dispatcher(RunState& state, Prompts& prompts, QObject* parent = nullptr);

    // Callback forms of the signals below, kept for the users that have not moved to the signals
    // yet (the connect search, the settings pages, the wizard, the GPRS page's identity change);
    // each runs after its signal. Whoever sets one clears it before it goes.
    void setConnectSuccess(std::function<void()> hook) { connectSuccess_ = std::move(hook); }
    // Only states that advance on a reply (advancesOnReply) take one.
    void setAdvance(LinkState linkState, std::function<void()> hook);
    void setIdentityStatus(std::function<void(int code, const QString& text)> hook) { identity_ = std::move(hook); }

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

signals:
    // The connect probe was answered: LinkState is already FullRead; ParamChanged is set after.
    void connected();
    // A reply answered the request the sequence in linkState waits for: its advance step.
    void replyAccepted(kt83::LinkState linkState);
    // The identity-change status: the code and its status line (only for codes that have one).
    void identityStatus(int code, const QString& text);
    // The test console's reception, whole.
    void consoleReceived(const QByteArray& rx);

private:
    void identityState(int code);

    RunState& state_;
    Prompts& prompts_;
    std::function<void()> connectSuccess_;
    QHash<int, std::function<void()>> advance_;
    std::function<void(int, const QString&)> identity_;
    // Receptions are numbered; one whose hooks were overtaken by a later reception (dispatched
    // under a box this one opened) must not advance the sequence a second time.
    quint64 receptions_ = 0;
    quint64 lastAdvanced_ = 0;
};

}  // namespace kt83
