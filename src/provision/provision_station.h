#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "provision/port_run.h"

namespace kt83::provision {

// Several ports provisioned at once from one profile, one range and one record: kt83ctl's
// provision command and the station window both drive their port runs through this, so that
// what ends a run (stop, a range used up, a record that cannot be written) is decided once.
class ProvisionStation : public QObject {
    Q_OBJECT
public:
    // The profile and the record must outlive the station.
    ProvisionStation(const Profile& profile, const IdentityRange& range, ProvisionRecord& record,
                     QObject* parent = nullptr);
    ~ProvisionStation() override;

    // Before start: one port run more, in the order the ports were named.
    PortRun& addPort(const PortRunConfig& config);
    const std::vector<std::unique_ptr<PortRun>>& ports() const { return runs_; }

    // Starts every port; finished follows once all of them are done (at once when there is none).
    void start();
    // No new module is taken; the modules in hand finish and are recorded.
    void stop();
    bool running() const { return running_ > 0; }
    bool stopping() const { return stopping_; }
    int modulesInHand() const;
    const IdentityRange& range() const { return range_; }

signals:
    void finished();

private:
    void onPortDone(PortRun* run);

    const Profile& profile_;
    const IdentityRange range_;
    ProvisionRecord& record_;
    std::vector<std::unique_ptr<PortRun>> runs_;
    int running_ = 0;
    bool stopping_ = false;
};

}  // namespace kt83::provision
