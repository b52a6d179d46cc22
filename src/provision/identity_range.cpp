#include "provision/identity_range.h"

#include <QStringList>

#include "link/field_checks.h"
#include "link/names.h"
#include "link/registry.h"

namespace kt83::provision {

namespace {

// The address is written as the identity address field is: its field kind decides what it takes.
FieldKind identityKind() {
    for (const RegistryRow& row : Registry()) {
        if (row.slot == slot::IdentityAddress && row.field) return *row.field;
    }
    return FieldKind::Word;
}

QString identityName() {
    for (const RegistryRow& row : Registry()) {
        if (row.slot == slot::IdentityAddress) return FieldName(QString::fromUtf8(row.caption));
    }
    return QString();
}

}  // namespace

bool ParseIdentityRange(const QString& text, IdentityRange& range, QString& error) {
    const QStringList ends = text.split(QLatin1Char('-'));
    const FieldKind kind = identityKind();
    if (ends.size() > 2 || text.trimmed().isEmpty()) {
        error = QStringLiteral("--identity 应为一段身份地址，如 1000-1999：%1").arg(text);
        return false;
    }
    int values[2] = {0, 0};
    for (int i = 0; i < ends.size(); ++i) {
        const QString end = ends[i].trimmed();
        // The field takes blanks around a number; a range end must be digits only.
        bool digitsOnly = !end.isEmpty();
        for (const QChar c : end) digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digitsOnly || !KindAccepts(kind, end)) {
            error = QStringLiteral("--identity：") + QuotedRefusal(identityName(), ends[i], RuleFor(kind));
            return false;
        }
        values[i] = static_cast<int>(DecimalValue(end));
    }
    IdentityRange r{values[0], ends.size() == 2 ? values[1] : values[0]};
    if (r.last < r.first) {
        error = QStringLiteral("--identity 的起点大于终点：%1").arg(text);
        return false;
    }
    range = r;
    return true;
}

}  // namespace kt83::provision
