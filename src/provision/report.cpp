#include "provision/report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include "console/echoed_text.h"
namespace kt83::provision {

bool ParseSince(const QString& text, const QDateTime& now, QDateTime& since, QString& error) {
    static const QRegularExpression back(QStringLiteral("^(\\d{1,6})([mhd])$"));
    const QString t = text.trimmed();
    if (const QRegularExpressionMatch m = back.match(t); m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        const qint64 unit = m.captured(2) == QLatin1String("m")   ? 60
                            : m.captured(2) == QLatin1String("h") ? 3600
                                                                  : 86400;
        since = now.toUTC().addSecs(-n * unit);
        return true;
    }
    QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    // Qt's date parser reads a date and ignores whatever follows it (a time of 25:00 included):
    // only a date standing alone is a day.
    if (!parsed.isValid() && t.size() == 10) {
        const QDate day = QDate::fromString(t, Qt::ISODate);
        if (day.isValid()) parsed = day.startOfDay();
    }
    if (!parsed.isValid()) {
        error = QStringLiteral("--since 无效：%1（应为 2026-12-15、2026-12-15T08:00 或 24h、7d、30m）")
                    .arg(EchoedText(text));
        return false;
    }
    since = parsed.toUTC();
    return true;
}

bool ParseResultFilter(const QString& text, QString& result, QString& error) {
    const QString t = text.trimmed().toLower();
    if (t == kResultOk || t == kResultFailed) {
        result = t;
        return true;
    }
    if (t == QLatin1String("in-progress") || t == kResultInProgress) {
        result = kResultInProgress;
        return true;
    }
    if (t == kResultInterrupted) {
        result = kResultInterrupted;
        return true;
    }
    error = QStringLiteral("--result 无效：%1（可选：ok failed in-progress interrupted）").arg(EchoedText(text));
    return false;
}

namespace {

QString timeText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }
QString addressText(const AttemptRow& r) { return r.identityAddress ? QString::number(*r.identityAddress) : QString(); }
QString pidText(const AttemptRow& r) { return r.pid ? QString::number(*r.pid) : QString(); }
// Rows written before reasons were kept name only their failing parameters.
QString reasonText(const AttemptRow& r) {
    return r.reason.isEmpty() ? r.failingParams.join(QLatin1Char(' ')) : r.reason;
}
QString durationText(const AttemptRow& r) {
    return r.durationMs ? QString::number(*r.durationMs / 1000.0, 'f', 1) + QStringLiteral(" s") : QString();
}

// Display width: CJK characters take two columns.
int width(const QString& s) {
    int w = 0;
    for (const QChar c : s) w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

// A cell of the table on one line: control characters (a line feed too) as \xHH.
QString oneLine(const QString& s) {
    QString out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        out += u < 0x20 || (u >= 0x7F && u <= 0x9F) ? QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'))
                                                    : QString(c);
    }
    return out;
}

QString padded(const QString& s, int to) { return s + QString(std::max(0, to - width(s)), QLatin1Char(' ')); }

QString csvField(const QString& s) {
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString quoted = s;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QJsonValue jsonObjectOrNull(const QString& text) {
    if (text.isEmpty()) return QJsonValue::Null;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(text);
}

}  // namespace

QString ReportTable(const std::vector<AttemptRow>& rows) {
    const QStringList header = {QStringLiteral("time (UTC)"), QStringLiteral("station"), QStringLiteral("port"),
                                QStringLiteral("version"),    QStringLiteral("address"), QStringLiteral("result"),
                                QStringLiteral("step"),       QStringLiteral("time"),    QStringLiteral("reason")};
    std::vector<QStringList> lines{header};
    lines.reserve(rows.size() + 1);
    for (const AttemptRow& r : rows) {
        lines.push_back({r.startedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), oneLine(r.station),
                         oneLine(r.port), oneLine(r.moduleVersion), addressText(r), r.result, r.step, durationText(r),
                         oneLine(reasonText(r))});
    }
    std::vector<int> widths(header.size(), 0);
    for (const QStringList& l : lines)
        for (int i = 0; i < l.size(); ++i) widths[i] = std::max(widths[i], width(l[i]));
    QString out;
    for (const QStringList& l : lines) {
        QString line;
        for (int i = 0; i < l.size(); ++i) line += i + 1 < l.size() ? padded(l[i], widths[i] + 2) : l[i];
        out += line.trimmed() + QLatin1Char('\n');
    }
    return out;
}

QString ReportCsv(const std::vector<AttemptRow>& rows) {
    QString out = QStringLiteral(
        "id,time,station,port,device,module_version,identity_address,address_state,profile,profile_sha256,result,"
        "step,reason,failing_params,duration_ms,host,pid,trace,before,after\r\n");
    for (const AttemptRow& r : rows) {
        const QStringList fields = {QString::number(r.id),
                                    timeText(r.startedAt),
                                    r.station,
                                    r.port,
                                    r.device,
                                    r.moduleVersion,
                                    addressText(r),
                                    r.addressState,
                                    r.profileName,
                                    r.profileHash,
                                    r.result,
                                    r.step,
                                    r.reason,
                                    r.failingParams.join(QLatin1Char(' ')),
                                    r.durationMs ? QString::number(*r.durationMs) : QString(),
                                    r.host,
                                    pidText(r),
                                    r.traceFile,
                                    r.beforeValues,
                                    r.afterValues};
        QStringList quoted;
        for (const QString& f : fields) quoted << csvField(f);
        out += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

QByteArray ReportJson(const std::vector<AttemptRow>& rows) {
    QJsonArray array;
    for (const AttemptRow& r : rows) {
        QJsonObject o;
        o[QStringLiteral("id")] = r.id;
        o[QStringLiteral("time")] = timeText(r.startedAt);
        o[QStringLiteral("station")] = r.station;
        o[QStringLiteral("port")] = r.port;
        o[QStringLiteral("device")] = r.device;
        o[QStringLiteral("module_version")] = r.moduleVersion.isEmpty() ? QJsonValue() : QJsonValue(r.moduleVersion);
        o[QStringLiteral("identity_address")] = r.identityAddress ? QJsonValue(*r.identityAddress) : QJsonValue();
        o[QStringLiteral("address_state")] = r.addressState.isEmpty() ? QJsonValue() : QJsonValue(r.addressState);
        o[QStringLiteral("profile")] = r.profileName;
        o[QStringLiteral("profile_sha256")] = r.profileHash;
        o[QStringLiteral("result")] = r.result;
        o[QStringLiteral("step")] = r.step;
        o[QStringLiteral("reason")] = r.reason.isEmpty() ? QJsonValue() : QJsonValue(r.reason);
        o[QStringLiteral("failing_params")] = QJsonArray::fromStringList(r.failingParams);
        o[QStringLiteral("duration_ms")] = r.durationMs ? QJsonValue(*r.durationMs) : QJsonValue();
        o[QStringLiteral("host")] = r.host.isEmpty() ? QJsonValue() : QJsonValue(r.host);
        o[QStringLiteral("pid")] = r.pid ? QJsonValue(*r.pid) : QJsonValue();
        o[QStringLiteral("trace")] = r.traceFile.isEmpty() ? QJsonValue() : QJsonValue(r.traceFile);
        o[QStringLiteral("before")] = jsonObjectOrNull(r.beforeValues);
        o[QStringLiteral("after")] = jsonObjectOrNull(r.afterValues);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

}  // namespace kt83::provision
