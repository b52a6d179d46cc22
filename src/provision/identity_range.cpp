#include "provision/identity_range.h"

#include <QStringList>

#include "console/echoed_text.h"
#include "protocol/field_checks.h"
#include "protocol/names.h"
#include "protocol/registry.h"

namespace kt83::provision {

bool ParseIdentityRange(const QString& text, IdentityRange& range, QString& error) {
    const QStringList ends = text.split(QLatin1Char('-'));
    if (ends.size() > 2 || text.trimmed().isEmpty()) {
        error = QStringLiteral("--identity 应为一段身份地址，如 1000-1999：%1").arg(EchoedText(text));
        return false;
    }
    int values[2] = {0, 0};
    for (int i = 0; i < ends.size(); ++i) {
        const QString end = ends[i].trimmed();
        // Taken as the identity address field is written.
        const EncodedValue encoded = EncodeOrRefuse(RowOfSlot(slot::IdentityAddress), end);
        if (!encoded.bytes) {
            error = QStringLiteral("--identity %1：").arg(EchoedText(ends[i])) + encoded.refusal;
            return false;
        }
        values[i] = static_cast<int>(DecimalValue(end));
    }
    IdentityRange r{values[0], ends.size() == 2 ? values[1] : values[0]};
    if (r.last < r.first) {
        error = QStringLiteral("--identity 的起点大于终点：%1").arg(EchoedText(text));
        return false;
    }
    range = r;
    return true;
}

}  // namespace kt83::provision
