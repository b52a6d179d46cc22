#pragma once

// Frames as the tool and the module put them on the line. They are spelled here from the wire
// layout, not with the tool's frame code, so that a fault there is not mirrored in what a test
// expects; the simulator's tests use them too.

#include <QByteArray>
#include <QString>

namespace kt83::test {

// Hex text to bytes; blanks between the digits are allowed.
inline QByteArray Hex(const QByteArray& hex) { return QByteArray::fromHex(hex); }

// The marker every frame starts with, its fixed 00 04 included.
inline QByteArray FrameMarker() { return Hex("4F3F2F1F5F6F0004"); }

// Where the ParamId's three bytes (identifier high and low, sub-code) stand, and the length of a
// frame up to its value (marker, ParamId, code): a read request is no longer.
inline constexpr int kParamIdAt = 8;
inline constexpr int kFrameHeadSize = 12;

inline constexpr int kWriteCode = 0x01;
inline constexpr int kReadCode = 0x02;
inline constexpr int kReplyCode = 0x03;

// Marker, the six ParamId digits (identifier high byte first, then the sub-code), the operation
// or reply code, then the value given as hex text.
inline QByteArray Frame(const QByteArray& paramId, int code, const QByteArray& valueHex = {}) {
    return FrameMarker() + Hex(paramId) + QByteArray(1, static_cast<char>(code)) + Hex(valueHex);
}
inline QByteArray ReadFrame(const QByteArray& paramId) { return Frame(paramId, kReadCode); }
inline QByteArray WriteFrame(const QByteArray& paramId, const QByteArray& valueHex = {}) {
    return Frame(paramId, kWriteCode, valueHex);
}
// A reply: an acknowledgement without a value, a read's answer with one.
inline QByteArray ReplyFrame(const QByteArray& paramId, const QByteArray& valueHex = {}) {
    return Frame(paramId, kReplyCode, valueHex);
}
// The identity change's status reply carrying `code`.
inline QByteArray StatusFrame(int code) { return ReplyFrame("000D04") + static_cast<char>(code); }
// The ParamId a frame carries, six upper-case hex digits.
inline QString ParamIdOf(const QByteArray& frame) {
    return QString::fromLatin1(frame.mid(kParamIdAt, 3).toHex().toUpper());
}
inline QByteArray ValueOf(const QByteArray& frame) { return frame.mid(kFrameHeadSize); }
// The module's reply to `request`: its identifier and sub-code, the reply code, then the value.
inline QByteArray ReplyTo(const QByteArray& request, const QByteArray& valueHex = {}) {
    return FrameMarker() + request.mid(kParamIdAt, 3) + static_cast<char>(kReplyCode) + Hex(valueHex);
}

}  // namespace kt83::test
