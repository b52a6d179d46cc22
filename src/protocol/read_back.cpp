/*
 * Compares the bytes a write sent with the bytes a later read returned, and words the difference
 * for the user. The written text is encoded again through its registry row, and the same row cuts
 * the value out of the reply.
 */
#include "protocol/read_back.h"

#include <QStringList>
#include <algorithm>

#include "protocol/field_checks.h"
#include "protocol/names.h"

namespace kt83 {

namespace {

QString spacedHex(const QByteArray& bytes) {
    return bytes.isEmpty() ? QStringLiteral("无数据") : QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString shown(const QString& text, const QByteArray& bytes) {
    if (text.isEmpty()) return spacedHex(bytes) + QStringLiteral("（无对应文本）");
    return QStringLiteral("“%1”（%2）").arg(text, spacedHex(bytes));
}

}  // namespace

std::optional<QString> ReadBackDifference(const RegistryRow& row, const QString& writtenText, const QByteArray& reply,
                                          const QString& lengthText) {
    const QByteArray sent = EncodeOrRefuse(row, writtenText).bytes.value_or(QByteArray());
    const QByteArray got = ValueBytesOf(row, reply);
    // An empty cut means the reply is too short for its value, which does not count as agreement.
    bool agree = !got.isEmpty() && got == sent;
    if (row.slot == slot::SmsContent && !got.isEmpty()) {
        const qint64 length = std::clamp<qint64>(DecimalValue(lengthText), 0, 4);
        // With length 2, sent 12 34 agrees with 12 34 00 00. With only 12 sent, the size test
        // fails.
        agree = sent.left(length).size() == length && got.left(length) == sent.left(length);
    }
    if (agree) return std::nullopt;
    const QString gotText = DecodedTextOf(row, reply);
    return QStringLiteral("%1写入%2，读回%3")
        .arg(NamedParam(QLatin1String(row.paramId)), shown(TextAfterWrite(row, writtenText), sent),
             shown(gotText, got));
}

}  // namespace kt83
