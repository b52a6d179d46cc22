#include "protocol/user_data.h"

#include "console/gb2312.h"
#include "console/unicode_text.h"
#include "protocol/frame.h"

namespace kt83 {
namespace {

constexpr char kDollar = 0x24;
constexpr char kPassiveWrite = 0x57;  // W
constexpr char kPassiveRead = 0x52;   // R
constexpr int kByteBigPacket = 0xD7;
constexpr int kByteSms8 = 0xD8;
constexpr int kByteSms7 = 0xD9;

// Addresses (a passive module's, an identity address) are two bytes, typed as decimal digits.
constexpr int kAddressWidth = 2;
constexpr int kAddressDigits = 5;
constexpr int kHighestAddress = 65535;
constexpr int kDecimalBase = 10;
// A phone number is eleven hex digits, in six bytes: the first digit alone, then five pairs.
constexpr int kPhoneDigits = 11;
constexpr int kPhoneBytes = 1 + (kPhoneDigits - 1) / 2;
// Data lengths: two bytes, four in the GPRS format's header.
constexpr int kShortLengthWidth = 2;
constexpr int kLongLengthWidth = 4;

// A passive module's prefix: $, the address, then W and the data length on a send; $, the address
// and the data length on a reception.
constexpr int kPassiveAddressAt = 1;
constexpr int kPassiveLengthAt = kPassiveAddressAt + kAddressWidth;
constexpr int kPassivePrefixIn = kPassiveLengthAt + kShortLengthWidth;

// A mode header from its kind byte on: the kind, 01, the identity address or the phone number, the
// data length, then the data.
constexpr int kHeaderAddressAt = 2;
struct HeaderLayout {
    int addressWidth;
    int lengthWidth;
    constexpr int lengthAt() const { return kHeaderAddressAt + addressWidth; }
    constexpr int dataAt() const { return lengthAt() + lengthWidth; }
};
constexpr HeaderLayout kBigPacketHeader{kAddressWidth, kShortLengthWidth};
constexpr HeaderLayout kGprsFormatHeader{kAddressWidth, kLongLengthWidth};
constexpr HeaderLayout kSmsHeader{kPhoneBytes, kShortLengthWidth};

void appendBigEndian(QByteArray& out, qint64 value, int width) {
    for (int i = width - 1; i >= 0; --i) out.append(static_cast<char>((value >> (kBitsPerByte * i)) & kByteMask));
}

int byteAt(const QByteArray& b, int i) { return static_cast<uint8_t>(b[i]); }

qint64 readBigEndian(const QByteArray& b, int offset, int width) {
    qint64 v = 0;
    for (int i = 0; i < width; ++i) v = (v << kBitsPerByte) | byteAt(b, offset + i);
    return v;
}

SendOutcome refused(const QString& message) { return {QByteArray(), message}; }

// The header of a kind: D7|D8 01 and the identity address, or D9|D8 01 and the phone number,
// then the data length.
SendOutcome identityHeader(int kindByte, const QString& address, const HeaderLayout& layout, int n) {
    const std::optional<int> id = ParseAddress(address);
    if (!id) return refused(kSendFailed);
    QByteArray header;
    header.append(static_cast<char>(kindByte));
    header.append('\x01');
    appendBigEndian(header, *id, layout.addressWidth);
    appendBigEndian(header, n, layout.lengthWidth);
    return {header, QString()};
}

SendOutcome phoneHeader(int kindByte, const QString& phone, int n) {
    if (phone.size() != kPhoneDigits) return refused(kPhoneTooShort);
    const std::optional<QByteArray> number = PhoneNumberBytes(phone);
    if (!number) return refused(kSendFailed);
    QByteArray header;
    header.append(static_cast<char>(kindByte));
    header.append('\x01');
    header.append(*number);
    appendBigEndian(header, n, kSmsHeader.lengthWidth);
    return {header, QString()};
}

SendOutcome smsHeader(const QString& kind, const QString& phone, int n) {
    if (kind == kKindSms7) return phoneHeader(kByteSms7, phone, n);
    if (kind == kKindSms8) return phoneHeader(kByteSms8, phone, n);
    // The list holds no kind for this mode (it was laid out for another): no envelope to build.
    return refused(kSendFailed);
}

SendOutcome modeHeader(const EnvelopeFields& f, int n) {
    switch (EnvelopeOfMode(f.mode)) {
        case ModeEnvelope::Transparent:
        case ModeEnvelope::Unknown:
            return {};
        case ModeEnvelope::BigPacket:
            return identityHeader(kByteBigPacket, f.identityAddress, kBigPacketHeader, n);
        case ModeEnvelope::GprsFormat:
            return identityHeader(kByteSms8, f.identityAddress, kGprsFormatHeader, n);
        case ModeEnvelope::SmsFormat:
            return smsHeader(f.kind, f.phone, n);
        case ModeEnvelope::MixedTransparent:
            if (f.kind == kKindGprsTransparent) return {};
            return smsHeader(f.kind, f.phone, n);
        case ModeEnvelope::MixedFormat:
            if (f.kind == kKindGprsFormat)
                return identityHeader(kByteBigPacket, f.identityAddress, kBigPacketHeader, n);
            return smsHeader(f.kind, f.phone, n);
    }
    return {};
}

bool isSmsKind(int b) { return b == kByteSms7 || b == kByteSms8; }

QString smsKindText(int b) { return b == kByteSms7 ? kKindSms7 : kKindSms8; }

// The header fields a reception holds from position s on, by its layout; returns the position
// the data starts at and the declared end, or nullopt when the header is not all there.
struct DataSpan {
    int start;
    qint64 end;
};

std::optional<DataSpan> identityLayout(const QByteArray& rx, int s, const HeaderLayout& layout, ReceivedFields& out) {
    const int n = rx.size();
    if (n >= s + layout.lengthAt())
        out.identityAddress = static_cast<int>(readBigEndian(rx, s + kHeaderAddressAt, layout.addressWidth));
    const int start = s + layout.dataAt();
    if (n < start) return std::nullopt;
    return DataSpan{start, readBigEndian(rx, s + layout.lengthAt(), layout.lengthWidth) + start};
}

std::optional<DataSpan> smsLayout(const QByteArray& rx, int s, ReceivedFields& out) {
    const HeaderLayout& layout = kSmsHeader;
    const int n = rx.size();
    if (n > s && isSmsKind(byteAt(rx, s))) out.kind = smsKindText(byteAt(rx, s));
    if (n >= s + layout.lengthAt()) out.phone = PhoneNumberText(rx.mid(s + kHeaderAddressAt, layout.addressWidth));
    const int start = s + layout.dataAt();
    if (n < start) return std::nullopt;
    return DataSpan{start, readBigEndian(rx, s + layout.lengthAt(), layout.lengthWidth) + start};
}

}  // namespace

ModeLayout LayoutForMode(const QString& modeText) {
    switch (EnvelopeOfMode(modeText)) {
        case ModeEnvelope::Transparent:
            return {{}, false, false, false};
        case ModeEnvelope::GprsFormat:
        case ModeEnvelope::BigPacket:
            return {{}, false, false, true};
        case ModeEnvelope::SmsFormat:
            return {{kKindSms7, kKindSms8}, true, true, false};
        case ModeEnvelope::MixedTransparent:
            return {{kKindGprsTransparent, kKindSms7, kKindSms8}, true, false, false};
        case ModeEnvelope::MixedFormat:
            return {{kKindGprsFormat, kKindSms7, kKindSms8}, true, false, true};
        case ModeEnvelope::Unknown:
            break;
    }
    return {{}, true, true, true};
}

std::optional<KindFields> FieldsForKind(const QString& kind) {
    if (kind == kKindGprsTransparent) return KindFields{false, false};
    if (kind == kKindGprsFormat) return KindFields{false, true};
    if (kind == kKindSms7 || kind == kKindSms8) return KindFields{true, false};
    return std::nullopt;
}

SendOutcome SendDataBytes(const QString& text, DataForm form) {
    SendOutcome out;
    if (form == DataForm::Unicode) {
        if (!UnicodeTextToBytes(text, out.bytes) || out.bytes.size() > kUserFrameCapacity)
            return refused(kSendConvertFailed);
        return out;
    }
    QString hex;
    const bool processed = form == DataForm::Hex ? CompactHex(text, hex) : AnsiTextToHex(text, hex);
    if (!processed) return refused(kSendProcessFailed);
    if (!HexToBytes(hex, out.bytes, kUserFrameCapacity)) return refused(kSendConvertFailed);
    return out;
}

SendOutcome BuildUserFrame(const EnvelopeFields& f, const QByteArray& data) {
    const int n = data.size();
    QByteArray frame;
    if (f.passive) {
        const std::optional<int> address = ParseAddress(f.passiveAddress);
        if (!address) return refused(kSendFailed);
        frame.append(kDollar);
        appendBigEndian(frame, *address, kAddressWidth);
        frame.append(kPassiveWrite);
        appendBigEndian(frame, n, kShortLengthWidth);
    }
    SendOutcome header = modeHeader(f, n);
    if (!header.ok()) return header;
    if (frame.size() + header.bytes.size() + n > kUserFrameCapacity) return refused(kSendConvertFailed);
    frame.append(header.bytes);
    frame.append(data);
    return {frame, QString()};
}

std::optional<QByteArray> ReceiveRequestFrame(const QString& passiveAddress) {
    const std::optional<int> address = ParseAddress(passiveAddress);
    if (!address) return std::nullopt;
    QByteArray frame(1, kDollar);
    appendBigEndian(frame, *address, kAddressWidth);
    frame.append(kPassiveRead);
    return frame;
}

std::optional<int> ParseAddress(const QString& text) {
    if (text.isEmpty() || text.size() > kAddressDigits) return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * kDecimalBase + (c.unicode() - '0');
    }
    if (value > kHighestAddress) return std::nullopt;
    return value;
}

