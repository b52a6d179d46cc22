/*
 * Polls the module with version requests and reports when it falls silent or its port goes. Each
 * tick() checks the port and the silence before it sends again, while arriving bytes move the last
 * answer time forward. Both endings pass through end(), which stops first, so running() is already
 * false when gone() is emitted.
 */
#include "link/presence_probe.h"

#include "link/session.h"
#include "platform/timer.h"
#include "protocol/frame.h"
#include "protocol/names.h"

namespace kt83 {

PresenceProbe::PresenceProbe(Session& session, int intervalMs, int silentMs, QObject* parent)
    : QObject(parent), session_(session), silentMs_(silentMs), timer_(new Timer(intervalMs, this, session.clock)) {
    realClock_.start();
    connect(timer_, &Timer::timeout, this, &PresenceProbe::tick);
    connect(&session_.port, &SerialPort::readyRead, this, [this] {
        if (!running_) return;
        lastAnswerMs_ = nowMs();
        emit answered();
    });
    connect(&session_.port, &SerialPort::portLost, this, [this] {
        if (running_) end(Gone::PortLost);
    });
}

PresenceProbe::~PresenceProbe() { stop(); }

qint64 PresenceProbe::nowMs() const { return session_.clock ? session_.clock->now() : realClock_.elapsed(); }

void PresenceProbe::start() {
    running_ = true;
    lastAnswerMs_ = nowMs();
    session_.line.watchPresence(this);
    timer_->start();
    tick();
}

void PresenceProbe::stop() {
    running_ = false;
    timer_->stop();
    if (session_.line.heldBy(this)) session_.line.release();
}

void PresenceProbe::end(Gone why) {
    stop();
    emit gone(why);
}

void PresenceProbe::tick() {
    if (!running_) return;
    if (!session_.port.isOpen()) return end(Gone::PortLost);
    // With 300 and 3000 ms and no bytes since the start, the tick at 3000 ends it.
    if (nowMs() - lastAnswerMs_ >= silentMs_) return end(Gone::Silent);
    session_.link.sendFrame(ReadRequest(ParamIdOf(slot::ModuleVersion)));
}

}  // namespace kt83
