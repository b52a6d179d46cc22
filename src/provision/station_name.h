#pragma once

#include <QString>

namespace kt83::provision {

// A bench's name as the record keeps it and the report shows it in a column: a name, not a text.
inline constexpr int kStationNameLimit = 64;

// Why a station name cannot be used; empty when it can.
inline QString StationNameRefusal(const QString& name) {
    if (name.size() <= kStationNameLimit) return QString();
    return QStringLiteral("--station 过长：站名最多 %1 个字符，这里有 %2 个").arg(kStationNameLimit).arg(name.size());
}

}  // namespace kt83::provision
