#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "protocol/names.h"

namespace kt83 {

enum class FrameDirection { Sent, Received };

// One frame as the link handled it: a request as written to the port, or a reception as the
// receive assembly completed it, with what the line's owner expected at that moment.
struct TappedFrame {
    qint64 ms = 0;  // since the port was opened
    FrameDirection direction = FrameDirection::Sent;
    QByteArray bytes;
    LinkState owner = LinkState::Idle;
    QByteArray awaited;            // identifier low byte and sub-code the sequence waits on; empty: none
    bool sequenceWaiting = false;  // while one waits, only its awaited reply is decoded
};

// A frame read for people: the columns of a monitor row and a trace line.
struct FrameRow {
    qint64 ms = 0;
    FrameDirection direction = FrameDirection::Sent;
    QByteArray bytes;
    QString paramId;
    QString caption;
    QString operation;  // 读, 写, 应答; empty for raw data
    QString value;
    QString reason;  // why a reception is not taken as it stands; empty for a good one
    bool invalid = false;
};

// Decodes a frame the way the dispatcher reads it: a stray reply or one that fails the checks is
// invalid with its reason; user data stays raw.
FrameRow DescribeFrame(const TappedFrame& frame);

QString DirectionText(FrameDirection direction);  // 发, 收
QString HexText(const QByteArray& bytes);         // "4F 3F 2F"
// The row's columns separated by tabs, as copied and logged: time, direction, frame, ParamId,
// caption, operation, value, reason.
QString TraceLine(const FrameRow& row);
// The column titles in the same order.
QStringList TraceColumns();

namespace replyreason {
inline const QString kStray = QStringLiteral("不是所等的应答，丢弃");
inline const QString kJoined = QStringLiteral("多帧相连，只取第一帧");
}  // namespace replyreason

}  // namespace kt83
