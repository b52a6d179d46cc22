#pragma once

#include <QByteArray>
#include <QString>

namespace kt83 {

// How a field's text must read for its value to be encoded.
enum class FieldKind {
    Byte,         // 0..255
    Word,         // 0..65535
    PhoneNumber,  // 11 decimal digits
    DottedQuad,   // a.b.c.d, each 0..255
    DomainName,   // at most what one request carries
    HexDigits,    // hexadecimal digits only
};

// The longest domain name one request can carry: the work buffer less header, operation and
// length byte.
inline constexpr int kMaxDomainNameLength = 88;

// The field's caption as the messages name it: without blanks and the closing colon.
QString FieldName(const QString& caption);
// Whether the kind takes the text.
bool KindAccepts(FieldKind kind, const QString& text);
// What the kind asks of a text, as the refusals word it after the field's name ("应在0到255之间！").
QString RuleFor(FieldKind kind);
// The refusal for a text that the kind cannot encode, or an empty text when it can.
QString RefusalFor(const QString& name, FieldKind kind, const QString& text);
// A refusal that also quotes the text it refuses: "<name>“<text>”<rule>", or "<name>未填写，<rule>"
// for an empty text.
QString QuotedRefusal(const QString& name, const QString& text, const QString& rule);
// A decimal text (blanks around it allowed) as a number, or -1.
qint64 DecimalValue(const QString& text);
// The value bytes of a number written as width bytes, high byte first; empty for a non-number.
QByteArray NumberBytes(const QString& text, int width);

}  // namespace kt83
