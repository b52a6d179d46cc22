#pragma once

#include <QStringList>
#include <memory>

#include "link/module_job.h"
#include "link/search_pacing.h"
#include "link/sequences.h"
#include "link/write_verify.h"
#include "protocol/names.h"
#include "protocol/user_data.h"
#include "protocol/write_list.h"

class QObject;

namespace kt83 {

class IdentityChange;
class ConnectSearch;
class PresenceProbe;
class ManualClock;
class Prompts;
class Session;

// Every paced job on a session's line starts here, each with its own list, awaited reply,
// retries and timers, reporting progress and ending in finished() or failed(index).
//
// Each run of a job ends once. After a failure the job stays on the line it took, and a late reply
// to its failed request is reported (lateAnswer), never acted on by the job itself.
// Two lifetimes:
// - One-shot jobs (read, write, reset) for programs that work one module step after step: the
//   caller owns the job and leaves a late answer alone; one that ends mid-run goes with cancel(),
//   which lets the line go too.
// - The window's jobs live as long as the window that owns them and run again with each start().
//   The window goes on after a late answer with a new run from the next request
//   (resumeAfter), as its users know it; starting another job takes the line from it.
//
//   auto job = session.client.read({"000F02", "000F03"});
//   KeepValuesIn(*job, session.state);                        // the presenter stores what it reports
//   QObject::connect(job.get(), &Sequence::finished, ...);   // job->values(): slot and text of each
//   QObject::connect(job.get(), &Sequence::failed, ...);     // failed(index): paramIds()[index]
//   job->start();
//
// The connection search is one object too, whoever paces it:
//
//   auto* search = session.client.search(candidates, SearchPacing{}, dialog);  // one per second
//   QObject::connect(search, &ConnectSearch::candidateTried, ...);            // opened, or why not
//   QObject::connect(search, &ConnectSearch::failed, ...);   // a late answer still connects
//   search->start();
class LinkClient {
public:
    explicit LinkClient(Session& session) : session_(session) {}

    std::unique_ptr<ReadSequence> read(const QStringList& paramIds) const;
    // A read that takes a value only when two replies carry the same bytes (VerifiedRead).
    std::unique_ptr<VerifiedRead> verifiedRead(const QStringList& paramIds) const;
    std::unique_ptr<WriteSequence> write(const WriteList& entries) const;
    std::unique_ptr<FactoryReset> reset() const;
    // Writes, reads every written value back and compares (WriteVerify).
    std::unique_ptr<WriteVerify> writeVerify(const WriteList& entries) const;
    // A module's whole work in one job: search, read, write, read back, compare, each step left
    // out when the plan has nothing for it (ModuleJob).
    std::unique_ptr<ModuleJob> moduleJob(const ModulePlan& plan) const;

    // The fast line for this session's jobs (kt83ctl --fast, the station's 快速): replies end when
    // whole and requests leave 3.5 character times apart; quietMs 0 takes the default quiet time
    // for replies of unknown length. Time-outs and retries stay the standard ones.
    void setFastLine(bool on, int quietMs = 0) const;

    // A search on this session's line, owned by owner (the connect dialog's).
    ConnectSearch* search(const QStringList& candidates, const SearchPacing& pacing, QObject* owner) const;
    // A search on a session of its own, for ports searched side by side (kt83ctl, the station):
    // the winner's session is the connection, the others close their ports.
    static std::unique_ptr<ConnectSearch> searchOnOwnSession(Prompts& prompts, const QStringList& candidates,
                                                             const SearchPacing& pacing, ManualClock* clock = nullptr);

    // The window's jobs, owned by owner.
    FullRead* fullRead(QObject* owner) const;
    PageQuery* pageQuery(LinkState queryState, QObject* owner) const;
    PageWrite* pageWrite(LinkState queryState, QObject* owner) const;
    WizardFinish* wizardFinish(QObject* owner) const;
    WriteAll* writeAll(QObject* owner) const;
    FactoryReset* factoryReset(QObject* owner) const;

    // Nothing is awaited any more: from now on every reception, one being assembled included, is
    // ignored unchecked until a job or a search takes the line. A job still running keeps its
    // timers and ends by its time-outs (closing the busy prompt).
    void ignoreReceptions() const;

    // Whether the module is still on the line, probed every intervalMs; gone when the port is lost
    // or nothing came for silentMs (waiting for a module to be taken out).
    std::unique_ptr<PresenceProbe> presenceProbe(int intervalMs, int silentMs) const;

    // The exchanges that are not paced jobs.
    // The identity-address change through the server, owned by owner.
    IdentityChange* identityChange(QObject* owner) const;
    // The version-caption command: sent as it stands, no reply awaited, the line left as it is.
    void sendVersionCaption() const;
    // User data for the far end in the envelope of the module's modes: the line goes to the test
    // console (every reception is user data) and the frame is sent. The outcome holds the frame
    // sent, or no bytes when there was nothing to send, or the refusal; the last two send nothing.
    SendOutcome sendUserData(const EnvelopeFields& fields, const QByteArray& data) const;
    // Asks a passive module for the data it holds, the line going to the console; false, nothing
    // sent, for an address that is none.
    bool requestUserData(const QString& passiveAddress) const;

private:
    Session& session_;
};

}  // namespace kt83
