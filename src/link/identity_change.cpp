#include "link/identity_change.h"

#include "link/dispatcher.h"
#include "link/session.h"
#include "platform/timer.h"
#include "protocol/frame.h"

namespace kt83 {

IdentityChange::IdentityChange(Session& session, QObject* parent)
    : QObject(parent), session_(session), followUp_(new Timer(kFollowUpMs, this, session.clock)) {
    followUp_->setObjectName(QStringLiteral("Timer5"));
    connect(followUp_, &Timer::timeout, this, [this] {
        followUp_->stop();
        queryStatus();
        emit followUpDone();
    });
    connect(&session_.dispatcher, &Dispatcher::identityStatus, this, &IdentityChange::onStatus);
    connect(&session_.dispatcher, &Dispatcher::unknownIdentityStatus, this, &IdentityChange::unknownStatus);
}

void IdentityChange::apply() {
    session_.line.awaitIdentityStatus();
    session_.link.sendFrame(IdentityApplyRequest());
    followUp_->start();
    granted_ = false;
    awaitingGrant_ = true;
}

void IdentityChange::queryStatus() {
    emit statusAsked();
    session_.link.sendFrame(IdentityStatusQueryRequest());
}

bool IdentityChange::changeTo(int64_t address) {
    if (address < 0 || address > kHighestAddress) return false;
    address_ = static_cast<int32_t>(address);
    session_.link.sendFrame(IdentitySetRequest(address_));
    followUp_->start();
    return true;
}

bool IdentityChange::force() {
    if (!granted_) return false;
    session_.link.sendFrame(IdentityForceRequest(address_));
    return true;
}

void IdentityChange::onStatus(int code, const QString& text) {
    emit status(code, text);
    if (static_cast<IdentityStatus>(code) != IdentityStatus::Granted) return;
    granted_ = true;
    // Cleared before asking: a second grant arriving under the input box must not ask again.
    if (!awaitingGrant_) return;
    awaitingGrant_ = false;
    emit addressWanted();
}

}  // namespace kt83
