#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <memory>

#include "link/search_pacing.h"
#include "link/session.h"

namespace kt83 {

// The automatic search: its candidates one after the other, each probed and given its wait for an
// answer, paced as it is told. The one search of the program, started through LinkClient:
// - on a session it is lent (the connect dialog on the main window's session): a failed search
//   leaves the line awaiting the probe and the port as the last candidate left it, so a late
//   answer still connects through the session's dispatcher; stop() leaves the port alone;
// - on a session of its own (kt83ctl, the station): nothing here blocks, so several searches, one
//   per port, run side by side on one event loop and the first answer can stop the rest; a failed
//   or stopped search closes its port, and a late answer counts for nothing.
class ConnectSearch : public QObject {
    Q_OBJECT
public:
    using WaitFor = SearchPacing::WaitFor;

    // On the given session, which must outlive the search.
    ConnectSearch(Session& session, const QStringList& candidates, const SearchPacing& pacing,
                  QObject* parent = nullptr);
    // On a session of its own.
    ConnectSearch(Prompts& prompts, const QStringList& candidates, const SearchPacing& pacing,
                  QObject* parent = nullptr, ManualClock* clock = nullptr);
    ~ConnectSearch() override;

    Session& session() { return session_; }
    const QStringList& candidates() const { return candidates_; }
    const SearchPacing& pacing() const { return pacing_; }
    // The search's timer ("Timer1").
    Timer& timer() { return *timer_; }

    // Awaits the probe's answer and tries the first candidate, at once or one interval later as
    // the pacing says. A search still running starts over.
    void start();
    void start(const QStringList& candidates);
    // Ends the search; a late answer counts for nothing. A port of its own is closed, a port it
    // was lent is left as it is. Nothing more is signalled.
    void stop();
    bool running() const { return running_; }
    // How many candidates were taken up, opened or not.
    int triedCount() const { return index_; }

    // The candidate that was answered, and (on a session of its own) the answer.
    QString foundCandidate() const { return found_; }
    QByteArray foundReply() const { return reply_; }
    // Devices that refused us for lack of permission.
    const QStringList& deniedDevices() const { return denied_; }
    // Ports ("COM3") another part of the program holds, and the last holder named.
    const QStringList& heldPorts() const { return held_; }
    const QString& heldBy() const { return heldBy_; }

signals:
    // A candidate was taken up; when opened is false its port could not be opened or set, and
    // why says so (Held: another part of the program has it; AccessDenied: no permission).
    void candidateTried(const QString& candidate, bool opened, SerialPort::OpenError why);
    // The module answered the probe; the port stays open on the candidate's settings.
    void found(const QString& candidate);
    // Every candidate went unanswered.
    void failed();

private:
    void init();
    void tick();
    void tryNext();
    // Sends the lone candidate's probe once more while it has asks left; false when it has none.
    bool askAgain();
    void noteRefusal();
    void onConnected();
    void onBytes();
    int waitFor(const QString& candidate) const;

    std::unique_ptr<Session> ownSession_;
    Session& session_;
    QStringList candidates_;
    SearchPacing pacing_;
    Timer* timer_ = nullptr;
    bool answerBegun_ = false;
    int index_ = 0;
    int probesSent_ = 0;
    bool running_ = false;
    QString found_;
    QByteArray reply_;
    QByteArray lastReply_;
    QStringList denied_;
    QStringList held_;
    QString heldBy_;
};

}  // namespace kt83
