#include "protocol/frame.h"

#include "console/gb2312.h"

namespace kt83 {

namespace {
const QString kHeaderOverflow = QStringLiteral("发送数据临时数组超范围！");

bool putBytes(QByteArray& buffer, int at, const QByteArray& bytes, const std::function<void(const QString&)>& warn) {
    if (at + bytes.size() > buffer.size()) {
        if (warn) warn(kHeaderOverflow);
        return false;
    }
    buffer.replace(at, bytes.size(), bytes);
    return true;
}
}  // namespace

int PutFrameHeader(QByteArray& buffer, int32_t identifier, int subCode,
                   const std::function<void(const QString&)>& warn) {
    putBytes(buffer, 0, kFrameMarker, warn);
    const uint32_t id16 = static_cast<uint32_t>(identifier) & 0xFFFFu;
    QByteArray id;
    id.append(static_cast<char>(id16 >> 8));
    id.append(static_cast<char>(id16 & 0xFF));
    putBytes(buffer, kIdentifierHighAt, id, warn);
    putBytes(buffer, kSubCodeAt, QByteArray(1, static_cast<char>(subCode & 0xFF)), warn);
    return kOperationAt;
}

bool SplitParamId(const QString& paramId, ParamIdParts& out) {
    if (paramId.size() != 6) return false;
    // Digit by digit: QString::toInt would also take a sign, blanks or a "0x" prefix.
    int value = 0;
    for (const QChar c : paramId) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        value = value * 16 + digit;
    }
    out = {value >> 8, value & 0xFF};
    return true;
}

QByteArray Request(int32_t identifier, int subCode, int operation, const QByteArray& value) {
    QByteArray frame(kFrameHeadLength, '\0');
    const int op = PutFrameHeader(frame, identifier, subCode);
    frame[op] = static_cast<char>(operation);
    frame.append(value);
    return frame;
}

QByteArray ReadRequest(const QString& paramId) {
    ParamIdParts p;
    SplitParamId(paramId, p);
    return Request(p.identifier, p.subCode, kOperationRead);
}

QByteArray WriteRequest(const QString& paramId, const QByteArray& value) {
    ParamIdParts p;
    SplitParamId(paramId, p);
    return Request(p.identifier, p.subCode, kOperationWrite, value);
}

namespace {
QByteArray address16(int address) {
    QByteArray v;
    v.append(static_cast<char>((address >> 8) & 0xFF));
    v.append(static_cast<char>(address & 0xFF));
    return v;
}
}  // namespace

QByteArray FactoryResetRequest() { return Request(0x0000, 0x20, kOperationWrite); }
QByteArray VersionCaptionRequest() { return Request(0x0000, 0x04, kOperationWrite); }
QByteArray IdentityApplyRequest() { return Request(0x000D, 0x06, kOperationWrite); }
QByteArray IdentityStatusQueryRequest() { return Request(0x000D, 0x04, kOperationRead); }
QByteArray IdentitySetRequest(int address) { return Request(0x000D, 0x04, kOperationWrite, address16(address)); }
QByteArray IdentityForceRequest(int address) { return Request(0x000D, 0x05, kOperationWrite, address16(address)); }

}  // namespace kt83