std::optional<QByteArray> PhoneNumberBytes(const QString& text) {
    if (text.size() != kPhoneDigits) return std::nullopt;
    QByteArray out;
    for (int i = 0; i < kPhoneDigits; ++i) {
        if (HexDigitValue(text[i]) < 0) return std::nullopt;
    }
    out.append(static_cast<char>(HexDigitValue(text[0])));
    for (int i = 1; i < kPhoneDigits; i += 2)
        out.append(static_cast<char>(HexDigitValue(text[i]) * 16 + HexDigitValue(text[i + 1])));
    return out;
}

QString PhoneNumberText(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QString();
    QString text = QString::number(byteAt(bytes, 0), 16).toUpper();
    QString rest;
    BytesToHex(bytes.mid(1), bytes.size() - 1, rest);
    return text + rest;
}

ReceivedFields UnwrapReception(const QByteArray& rx, bool passive, const QString& modeText) {
    ReceivedFields out;
    const int n = rx.size();
    if (n == 0) return out;

    // A passive reception of exactly the prefix's size is taken as carrying no prefix.
    int s = 0;
    qint64 e = 0;
    if (passive && n != kPassivePrefixIn) {
        s = kPassivePrefixIn;
        e = s;
        if (n >= kPassiveLengthAt)
            out.passiveAddress = static_cast<int>(readBigEndian(rx, kPassiveAddressAt, kAddressWidth));
        if (n >= kPassivePrefixIn) e = readBigEndian(rx, kPassiveLengthAt, kShortLengthWidth) + s;
    }

    std::optional<DataSpan> span = DataSpan{s, e};
    switch (EnvelopeOfMode(modeText)) {
        case ModeEnvelope::Transparent:
            span = DataSpan{s, n};
            break;
        case ModeEnvelope::GprsFormat:
            span = identityLayout(rx, s, kGprsFormatHeader, out);
            break;
        case ModeEnvelope::BigPacket:
            span = identityLayout(rx, s, kBigPacketHeader, out);
            break;
        case ModeEnvelope::SmsFormat:
            span = smsLayout(rx, s, out);
            break;
        case ModeEnvelope::MixedTransparent:
            if (n > s && isSmsKind(byteAt(rx, s)))
                span = smsLayout(rx, s, out);
            else
                span = DataSpan{s, n};
            break;
        case ModeEnvelope::MixedFormat:
            if (n > s && byteAt(rx, s) == kByteBigPacket) {
                out.kind = kKindGprsFormat;
                span = identityLayout(rx, s, kBigPacketHeader, out);
            } else {
                span = smsLayout(rx, s, out);
            }
            break;
        case ModeEnvelope::Unknown:
            break;
    }
    if (!span) return out;
    // Positions past the reception hold an earlier reception's bytes: the data ends with this one.
    const qint64 end = qMin<qint64>(span->end, n);
    out.data = end > span->start ? rx.mid(span->start, static_cast<int>(end - span->start)) : QByteArray();
    return out;
}

