#pragma once

#include <QString>

namespace kt83 {

// Why a file could not be read or written, for a message in the user's language: a short Chinese
// text for the common causes, then the system's own text in brackets, which the user can quote
// or look up. An uncommon cause is the system's text alone.
QString FileErrorText(int errorNumber);
// The same with our own words for what went wrong in front of the system's text.
QString FileErrorText(const QString& what, int errorNumber);

}  // namespace kt83
