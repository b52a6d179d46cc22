/*
 * Converts between UTF-16 text and high-byte-first byte pairs one code unit at a time, so a
 * surrogate pair simply travels as four bytes.
 */
#include "console/unicode_text.h"

namespace kt83 {

bool UnicodeTextToBytes(const QString& text, QByteArray& out) {
    if (text.isEmpty()) return false;
    out.clear();
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() >> 8));
        out.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return true;
}

bool BytesToUnicodeText(const QByteArray& bytes, int count, QString& out) {
    if (count <= 0 || count % 2 != 0 || count > bytes.size()) return false;
    out.clear();
    out.reserve(count / 2);
    for (int i = 0; i < count; i += 2) {
        // Without the unsigned casts a low byte of 0x80 or above could sign-extend over the high
        // half; 4E 8C gives 0x4E8C.
        const auto high = static_cast<uint8_t>(bytes[i]);
        const auto low = static_cast<uint8_t>(bytes[i + 1]);
        out.append(QChar(static_cast<char16_t>((high << 8) | low)));
    }
    return true;
}

}  // namespace kt83
