#include "link/link_client.h"

#include "link/connect_search.h"
#include "link/session.h"

namespace kt83 {

std::unique_ptr<ReadSequence> LinkClient::read(const QStringList& paramIds) const {
    auto job = std::make_unique<ReadSequence>(session_, SequenceKind::FullRead, LinkState::FullRead, paramIds);
    return job;
}

std::unique_ptr<VerifiedRead> LinkClient::verifiedRead(const QStringList& paramIds) const {
    auto job = std::make_unique<VerifiedRead>(session_, paramIds);
    return job;
}

std::unique_ptr<WriteSequence> LinkClient::write(const WriteList& entries) const {
    auto job = std::make_unique<WriteSequence>(session_, SequenceKind::WriteAll, LinkState::WriteAll);
    job->setEntries(entries);
    return job;
}

std::unique_ptr<FactoryReset> LinkClient::reset() const { return std::make_unique<FactoryReset>(session_); }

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

}  // namespace kt83
