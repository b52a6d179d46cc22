#include "link/connect_search.h"

#include "link/port_discovery.h"
#include "link/registry.h"

namespace kt83 {

ConnectSearch::ConnectSearch(Prompts& prompts, const QStringList& candidates, QObject* parent, ManualClock* clock)
    : QObject(parent), session_(std::make_unique<Session>(prompts, clock)), candidates_(candidates) {
    timer_ = new Timer(kSearchIntervalMs, this, clock);
    connect(timer_, &Timer::timeout, this, &ConnectSearch::tick);
    Session& s = *session_;
    s.link.setDispatch([this](const QByteArray& rx) {
        if (session_->state.LinkState == LinkState::Connecting) lastReply_ = rx;
        session_->dispatcher.DispatchReply(rx);
    });
    connect(&s.dispatcher, &Dispatcher::connected, this, &ConnectSearch::onConnected);
    connect(&s.port, &SerialPort::readyRead, this, &ConnectSearch::onBytes);
    BuildQueryIdList(s.state);
}

ConnectSearch::~ConnectSearch() = default;

void ConnectSearch::start() {
    index_ = 0;
    found_.clear();
    reply_.clear();
    denied_.clear();
    running_ = true;
    session_->line.awaitProbe();
    tick();
}

void ConnectSearch::stop() {
    running_ = false;
    timer_->stop();
    // A late answer must not count for a search that is over.
    session_->line.release();
    session_->port.close();
}

void ConnectSearch::tick() {
    // The event loop may come to the timer before the port: bytes the system already holds are
    // an answer that has begun, and a short wait must not pass it over.
    if (running_ && answerWaitFor_ && !answerBegun_ && index_ > 0 && session_->port.takeWaitingInput() && answerBegun_)
        return;
    timer_->stop();
    if (!running_) return;
    if (askAgain()) return;
    if (index_ >= candidates_.size()) {
        stop();
        emit failed();
        return;
    }
    const QString candidate = candidates_[index_++];
    answerBegun_ = false;
    const bool opened = TryCandidate(*session_, candidate, &denied_);
    probesSent_ = opened ? 1 : 0;
    // Nothing was sent on a candidate that could not be opened: there is no answer to wait for.
    timer_->setInterval(opened ? (waitFor_ ? waitFor_(candidate.mid(3)) : kSearchIntervalMs) : 0);
    timer_->start();
    emit candidateTried(candidate, opened);
}

bool ConnectSearch::askAgain() {
    if (candidates_.size() != 1 || index_ != 1 || probesSent_ == 0 || probesSent_ >= probeAttempts_) return false;
    if (!session_->port.isOpen()) return false;
    ++probesSent_;
    answerBegun_ = false;
    SendProbe(*session_);
    const QString& candidate = candidates_.first();
    timer_->setInterval(waitFor_ ? waitFor_(candidate.mid(3)) : kSearchIntervalMs);
    timer_->start();
    return true;
}

void ConnectSearch::onBytes() {
    if (!running_ || answerBegun_ || !answerWaitFor_ || !timer_->isActive()) return;
    answerBegun_ = true;
    timer_->stop();
    timer_->setInterval(answerWaitFor_(candidates_.value(index_ - 1).mid(3)));
    timer_->start();
}

void ConnectSearch::onConnected() {
    if (!running_) return;
    running_ = false;
    timer_->stop();
    found_ = candidates_.value(index_ - 1);
    reply_ = lastReply_;
    emit found(found_);
}

}  // namespace kt83
