/*
 * Turns one captured frame into the columns shown to people. DescribeFrame copies time, direction
 * and bytes, then lets describeSent or describeReceived fill in the rest: parameter, operation,
 * value and, for a reception, why it is not taken. Receptions are judged by ParseReception and
 * AnswersRequest, while captions and values come from the registry row. nameParameter has to run
 * before putValue, which looks its row up by the ParamId already stored. TraceLine and
 * TraceColumns must keep the same eight columns in the same order.
 */
#include "protocol/frame_description.h"

#include "protocol/frame.h"
#include "protocol/registry.h"
#include "protocol/reply_parser.h"

namespace kt83 {
namespace {

const QString kRead = QStringLiteral("读");
const QString kWrite = QStringLiteral("写");
const QString kAnswer = QStringLiteral("应答");

// The size has to exceed 11 so that the operation byte at offset 11 can be read; a 12-byte read
// request just passes.
bool hasHeader(const QByteArray& bytes) { return bytes.size() > kOperationAt && bytes.startsWith(kFrameMarker); }

// A ParamId without a registry row is still shown; only its caption stays empty.
void nameParameter(FrameRow& row, const QByteArray& bytes) {
    row.paramId = QString::fromLatin1(FrameParamIdBytes(bytes).toHex().toUpper());
    if (const RegistryRow* reg = FindRowByParamId(row.paramId)) row.caption = FieldNameOf(*reg);
}

void putValue(FrameRow& row, const QByteArray& bytes) {
    if (const RegistryRow* reg = FindRowByParamId(row.paramId)) row.value = OverviewValueOf(*reg, bytes);
}

void markInvalid(FrameRow& row, const QString& reason) {
    row.invalid = true;
    row.reason = reason;
}

void describeSent(FrameRow& row, const TappedFrame& frame) {
    // User data to the far end travels as it is.
    if (frame.owner == LinkState::Console || !hasHeader(frame.bytes)) return;
    nameParameter(row, frame.bytes);
    const int operation = FrameByte(frame.bytes, kOperationAt);
    if (operation == kOperationRead) {
        row.operation = kRead;
    } else if (operation == kOperationWrite) {
        row.operation = kWrite;
        // A write request carries its value from offset 12 on, as a reply does, so one decoder
        // serves both directions.
        putValue(row, frame.bytes);
    } else {
        row.operation = QString::number(operation);
    }
}

void describeReceived(FrameRow& row, const TappedFrame& frame) {
    const QByteArray& rx = frame.bytes;
    const ReplyEvent event = ParseReception(frame.owner, rx);
    // Leaves before the header test, so user data that happens to begin like a frame gets no
    // ParamId or caption.
    if (event.kind == ReplyKind::ConsoleData) return;
    if (hasHeader(rx)) nameParameter(row, rx);
    const bool answers = AnswersRequest(rx, frame.awaited);
    switch (event.kind) {
        case ReplyKind::ConsoleData:
            return;
        case ReplyKind::Invalid:
            markInvalid(row, event.reason);
            return;
        case ReplyKind::Value:
            row.operation = kAnswer;
            // The value is left undecoded only while a sequence waits for something else; with
            // none waiting, an unasked value is still shown.
            if (frame.sequenceWaiting && !answers) return markInvalid(row, replyreason::kStray);
            putValue(row, rx);
            break;
        case ReplyKind::Acknowledgement:
            row.operation = kAnswer;
            // Only the awaited acknowledgement moves anything on.
            if (!answers) return markInvalid(row, frame.sequenceWaiting ? replyreason::kStray : replyreason::kIgnored);
            break;
        case ReplyKind::IdentityStatus:
            row.operation = kAnswer;
            // A status code that has no text is shown as its number.
            row.value = IdentityStatusText(event.identityCode).value_or(QString::number(event.identityCode));
            break;
        case ReplyKind::ProbeAnswered:
            row.operation = kAnswer;
            break;
    }
    // The quiet time joined two replies into one reception: only the first one counts.
    if (rx.indexOf(kFrameMarker, 1) > 0) markInvalid(row, replyreason::kJoined);
}

}  // namespace

FrameRow DescribeFrame(const TappedFrame& frame) {
    FrameRow row;
    row.ms = frame.ms;
    row.direction = frame.direction;
    row.bytes = frame.bytes;
    if (frame.direction == FrameDirection::Sent) {
        describeSent(row, frame);
    } else {
        describeReceived(row, frame);
    }
    return row;
}

QString DirectionText(FrameDirection direction) {
    return direction == FrameDirection::Sent ? QStringLiteral("发") : QStringLiteral("收");
}

QString HexText(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

QString TraceLine(const FrameRow& row) {
    // A value or reason never holds a tab or line break of its own: the line keeps its columns.
    auto clean = [](QString text) {
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    };
    return QStringList{QString::number(row.ms), DirectionText(row.direction),
                       HexText(row.bytes),      row.paramId,
                       clean(row.caption),      row.operation,
                       clean(row.value),        row.reason}
        .join(QLatin1Char('\t'));
}

QStringList TraceColumns() {
    return {QStringLiteral("时间(ms)"), QStringLiteral("方向"), QStringLiteral("帧"), QStringLiteral("参数编号"),
            QStringLiteral("名称"),     QStringLiteral("操作"), QStringLiteral("值"), QStringLiteral("说明")};
}

}  // namespace kt83
