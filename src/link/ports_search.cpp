/*
 * Runs one search per port side by side and folds their separate outcomes into a single found or
 * failed. start() builds the searches and counts them down as they fail; the first answer, the
 * last failure or giveUp() leads to finish(), which stops the losers and keeps the winner's
 * candidate and reply. moveTo() needs that winner, so it belongs after found and before the next
 * start().
 */
#include "link/ports_search.h"

#include <QTimer>

#include "link/link_client.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"

namespace kt83 {

PortsSearch::PortsSearch(Prompts& prompts, const QStringList& candidates, const SearchPacing& pacing, QObject* parent)
    : QObject(parent), prompts_(prompts), pacing_(pacing), groups_(byPort(candidates)) {}

PortsSearch::~PortsSearch() { stop(); }

// Only neighbouring candidates share a group, so the list must keep each port's candidates
// together. "002115200,E,8,2" goes to the group of port "002".
QVector<QStringList> PortsSearch::byPort(const QStringList& candidates) {
    QVector<QStringList> groups;
    QString port;
    for (const QString& candidate : candidates) {
        if (groups.isEmpty() || candidate.left(kCandidatePortDigits) != port) {
            port = candidate.left(kCandidatePortDigits);
            groups.push_back({});
        }
        groups.last() << candidate;
    }
    return groups;
}

void PortsSearch::start() {
    stop();
    searches_.clear();
    winner_ = nullptr;
    over_ = false;
    stopped_ = false;
    found_.clear();
    reply_.clear();
    for (const QStringList& group : groups_) {
        auto search = LinkClient::searchOnOwnSession(prompts_, group, pacing_);
        ConnectSearch* s = search.get();
        if (setup_) setup_(s->session());
        connect(s, &ConnectSearch::candidateTried, this, [this, s](const QString& candidate, bool opened) {
            if (!over_) emit candidateTried(s->session(), candidate, opened);
        });
        connect(s, &ConnectSearch::found, this, [this, s] {
            if (over_) return;
            winner_ = s;
            finish();
        });
        connect(s, &ConnectSearch::failed, this, [this] {
            if (--searching_ == 0 && !over_) finish();
        });
        searches_.push_back(std::move(search));
    }
    // Counted before the first search starts, since one may fail inside its own start(): three
    // ports then go 3, 2, 1, 0 and the last one finishes.
    searching_ = int(searches_.size());
    for (auto& s : searches_) {
        if (!over_) s->start();
    }
    // Without candidates no search would ever signal, so the failure is raised here.
    if (!over_ && searching_ == 0) finish();
}

void PortsSearch::giveUp() {
    if (!over_) finish();
}

void PortsSearch::finish() {
    for (auto& s : searches_) {
        if (s.get() != winner_) s->stop();
    }
    over_ = true;
    if (winner_) {
        found_ = winner_->foundCandidate();
        reply_ = winner_->foundReply();
    }
    // Not from inside a search's signal: the winner's port is closed and reopened from here on.
    QTimer::singleShot(0, this, [this] {
        // A stop() between finish() and this later turn of the event loop still silences the
        // result.
        if (stopped_) return;
        if (winner_) {
            emit found(found_);
        } else {
            emit failed();
        }
    });
}

void PortsSearch::stop() {
    over_ = true;
    stopped_ = true;
    for (auto& s : searches_) s->stop();
}

QStringList PortsSearch::deniedDevices() const {
    QStringList denied;
    for (const auto& s : searches_) {
        for (const QString& device : s->deniedDevices()) {
            if (!denied.contains(device)) denied << device;
        }
    }
    return denied;
}

bool PortsSearch::moveTo(Session& session) {
    if (!winner_) return false;
    // The winner's session must let go of the port before another session opens it.
    winner_->stop();
    SerialPort& port = session.port;
    session.link.setQuietTime(SerialLink::quietTimeFor(found_.mid(kCandidatePortDigits)));
    port.setPortNumber(found_.left(kCandidatePortDigits).toInt());
    port.setSettingsText(found_.mid(kCandidatePortDigits));
    return port.open();
}

}  // namespace kt83
