#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace kt83 {

class Prompts;

inline constexpr int kWorkBufferSize = 101;  // request work buffer, offsets 0..100
inline constexpr int kOperationRead = 2;
inline constexpr int kOperationWrite = 1;

// The layout of every request and reply: the marker (with its fixed 00 04), the identifier high
// byte first, the sub-code, the operation (in a reply, the reply code), then the value.
inline const QByteArray kFrameMarker = QByteArray::fromHex("4F3F2F1F5F6F0004");
inline constexpr int kIdentifierHighAt = 8;
inline constexpr int kIdentifierLowAt = 9;
inline constexpr int kSubCodeAt = 10;
inline constexpr int kOperationAt = 11;
inline constexpr int kReplyCodeAt = kOperationAt;
inline constexpr int kValueOffset = 12;
// A read request is the frame up to its value: marker, identifier, sub-code and operation.
inline constexpr int kFrameHeadLength = kValueOffset;

// A ParamId is six hex digits: four of the identifier, two of the sub-code.
inline constexpr int kParamIdDigits = 6;
// Multi-byte fields go high byte first; each byte is what the mask keeps of the value shifted down.
inline constexpr int kByteMask = 0xFF;
inline constexpr int kBitsPerByte = 8;

inline int FrameByte(const QByteArray& frame, int at) { return static_cast<uint8_t>(frame[at]); }
// The six ParamId digits as bytes: identifier and sub-code.
inline QByteArray FrameParamIdBytes(const QByteArray& frame) { return frame.mid(kIdentifierHighAt, 3); }
// The identifier's low byte and the sub-code: what a reply is matched to its request by.
inline QByteArray FrameReplyKey(const QByteArray& frame) { return frame.mid(kIdentifierLowAt, 2); }

// Writes marker, 00 04, identifier (low 16 bits, high byte first) and sub-code into offsets
// 0..10; returns the position of the operation byte, 11. A step that does not fit the buffer
// shows "发送数据临时数组超范围！" and the remaining steps still run.
// warn, when given, is told the text once for each step that does not fit.
int PutFrameHeader(QByteArray& buffer, int32_t identifier, int subCode,
                   const std::function<void(const QString&)>& warn = {});

struct ParamIdParts {
    int identifier = 0;
    int subCode = 0;
};
// Characters 1-4 and 5-6 read as hexadecimal; false when the text is not six hex digits.
bool SplitParamId(const QString& paramId, ParamIdParts& out);

// The 12-byte read request for a ParamId.
QByteArray ReadRequest(const QString& paramId);
// A write request: head, operation 1, then the value bytes. Returns the full frame even when it is
// longer than the work buffer; sendFrame refuses it then.
QByteArray WriteRequest(const QString& paramId, const QByteArray& value = QByteArray());
// A request by identifier and sub-code.
QByteArray Request(int32_t identifier, int subCode, int operation, const QByteArray& value = QByteArray());

// The fixed commands' identifiers and sub-codes: the module's own commands under identifier 0000,
// the identity-address change under 000D (whose sub-code 04 also carries the change's status).
inline constexpr int kModuleCommandIdentifier = 0x0000;
inline constexpr int kFactoryResetSubCode = 0x20;
inline constexpr int kVersionCaptionSubCode = 0x04;
inline constexpr int kIdentityIdentifier = 0x000D;
inline constexpr int kIdentityStatusSubCode = 0x04;
inline constexpr int kIdentityForceSubCode = 0x05;
inline constexpr int kIdentityApplySubCode = 0x06;
// A reply names the identity command by its identifier's low byte alone.
inline constexpr int kIdentityIdentifierLow = kIdentityIdentifier & kByteMask;

// A reply code at or below this is a request's own operation: no reply.
inline constexpr int kLastNonReplyCode = kOperationRead;
// Ends inside the marker or holds it whole: what a reply's first piece is.
inline bool BeginsFrame(const QByteArray& rx) {
    return rx.size() < kFrameMarker.size() ? kFrameMarker.startsWith(rx) : rx.startsWith(kFrameMarker);
}

// The fixed commands.
QByteArray FactoryResetRequest();              // 0000 20 write
QByteArray VersionCaptionRequest();            // 0000 04 write
QByteArray IdentityApplyRequest();             // 000D 06 write
QByteArray IdentityStatusQueryRequest();       // 000D 04 read
QByteArray IdentitySetRequest(int address);    // 000D 04 write, address high byte first
QByteArray IdentityForceRequest(int address);  // 000D 05 write

}  // namespace kt83
