#include "cli/ctl_values.h"

#include "link/field_checks.h"
#include "link/frame.h"
#include "link/names.h"
#include "link/registry.h"
#include "link/run_state.h"
#include "link/write_all_list.h"

namespace kt83::cli {

namespace {

const WriteAllRow* writableRow(const QString& paramId) {
    for (const WriteAllRow& row : WriteAllRows()) {
        if (paramId == QLatin1String(row.paramId)) return &row;
    }
    return nullptr;
}

QStringList nonEmpty(const QStringList& texts) {
    QStringList out;
    for (const QString& t : texts) {
        if (!t.isEmpty()) out << t;
    }
    return out;
}

}  // namespace

ParamIdArg ParseParamIdArg(const QString& text) {
    ParamIdArg arg;
    arg.paramId = text.trimmed().toUpper();
    ParamIdParts parts;
    if (!SplitParamId(arg.paramId, parts)) {
        arg.refusal = QStringLiteral("参数编号无效：%1（应为六位十六进制数字，如000E02）").arg(text);
        return arg;
    }
    arg.row = FindRowByParamId(arg.paramId);
    if (!arg.row) arg.refusal = QStringLiteral("参数编号无效：%1（模块没有这个参数）").arg(text);
    return arg;
}

QString CaptionOf(const QString& paramId) {
    const RegistryRow* row = FindRowByParamId(paramId);
    return row ? FieldName(QString::fromUtf8(row->caption)) : QString();
}

QStringList ChoiceTexts(const QString& paramId) {
    const RegistryRow* row = FindRowByParamId(paramId);
    if (!row) return {};
    switch (row->kind) {
        case ValueKind::OnOff:
            return {kOn, kOff};
        case ValueKind::NetworkMode:
            return {kNetworkTcp, kNetworkUdp};
        case ValueKind::ChannelMode:
            return ChannelModeTexts();
        case ValueKind::ServerType:
            return ServerTypeTexts();
        case ValueKind::AppMode:
            return nonEmpty(AppModeTexts());
        case ValueKind::AddressType:
            return AddressTypeTexts();
        case ValueKind::SerialFormat: {
            // The serial page's two lists together: six-digit baud text, then the format.
            QStringList texts;
            for (const QString& baud : nonEmpty(BaudCodeTexts())) {
                for (const QString& format : nonEmpty(FormatCodeTexts())) texts << baud + format;
            }
            return texts;
        }
        default:
            return {};
    }
}

QString SetRefusal(const QString& paramId, const QString& text) {
    const WriteAllRow* row = writableRow(paramId);
    if (!row) return QStringLiteral("参数%1只能查询，不能设置！").arg(paramId);
    const QString name = FieldName(QString::fromUtf8(row->caption));
    const QStringList choices = ChoiceTexts(paramId);
    if (!choices.isEmpty()) {
        if (choices.contains(text)) return QString();
        if (row->slot == slot::SerialFormat) {
            return QStringLiteral("%1应为六位波特率加格式，如009600N,8,1！").arg(name);
        }
        return QStringLiteral("%1只能是：%2").arg(name, choices.join(QLatin1Char(' ')));
    }
    // The page's check passes any run of hex digits; the module takes exactly four bytes.
    if (row->slot == slot::GroupNumber) {
        const bool fits = text.size() == 8 && RefusalFor(name, FieldKind::HexDigits, text).isEmpty();
        return fits ? QString() : name + QStringLiteral("应为8位十六进制数字，如000001F4！");
    }
    if (row->field) {
        QString refusal = RefusalFor(name, *row->field, text);
        if (!refusal.isEmpty()) return refusal;
    }
    if (!EncodeValue(paramId, text)) return name + QStringLiteral("的值无法写入模块！");
    return QString();
}

}  // namespace kt83::cli
