#pragma once

// The provisioning benchmarks' round: port runs on simulated modules at 115200,N,8,1, every port
// at once on one event loop, each to its one module's end. Header-only, so that benchmarks use it
// without the test library.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/port_map.h"
#include "provision/port_run.h"
#include "provision/profile.h"
#include "provision/provision_record.h"

namespace kt83::test {

// Port runs on the given COM numbers at once, each as adjust leaves its configuration, taking
// addresses from first on; the wall time in ms, or -1 when a module was not provisioned.
inline double RunPortsMs(const std::vector<int>& coms, const provision::Profile& profile,
                         provision::ProvisionRecord& record, int first,
                         const std::function<void(provision::PortRunConfig&)>& adjust = {}) {
    std::vector<std::unique_ptr<provision::PortRun>> runs;
    QEventLoop wait;
    int running = int(coms.size());
    bool allOk = true;
    for (int com : coms) {
        provision::PortRunConfig c;
        c.port = QStringLiteral("COM%1").arg(com);
        c.candidates = {QStringLiteral("%1").arg(com, 3, 10, QLatin1Char('0')) + QStringLiteral("115200,N,8,1")};
        c.resolver = [](int n) { return DeviceForCom(n); };
        c.station = QStringLiteral("bench");
        if (adjust) adjust(c);
        auto run =
            std::make_unique<provision::PortRun>(c, profile, provision::IdentityRange{first, first + 999}, record);
        QObject::connect(run.get(), &provision::PortRun::done, &wait, [&, r = run.get()] {
            for (const provision::ModuleOutcome& m : r->outcomes()) allOk = allOk && m.ok;
            if (r->outcomes().empty()) allOk = false;
            if (--running == 0) wait.quit();
        });
        runs.push_back(std::move(run));
    }
    QElapsedTimer t;
    t.start();
    for (auto& r : runs) r->start();
    wait.exec();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return allOk ? ms : -1;
}

}  // namespace kt83::test
