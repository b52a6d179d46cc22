/*
 * Runs one module's work as a chain in which the end of one stage starts the next: a search, on
 * the session's line or across ports, leads through onFound() to read(), read() to write(), and
 * write() to either a plain write or writeVerified(). step_ ties the stages together: enter()
 * advances it, and the handlers that move the chain on check it first, so an ending that arrives
 * after the job has ended changes nothing. A stage with nothing to do calls the next one directly
 * and its step is never announced.
 */
#include "link/module_job.h"

#include "link/connect_search.h"
#include "link/link_client.h"
#include "link/ports_search.h"
#include "link/sequences.h"
#include "link/session.h"
#include "link/write_verify.h"
#include "protocol/names.h"

namespace kt83 {

ModuleJob::ModuleJob(Session& session, ModulePlan plan, QObject* parent)
    : QObject(parent), session_(session), plan_(std::move(plan)), writes_(plan_.writes), ports_(plan_.portsSearch) {}

// The jobs may be the senders of the signal that ended this one.
ModuleJob::~ModuleJob() { cancel(); }

void ModuleJob::start() {
    // step_ never returns to Idle, so a second start() does nothing, and neither does a start()
    // after cancel().
    if (step_ != Step::Idle) return;
    if (plan_.portsSearch) return searchPorts();
    if (!plan_.candidates.isEmpty()) return search();
    read();
}

void ModuleJob::cancel() {
    // Ended is set before the sub-jobs are stopped, so an ending one of them emits meanwhile fails
    // its handler's step check. They are stopped but not destroyed, since cancel() can be called
    // from within one of their own signals.
    step_ = Step::Ended;
    if (search_) search_->stop();
    if (ports_) ports_->stop();
    if (read_) read_->cancel();
    if (write_) write_->cancel();
    if (verify_) verify_->cancel();
}

// A false result means a receiver of stepChanged() ended the job; the caller must then return
// before it creates or starts the step's sub-job.
bool ModuleJob::enter(Step step) {
    step_ = step;
    emit stepChanged(step);
    // A receiver may have cancelled it.
    return step_ == step;
}

void ModuleJob::search() {
    if (!enter(Step::Search)) return;
    search_ = session_.client.search(plan_.candidates, plan_.pacing, this);
    connect(search_, &ConnectSearch::found, this, [this](const QString& candidate) {
        if (step_ != Step::Search) return;
        onFound(candidate);
    });
    connect(search_, &ConnectSearch::failed, this, [this] {
        if (step_ != Step::Search) return;
        // A late answer connects nobody: the job has ended.
        search_->stop();
        // This has to come before fail(): a receiver of failed() may start another job on the
        // line, and ignoring receptions after that would make the new job deaf to its replies.
        session_.client.ignoreReceptions();
        fail(Failure::NoModule, QString());
    });
    search_->start();
}

void ModuleJob::searchPorts() {
    if (!enter(Step::Search)) return;
    PortsSearch* ports = ports_;
    connect(ports, &PortsSearch::found, this, [this, ports](const QString& candidate) {
        if (step_ != Step::Search) return;
        // The connection has to be on session_ before onFound(), because the read and write jobs
        // that follow are made from session_'s client.
        if (!ports->moveTo(session_)) return fail(Failure::NoPort, QString());
        onFound(candidate);
    });
    connect(ports, &PortsSearch::failed, this, [this] {
        if (step_ == Step::Search) fail(Failure::NoModule, QString());
    });
    ports->start();
}

void ModuleJob::onFound(const QString& candidate) {
    // Stored before connected() is emitted, so a receiver can already ask for foundCandidate().
    // step_ stays Search during the signal, which is how a cancel() there is noticed.
    foundCandidate_ = candidate;
    emit connected(candidate);
    // A receiver may have ended it.
    if (step_ == Step::Search) read();
}

void ModuleJob::read() {
    // With no ids step_ keeps its earlier value, Idle or Search, and write() still calls the hook.
    if (plan_.readIds.isEmpty()) return write();
    if (!enter(Step::Read)) return;
    read_ = plan_.verifiedRead ? session_.client.verifiedRead(plan_.readIds) : session_.client.read(plan_.readIds);
    connect(read_.get(), &ReadSequence::valueRead, this, &ModuleJob::valueRead);
    connect(read_.get(), &Sequence::progress, this, [this](int done, int total) {
        if (step_ == Step::Read) emit progress(done, total);
    });
    connect(read_.get(), &Sequence::finished, this, [this] {
        if (step_ == Step::Read) write();
    });
    connect(read_.get(), &Sequence::failed, this, &ModuleJob::onReadFailed);
    read_->start();
}

void ModuleJob::onReadFailed(int index) {
    if (step_ != Step::Read) return;
    // The index counts within the read's own id list; value() yields an empty id, not a crash, if
    // it is out of range.
    const QString id = read_->paramIds().value(index);
    switch (read_->failure()) {
        case Sequence::Failure::Disagreed:
            return fail(Failure::Disagreed, id);
        case Sequence::Failure::Refused:
            return fail(Failure::Refused, id);
        case Sequence::Failure::NoAnswer:
            break;
    }
    fail(Failure::NoAnswer, id);
}

void ModuleJob::write() {
    if (hook_) {
        // The hook may cancel it, or end it by giving no writes.
        const Step before = step_;
        std::optional<WriteList> writes = hook_(*this);
        if (step_ != before) return;
        // No list and an empty list differ: nullopt cancels the job without a signal, while an
        // empty list reaches succeed() below and emits finished().
        if (!writes) {
            cancel();
            return;
        }
        // The hook's list replaces the plan's writes entirely; nothing is merged.
        writes_ = std::move(*writes);
    }
    if (writes_.size() == 0) return succeed();
    if (plan_.readBack) return writeVerified();
    if (!enter(Step::Write)) return;
    write_ = session_.client.write(writes_);
    connect(write_.get(), &Sequence::progress, this, [this](int done, int total) {
        if (step_ == Step::Write) emit progress(done, total);
    });
    connect(write_.get(), &Sequence::finished, this, [this] {
        if (step_ == Step::Write) succeed();
    });
    connect(write_.get(), &Sequence::failed, this, [this](int index) {
        if (step_ != Step::Write) return;
        fail(write_->failure() == Sequence::Failure::Refused ? Failure::Refused : Failure::NotAcknowledged,
             writes_.paramIds.value(index));
    });
    write_->start();
}

// No enter() here, because this one sub-job covers three steps; onVerifyStage() moves step_ along
// as it reports its stages, and its finish counts only once Compare has been reached.
void ModuleJob::writeVerified() {
    verify_ = session_.client.writeVerify(writes_);
    connect(verify_.get(), &WriteVerify::valueRead, this, &ModuleJob::valueRead);
    connect(verify_.get(), &WriteVerify::stageChanged, this, &ModuleJob::onVerifyStage);
    connect(verify_.get(), &WriteVerify::progress, this, &ModuleJob::progress);
    connect(verify_.get(), &WriteVerify::finished, this, [this] {
        if (step_ == Step::Compare) succeed();
    });
    connect(verify_.get(), &WriteVerify::failed, this, &ModuleJob::onVerifyFailed);
    verify_->start();
}

void ModuleJob::onVerifyStage(WriteVerify::Stage stage) {
    switch (stage) {
        case WriteVerify::Stage::Write:
            // The result of enter() is not used in these cases; the check after the switch catches
            // a cancelled job for all three.
            enter(Step::Write);
            break;
        case WriteVerify::Stage::ReadBack:
            enter(Step::ReadBack);
            break;
        case WriteVerify::Stage::Compare:
            enter(Step::Compare);
            break;
        default:
            return;
    }
    // A receiver that cancelled this job stops the chain with it.
    if (step_ == Step::Ended) verify_->cancel();
}

void ModuleJob::onVerifyFailed() {
    // A failure can come in the write, read-back or compare step, so this excludes the steps where
    // the job is not running instead of naming one. fail() then records whichever step was
    // current.
    if (step_ == Step::Ended || step_ == Step::Idle) return;
    switch (verify_->failure()) {
        case WriteVerify::Failure::NotAcknowledged:
            return fail(Failure::NotAcknowledged, verify_->failedParamId());
        case WriteVerify::Failure::NoReadBack:
            return fail(Failure::NoReadBack, verify_->failedParamId());
        case WriteVerify::Failure::Differs:
        case WriteVerify::Failure::None:
            break;
    }
    // Several values can differ at once, so no single parameter is passed; differing() and
    // differences() carry the list.
    fail(Failure::Differs, QString());
}

void ModuleJob::succeed() {
    step_ = Step::Ended;
    emit finished();
}

void ModuleJob::fail(Failure failure, const QString& paramId) {
    // The current step must be saved before Ended overwrites it. The failure and parameter are
    // also stored before failed() is emitted, so receivers can call reason() at once.
    failedStep_ = step_;
    step_ = Step::Ended;
    failure_ = failure;
    failedParamId_ = paramId;
    emit failed();
}

// verify_ exists only once a write with readBack has begun; until then, and for plain writes, this
// and the two difference lists are empty.
QStringList ModuleJob::readBackIds() const { return verify_ ? verify_->readBackIds() : QStringList(); }

QByteArray ModuleJob::foundReply() const {
    if (ports_) return ports_->foundReply();
    return search_ ? search_->foundReply() : QByteArray();
}

QStringList ModuleJob::differing() const { return verify_ ? verify_->differing() : QStringList(); }

QStringList ModuleJob::differences() const { return verify_ ? verify_->differences() : QStringList(); }

QString ModuleJob::reason() const {
    switch (failure_) {
        case Failure::None:
            return QString();
        case Failure::NoModule:
        case Failure::NoPort:
            return seqtext::kSearchFailed;
        case Failure::NoAnswer:
            return QStringLiteral("读取时参数%1没有应答").arg(NamedParam(failedParamId_));
        case Failure::Disagreed:
            return QStringLiteral("读取时参数%1读了%2次，没有两次的值相同")
                .arg(NamedParam(failedParamId_))
                .arg(VerifiedRead::kMaxAsks);
        case Failure::Refused:
            return QStringLiteral("参数%1的值无法发送").arg(NamedParam(failedParamId_));
        case Failure::NotAcknowledged:
        case Failure::NoReadBack:
        case Failure::Differs:
            // With read-back the sub-job words its own reason. A plain write has no verify_ and
            // can only get here as NotAcknowledged, which the line below words.
            if (verify_) return verify_->reason();
            return QStringLiteral("参数%1没有确认写入").arg(NamedParam(failedParamId_));
    }
    return QString();
}

}  // namespace kt83
