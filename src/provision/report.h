#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "provision/provision_record.h"

namespace kt83::provision {

// --since: "2026-12-15", "2026-12-15T08:00" (local time unless it carries a zone, "Z" or
// "+08:00"), or a time back from now: "30m", "24h", "7d". False with a one-line error.
bool ParseSince(const QString& text, const QDateTime& now, QDateTime& since, QString& error);
// --result: "ok", "failed" or "in-progress" as the result column's text. False with an error.
bool ParseResultFilter(const QString& text, QString& result, QString& error);

// The record as a terminal table: one line per attempt, the columns a technician looks at.
QString ReportTable(const std::vector<AttemptRow>& rows);
// Every column, a header line first; RFC 4180 quoting, times in UTC ISO 8601.
QString ReportCsv(const std::vector<AttemptRow>& rows);
// An array of objects, every column; before and after values as objects.
QByteArray ReportJson(const std::vector<AttemptRow>& rows);

}  // namespace kt83::provision
