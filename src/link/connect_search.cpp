/*
 * Tries candidate connections one after another, driven by a single timer. Each tick sends another
 * probe, moves to the next candidate or ends the search with failed(); the dispatcher's connected
 * signal ends it with found(). The search runs on a lent session or on one it owns, and only an
 * owned one has its port closed by stop(). After tryNext() has advanced index_, the candidate
 * being tried is at index_ - 1.
 */
#include "link/connect_search.h"

#include "link/port_discovery.h"
#include "protocol/registry.h"

namespace kt83 {

ConnectSearch::ConnectSearch(Session& session, const QStringList& candidates, const SearchPacing& pacing,
                             QObject* parent)
    : QObject(parent), session_(session), candidates_(candidates), pacing_(pacing) {
    init();
}

// session_ refers to *ownSession_, so ownSession_ must be declared before it: members are
// initialised in declaration order.
ConnectSearch::ConnectSearch(Prompts& prompts, const QStringList& candidates, const SearchPacing& pacing,
                             QObject* parent, ManualClock* clock)
    : QObject(parent),
      ownSession_(std::make_unique<Session>(prompts, clock)),
      session_(*ownSession_),
      candidates_(candidates),
      pacing_(pacing) {
    Session& s = session_;
    s.link.setDispatch([this](const QByteArray& rx) {
        // Kept before dispatching, because the dispatch may lead to onConnected(), which copies
        // lastReply_ into reply_.
        if (session_.line.linkState() == LinkState::Connecting) lastReply_ = rx;
        session_.dispatcher.dispatchReply(rx);
    });
    init();
}

void ConnectSearch::init() {
    timer_ = new Timer(kSearchIntervalMs, this, session_.clock);
    timer_->setObjectName(QStringLiteral("Timer1"));
    connect(timer_, &Timer::timeout, this, &ConnectSearch::tick);
    connect(&session_.dispatcher, &Dispatcher::connected, this, &ConnectSearch::onConnected);
    connect(&session_.port, &SerialPort::readyRead, this, &ConnectSearch::onBytes);
}

ConnectSearch::~ConnectSearch() = default;

void ConnectSearch::start(const QStringList& candidates) {
    candidates_ = candidates;
    start();
}

void ConnectSearch::start() {
    timer_->stop();
    index_ = 0;
    probesSent_ = 0;
    answerBegun_ = false;
    found_.clear();
    reply_.clear();
    denied_.clear();
    held_.clear();
    heldBy_.clear();
    running_ = true;
    session_.line.awaitProbe();
    // The first tick runs inside this call, so candidateTried() or, with an empty list, failed()
    // is emitted before start() returns.
    if (pacing_.firstAtOnce) {
        tick();
        return;
    }
    timer_->setInterval(kSearchIntervalMs);
    timer_->start();
}

void ConnectSearch::stop() {
    running_ = false;
    timer_->stop();
    // A late answer must not count for a search that is over.
    session_.line.release();
    if (ownSession_) session_.port.close();
}

void ConnectSearch::tick() {
    // The event loop may come to the timer before the port: bytes the system already holds are
    // an answer that has begun, and a short wait must not pass it over.
    if (running_ && pacing_.answerWaitFor && !answerBegun_ && index_ > 0 && session_.port.takeWaitingInput() &&
        answerBegun_)
        return;
    // Stopped only after the check above, because onBytes() ignores bytes while the timer is
    // inactive.
    timer_->stop();
    if (!running_) return;
    if (askAgain()) return;
    // Reached one tick after the last candidate, so that one gets its full wait too: three
    // candidates fail on the fourth tick.
    if (index_ >= candidates_.size()) {
        // Lent a session, the line stays as the last candidate left it: a late answer connects.
        if (ownSession_) {
            stop();
        } else {
            running_ = false;
        }
        emit failed();
        return;
    }
    tryNext();
}

void ConnectSearch::tryNext() {
    const QString candidate = candidates_[index_++];
    answerBegun_ = false;
    const bool opened = TryCandidate(session_, candidate, &denied_);
    probesSent_ = opened ? 1 : 0;
    if (!opened) noteRefusal();
    // With skipUnopened a refused port costs no wait, yet the next candidate still goes through
    // the timer rather than a nested call.
    timer_->setInterval(opened || !pacing_.skipUnopened ? waitFor(candidate) : 0);
    timer_->start();
    emit candidateTried(candidate, opened, opened ? SerialPort::OpenError::None : session_.port.lastOpenError());
}

void ConnectSearch::noteRefusal() {
    const SerialPort& port = session_.port;
    if (port.lastOpenError() != SerialPort::OpenError::Held) return;
    const QString name = QStringLiteral("COM%1").arg(port.portNumber());
    // A port comes up once per baud rate and format but is listed once.
    if (held_.contains(name)) return;
    held_ << name;
    heldBy_ = session_.claims.holderOf(port.lastDevice());
}

int ConnectSearch::waitFor(const QString& candidate) const {
    // The first three characters are the port number; the pacing gets the settings after them.
    return pacing_.waitFor ? pacing_.waitFor(candidate.mid(3)) : kSearchIntervalMs;
}

// Repeats the probe only for a single candidate whose port opened. With probeAttempts = 3,
// tryNext() sends the first probe, two ticks send the others, and the next tick fails.
bool ConnectSearch::askAgain() {
    if (candidates_.size() != 1 || index_ != 1 || probesSent_ == 0 || probesSent_ >= pacing_.probeAttempts)
        return false;
    if (!session_.port.isOpen()) return false;
    ++probesSent_;
    answerBegun_ = false;
    SendProbe(session_);
    timer_->setInterval(waitFor(candidates_.first()));
    timer_->start();
    return true;
}

void ConnectSearch::onBytes() {
    if (!running_ || answerBegun_ || !pacing_.answerWaitFor || !timer_->isActive()) return;
    // Only the first bytes restart the wait; later ones do not extend it.
    answerBegun_ = true;
    timer_->stop();
    timer_->setInterval(pacing_.answerWaitFor(candidates_.value(index_ - 1).mid(3)));
    timer_->start();
}

void ConnectSearch::onConnected() {
    // After failed() a late answer on a lent session may still connect the line, but found() is
    // not emitted for it.
    if (!running_) return;
    running_ = false;
    timer_->stop();
    found_ = candidates_.value(index_ - 1);
    reply_ = lastReply_;
    emit found(found_);
}

}  // namespace kt83
