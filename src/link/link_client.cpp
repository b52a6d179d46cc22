#include "link/link_client.h"

#include "link/connect_search.h"
#include "link/identity_change.h"
#include "link/presence_probe.h"
#include "link/session.h"
#include "protocol/frame.h"

namespace kt83 {

namespace {

// A one-shot job lets the line go when it ends, before its caller hears of the end (connected
// first, so called first): nothing is awaited any more, and a late answer reaches no slot.
template <typename Job>
std::unique_ptr<Job> releasingAtEnd(Session& session, std::unique_ptr<Job> job) {
    const auto release = [&session, held = job.get()] {
        if (session.line.heldBy(held)) session.line.release();
    };
    QObject::connect(job.get(), &Sequence::finished, job.get(), release);
    QObject::connect(job.get(), &Sequence::failed, job.get(), release);
    return job;
}

}  // namespace

std::unique_ptr<ReadSequence> LinkClient::read(const QStringList& paramIds) const {
    return releasingAtEnd(
        session_, std::make_unique<ReadSequence>(session_, SequenceKind::FullRead, LinkState::FullRead, paramIds));
}

std::unique_ptr<VerifiedRead> LinkClient::verifiedRead(const QStringList& paramIds) const {
    return releasingAtEnd(session_, std::make_unique<VerifiedRead>(session_, paramIds));
}

std::unique_ptr<WriteSequence> LinkClient::write(const WriteList& entries) const {
    auto job = std::make_unique<WriteSequence>(session_, SequenceKind::WriteAll, LinkState::WriteAll);
    job->setEntries(entries);
    return releasingAtEnd(session_, std::move(job));
}

std::unique_ptr<FactoryReset> LinkClient::reset() const { return std::make_unique<FactoryReset>(session_); }

std::unique_ptr<WriteVerify> LinkClient::writeVerify(const WriteList& entries) const {
    return std::make_unique<WriteVerify>(session_, entries);
}

std::unique_ptr<ModuleJob> LinkClient::moduleJob(const ModulePlan& plan) const {
    return std::make_unique<ModuleJob>(session_, plan);
}

void LinkClient::setFastLine(bool on, int quietMs) const { session_.fastLine.configure(on, quietMs); }

ConnectSearch* LinkClient::search(const QStringList& candidates, const SearchPacing& pacing, QObject* owner) const {
    return new ConnectSearch(session_, candidates, pacing, owner);
}

std::unique_ptr<ConnectSearch> LinkClient::searchOnOwnSession(Prompts& prompts, const QStringList& candidates,
                                                              const SearchPacing& pacing, ManualClock* clock) {
    return std::make_unique<ConnectSearch>(prompts, candidates, pacing, nullptr, clock);
}

FullRead* LinkClient::fullRead(QObject* owner) const { return new FullRead(session_, owner); }

PageQuery* LinkClient::pageQuery(LinkState queryState, QObject* owner) const {
    return new PageQuery(session_, queryState, {}, owner);
}

PageWrite* LinkClient::pageWrite(LinkState queryState, QObject* owner) const {
    return new PageWrite(session_, queryState, owner);
}

WizardFinish* LinkClient::wizardFinish(QObject* owner) const { return new WizardFinish(session_, owner); }

WriteAll* LinkClient::writeAll(QObject* owner) const { return new WriteAll(session_, owner); }

FactoryReset* LinkClient::factoryReset(QObject* owner) const { return new FactoryReset(session_, owner); }

IdentityChange* LinkClient::identityChange(QObject* owner) const { return new IdentityChange(session_, owner); }

void LinkClient::ignoreReceptions() const {
    session_.line.release();
    session_.link.receiveTimer().stop();
}

std::unique_ptr<PresenceProbe> LinkClient::presenceProbe(int intervalMs, int silentMs) const {
    return std::make_unique<PresenceProbe>(session_, intervalMs, silentMs);
}

void LinkClient::sendVersionCaption() const { session_.link.sendFrame(VersionCaptionRequest()); }

SendOutcome LinkClient::sendUserData(const EnvelopeFields& fields, const QByteArray& data) const {
    SendOutcome frame = BuildUserFrame(fields, data);
    if (!frame.ok() || frame.bytes.isEmpty()) return frame;
    session_.line.openConsole();
    session_.link.sendFrame(frame.bytes, frame.bytes.size(), kUserFrameCapacity);
    return frame;
}

bool LinkClient::requestUserData(const QString& passiveAddress) const {
    const std::optional<QByteArray> request = ReceiveRequestFrame(passiveAddress);
    if (!request) return false;
    session_.line.openConsole();
    session_.link.sendFrame(*request, request->size(), kUserFrameCapacity);
    return true;
}

}  // namespace kt83
