#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

namespace kt83 {

class Session;
class Timer;

// The identity-address change through the maker's server, which the module relays: the
// application, the status query, the new address once granted and the forced change. The
// application and the new address are each followed by one status query 10 s later; nothing is
// retried and no reply is awaited.
//
// Status replies are decoded in every reading state, so they are reported whether this exchange
// asked for them or not. The state lives as long as the object: its presenter (the GPRS page)
// keeps one for the whole run.
//
//   IdentityChange* change = session.client.identityChange(page);
//   connect(change, &IdentityChange::status, ...);         // code and status line
//   connect(change, &IdentityChange::addressWanted, ...);  // ask, then change->changeTo(address)
//   change->apply();
class IdentityChange : public QObject {
    Q_OBJECT
public:
    static constexpr int kFollowUpMs = 10000;
    // An identity address travels as two bytes.
    static constexpr int64_t kHighestAddress = 65535;

    explicit IdentityChange(Session& session, QObject* parent = nullptr);

    // Applies for a change: the line is taken for the exchange (replies decoded, nothing moved
    // on), an earlier grant is withdrawn and the first grant after this asks for the address.
    void apply();
    // Asks the module for the state of the change; the line stays with whoever holds it.
    void queryStatus();
    // Sends the new address asked for after a grant. An address outside 0 to kHighestAddress is
    // refused: false, nothing sent, the last address kept.
    bool changeTo(int64_t address);
    // Forces the change to the last address sent. Refused (false, nothing sent) while no grant
    // came since the last application.
    bool force();

    bool granted() const { return granted_; }
    int32_t address() const { return address_; }

signals:
    // A status query is about to go out: whatever the status line shows is no longer the answer.
    void statusAsked();
    // The query that follows a request has gone out: the wait for the server is over.
    void followUpDone();
    // A status the module reported, with its status line.
    void status(int code, const QString& text);
    // A status code that has no status line.
    void unknownStatus(int code);
    // The first grant after an application: the new address is wanted (answer with changeTo()).
    void addressWanted();

private:
    void onStatus(int code, const QString& text);

    Session& session_;
    Timer* followUp_ = nullptr;  // "Timer5"
    int32_t address_ = 0;        // the new address last sent
    bool granted_ = false;
    bool awaitingGrant_ = false;
};

}  // namespace kt83
