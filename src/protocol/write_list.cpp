#include "protocol/write_list.h"

#include "protocol/registry.h"

namespace kt83 {

void WriteList::append(const QString& paramId, const QString& text) {
    paramIds.append(paramId);
    texts.append(text);
    const RegistryRow* row = FindRowByParamId(paramId);
    const QString notOurs = QStringLiteral("不是模块的参数！");
    EncodedValue encoded = row ? EncodeOrRefuse(*row, text)
                               : EncodedValue{std::nullopt, QStringLiteral("参数%1").arg(paramId) + notOurs, notOurs};
    values_.push_back(std::move(encoded.bytes));
    refusals_.append(encoded.refusal);
}

std::optional<QByteArray> WriteList::valueAt(int index) const {
    if (index < 0 || index >= static_cast<int>(values_.size())) return std::nullopt;
    return values_[static_cast<size_t>(index)];
}

QString WriteList::firstRefusal() const {
    for (const QString& refusal : refusals_) {
        if (!refusal.isEmpty()) return refusal;
    }
    return QString();
}

}  // namespace kt83
