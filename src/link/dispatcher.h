#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "protocol/names.h"
#include "protocol/reply_parser.h"

namespace kt83 {

struct RunState;
struct LineState;

// Routes every complete reception by LinkState: checks it, decodes it in reading states and
// moves the waiting sequence on. Sequences listen to its signals, which end with their receivers;
// a state nobody listens to only decodes.
class Dispatcher : public QObject {
    Q_OBJECT
public:
    Dispatcher(RunState& state, LineState& line, QObject* parent = nullptr);

    // Routes one reception. The caller has already taken it out of rxBuffer and cleared rxCount,
    // so a message box opened by a receiver (a nested event loop) cannot see it dispatched again.
    void dispatchReply(const QByteArray& rx);
    // Takes the reception out of rxBuffer (rxCount cleared first), then routes it.
    void dispatchReply();

    // Whether a sequence waits for a reply; while one does, only its awaited reply is decoded.
    void setSequenceWaiting(std::function<bool()> waiting) { sequenceWaiting_ = std::move(waiting); }

signals:
    // The connect probe was answered: LinkState is already FullRead; paramChanged is set after.
    void connected();
    // A reply (rx, the whole reception) answered the request the sequence in linkState waits for:
    // its advance step.
    void replyAccepted(kt83::LinkState linkState, const QByteArray& rx);
    // A reply was decoded into its slot while no sequence waited (a late answer, or the module's
    // own): what shows the slots may need to show them again.
    void lateReplyStored(kt83::LinkState linkState);
    // The identity-change status: the code and its status line (only for codes that have one).
    void identityStatus(int code, const QString& text);
    // An identity-change status code without a status line; whoever presents the exchange shows it.
    void unknownIdentityStatus(int code);
    // The test console's reception, whole.
    void consoleReceived(const QByteArray& rx);

private:
    void identityState(int code);

    RunState& state_;
    LineState& line_;
    std::function<bool()> sequenceWaiting_;
    // Receptions are numbered; one whose receivers were overtaken by a later reception (dispatched
    // under a box this one opened) must not advance the sequence a second time.
    quint64 receptions_ = 0;
    quint64 lastAdvanced_ = 0;
};

}  // namespace kt83
