/*
 * Holds the table of the module's parameters and converts their values between text and frame
 * bytes. A row's kind selects the byte count in valueBytesNeeded, the decoding in decodeValue and
 * the encoding in encodeValue, which EncodeOrRefuse wraps with the writable flag, the number
 * limits and a refusal text. DecodeReply finds the row of a reply, checks that the value is
 * complete and stores its text in the run state; a main domain then leads to RecognizeServerType.
 * HoldsWholeValue has to be true before decodeValue runs, because decodeValue does no range checks
 * of its own.
 */
#include "protocol/registry.h"

#include <algorithm>
#include <limits>

#include "build_settings.h"
#include "console/gb2312.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/run_state.h"

namespace kt83 {

namespace {

// The serial setting's text: six baud digits with leading zeros, then the five-character format.
constexpr int kBaudDigits = 6;
constexpr int kSerialSettingLength = 11;
// The page shows at most this much of what follows the baud digits.
constexpr int kFormatShownLength = 10;
// A phone number: eleven decimal digits.
constexpr int kPhoneDigits = kPhoneNumberDigits;
// The version's six characters and the phone number's six bytes (one digit, then five pairs).
constexpr int kVersionBytes = 6;
constexpr int kPhoneBytes = 6;
// The largest value of one byte and of two.
constexpr uint32_t kByteMax = 0xFF;
constexpr uint32_t kTwoBytesMax = 0xFFFF;
// The highest character a domain name goes out as (printable ASCII ends before DEL).
constexpr char16_t kLastPrintable = 0x7E;
constexpr int kDecimalBase = 10;
// The fixed main ports of the public servers: the first one's for TCP and UDP, and the second's.
constexpr int kPublicServer1TcpPort = 10000;
constexpr int kPublicServer1UdpPort = 20000;
constexpr int kPublicServer2Port = 2573;

using K = ValueKind;
using P = PageKind;
using O = OverviewShown;
// Each row gives slot, identifier low byte, sub-code, ParamId, kind, writable flag, caption, page,
// place in the full read and overview condition. The ParamId repeats the two bytes before it as
// hex digits, so the three must change together. A place of 0 keeps a row out of the full read, as
// for 000810 to 000812. Places need not follow the row order: 000813 has 7 and is read before
// 000801 with 8.
const std::array<RegistryRow, kRegistryRowCount> kRegistry = {{
    {slot::ModuleVersion, 0x00, 0x00, "000000", K::Version6, false, "当前模块版本：", P::None, 1, O::Always},
    {slot::SmsGroupSwitch, 0x04, 0x50, "000450", K::OnOff, false, "", P::None, 2, O::Never},
    {slot::SmsPolicy, 0x04, 0x51, "000451", K::OnOff, true, "安全策略使能", P::Sms, 3, O::Always},
    {slot::SmsStart, 0x04, 0x52, "000452", K::Decimal8, true, "开始位置：", P::Sms, 4, O::SmsPolicy},
    {slot::SmsLength, 0x04, 0x53, "000453", K::Decimal8, true, "识别长度：", P::Sms, 5, O::SmsPolicy},
    {slot::SmsContent, 0x04, 0x54, "000454", K::Hex4, true, "识别内容：", P::Sms, 6, O::SmsPolicy},
    {slot::NetworkMode, 0x08, 0x01, "000801", K::NetworkMode, true, "网络模式：", P::Gprs, 8, O::Never},
    {slot::MainIp, 0x08, 0x02, "000802", K::DottedQuad, true, "主服务IP：", P::Gprs, 9, O::OwnServer},
    {slot::MainPort, 0x08, 0x03, "000803", K::Decimal16, true, "主端口：", P::Gprs, 10, O::OwnServer},
    {slot::MainDomain, 0x08, 0x04, "000804", K::DomainName, true, "主 域 名：", P::Gprs, 37, O::OwnServer},
    {slot::ChannelMode, 0x08, 0x05, "000805", K::ChannelMode, true, "主备通道：", P::Gprs, 11, O::OwnServer},
    {slot::StandbyIp, 0x08, 0x06, "000806", K::DottedQuad, true, "备服务IP：", P::Gprs, 12, O::OwnServer},
    {slot::StandbyPort, 0x08, 0x07, "000807", K::Decimal16, true, "备端口：", P::Gprs, 13, O::OwnServer},
    {slot::StandbyDomain, 0x08, 0x08, "000808", K::DomainName, true, "备 域 名：", P::Gprs, 14, O::OwnServer},
    {slot::GprsGroupSwitch, 0x08, 0x0A, "00080A", K::OnOff, false, "", P::None, 15, O::Never},
    {slot::RegistrationFailures, 0x08, 0x0B, "00080B", K::Decimal8, true, "注册失败次数：", P::Gprs, 16, O::Never},
    {slot::IntervalTime, 0x08, 0x0C, "00080C", K::Decimal8, true, "间隔时间：", P::Gprs, 17, O::Never},
    {slot::FailureCount, 0x08, 0x0D, "00080D", K::Decimal8, true, "失败次数：", P::Gprs, 18, O::Never},
    {slot::Heartbeat, 0x08, 0x0E, "00080E", K::Decimal8, true, "心 跳  时 间：", P::Gprs, 19, O::Never},
    {slot::PowerSaving, 0x08, 0x10, "000810", K::OnOff, false, "省电模式", P::None, 0, O::Always},
    {slot::ReceiveDelay, 0x08, 0x11, "000811", K::Tenths, false, "接收延时（ms）", P::None, 0, O::Never},
    {slot::WakeDelay, 0x08, 0x12, "000812", K::Tenths, false, "唤醒延时（ms）", P::None, 0, O::Never},
    {slot::ServerType, 0x08, 0x13, "000813", K::ServerType, true, "中心站方式：", P::Gprs, 7, O::Always},
    {slot::IdentityAddress, 0x0D, 0x01, "000D01", K::Decimal16, true, "身 份  地 址：", P::Gprs, 20, O::Always},
    {slot::InnerCode, 0x0D, 0x02, "000D02", K::Decimal16, false, "内    码：", P::None, 21, O::Never},
    {slot::GroupNumber, 0x0D, 0x03, "000D03", K::Hex4, true, "组号：", P::Gprs, 22, O::Never},
    {slot::SerialFormat, 0x0E, 0x00, "000E00", K::SerialFormat, true, "波特率：", P::SerialChannel, 23, O::Always},
    {slot::PassiveMode, 0x0E, 0x01, "000E01", K::OnOff, true, "被动模式", P::SerialChannel, 24, O::Always},
    {slot::PassiveAddress, 0x0E, 0x02, "000E02", K::Decimal16, true, "被动地址：", P::SerialChannel, 25, O::Passive},
    {slot::AppMode, 0x0F, 0x02, "000F02", K::AppMode, true, "串口地址模式", P::SerialAddress, 26, O::Always},
    {slot::TargetAddress, 0x0F, 0x03, "000F03", K::Decimal16, true, "目标地址：", P::SerialAddress, 27, O::TargetMode},
    {slot::StartPosition, 0x0F, 0x04, "000F04", K::Decimal8, true, "开始位置：", P::SerialAddress, 28, O::SmartMode},
    {slot::AddressLength, 0x0F, 0x05, "000F05", K::Decimal8, true, "地址  长度：", P::SerialAddress, 29, O::SmartMode},
    {slot::GroupMaximum, 0x0F, 0x06, "000F06", K::Decimal8, true, "组内最大数：", P::SerialAddress, 30, O::SmartMode},
    {slot::AddressType, 0x0F, 0x07, "000F07", K::AddressType, true, "地址类型：", P::SerialAddress, 31, O::SmartMode},
    {slot::PhoneNumber, 0x0F, 0x08, "000F08", K::PhoneNumber, true, "默认手机号：", P::SerialAddress, 32, O::PhoneMode},
    {slot::ChargeQuery, 0x0F, 0x09, "000F09", K::OnOff, true, "话费查询", P::Basic, 33, O::Always},
    {slot::RemoteSms, 0x0F, 0x0A, "000F0A", K::OnOff, true, "远程参数短信修改", P::Basic, 34, O::Always},
    {slot::RemoteGprs, 0x0F, 0x0B, "000F0B", K::OnOff, true, "远程参数GPRS修改", P::Basic, 35, O::Always},
    {slot::EchoTest, 0x0F, 0x0C, "000F0C", K::OnOff, true, "回测测试", P::Basic, 36, O::Always},
}};

// Code -> text tables; an empty entry is a code without a text.
const QStringList kFormatTexts = {
    QStringLiteral("N,8,1"), QStringLiteral("O,8,1"), QStringLiteral("E,8,1"), QString(), QString(),
    QStringLiteral("N,8,2"), QStringLiteral("O,8,2"), QStringLiteral("E,8,2")};
// The index is the code in the frame: 009600 stands at 6 and 115200 at 11. The three empty entries
// keep the later ones in place, so nothing may be removed or reordered here.
const QStringList kBaudTexts = {QString(),
                                QString(),
                                QString(),
                                QStringLiteral("001200"),
                                QStringLiteral("002400"),
                                QStringLiteral("004800"),
                                QStringLiteral("009600"),
                                QStringLiteral("014400"),
                                QStringLiteral("019200"),
                                QStringLiteral("038400"),
                                QStringLiteral("057600"),
                                QStringLiteral("115200")};
const QStringList kAddressTypeTexts = {QStringLiteral("ASC"), QStringLiteral("HEX"), QStringLiteral("BCD")};
const QStringList kChannelModeTexts = {QStringLiteral("单通道"), QStringLiteral("主备通道")};
// Codes 0 and 1. kServerPublic1 has no entry because listCode sends it as 0 as well; a 0 read back
// shows kServerSelfBuilt until RecognizeServerType tells the two apart.
const QStringList kServerTypeTexts = {kServerSelfBuilt, kServerPublic2};
const QString& kTcp = kNetworkTcp;
const QString& kUdp = kNetworkUdp;

// Only the upper bound is tested, since the codes passed in are frame bytes from 0 to 255. A code
// past the end reads as empty, just like a code whose entry is empty.
QString tableText(const QStringList& table, int code) { return code < table.size() ? table[code] : QString(); }

// The code of a text in a table, or -1.
int tableCode(const QStringList& table, const QString& text) {
    // Without this test an empty text would match the first empty entry and, in kBaudTexts, come
    // out as code 0.
    if (text.isEmpty()) return -1;
    return static_cast<int>(table.indexOf(text));
}

// The code -> text table of a list kind whose texts are its codes' texts; empty for other kinds.
const QStringList& codeTable(ValueKind kind) {
    // Static because the function returns a reference, which has to outlive the call.
    static const QStringList none;
    switch (kind) {
        case K::ChannelMode:
            return kChannelModeTexts;
        case K::ServerType:
            return kServerTypeTexts;
        case K::AppMode:
            return AppModeTexts();
        case K::AddressType:
            return kAddressTypeTexts;
        default:
            return none;
    }
}

// Counts the bytes the value takes after the 12-byte head. Kinds not named here, such as switches
// and one-byte numbers, take one, so a new kind with a longer value needs its own case.
int valueBytesNeeded(const RegistryRow& row, const QByteArray& reply) {
    switch (row.kind) {
        case K::Version6:
            return kVersionBytes;
        case K::PhoneNumber:
            return kPhoneBytes;
        case K::Hex4:
        case K::DottedQuad:
            return 4;
        case K::Decimal16:
        case K::SerialFormat:
            return 2;
        case K::DomainName:
            // The length byte counts too: 05 at offset 12 means 6 bytes. While that byte is
            // missing the answer is 1, so a bare head is not taken for a whole value.
            return reply.size() > kValueOffset ? 1 + FrameByte(reply, kValueOffset) : 1;
        default:
            return 1;
    }
}

// Requires that HoldsWholeValue is true for the same row and frame, as b reads past the head
// without a range check. A list code that has no text decodes to an empty string.
QString decodeValue(const RegistryRow& row, const QByteArray& reply) {
    const auto b = [&](int i) { return FrameByte(reply, kValueOffset + i); };
    switch (row.kind) {
        case K::Version6: {
            QString text;
            for (int i = 0; i < kVersionBytes; ++i) text.append(QChar(b(i)));
            return text;
        }
        case K::OnOff:
            // Any non-zero byte shows kOn while listCode sends 1 for it, so encoding the text
            // again need not give the byte that was read.
            return b(0) != 0 ? kOn : kOff;
        case K::Decimal8:
            return QString::number(b(0));
        case K::Decimal16:
            // High byte first: 01 F4 gives 1 * 256 + 244 = 500.
            return QString::number(b(0) * 256 + b(1));
        case K::Hex4:
            return HexByte(b(0)) + HexByte(b(1)) + HexByte(b(2)) + HexByte(b(3));
        case K::NetworkMode:
            return b(0) == 0 ? kTcp : kUdp;
        case K::DottedQuad:
            return QStringLiteral("%1.%2.%3.%4").arg(b(0)).arg(b(1)).arg(b(2)).arg(b(3));
        case K::DomainName: {
            // One character per byte, by its code.
            QString text;
            for (int i = 0; i < b(0); ++i) text.append(QChar(b(1 + i)));
            return text;
        }
        case K::ChannelMode:
            return tableText(kChannelModeTexts, b(0));
        case K::Tenths:
            return TenthsText(b(0));
        case K::ServerType:
            return tableText(kServerTypeTexts, b(0));
        case K::SerialFormat:
            // The frame has the format code first and the baud code second, the text has them the
            // other way round: 00 06 reads 009600N,8,1. If one code has no text, the other half
            // stands alone.
            return tableText(kBaudTexts, b(1)) + tableText(kFormatTexts, b(0));
        case K::AppMode:
            return tableText(AppModeTexts(), b(0));
        case K::AddressType:
            return tableText(kAddressTypeTexts, b(0));
        case K::PhoneNumber: {
            // The first byte is printed as a number and the other five as two hex digits each: 01
            // 23 45 67 89 01 gives 12345678901.
            QString text = QString::number(b(0));
            for (int i = 1; i < kPhoneBytes; ++i) text += HexByte(b(i));
            return text;
        }
    }
    return QString();
}

// Accepts the ASCII digits alone, so a sign, a space or a full-width digit fails, and so does an
// empty text.
bool isDecimalDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

// Hex digits in pairs from the left, one byte per pair; nullopt on an odd length or a non-hex digit.
std::optional<QByteArray> hexPairs(const QString& text) {
    // An empty text has an even length and gives an empty array, not nullopt. The Hex4 case needs
    // this to send identification content of no bytes.
    if (text.size() % 2 != 0) return std::nullopt;
    QByteArray bytes;
    for (int i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

QByteArray oneByte(uint32_t v) { return QByteArray(1, static_cast<char>(v)); }
// High byte first, the order in which decodeValue reads it: 500 gives 01 F4.
QByteArray twoBytes(uint32_t v) {
    QByteArray bytes;
    bytes.append(static_cast<char>(v >> 8));
    bytes.append(static_cast<char>(v & kByteMax));
    return bytes;
}

// A list value: only the texts the module's codes decode to are written, so that a text from a file
// or an older page never goes out as some other setting.
std::optional<QByteArray> listCode(const RegistryRow& row, const QString& text) {
    switch (row.kind) {
        case K::OnOff:
            if (text == kOn) return oneByte(1);
            if (text == kOff) return oneByte(0);
            return std::nullopt;
        case K::NetworkMode:
            if (text == kUdp) return oneByte(1);
            if (text == kTcp) return oneByte(0);
            return std::nullopt;
        case K::ServerType:
            // The first public server is a server the module runs as its own kind.
            if (text == kServerPublic1) return oneByte(0);
            // The two other server texts go on to the table lookup below, where their index is
            // their code.
            break;
        case K::SerialFormat: {
            // Baud and format together, and nothing after them: a half of it would be a two-byte
            // value with one byte.
            if (text.size() != kSerialSettingLength) return std::nullopt;
            // For 009600N,8,1 the format N,8,1 has code 0 and the baud 009600 has code 6, so the
            // value goes out as 00 06.
            const int format = tableCode(kFormatTexts, text.mid(6, 5));
            const int baud = tableCode(kBaudTexts, text.left(6));
            if (format < 0 || baud < 0) return std::nullopt;
            return oneByte(static_cast<uint32_t>(format)) + oneByte(static_cast<uint32_t>(baud));
        }
        default:
            break;
    }
    // Reached by the kinds whose code is simply the index in their table. A kind with an empty
    // table finds nothing and is refused.
    const int code = tableCode(codeTable(row.kind), text);
    if (code < 0) return std::nullopt;
    return oneByte(static_cast<uint32_t>(code));
}

// The range a row of numbers takes, narrowed by the caller's limits.
NumberLimits numberRange(const RegistryRow& row, std::optional<NumberLimits> limits) {
    // The caller's limits can narrow the row's own range but not widen it: 1 to 300 on a one-byte
    // row becomes 1 to 255. Rows of other kinds get a range too, which encodeValue and ruleOf then
    // leave unused.
    const qint64 highest = row.kind == K::Decimal8 ? kByteMax : kTwoBytesMax;
    if (!limits) return {0, highest};
    return {std::max<qint64>(limits->lowest, 0), std::min(limits->highest, highest)};
}

std::optional<QByteArray> encodeNumber(const RegistryRow& row, const QString& text, NumberLimits range) {
    const qint64 value = DecimalValue(text);
    // numberRange keeps the lowest at 0 or above, so a negative result of DecimalValue is refused
    // here and the cast to unsigned below cannot wrap.
    if (value < range.lowest || value > range.highest) return std::nullopt;
    const auto v = static_cast<uint32_t>(value);
    return row.kind == K::Decimal8 ? oneByte(v) : twoBytes(v);
}

// Gives the bytes that follow the frame head, or nullopt when the text does not fit the row. The
// range matters to the number kinds alone. A present but empty array is a valid result for the
// identification content.
std::optional<QByteArray> encodeValue(const RegistryRow& row, const QString& text, NumberLimits range) {
    switch (row.kind) {
        case K::OnOff:
        case K::NetworkMode:
        case K::ChannelMode:
        case K::ServerType:
        case K::AppMode:
        case K::AddressType:
        case K::SerialFormat:
            return listCode(row, text);
        case K::Decimal8:
        case K::Decimal16:
            return encodeNumber(row, text, range);
        case K::Hex4:
            // The group number fills its four bytes; the identification content takes none to four
            // whole bytes (its length says how many the module looks at, and a length of 0 clears it).
            if (row.slot == slot::GroupNumber ? text.size() != 8 : text.size() > 8) return std::nullopt;
            // Eight digits make four bytes: 000001F4 gives 00 00 01 F4. An odd count of digits is
            // refused by hexPairs.
            return hexPairs(text);
        case K::DottedQuad: {
            uint8_t quad[4];
            if (!ParseDottedQuad(text, quad)) return std::nullopt;
            // This constructor copies the four bytes, so the result does not depend on the local
            // array.
            return QByteArray(reinterpret_cast<const char*>(quad), 4);
        }
        case K::DomainName: {
            // The module dials the bytes as they stand and a read gives each back as the character of
            // its code: only printable ASCII goes out and comes back as typed.
            if (text.size() > kMaxDomainNameLength) return std::nullopt;
            // The length goes first, where valueBytesNeeded and decodeValue look for it: abc
            // becomes 03 61 62 63, and an empty name the single byte 00. The maximum length must
            // not exceed 255, or it would no longer fit this byte.
            QByteArray bytes = oneByte(static_cast<uint32_t>(text.size()));
            for (const QChar c : text) {
                if (c.unicode() < u' ' || c.unicode() > kLastPrintable) return std::nullopt;
                bytes.append(static_cast<char>(c.unicode()));
            }
            return bytes;
        }
        case K::PhoneNumber: {
            // Eleven decimal digits: one, then ten packed two per byte (other hex digits would pack
            // into bytes no phone number has).
            if (text.size() != kPhoneDigits || DecimalValue(text) < 0 || text != text.trimmed()) return std::nullopt;
            // 12345678901 goes out as 01 followed by the pairs 23 45 67 89 01: six bytes, the
            // count valueBytesNeeded gives for this kind.
            const auto rest = hexPairs(text.mid(1));
            if (!rest) return std::nullopt;
            return oneByte(text[0].unicode() - '0') + *rest;
        }
        // The rows of these two kinds are not writable, so EncodeOrRefuse turns them away before
        // encodeValue is called. Making such a row writable needs an encoding here first.
        case K::Version6:
        case K::Tenths:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const std::array<RegistryRow, kRegistryRowCount>& Registry() { return kRegistry; }

// Lists the texts listCode accepts for the row; a kind that is not a list, such as a number, gives
// an empty list. A text added to listCode by hand has to be added here as well.
QStringList ChoicesOf(const RegistryRow& row) {
    QStringList texts;
    switch (row.kind) {
        case K::OnOff:
            return {kOn, kOff};
        case K::NetworkMode:
            return {kTcp, kUdp};
        case K::ServerType:
            // Added separately because it shares code 0 with kServerSelfBuilt and so has no place
            // in the table.
            return kServerTypeTexts + QStringList{kServerPublic1};
        case K::SerialFormat:
            // Nine baud rates with six formats each give 54 texts; codes without a text are passed
            // over.
            for (const QString& baud : kBaudTexts) {
                for (const QString& format : kFormatTexts) {
                    if (!baud.isEmpty() && !format.isEmpty()) texts << baud + format;
                }
            }
            return texts;
        default:
            for (const QString& text : codeTable(row.kind)) {
                if (!text.isEmpty()) texts << text;
            }
            return texts;
    }
}

// Takes out the spaces and colons a caption carries for its page: “主 域 名：” becomes “主域名”. An empty
// caption gives an empty name, which NamedParam tests for.
QString FieldNameOf(const RegistryRow& row) {
    QString name = QString::fromUtf8(row.caption);
    name.remove(QLatin1Char(' '));
    name.remove(QStringLiteral("："));
    name.remove(QLatin1Char(':'));
    return name;
}

namespace {

// What a written row takes, as its refusal says it after the field's name.
QString ruleOf(const RegistryRow& row, NumberLimits range) {
    switch (row.kind) {
        case K::Decimal8:
        case K::Decimal16:
            // Names the narrowed range, so the message states the limits the text was tested
            // against and not the row's full range.
            return QStringLiteral("应在%1到%2之间！").arg(range.lowest).arg(range.highest);
        case K::DottedQuad:
            return QStringLiteral("应为四段0到255之间的数字，如192.168.1.10！");
        case K::DomainName:
            return QStringLiteral("应为不超过%1个字母、数字或符号，不能含汉字或控制字符！").arg(kMaxDomainNameLength);
        case K::PhoneNumber:
            return QStringLiteral("应为11位数字！");
        case K::SerialFormat:
            return QStringLiteral("应为六位波特率加格式，如009600N,8,1！");
        case K::Hex4:
            if (row.slot == slot::GroupNumber) return QStringLiteral("应为8位十六进制数字，如000001F4！");
            return QStringLiteral("应为0、2、4、6或8位十六进制数字！");
        default:
            // Built from ChoicesOf, so a text added to a code table appears in the refusal without
            // a change here.
            return QStringLiteral("应为以下之一：") + ChoicesOf(row).join(QStringLiteral("、")) + QStringLiteral("！");
    }
}

}  // namespace

// On success the bytes are set and both messages are empty. On refusal the bytes are nullopt, the
// second member names the field with the rule, and the third holds the rule alone. Callers must
// test the optional and not the array's size, since identification content may be sent with no
// bytes.
EncodedValue EncodeOrRefuse(const RegistryRow& row, const QString& text, std::optional<NumberLimits> limits) {
    if (!row.writable) {
        const QString readOnly = QStringLiteral("只能查询，不能设置！");
        // Names the row by its ParamId, because a read-only row such as 00080A can have an empty
        // caption.
        return {std::nullopt, QStringLiteral("参数%1").arg(QLatin1String(row.paramId)) + readOnly, readOnly};
    }
    const NumberLimits range = numberRange(row, limits);
    std::optional<QByteArray> bytes = encodeValue(row, text, range);
    if (!bytes) {
        const QString rule = ruleOf(row, range);
        return {std::nullopt, FieldNameOf(row) + rule, rule};
    }
    return {std::move(bytes), QString(), QString()};
}

SerialSettingParts SplitSerialSetting(const QString& setting) {
    // Characters 1-6 hold the baud rate with leading zeros; whatever follows its digits is ignored.
    const qint64 baud = LeadingNumber(setting.left(kBaudDigits));
    // 009600N,8,1 splits into 9600 and N,8,1. A negative result of LeadingNumber is shown as baud
    // 0.
    return {QString::number(std::max<qint64>(baud, 0)), setting.mid(kBaudDigits, kFormatShownLength)};
}

// Each byte is two hex digits, so length 2 cuts 12345678 to 1234. A length of zero or a negative
// DecimalValue shows nothing.
QString SmsContentShown(const QString& content, const QString& length) {
    const qint64 n = DecimalValue(length);
    // Beyond the four bytes the content has, a longer cut shows the same.
    return content.left(n > 0 ? static_cast<int>(std::min<qint64>(n, 4) * 2) : 0);
}

// The page has the group number in decimal, the slot as eight hex digits: 500 becomes 000001F4.
// Anything negative or above 4294967295 gives nullopt, so the cast to 32 bits loses nothing.
std::optional<QString> GroupNumberOfShown(const QString& shown) {
    const qint64 number = LeadingNumber(shown);
    if (number < 0 || number > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return GroupNumberText(static_cast<uint32_t>(number));
}

// The way back from GroupNumberOfShown: 000001F4 gives 500. Taking eight digits at most keeps the
// value within 32 bits. One character that is not a hex digit makes the whole result 0, and an
// empty text gives 0 too.
QString GroupNumberShown(const QString& hexDigits) {
    quint32 value = 0;
    for (const QChar c : hexDigits.left(8)) {
        const int d = HexDigitValue(c);
        if (d < 0) return QStringLiteral("0");
        value = value * 16 + static_cast<quint32>(d);
    }
    return QString::number(value);
}

// 9600 and N,8,1 join to 009600N,8,1, the form listCode looks up. The padding does not cut, so a
// seven-digit baud makes the text longer than 11 characters and listCode refuses it.
QString JoinSerialSetting(const QString& baud, const QString& format) {
    return QString::number(std::max<qint64>(0, DecimalValue(baud))).rightJustified(kBaudDigits, QLatin1Char('0')) +
           format;
}

// The low identifier byte and the sub-code are enough, as no two rows share both; a new row has to
// keep that so. The pointer leads into the constant table and is not the caller's to free; it is
// null when nothing matches.
const RegistryRow* FindRow(int identifierLow, int subCode) {
    for (const RegistryRow& row : kRegistry) {
        if (row.identifierLow == identifierLow && row.subCode == subCode) return &row;
    }
    return nullptr;
}

const RegistryRow* FindRowByParamId(const QString& paramId) {
    // The table has its ParamIds in upper case, so 000e01 finds its row only after this.
    const QString wanted = paramId.toUpper();
    for (const RegistryRow& row : kRegistry) {
        if (wanted == QLatin1String(row.paramId)) return &row;
    }
    return nullptr;
}

const RegistryRow& RowOfSlot(int slotNumber) {
    for (const RegistryRow& row : kRegistry) {
        if (row.slot == slotNumber) return row;
    }
    // Slot numbers come from the slot names, each of which has its row.
    Q_ASSERT_X(false, "RowOfSlot", "slot without a registry row");
    // Where assertions are compiled out, an unknown slot gets the first row, the module version,
    // so that the returned reference still refers to a row.
    return kRegistry.front();
}

QString ParamIdOf(int slotNumber) { return QLatin1String(RowOfSlot(slotNumber).paramId); }

QString CaptionOfSlot(int slotNumber) { return QString::fromUtf8(RowOfSlot(slotNumber).caption); }

// A row's place is used as its mode code: decodeValue and listCode go by the index in
// AppModeTexts, and AppModeTextsInOrder indexes this array by code. A new mode must therefore
// stand at the place its code gives.
const std::array<AppModeRow, mode::Count>& AppModes() {
    using A = ModeAddress;
    using E = ModeEnvelope;
    // A local static is built on the first call and then stays, so FindAppMode can hand out
    // pointers into it.
    static const std::array<AppModeRow, mode::Count> modes = {{
        {mode::TransparentReturn, QStringLiteral("GPRS透明回传"), A::Target, E::Transparent},
        {mode::Smart, QStringLiteral("GPRS透明智能"), A::Smart, E::Transparent},
        {mode::GprsFormat, QStringLiteral("GPRS格式传输"), A::None, E::GprsFormat},
        {mode::BigPacket, QStringLiteral("GPRS大包传输"), A::None, E::BigPacket},
        {mode::SmsTransparent, QStringLiteral("短信透明传输"), A::PhoneNumber, E::Transparent},
        {mode::SmsFormat, QStringLiteral("短信格式传输"), A::None, E::SmsFormat},
        {mode::MixedTransparent, QStringLiteral("并存透明传输"), A::Target, E::MixedTransparent},
        {mode::MixedFormat, QStringLiteral("并存格式传输"), A::None, E::MixedFormat},
        {mode::Smart2, QStringLiteral("GPRS透明智能2"), A::Smart, E::Transparent},
        {mode::TransparentFixed, QStringLiteral("GPRS透明固定"), A::Target, E::Transparent},
    }};
    return modes;
}

// Null for an empty or unknown text, which ModeAddressOf turns into None and EnvelopeOfMode into
// Unknown.
const AppModeRow* FindAppMode(const QString& text) {
    for (const AppModeRow& mode : AppModes()) {
        if (!text.isEmpty() && mode.text == text) return &mode;
    }
    return nullptr;
}

QStringList AppModeTextsInOrder(std::initializer_list<int> codes) {
    QStringList texts;
    // at() checks the index, so a code without a row throws std::out_of_range; a negative code
    // becomes a huge index and throws as well.
    for (int code : codes) texts << AppModes().at(static_cast<size_t>(code)).text;
    return texts;
}

const QStringList& AppModeTexts() {
    static const QStringList texts = [] {
        QStringList all;
        for (const AppModeRow& mode : AppModes()) all << mode.text;
        return all;
    }();
    return texts;
}

ModeAddress ModeAddressOf(const QString& appModeText) {
    const AppModeRow* mode = FindAppMode(appModeText);
    return mode ? mode->address : ModeAddress::None;
}

ModeEnvelope EnvelopeOfMode(const QString& appModeText) {
    const AppModeRow* mode = FindAppMode(appModeText);
    return mode ? mode->envelope : ModeEnvelope::Unknown;
}

const QStringList& ChannelModeTexts() { return kChannelModeTexts; }

// Lists the rows with a place above 0, sorted by it. The main domain has the highest place, 37. In
// this order the main IP, main port and standby port that RecognizeServerType needs come before
// it, and the server type, at 7, is not read again afterwards to undo the result. The places all
// differ, so the sort leaves no order open.
QStringList FullReadIds() {
    static const QStringList ids = [] {
        std::vector<const RegistryRow*> read;
        for (const RegistryRow& row : kRegistry) {
            if (row.readAt > 0) read.push_back(&row);
        }
        std::sort(read.begin(), read.end(),
                  [](const RegistryRow* a, const RegistryRow* b) { return a->readAt < b->readAt; });
        QStringList list;
        for (const RegistryRow* row : read) list.append(QLatin1String(row->paramId));
        return list;
    }();
    return ids;
}

// A serial setting gives 12 + 2 = 14. For a domain name the answer is 13 until the length byte is
// in, then 13 plus the name's length, so it has to be asked again as bytes arrive.
int ReplyLengthOf(const RegistryRow& row, const QByteArray& reply) {
    return kValueOffset + valueBytesNeeded(row, reply);
}

// Bytes after the value do not matter: a frame with a second reply joined on still holds its first
// value whole.
bool HoldsWholeValue(const RegistryRow& row, const QByteArray& reply) {
    return reply.size() >= kValueOffset && reply.size() >= kValueOffset + valueBytesNeeded(row, reply);
}

// For a domain name the cut includes the length byte, so it can be compared directly with what
// encodeValue gives. A whole value has at least one byte, so an empty result means the frame is
// too short.
QByteArray ValueBytesOf(const RegistryRow& row, const QByteArray& frame) {
    if (!HoldsWholeValue(row, frame)) return QByteArray();
    return frame.mid(kValueOffset, valueBytesNeeded(row, frame));
}

// An empty text may come from a short frame, a code without a text or an empty domain name;
// HoldsWholeValue tells the first from the others.
QString DecodedTextOf(const RegistryRow& row, const QByteArray& frame) {
    return HoldsWholeValue(row, frame) ? decodeValue(row, frame) : QString();
}

QString NamedParam(const QString& paramId) {
    const RegistryRow* row = FindRowByParamId(paramId);
    const QString caption = row ? FieldNameOf(*row) : QString();
    return caption.isEmpty() ? paramId : QStringLiteral("%1（%2）").arg(paramId, caption);
}

// Encodes the text and decodes it again, giving what a read would show after the write. The two
// can differ: kServerPublic1 is sent as 0 and comes back as kServerSelfBuilt. A refused text gives
// an empty string.
QString TextAfterWrite(const RegistryRow& row, const QString& text) {
    const EncodedValue encoded = EncodeOrRefuse(row, text);
    if (!encoded.bytes) return QString();
    // The identification content may be shorter than the four bytes a read gives: the digits
    // of the bytes written.
    if (row.slot == slot::SmsContent) return QString::fromLatin1(encoded.bytes->toHex().toUpper());
    // The value where a reply carries it.
    const QByteArray reply = QByteArray(kValueOffset, '\0') + *encoded.bytes;
    // The zero bytes in place of a head do no harm, as both functions look at offset 12 and
    // beyond.
    return HoldsWholeValue(row, reply) ? decodeValue(row, reply) : QString();
}

DecodeResult DecodeReply(RunState& state, const QByteArray& reply) {
    // Has to come before FindRow, as the identifier and sub-code are read from offsets 9 and 10
    // without a check. The state stays unchanged unless the result is Stored.
    if (reply.size() < kValueOffset) return DecodeResult::TooShort;
    const RegistryRow* row = FindRow(FrameByte(reply, kIdentifierLowAt), FrameByte(reply, kSubCodeAt));
    if (!row) return DecodeResult::NoSlot;
    // A short reply would otherwise be decoded from bytes of an earlier reception.
    if (!HoldsWholeValue(*row, reply)) return DecodeResult::TooShort;
    state.paramText[row->slot] = decodeValue(*row, reply);
    // Has to follow the store, because RecognizeServerType reads the domain from the state.
    if (row->slot == slot::MainDomain) RecognizeServerType(state);
    return DecodeResult::Stored;
}

// An unknown ParamId, a read-only row and a refused text all give nullopt; a caller that needs the
// reason has to use EncodeOrRefuse.
std::optional<QByteArray> EncodeValue(const QString& paramId, const QString& text) {
    const RegistryRow* row = FindRowByParamId(paramId);
    if (!row) return std::nullopt;
    return EncodeOrRefuse(*row, text).bytes;
}

// For the two slots with wording of their own, an unknown text gives nullopt, and OverviewValueOf
// then falls back to the decoded text. Other slots return their text unchanged.
std::optional<QString> OverviewWords(int slotNumber, const QString& text) {
    switch (slotNumber) {
        case slot::PassiveMode:
            if (text == kOn) return QStringLiteral("被动模式");
            if (text == kOff) return QStringLiteral("主动模式");
            return std::nullopt;
        case slot::ServerType:
            if (text == kServerSelfBuilt) return kServerSelfBuilt;
            if (text == kServerPublic2) return QStringLiteral("公共服务器2");
            if (text == kServerPublic1) return QStringLiteral("公共服务器1");
            return std::nullopt;
        default:
            return text;
    }
}

QString OverviewValueOf(const RegistryRow& row, const QByteArray& frame) {
    if (!HoldsWholeValue(row, frame)) return QString();
    const QString text = decodeValue(row, frame);
    if (row.slot == slot::SerialFormat) {
        const SerialSettingParts parts = SplitSerialSetting(text);
        // 009600N,8,1 is shown as 9600,N,8,1.
        return parts.baud + QLatin1Char(',') + parts.format;
    }
    return OverviewWords(row.slot, text).value_or(text);
}

// Stores a text that does not come from a reply, with the same server type check after a main
// domain as DecodeReply. The text is not tested against the row's kind, and a slot number out of
// range is ignored.
void StoreValue(RunState& state, int slotNumber, const QString& text) {
    if (slotNumber < 0 || slotNumber >= kParamSlotCount) return;
    state.paramText[static_cast<size_t>(slotNumber)] = text;
    if (slotNumber == slot::MainDomain) RecognizeServerType(state);
}

QString PublicServer1Domain() { return QString::fromUtf8(build::kPublicServer1Domain); }
QString PublicServer2Domain() { return QString::fromUtf8(build::kPublicServer2Domain); }

// Gives the slots and texts that select a public server, or an empty list for any other kind. The
// second server fixes TCP and port 2573. The first keeps the given network mode, with port 10000
// for kTcp and 20000 for anything else.
QVector<SlotWrite> PublicServerWrites(const QString& kind, const QString& networkMode) {
    const bool second = kind == kServerPublic2;
    if (!second && kind != kServerPublic1) return {};
    const QString network = second ? kTcp : networkMode;
    int port = kPublicServer2Port;
    if (!second) port = network == kTcp ? kPublicServer1TcpPort : kPublicServer1UdpPort;
    // The main domain stands last: when these are passed to StoreValue in order, IP and port are
    // already in place as the domain leads to RecognizeServerType.
    return {{slot::NetworkMode, network},
            {slot::ChannelMode, kChannelModeTexts.front()},
            {slot::MainIp, kNoServerIp},
            {slot::MainPort, QString::number(port)},
            {slot::MainDomain, second ? PublicServer2Domain() : PublicServer1Domain()}};
}

// Tells the first public server from kServerSelfBuilt, which has the same code 0. It needs the
// main IP to be kNoServerIp and the main domain to be that server's, then a main port of 10000 or
// 20000. Otherwise the type stays as it was, except in the standby port case at the end.
void RecognizeServerType(RunState& state) {
    const auto& p = state.paramText;
    if (p[slot::MainIp] != kNoServerIp) return;
    if (p[slot::MainDomain] != PublicServer1Domain()) return;
    const qint64 mainPort = DecimalValue(p[slot::MainPort]);
    if (mainPort == kPublicServer1TcpPort || mainPort == kPublicServer1UdpPort) {
        state.paramText[slot::ServerType] = kServerPublic1;
        return;
    }
    // Reached when the main port is neither 10000 nor 20000; a standby port of 2573 then decides.
    if (DecimalValue(p[slot::StandbyPort]) == kPublicServer2Port) state.paramText[slot::ServerType] = kServerPublic1;
}

// Gives two digits whatever the value: 5 becomes 05. The mask keeps the low 8 bits, so a negative
// number does not print as a long one.
QString HexByte(int b) {
    const int v = b & 0xFF;
    return QString::number(v, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Takes decimal digits or &H with hex digits: 500 gives 1F4, 5 gives 05 and &H1f gives 1F. The
// padding reaches two digits and no further, so a longer result can have an odd count of digits.
QString HexOfNumber(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    qulonglong value = 0;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        // Tested one by one because toULongLong in base 16 would also take a sign or a 0x prefix.
        for (const QChar c : digits) {
            if (HexDigitValue(c) < 0) return QString();
        }
        value = digits.toULongLong(&ok, 16);
    } else if (isDecimalDigits(t)) {
        value = t.toULongLong(&ok, kDecimalBase);
    }
    // Still false for a text of neither form, for &H with nothing after it and for a number beyond
    // 64 bits.
    if (!ok) return QString();
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

bool ParseDottedQuad(const QString& text, uint8_t bytes[4]) {
    // The fourth part is everything after the third dot.
    QStringList parts;
    int from = 0;
    for (int i = 0; i < 3; ++i) {
        const int dot = text.indexOf(QLatin1Char('.'), from);
        if (dot < 0) return false;
        parts << text.mid(from, dot - from);
        from = dot + 1;
    }
    // In 1.2.3.4.5 this part is 4.5, and its dot makes the digit test below refuse the text.
    parts << text.mid(from);
    // Parsed into a local array first, so the caller's bytes stay untouched when a later part
    // fails.
    uint8_t parsed[4];
    for (int i = 0; i < 4; ++i) {
        // toUInt alone would accept a sign or surrounding spaces; this lets plain digits through
        // and refuses an empty part, as in 1..2.3.
        if (!isDecimalDigits(parts[i])) return false;
        bool ok = false;
        const uint value = parts[i].toUInt(&ok);
        if (!ok || value > kByteMax) return false;
        parsed[i] = static_cast<uint8_t>(value);
    }
    std::copy(parsed, parsed + 4, bytes);
    return true;
}

int32_t RemainderOf(uint32_t x, int32_t n) {
    // A divisor of 0 gives 0 instead of an undefined division.
    if (n == 0) return 0;
    // In 64 bits so that the magnitude of INT32_MIN fits; the sign follows x, which is never negative.
    const int64_t divisor = n < 0 ? -static_cast<int64_t>(n) : n;
    // The remainder is below the divisor's magnitude, which is 2147483648 at most, so it fits the
    // signed result.
    return static_cast<int32_t>(x % divisor);
}

// The largest quotient is 4294967295 / 256 = 16777215, so the cast to signed keeps the value.
int32_t QuotientBy256(uint32_t x) { return static_cast<int32_t>(x / 256); }

// Takes the low byte off four times and puts each in front of the last: 500 gives F4, then 01, 00
// and 00, which reads 000001F4. The result has eight digits for every number, the length the
// GroupNumber slot requires.
QString GroupNumberText(uint32_t number) {
    QString text;
    uint32_t rest = number;
    for (int i = 0; i < 4; ++i) {
        text.prepend(HexByte(RemainderOf(rest, 256)));
        rest = static_cast<uint32_t>(QuotientBy256(rest));
    }
    return text;
}

// 25 gives 2.5, 20 gives “2.”, 5 gives .5 and 0 gives the point alone.
QString TenthsText(int byte) {
    // "#.#": no digit before the point below 1, the point always, a tenths digit only when not 0.
    const int whole = byte / 10;
    const int tenths = byte % 10;
    QString text = whole > 0 ? QString::number(whole) : QString();
    text += QLatin1Char('.');
    if (tenths > 0) text += QString::number(tenths);
    return text;
}

}  // namespace kt83
