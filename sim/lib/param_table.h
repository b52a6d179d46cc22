#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "lib/line_settings.h"

namespace kt83::sim {

// One parameter the module keeps: its ParamId, the bytes of its value in the reply layout,
// and how a write of it is framed and checked. This table is the module's own and is
// written independently of the tool's registry, so that a mistake in one is not mirrored here.
struct ParamSpec {
    QString id;          // "000F02"
    int identifier = 0;  // 0x000F
    int subCode = 0;     // 0x02
    QByteArray factory;  // factory value, exactly as a read reply carries it from offset 12 on
    enum class Kind {
        Fixed,   // value always factory.size() bytes
        UpTo,    // a write carries 0 .. factory.size() bytes; the rest of the value is zero
        Domain,  // a length byte n, then n bytes
    } kind = Kind::Fixed;
    bool writable = true;  // false: a write is acknowledged but leaves the value unchanged
};

// The reply code the module puts into the operation byte of every reply (the tool accepts 3 ... 255).
inline constexpr quint8 kReplyCode = 0x03;

// Frame head of requests and replies: marker 4F 3F 2F 1F 5F 6F, then 00 04.
QByteArray FrameHead();
// After the head: the identifier (high byte first), the sub-code, the operation (in a reply, the
// reply code), then the value. The module keeps its own copy of the layout, apart from the tool's.
inline constexpr int kIdentifierAt = 8;
inline constexpr int kSubCodeAt = 10;
inline constexpr int kOperationAt = 11;
inline constexpr int kValueAt = 12;

// Every parameter the tool keeps a slot for (the 40 slots' ParamIds, including 000810,
// 000811 and 000812 for slots 25-27), in registry order.
const QVector<ParamSpec>& ParamTable();

// The row for a ParamId (case-insensitive), or nullptr.
const ParamSpec* FindParam(const QString& paramId);
const ParamSpec* FindParam(int identifier, int subCode);

// "000F02" from identifier 0x000F and sub-code 0x02 (upper-case hex).
QString ParamIdOf(int identifier, int subCode);

// Whether value bytes are a valid write value for the row (right length; for a domain name the
// length byte agrees with the bytes that follow it).
bool IsValidWriteValue(const ParamSpec& spec, const QByteArray& value);

// The value a valid write stores (UpTo values are padded with zero bytes to their full size).
QByteArray StoredWriteValue(const ParamSpec& spec, const QByteArray& value);

// The factory value of a row for a module started on the given line settings: 000E00 carries
// the codes of those settings when both have a code, else the table's 00 06 (N,8,1 at 9600).
QByteArray FactoryValue(const ParamSpec& spec, const LineSettings& line);

}  // namespace kt83::sim
