#pragma once

#include <QByteArray>
#include <QString>

namespace kt83 {

// UTF-16 text as bytes: each code unit high byte first, no byte-order mark.

// Two bytes per code unit. Fails on an empty text.
bool UnicodeTextToBytes(const QString& text, QByteArray& out);
// One code unit per byte pair of the first count bytes. Fails when count is odd, 0, or exceeds
// the bytes present.
bool BytesToUnicodeText(const QByteArray& bytes, int count, QString& out);

}  // namespace kt83
