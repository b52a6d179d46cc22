#include "provision/provision_station.h"

namespace kt83::provision {

ProvisionStation::ProvisionStation(const Profile& profile, const IdentityRange& range, ProvisionRecord& record,
                                   QObject* parent)
    : QObject(parent), profile_(profile), range_(range), record_(record) {}

ProvisionStation::~ProvisionStation() = default;

PortRun& ProvisionStation::addPort(const PortRunConfig& config) {
    auto run = std::make_unique<PortRun>(config, profile_, range_, record_);
    PortRun* r = run.get();
    // One port's failure never stops another; a used-up range or a record that cannot be written
    // stops them all. Queued: the port that signals is still inside its own handling.
    connect(r, &PortRun::rangeExhausted, this, &ProvisionStation::stop, Qt::QueuedConnection);
    connect(r, &PortRun::done, this, [this, r] { onPortDone(r); });
    runs_.push_back(std::move(run));
    return *r;
}

void ProvisionStation::start() {
    running_ = int(runs_.size());
    if (running_ == 0) {
        emit finished();
        return;
    }
    for (auto& r : runs_) r->start();
}

void ProvisionStation::stop() {
    stopping_ = true;
    for (auto& r : runs_) r->stop();
}

int ProvisionStation::modulesInHand() const {
    int n = 0;
    for (const auto& r : runs_) n += r->moduleInHand() ? 1 : 0;
    return n;
}

void ProvisionStation::onPortDone(PortRun* run) {
    if (!run->recordError().isEmpty()) QMetaObject::invokeMethod(this, &ProvisionStation::stop, Qt::QueuedConnection);
    if (--running_ == 0) emit finished();
}

}  // namespace kt83::provision
