#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "protocol/registry.h"

namespace kt83 {

// User data passed through the module: the envelope a send is wrapped in for the module's
// application mode and passive mode, and how a reception is unwrapped again. No widgets here;
// the test page only moves texts between its controls and these routines.

enum class DataForm { Hex, Ansi, Unicode };

// The message kinds of the send and receive lists.
inline const QString kKindGprsTransparent = QStringLiteral("GPRS透传");
inline const QString kKindGprsFormat = QStringLiteral("GPRS格式");
inline const QString kKindSms7 = QStringLiteral("短信格式7位");
inline const QString kKindSms8 = QStringLiteral("短信格式8位");

// The refusals of a send.
inline const QString kSendProcessFailed = QStringLiteral("发送数据处理失败！");
inline const QString kSendConvertFailed = QStringLiteral("发送数据转换失败！");
inline const QString kPhoneTooShort = QStringLiteral("手机号长度不足！");
inline const QString kSendFailed = QStringLiteral("发送数据失败！");

// The data conversion buffer and the frame buffer of a send.
inline constexpr int kUserFrameCapacity = 30001;

// How the page is laid out for the mode it finds when it is created.
struct ModeLayout {
    QStringList kinds;  // entries of both lists, the first selected
    bool listsShown = false;
    bool phoneShown = false;
    bool identityShown = false;
};
ModeLayout LayoutForMode(const QString& modeText);

// Which of the phone and identity fields a chosen kind needs; nullopt for a text that is no kind.
struct KindFields {
    bool phoneShown = false;
    bool identityShown = false;
};
std::optional<KindFields> FieldsForKind(const QString& kind);

// Bytes, or the message that refuses the send.
struct SendOutcome {
    QByteArray bytes;
    QString failure;  // empty: success
    bool ok() const { return failure.isEmpty(); }
};

// The data bytes of the text typed in the chosen form.
SendOutcome SendDataBytes(const QString& text, DataForm form);

// What a send's envelope is made of, as the page's fields hold it.
struct EnvelopeFields {
    bool passive = false;
    QString passiveAddress;
    QString mode;
    QString kind;  // the send list's entry
    QString identityAddress;
    QString phone;
};
// Passive prefix, mode header and data. An empty frame is a success with no bytes: nothing is
// sent and nothing is said.
SendOutcome BuildUserFrame(const EnvelopeFields& fields, const QByteArray& data);

// 24 address 52: asks a passive module for the data it holds. nullopt for a bad address.
std::optional<QByteArray> ReceiveRequestFrame(const QString& passiveAddress);

// A whole decimal number from 0 to 65535.
std::optional<int> ParseAddress(const QString& text);
// Eleven hex digits as six bytes: the first digit alone, then five pairs.
std::optional<QByteArray> PhoneNumberBytes(const QString& text);
// Six bytes back as the eleven characters typed: the first byte without a leading zero.
QString PhoneNumberText(const QByteArray& bytes);

// What a reception shows; an empty optional leaves its field as it was.
struct ReceivedFields {
    std::optional<int> passiveAddress;
    std::optional<int> identityAddress;
    std::optional<QString> phone;
    std::optional<QString> kind;
    std::optional<QByteArray> data;
};
// Unwraps a reception by passive mode and application mode. The data never reaches past the
// reception; header fields the reception does not hold in full are not shown, and then neither
// is data.
ReceivedFields UnwrapReception(const QByteArray& rx, bool passive, const QString& modeText);

// Received data in the chosen form. Unicode with an odd count falls back to plain hex digits.
QString ReceivedDataText(const QByteArray& data, DataForm form);

// Bytes as hex pairs separated by blanks, as the log shows a frame.
QString SpacedHex(const QByteArray& bytes);

// The log's bounds: once it reaches kLogCutAt characters it keeps its first kLogKeep.
inline constexpr int kLogCutAt = 10001;
inline constexpr int kLogKeep = 6000;
// Puts a line on top of the log (lines separated by CR LF), then applies the cut.
void PrependLogLine(QString& log, const QString& line);

}  // namespace kt83
