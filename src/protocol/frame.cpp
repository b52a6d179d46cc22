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
    id.append(static_cast<char>(id16 >> kBitsPerByte));
    id.append(static_cast<char>(id16 & kByteMask));
    putBytes(buffer, kIdentifierHighAt, id, warn);
    putBytes(buffer, kSubCodeAt, QByteArray(1, static_cast<char>(subCode & kByteMask)), warn);
    return kOperationAt;
}

bool SplitParamId(const QString& paramId, ParamIdParts& out) {
    if (paramId.size() != kParamIdDigits) return false;
    // Digit by digit: QString::toInt would also take a sign, blanks or a "0x" prefix.
    int value = 0;
    for (const QChar c : paramId) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        value = value * 16 + digit;
    }
    out = {value >> kBitsPerByte, value & kByteMask};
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
    v.append(static_cast<char>((address >> kBitsPerByte) & kByteMask));
    v.append(static_cast<char>(address & kByteMask));
    return v;
}
}  // namespace

QByteArray FactoryResetRequest() { return Request(kModuleCommandIdentifier, kFactoryResetSubCode, kOperationWrite); }
QByteArray VersionCaptionRequest() {
    return Request(kModuleCommandIdentifier, kVersionCaptionSubCode, kOperationWrite);
}
QByteArray IdentityApplyRequest() { return Request(kIdentityIdentifier, kIdentityApplySubCode, kOperationWrite); }
QByteArray IdentityStatusQueryRequest() { return Request(kIdentityIdentifier, kIdentityStatusSubCode, kOperationRead); }
QByteArray IdentitySetRequest(int address) {
    return Request(kIdentityIdentifier, kIdentityStatusSubCode, kOperationWrite, address16(address));
}
QByteArray IdentityForceRequest(int address) {
    return Request(kIdentityIdentifier, kIdentityForceSubCode, kOperationWrite, address16(address));
}

}  // namespace kt83
