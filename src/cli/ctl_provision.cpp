#include "cli/ctl_provision.h"

#include <QDateTime>
#include <QSysInfo>

#include "provision/identity_range.h"
#include "provision/port_list.h"
#include "provision/profile.h"
#include "provision/provision_record.h"
#include "provision/record_location.h"
#include "provision/report.h"

namespace kt83::cli {

namespace {

using namespace kt83::provision;

int fail(CtlIo& io, int code, const QString& text) {
    io.err(text + QLatin1Char('\n'));
    return code;
}

int report(const CtlOptions& o, CtlIo& io) {
    ReportFilter filter;
    QString error;
    if (!o.since.isEmpty()) {
        QDateTime since;
        if (!ParseSince(o.since, QDateTime::currentDateTimeUtc(), since, error)) return fail(io, kExitUsage, error);
        filter.since = since;
    }
    if (!o.result.isEmpty() && !ParseResultFilter(o.result, filter.result, error)) return fail(io, kExitUsage, error);
    filter.station = o.station;
    filter.withValues = o.csv || o.json;
    RecordLocation location;
    if (!ParseRecordLocation(o.db, location, error)) return fail(io, kExitUsage, error);
    const std::unique_ptr<ProvisionRecord> record =
        ProvisionRecord::Open(location, ProvisionRecord::Use::Report, error);
    if (!record) return fail(io, kExitRecord, error);
    const std::optional<std::vector<AttemptRow>> rows = record->report(filter, error);
    if (!rows) return fail(io, kExitRecord, error);
    if (o.json) {
        io.outBytes(ReportJson(*rows));
    } else if (o.csv) {
        io.outBytes(ReportCsv(*rows).toUtf8());
    } else {
        io.out(ReportTable(*rows));
    }
    return kExitDone;
}

}  // namespace

int RunProvision(const CtlOptions& o, CtlIo& io) {
    if (o.report) return report(o, io);
    Profile profile;
    QString error;
    int code = kExitUsage;
    if (!LoadProfile(o.args.value(0), profile, error, code)) return fail(io, code, error);
    if (o.identity.isEmpty())
        return fail(io, kExitUsage, QStringLiteral("provision 需要 --identity 身份地址段，如 1000-1999"));
    IdentityRange range;
    if (!ParseIdentityRange(o.identity, range, error)) return fail(io, kExitUsage, error);
    if (o.port.isEmpty()) return fail(io, kExitUsage, QStringLiteral("provision 需要 -p 串口，如 COM1-COM8"));
    QStringList ports;
    if (!ParsePortList(o.port, ports, error)) return fail(io, kExitUsage, error);
    RecordLocation location;
    if (!ParseRecordLocation(o.db, location, error)) return fail(io, kExitUsage, error);
    const std::unique_ptr<ProvisionRecord> record = ProvisionRecord::Open(location, ProvisionRecord::Use::Run, error);
    if (!record) return fail(io, kExitRecord, error);
    const QString station = o.station.isEmpty() ? QSysInfo::machineHostName() : o.station;
    return fail(io, kExitUsage,
                QStringLiteral("provision：本版本尚不能逐台配置模块。参数文件 %1、身份地址 %2-%3、串口 %4、"
                               "工位 %5 和记录 %6 均已检查无误；未打开任何串口，未写入任何模块。")
                    .arg(profile.name)
                    .arg(range.first)
                    .arg(range.last)
                    .arg(ports.join(QLatin1Char(',')), station, location.display));
}

}  // namespace kt83::cli
