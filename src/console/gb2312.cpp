#include "console/gb2312.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace kt83 {

namespace {

// ICU's converter named "GB2312" substitutes a full-width blank for unknown characters and rejects
// common punctuation; its "GBK" converter is code page 936 as the module's users know it.
constexpr const char kCodePage[] = "GBK";
const QChar kUndecodable(0xFFFD);

// The value of the two hex digits at pos, or -1.
int hexPair(const QString& text, int pos) {
    const int high = HexDigitValue(text[pos]);
    const int low = HexDigitValue(text[pos + 1]);
    return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

void appendHexByte(QString& out, int b) {
    static const char digits[] = "0123456789ABCDEF";
    out.append(QLatin1Char(digits[(b >> 4) & 0xF]));
    out.append(QLatin1Char(digits[b & 0xF]));
}

// Lone surrogates would be swallowed by the encoder (it waits for their partner), so they are
// made into the code page's own substitute first.
QString withoutLoneSurrogates(const QString& text) {
    QString result = text;
    for (int i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        if (c.isHighSurrogate() && i + 1 < result.size() && result[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            result[i] = QLatin1Char('?');
        }
    }
    return result;
}

// One character for bytes that the code page decodes on their own; the decoder is stateful, so
// each call gets a fresh one and a lone lead byte yields nothing.
QString decode(const QByteArray& bytes) {
    QStringDecoder decoder(kCodePage);
    QString text = decoder(bytes);
    if (decoder.hasError() || text.size() != 1) return QString(kUndecodable);
    return text;
}

}  // namespace

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

bool BytesToHex(const QByteArray& bytes, int count, QString& out) {
    if (count < 0 || count > bytes.size()) return false;
    out.clear();
    out.reserve(count * 2);
    for (int i = 0; i < count; ++i) appendHexByte(out, static_cast<uint8_t>(bytes[i]));
    return true;
}

bool HexToBytes(const QString& hex, QByteArray& out, int capacity) {
    if (hex.size() % 2 != 0 || hex.size() / 2 > capacity) return false;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (int i = 0; i < hex.size(); i += 2) {
        const int b = hexPair(hex, i);
        if (b < 0) return false;
        bytes.append(static_cast<char>(b));
    }
    out = bytes;
    return true;
}

bool SpaceHex(const QString& hex, QString& out) {
    if (hex.size() % 2 != 0) return false;
    QString result;
    result.reserve(hex.size() / 2 * 3);
    for (int i = 0; i < hex.size(); i += 2) {
        const int b = hexPair(hex, i);
        if (b < 0) return false;
        if (i > 0) result.append(QLatin1Char(' '));
        appendHexByte(result, b);
    }
    out = result;
    return true;
}

bool CompactHex(const QString& text, QString& out) {
    QString result;
    int pending = -1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char(':')) {
            if (pending >= 0) appendHexByte(result, pending);
            pending = -1;
            continue;
        }
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        if (pending < 0) {
            pending = digit;
        } else {
            appendHexByte(result, pending * 16 + digit);
            pending = -1;
        }
    }
    if (pending >= 0) appendHexByte(result, pending);
    out = result;
    return true;
}

bool AnsiTextToHex(const QString& text, QString& out) {
    QStringEncoder encoder(kCodePage);
    if (!encoder.isValid()) return false;
    const QByteArray bytes = encoder(withoutLoneSurrogates(text));
    return BytesToHex(bytes, bytes.size(), out);
}

bool HexToAnsiText(const QString& hex, QString& out) {
    QByteArray bytes;
    if (!HexToBytes(hex, bytes, hex.size() / 2)) return false;
    QString result;
    int i = 0;
    while (i < bytes.size()) {
        if (i + 1 < bytes.size() && HexPairIsGb(hex.mid(i * 2, 4))) {
            result.append(decode(bytes.mid(i, 2)));
            i += 2;
            continue;
        }
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b < 0x80) {
            result.append(QChar(b));
        } else {
            // A lone byte above 7F is a lead byte without its trail, unless the code page gives it a
            // character of its own (80 is the euro sign); a private-use mapping is no character.
            const QString c = decode(bytes.mid(i, 1));
            result.append(c[0].category() == QChar::Other_PrivateUse ? QString(kUndecodable) : c);
        }
        i += 1;
    }
    out = result;
    return true;
}

bool HexPairIsGb(const QString& text) {
    if (text.size() != 4) return false;
    const int lead = hexPair(text, 0);
    const int trail = hexPair(text, 2);
    return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

bool LooksLikeUtf8(const QByteArray& bytes) {
    const bool beyondAscii = std::any_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) != 0; });
    if (!beyondAscii) return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

}  // namespace kt83
