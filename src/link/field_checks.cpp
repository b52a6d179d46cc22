#include "link/field_checks.h"

#include <limits>

#include "console/gb2312.h"
#include "link/registry.h"

namespace kt83 {
namespace {

bool isDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

}  // namespace

QString FieldName(const QString& caption) {
    QString name = caption;
    name.remove(QLatin1Char(' '));
    name.remove(QStringLiteral("："));
    name.remove(QLatin1Char(':'));
    return name;
}

qint64 DecimalValue(const QString& text) {
    const QString digits = text.trimmed();
    if (!isDigits(digits)) return -1;
    // More digits than any field holds: out of every range, without overflowing.
    if (digits.size() > 12) return std::numeric_limits<qint64>::max();
    return digits.toLongLong();
}

QByteArray NumberBytes(const QString& text, int width) {
    const qint64 value = DecimalValue(text);
    if (value < 0) return QByteArray();
    QByteArray bytes;
    for (int i = width - 1; i >= 0; --i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

bool KindAccepts(FieldKind kind, const QString& text) {
    switch (kind) {
        case FieldKind::Byte: {
            const qint64 v = DecimalValue(text);
            return v >= 0 && v <= 255;
        }
        case FieldKind::Word: {
            const qint64 v = DecimalValue(text);
            return v >= 0 && v <= 65535;
        }
        case FieldKind::PhoneNumber:
            return text.size() == 11 && isDigits(text);
        case FieldKind::DottedQuad: {
            uint8_t quad[4];
            return ParseDottedQuad(text, quad);
        }
        case FieldKind::DomainName:
            return text.size() <= kMaxDomainNameLength;
        case FieldKind::HexDigits:
            for (const QChar c : text) {
                if (HexDigitValue(c) < 0) return false;
            }
            return true;
    }
    return true;
}

QString RuleFor(FieldKind kind) {
    switch (kind) {
        case FieldKind::Byte:
            return QStringLiteral("应在0到255之间！");
        case FieldKind::Word:
            return QStringLiteral("应在0到65535之间！");
        case FieldKind::PhoneNumber:
            return QStringLiteral("应为11位数字！");
        case FieldKind::DottedQuad:
            return QStringLiteral("应为四段0到255之间的数字，如192.168.1.10！");
        case FieldKind::DomainName:
            return QStringLiteral("不能超过%1个字符！").arg(kMaxDomainNameLength);
        case FieldKind::HexDigits:
            return QStringLiteral("应为十六进制数字！");
    }
    return QString();
}

QString RefusalFor(const QString& name, FieldKind kind, const QString& text) {
    return KindAccepts(kind, text) ? QString() : name + RuleFor(kind);
}

QString QuotedRefusal(const QString& name, const QString& text, const QString& rule) {
    if (text.isEmpty()) return name + QStringLiteral("未填写，") + rule;
    return name + QStringLiteral("“") + text + QStringLiteral("”") + rule;
}

}  // namespace kt83