QString ReceivedDataText(const QByteArray& data, DataForm form) {
    QString hex;
    BytesToHex(data, data.size(), hex);
    QString text;
    switch (form) {
        case DataForm::Hex:
            SpaceHex(hex, text);
            break;
        case DataForm::Ansi:
            HexToAnsiText(hex, text);
            break;
        case DataForm::Unicode:
            if (!BytesToUnicodeText(data, data.size(), text)) text = hex;
            break;
    }
    return text;
}

QString SpacedHex(const QByteArray& bytes) {
    QString hex;
    QString spaced;
    BytesToHex(bytes, bytes.size(), hex);
    SpaceHex(hex, spaced);
    return spaced;
}

void PrependLogLine(QString& log, const QString& line) {
    static const QString kNewLine = QStringLiteral("\r\n");
    const int total = log.isEmpty() ? line.size() : line.size() + kNewLine.size() + log.size();
    if (total < kLogCutAt) {
        log = log.isEmpty() ? line : line + kNewLine + log;
        return;
    }
    // Only what survives the cut is copied, so a full log costs no more per line than a short one.
    QString next = log.isEmpty() ? line : line + kNewLine;
    if (next.size() >= kLogKeep) {
        next.truncate(kLogKeep);
    } else {
        next.append(QStringView(log).left(kLogKeep - next.size()));
    }
    log = std::move(next);
}

}  // namespace kt83
