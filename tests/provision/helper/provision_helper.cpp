// Takes identity addresses from a provisioning record the way the run does, without a module, so
// that tests can race processes against one record and kill one in the middle.
//   provision_helper DB allocate RANGE COUNT   takes COUNT addresses, one attempt each, and prints
//                                              them; exit 3 when the range ran out
//   provision_helper DB hold RANGE STEP        takes one address, goes on to STEP (address or
//                                              write), prints it and waits to be killed
#include <QCoreApplication>
#include <QTextStream>
#include <QThread>
#include <cstdio>

#include "provision/provision_record.h"

using namespace kt83::provision;

namespace {

int fail(const QString& text) {
    QTextStream(stderr) << text << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4) return fail(QStringLiteral("usage: provision_helper DB allocate|hold RANGE COUNT|STEP"));
    RecordLocation location;
    IdentityRange range;
    QString error;
    if (!ParseRecordLocation(args[0], location, error) || !ParseIdentityRange(args[2], range, error))
        return fail(error);
    // Several helpers start on one fresh record at once: each may be the one that makes it.
    location.createIfMissing = true;
    const std::unique_ptr<ProvisionRecord> record = ProvisionRecord::open(location, ProvisionRecord::Use::Run, error);
    if (!record) return fail(error);
    if (record->recoverInterrupted(error) < 0) return fail(error);
    const AttemptStart start{QStringLiteral("helper"),    QStringLiteral("COM1"), QStringLiteral("/dev/null"),
                             QStringLiteral("site.KT83"), QStringLiteral("00"),   QString()};
    QTextStream out(stdout);
    if (args[1] == QLatin1String("allocate")) {
        const int count = args[3].toInt();
        for (int i = 0; i < count; ++i) {
            const std::optional<qint64> attempt = record->beginAttempt(start, error);
            if (!attempt) return fail(error);
            const AddressTake take = record->takeAddress(*attempt, range);
            if (take.rangeFull) {
                out << "full" << Qt::endl;
                return 3;
            }
            if (!take.address) return fail(take.error);
            if (!record->beginWrite(*attempt, error) || !record->markAddressUsed(*attempt, error) ||
                !record->finish(*attempt, true, Step::Done, QString(), {}, QStringLiteral("{}"), 1, QString(), error))
                return fail(error);
            out << *take.address << Qt::endl;
        }
        return 0;
    }
    if (args[1] == QLatin1String("hold")) {
        const std::optional<qint64> attempt = record->beginAttempt(start, error);
        if (!attempt) return fail(error);
        const AddressTake take = record->takeAddress(*attempt, range);
        if (!take.address) return fail(take.error);
        if (args[3] == QLatin1String("write") && !record->beginWrite(*attempt, error)) return fail(error);
        out << *take.address << Qt::endl;
        for (;;) QThread::sleep(1);
    }
    return fail(QStringLiteral("unknown action ") + args[1]);
}
