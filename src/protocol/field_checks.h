#pragma once

#include <QString>

namespace kt83 {

// The longest domain name one request can carry: the work buffer less header, operation and
// length byte.
inline constexpr int kMaxDomainNameLength = 88;
// A phone number's digits.
inline constexpr int kPhoneNumberDigits = 11;

// A decimal text (blanks around it allowed) as a number, or -1. More digits than any field holds
// read as a number out of every range. Every decimal text of the tool is read here.
qint64 DecimalValue(const QString& text);
// The number a text begins with, as a typed number is read: blanks, an optional sign, then the
// digits up to the first other character; no digits read as 0.
qint64 LeadingNumber(const QString& text);

}  // namespace kt83
