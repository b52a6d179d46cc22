#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "protocol/field_checks.h"

namespace kt83 {

struct RunState;

// How a slot's value travels on the wire.
enum class ValueKind {
    Version6,      // 6 bytes, each one character
    OnOff,         // 1 byte, 0 "关闭", else "开启"
    Decimal8,      // 1 byte decimal
    Decimal16,     // 2 bytes decimal, high byte first
    Hex4,          // 4 bytes as 8 hex digits (identification content, group number)
    NetworkMode,   // 0 "TCP", else "UDP"
    DottedQuad,    // 4 bytes b0.b1.b2.b3
    DomainName,    // length byte n, then n bytes
    ChannelMode,   // 0 "单通道", 1 "主备通道"
    Tenths,        // byte / 10 as "#.#"
    ServerType,    // 1 "澄岚", 0 "自建"
    SerialFormat,  // 2 bytes: format code, baud code -> "009600N,8,1"
    AppMode,       // application mode table
    AddressType,   // 0 "ASC", 1 "HEX", 2 "BCD"
    PhoneNumber,   // 6 bytes: b0 decimal, then HexByte of b1..b5
};

// The settings pages, by what they edit; None for a parameter no page edits.
enum class PageKind { SerialAddress, Basic, SerialChannel, Gprs, Sms, None };

// Whether the parameter overview shows a row's value: never, always, or while the table holds
// the application mode, passive setting, SMS policy or server kind that uses it.
enum class OverviewShown { Never, Always, TargetMode, SmartMode, PhoneMode, Passive, SmsPolicy, OwnServer };

// Everything that is true of one parameter.
struct RegistryRow {
    int slot;
    int identifierLow;  // reply byte 9
    int subCode;        // reply byte 10
    const char* paramId;
    ValueKind kind;
    bool writable;        // has an encoding from its text; write-all writes it, in registry order
    const char* caption;  // of the field that shows it, as the pages have it ("主服务IP：")
    PageKind page;        // the page whose control edits it
    // Its turn in the full read, from 1; 0: the full read does not ask it. The server type comes
    // before the main domain name, and the main domain name last, because decoding it may
    // overwrite the server type from the address and ports read before.
    int readAt;
    OverviewShown overview;
};

// How many slots the protocol fills: one row each.
inline constexpr size_t kRegistryRowCount = 40;
// Every slot the protocol fills, in slot order.
const std::array<RegistryRow, kRegistryRowCount>& Registry();
// The row for a reply's identifier low byte and sub-code, or nullptr.
const RegistryRow* FindRow(int identifierLow, int subCode);
// The row of a ParamId ("000F02"), or nullptr.
const RegistryRow* FindRowByParamId(const QString& paramId);

// The row of a named slot (slot::MainIp); every named slot has one.
const RegistryRow& RowOfSlot(int slotNumber);
QString ParamIdOf(int slotNumber);      // slot::MainIp -> "000802"
QString CaptionOfSlot(int slotNumber);  // slot::MainIp -> "主服务IP："

// The code -> text tables of the list kinds the pages fill their lists from, index = code (a row's
// texts for writing are ChoicesOf).
const QStringList& AppModeTexts();
const QStringList& ChannelModeTexts();  // "单通道", "主备通道"
inline const QString kNetworkTcp = QStringLiteral("TCP");
inline const QString kNetworkUdp = QStringLiteral("UDP");
inline const QString kServerSelfBuilt = QStringLiteral("自建");
inline const QString kServerPublic2 = QStringLiteral("澄岚");
// Never sent by the module; recognised from the main address, domain name and ports.
inline const QString kServerPublic1 = QStringLiteral("KT83服务器");

// Which address fields an application mode uses.
enum class ModeAddress { Target, Smart, PhoneNumber, None };

// What an application mode wraps user data in.
enum class ModeEnvelope {
    Transparent,       // no header
    GprsFormat,        // D8 01, identity address, 4-byte length
    BigPacket,         // D7 01, identity address, 2-byte length
    SmsFormat,         // D9|D8 01, phone number, 2-byte length
    MixedTransparent,  // by message kind: none, or the SMS header
    MixedFormat,       // by message kind: the big-packet header, or the SMS header
    Unknown,           // no mode read yet
};

// The application modes by their codes (the value of 000F02).
namespace mode {
enum : int {
    TransparentReturn = 0,
    Smart = 1,
    GprsFormat = 2,
    BigPacket = 3,
    SmsTransparent = 4,
    SmsFormat = 5,
    MixedTransparent = 6,
    MixedFormat = 7,
    Smart2 = 8,
    TransparentFixed = 9,
    Count = 10,
};
}  // namespace mode

// Everything that is true of one application mode.
struct AppModeRow {
    int code;  // the value of 000F02
    QString text;
    ModeAddress address;  // the address fields the pages, the wizard and the overview show
    ModeEnvelope envelope;
};
// The ten modes, in the order of their codes.
const std::array<AppModeRow, mode::Count>& AppModes();
// The mode of a display text, or nullptr (no mode read yet, or a text of no mode).
const AppModeRow* FindAppMode(const QString& text);
// The mode texts in the order of the given codes, as a list shows them.
QStringList AppModeTextsInOrder(std::initializer_list<int> codes);
ModeAddress ModeAddressOf(const QString& appModeText);
ModeEnvelope EnvelopeOfMode(const QString& appModeText);

// The ParamIds of the full read, in the order it asks them (the rows' readAt): the query list.
// Its first is the version, also the connection search's probe.
QStringList FullReadIds();
// How many parameters the full read asks.
inline const int kQueryIdCount = static_cast<int>(FullReadIds().size());

// Outcome of decoding a reply into paramText.
enum class DecodeResult {
    Stored,    // a slot received its text
    NoSlot,    // identifier/sub-code not in the registry: accepted, nothing changes
    TooShort,  // the reception ends before the value its layout needs: reject
};
// Whether a reply (the whole reception) holds every byte of the row's value layout.
bool HoldsWholeValue(const RegistryRow& row, const QByteArray& reply);
// The length of a whole reply of row: head and value (a domain name's counts its length byte
// only, until that byte is in reply).
int ReplyLengthOf(const RegistryRow& row, const QByteArray& reply);
// The value bytes of a reply (or a write request) as the row's layout bounds them; empty when the
// frame ends before its value.
QByteArray ValueBytesOf(const RegistryRow& row, const QByteArray& frame);
// The text a reply gives the row's slot (before any server-type recognition); empty when the
// frame ends before its value.
QString DecodedTextOf(const RegistryRow& row, const QByteArray& frame);
// Decodes an accepted reply (the whole reception) into its slot, then runs the server-type
// recognition after slot 13. Identity-change states (0D/04) are not handled here.
DecodeResult DecodeReply(RunState& state, const QByteArray& reply);

// A text made ready for a write: its value bytes, or the refusal that names the field and says
// what it takes ("主端口应在0到65535之间！"). Exactly one of bytes and refusal is there.
struct EncodedValue {
    std::optional<QByteArray> bytes;
    QString refusal;
    // The refusal's reason without the field's name ("应在0到65535之间！"), for a caller whose
    // message names the field in its own words ("所填写的端口号").
    QString rule;
};
// Narrower limits a caller holds a number to (the wizard takes an address length from 1, a port
// from 1000); they only narrow the row's own range, and only rows of numbers have them.
struct NumberLimits {
    qint64 lowest;
    qint64 highest;
};
// The one answer every writer (pages, wizard, write-all, kt83ctl set and write, provisioning)
// gives for a text: refused when it does not stand for a whole value the module takes (not a
// number or out of range, not one of the row's choices, not a dotted address, half a serial
// setting, hex digits that do not fill whole bytes, a domain name longer than a request carries),
// so that no write goes out without its value or with one the text does not mean. A row that is
// never written refuses every text.
EncodedValue EncodeOrRefuse(const RegistryRow& row, const QString& text,
                            std::optional<NumberLimits> limits = std::nullopt);
// The bytes of EncodeOrRefuse for a ParamId; nullopt for a refused text or an unknown ParamId.
std::optional<QByteArray> EncodeValue(const QString& paramId, const QString& text);
// The texts a list-valued row is written from, in code order (the serial setting's as baud and
// format together); empty for a row whose value is typed.
QStringList ChoicesOf(const RegistryRow& row);
// The field's caption as the messages name it: without blanks and the closing colon ("主服务IP").
QString FieldNameOf(const RegistryRow& row);
// A parameter as messages name it: "000F02（串口地址模式）", or the ParamId alone when the
// registry gives it no caption.
QString NamedParam(const QString& paramId);
// The text a read gives back for the value a write of text sends; empty for a refused text. The
// identification content gives the digits of the bytes written, which a read may follow with
// more (compare what the length covers: SmsContentShown).
QString TextAfterWrite(const RegistryRow& row, const QString& text);

// The serial setting as the serial channel page shows it: the baud rate as a number without
// leading zeros ("9600", or "0" when characters 1-6 hold none) and the format ("N,8,1").
struct SerialSettingParts {
    QString baud;
    QString format;
};
SerialSettingParts SplitSerialSetting(const QString& setting);
// The slot's text from the page's two lists: the baud rate as six digits, then the format.
QString JoinSerialSetting(const QString& baud, const QString& format);
// The identification content as the SMS page and the overview show it: the first 2 x length
// hex digits (none when the length is not a number).
QString SmsContentShown(const QString& content, const QString& length);
// The group number as the GPRS page shows it: its eight hex digits as one decimal number; 0 when
// they are not hex digits.
QString GroupNumberShown(const QString& hexDigits);
// The other way: the eight hex digits of a number as the GPRS page's box holds it, read as a typed
// number (the digits it begins with; none read as 0); nullopt outside 0 to 4294967295.
std::optional<QString> GroupNumberOfShown(const QString& shown);

// A slot's text as the overview shows it where its words differ: the passive setting as the mode
// it selects, the server type by its kind; nullopt for a text the overview has no words for
// (the overview then keeps what it showed). Other slots show their text.
std::optional<QString> OverviewWords(int slotNumber, const QString& text);
// The value a frame carries (a reply, or a write request: the value starts at the same place)
// as the overview shows it, the serial setting as one settings text ("9600,N,8,1"); empty when
// the frame ends before its value.
QString OverviewValueOf(const RegistryRow& row, const QByteArray& frame);

// A slot's text as a read reported it, stored as a decoded reply stores it: the main domain name
// is followed by the server-type recognition.
void StoreValue(RunState& state, int slotNumber, const QString& text);

// Server-type recognition: slot 28 becomes "KT83服务器" when slots 11, 13, 12, 16 say so, as
// the writes of a public server leave them (PublicServerWrites).
void RecognizeServerType(RunState& state);

// The main address of a server reached by its domain name.
inline const QString kNoServerIp = QStringLiteral("0.0.0.0");
// The domain names the public servers are written with; the first is also what the slot keeps
// for either of them, and what the recognition knows.
QString PublicServer1Domain();
QString PublicServer2Domain();
// One write as a sequence lists it: the slot it writes and its text.
struct SlotWrite {
    int slot;
    QString text;
};
// What a public server (kServerPublic1 or kServerPublic2) writes after its kind, in the order
// they go out: network mode (the first public server's as chosen, the second's always TCP),
// channel mode, main address, main port and main domain name. Empty for another kind.
QVector<SlotWrite> PublicServerWrites(const QString& kind, const QString& networkMode);

// Conversion routines.
QString HexByte(int b);  // 0 -> "00", 171 -> "AB"
// "5" -> "05", "200" -> "C8", "&HFF" -> "FF"; an empty text when the text is not a number.
QString HexOfNumber(const QString& text);
bool ParseDottedQuad(const QString& text, uint8_t bytes[4]);
// The group number's whole range; results always fit (a remainder below |n|, a quotient below 2^24).
int32_t RemainderOf(uint32_t x, int32_t n);  // n = 0 gives 0
int32_t QuotientBy256(uint32_t x);
QString GroupNumberText(uint32_t number);  // 500 -> "000001F4"
QString TenthsText(int byte);              // 25 -> "2.5", 20 -> "2.", 5 -> ".5"

}  // namespace kt83
