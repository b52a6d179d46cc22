#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "link/search_pacing.h"
#include "link/write_verify.h"
#include "protocol/write_list.h"

namespace kt83 {

class ConnectSearch;
class PortsSearch;
class ReadSequence;
class Session;
class WriteSequence;

// What one module is to go through, each step left out when it has nothing to do.
struct ModulePlan {
    QStringList candidates;  // empty: no search, the session is connected already
    SearchPacing pacing;
    // Ports searched side by side on sessions of their own, in place of candidates; the winner's
    // connection moves onto the job's session. The presenter owns it and may follow its signals.
    PortsSearch* portsSearch = nullptr;
    QStringList readIds;        // empty: no read
    bool verifiedRead = false;  // the read takes a value only when two replies agree
    WriteList writes;           // what is written, unless the hook between read and write says
    bool readBack = false;      // the writes are read back and compared
};

// The one chain of a module's work: search → read → write → read back → compare, composed of the
// client's jobs. Between the read and the write its presenter may supply the writes from the
// values read (setWritesHook). Each step is reported as it begins, progress within it, every
// value read or read back; it ends once: finished(), or failed() with the step, the parameter and
// why. A cancelled one ends in neither.
//
//   auto job = session.client.moduleJob(plan);
//   job->setWritesHook([&](ModuleJob& j) { return WriteList{...}; });  // nullopt: end it here
//   connect(job.get(), &ModuleJob::stepChanged, ...);
//   connect(job.get(), &ModuleJob::valueRead, ...);   // the presenter stores what it wants
//   connect(job.get(), &ModuleJob::failed, ...);      // job->failedStep(), job->reason()
//   job->start();
class ModuleJob : public QObject {
    Q_OBJECT
public:
    enum class Step { Idle, Search, Read, Write, ReadBack, Compare, Ended };
    enum class Failure {
        None,
        NoModule,         // the search went unanswered
        NoPort,           // the port that answered would not open again (session's port says why)
        NoAnswer,         // a read went unanswered
        Disagreed,        // a verified read got no two replies alike
        Refused,          // a text the module does not take: nothing was sent
        NotAcknowledged,  // a write went unacknowledged
        NoReadBack,       // a read-back went unanswered
        Differs,          // values that did not stay
    };
    // Called once the read is done, before anything is written: the writes to send, or nullopt
    // when the presenter ends the job here (it ends in neither signal then).
    using WritesHook = std::function<std::optional<WriteList>(ModuleJob&)>;

    ModuleJob(Session& session, ModulePlan plan, QObject* parent = nullptr);
    ~ModuleJob() override;

    void setWritesHook(WritesHook hook) { hook_ = std::move(hook); }
    void start();
    // Stops it for good: nothing more is sent and no signal comes any more.
    void cancel();

    const ModulePlan& plan() const { return plan_; }
    Step step() const { return step_; }
    // The writes of the write step (the plan's, or the hook's).
    const WriteList& writes() const { return writes_; }
    // What the read-back asks for (valid from the write step on, with readBack).
    QStringList readBackIds() const;
    // The candidate the search found.
    const QString& foundCandidate() const { return foundCandidate_; }
    QByteArray foundReply() const;
    // The read's job, for its replies (valid until the job goes).
    const ReadSequence* readJob() const { return read_.get(); }

    Failure failure() const { return failure_; }
    Step failedStep() const { return failedStep_; }
    const QString& failedParamId() const { return failedParamId_; }
    // With Differs: the ParamIds whose value did not stay and the reason for each.
    QStringList differing() const;
    QStringList differences() const;
    // Why it failed, naming the parameter.
    QString reason() const;

signals:
    // As a step begins, before its first request; a receiver may cancel() here.
    void stepChanged(ModuleJob::Step step);
    // Requests answered of the current step's total.
    void progress(int done, int total);
    // The search found the module; its line is the job's session's from now on.
    void connected(const QString& candidate);
    // A value read or read back.
    void valueRead(int slot, const QString& text);
    void finished();
    void failed();

private:
    void search();
    void searchPorts();
    void onFound(const QString& candidate);
    void read();
    void write();
    void writeVerified();
    void onVerifyStage(WriteVerify::Stage stage);
    void onVerifyFailed();
    void onReadFailed(int index);
    bool enter(Step step);
    void succeed();
    void fail(Failure failure, const QString& paramId);

    Session& session_;
    const ModulePlan plan_;
    WritesHook hook_;
    WriteList writes_;
    ConnectSearch* search_ = nullptr;
    // The plan's ports search, which the presenter may let go first.
    QPointer<PortsSearch> ports_;
    std::unique_ptr<ReadSequence> read_;
    std::unique_ptr<WriteSequence> write_;
    std::unique_ptr<WriteVerify> verify_;
    Step step_ = Step::Idle;
    Failure failure_ = Failure::None;
    Step failedStep_ = Step::Idle;
    QString failedParamId_;
    QString foundCandidate_;
};

}  // namespace kt83
