// The provisioning run against simulated modules at 115200 baud on pseudo-terminals, with an
// SQLite record:
//  - one module: the port run's wall time (search, full read, address, write-all, read-back,
//    record) against the floor, the three sequences alone back to back on one open session;
//  - four modules on four ports at once against one module alone, in the same run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "lib/server.h"
#include "link/sequences.h"
#include "link/session.h"
#include "paramfile/param_file.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/write_all_list.h"
#include "provision/port_run.h"
#include "provision/profile.h"
#include "provision/provision_record.h"
#include "support/file_as_read.h"
#include "support/module_session.h"
#include "support/port_runs.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

using namespace kt83;
using namespace kt83::provision;

namespace {

// Runs one sequence to its end in a local event loop and returns true only when finished was
// emitted. Both connections use the loop as their context, so they go away when it does and the
// sequence keeps no link to these locals. The signals have to arrive after start() returns,
// because a quit() before exec() has no effect.
bool RunToEnd(Sequence& s) {
    QEventLoop wait;
    bool ok = false;
    QObject::connect(&s, &Sequence::finished, &wait, [&] {
        ok = true;
        wait.quit();
    });
    QObject::connect(&s, &Sequence::failed, &wait, [&] { wait.quit(); });
    s.start();
    wait.exec();
    s.stop();
    return ok;
}

// The three sequences alone on an open session: the floor a module's provisioning cannot beat.
double FloorMs(const sim::Server& module, const Profile& profile) {
    test::ScriptedPrompts prompts;
    Session session(prompts);
    if (!kt83::test::OpenSessionOn(session, module, QStringLiteral("115200,N,8,1"))) return -1;
    ParamTable table = profile.table;
    table[slot::IdentityAddress] = QStringLiteral("999");
    const WriteList writes = WriteAllEntries(table);
    QElapsedTimer t;
    t.start();
    FullRead read(session);
    if (!RunToEnd(read)) return -1;
    WriteAll write(session);
    write.setEntries(writes);
    if (!RunToEnd(write)) return -1;
    ReadSequence back(session, SequenceKind::FullRead, LinkState::FullRead, writes.paramIds);
    if (!RunToEnd(back)) return -1;
    return t.elapsed();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::PrivateFolders folders;
    QTemporaryDir files;

    test::Modules modules;
    QString error;
    if (!test::StartModules(modules, 4, 115200, error)) return 1;
    const QString path = files.filePath(QStringLiteral("bench.KT83"));
    if (!test::WriteWholeFile(path, test::ProvisionBenchProfile())) return 1;
    Profile profile;
    int code = 0;
    if (!LoadProfile(path, profile, error, code)) return 1;
    RecordLocation location;
    if (!ParseRecordLocation(files.filePath(QStringLiteral("record.db")), location, error)) return 1;
    location.createIfMissing = true;
    auto record = ProvisionRecord::open(location, ProvisionRecord::Use::Run, error);
    if (!record) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    int first = 1000;
    for (int round = 1; round <= 2; ++round) {
        const double floor = FloorMs(*modules[0], profile);
        const auto [one, four] = test::OneThenFourPorts(
            [&](const std::vector<int>& coms, int from) { return test::RunPortsMs(coms, profile, *record, from); },
            first);
        std::printf(
            "round %d: floor (full read + write-all + read-back) %.0f ms; one module %.0f ms, ratio %.3f "
            "(goal <= 1.05); four at once %.0f ms, against one %.3f (goal <= 1.15)\n",
            round, floor, one, floor > 0 ? one / floor : -1, four, one > 0 ? four / one : -1);
    }
    return 0;
}
