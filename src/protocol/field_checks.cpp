#include "protocol/field_checks.h"

#include <limits>

namespace kt83 {
namespace {

bool isDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

// More digits than this are more than any field holds (and than a qint64 could take).
constexpr int kLongestNumber = 12;

}  // namespace

qint64 DecimalValue(const QString& text) {
    const QString digits = text.trimmed();
    if (!isDigits(digits)) return -1;
    // More digits than any field holds: out of every range, without overflowing.
    if (digits.size() > kLongestNumber) return std::numeric_limits<qint64>::max();
    return digits.toLongLong();
}

qint64 LeadingNumber(const QString& text) {
    const QString t = text.trimmed();
    int first = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+'))) first = 1;
    int end = first;
    while (end < t.size() && t[end] >= QLatin1Char('0') && t[end] <= QLatin1Char('9')) ++end;
    const qint64 magnitude = end > first ? DecimalValue(t.mid(first, end - first)) : 0;
    return negative ? -magnitude : magnitude;
}

}  // namespace kt83
