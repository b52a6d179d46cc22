#include "link/link_client.h"

#include "link/session.h"

namespace kt83 {

std::unique_ptr<ReadSequence> LinkClient::read(const QStringList& paramIds) const {
    auto job = std::make_unique<ReadSequence>(session_, SequenceKind::FullRead, LinkState::FullRead, paramIds);
    job->setOneShot();
    return job;
}

std::unique_ptr<WriteSequence> LinkClient::write(const WriteList& entries) const {
    auto job = std::make_unique<WriteSequence>(session_, SequenceKind::WriteAll, LinkState::WriteAll);
    job->setEntries(entries);
    job->setOneShot();
    return job;
}

std::unique_ptr<FactoryReset> LinkClient::reset() const { return std::make_unique<FactoryReset>(session_); }

}  // namespace kt83
