/*
 * Collects the registry's writable parameters into one list, checks the texts a write-all would
 * send and loads them into the run state. The list is built once, and both the check and the fill
 * walk it, so refusals and sent entries follow the same order. Filling checks nothing itself: a
 * caller that wants no unwritable text in the lists has to run the check first.
 */
#include "link/write_all_list.h"

#include "console/gb2312.h"
#include "link/names.h"
#include "link/registry.h"

namespace kt83 {
namespace {

// What the entry asks of its text, worded after the field's name.
QString ruleFor(const WriteAllRow& row) {
    const QString paramId = QLatin1String(row.paramId);
    // The slots with wording of their own come first, so it wins over a list of allowed texts or a
    // field rule.
    if (row.slot == slot::SerialFormat) return QStringLiteral("应为六位波特率加格式，如009600N,8,1！");
    if (row.slot == slot::GroupNumber) return QStringLiteral("应为8位十六进制数字！");
    if (row.slot == slot::SmsContent) return QStringLiteral("应为0、2、4、6或8位十六进制数字！");
    const QStringList texts = WritableTexts(paramId);
    if (!texts.isEmpty())
        return QStringLiteral("应为以下之一：") + texts.join(QStringLiteral("、")) + QStringLiteral("！");
    if (row.field) return RuleFor(*row.field);
    return QStringLiteral("无法写入模块！");
}

}  // namespace

const std::vector<WriteAllRow>& WriteAllRows() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid.
    static const std::vector<WriteAllRow> rows = [] {
        std::vector<WriteAllRow> writable;
        for (const RegistryRow& row : Registry()) {
            if (row.writable) writable.push_back(row);
        }
        return writable;
    }();
    return rows;
}

QString WriteAllEntryRefusal(const WriteAllRow& row, const QString& text) {
    // The field's own rule first: the encoding takes a longer domain name than a request carries.
    const bool fieldTakesIt = !row.field || KindAccepts(*row.field, text);
    // Both the field and the encoding must accept the text; an empty result means it can be
    // written.
    if (fieldTakesIt && EncodeValue(QLatin1String(row.paramId), text)) return QString();
    return QuotedRefusal(FieldName(QString::fromUtf8(row.caption)), text, ruleFor(row));
}

QString WriteAllRefusal(const ParamTable& table) {
    for (const WriteAllRow& row : WriteAllRows()) {
        QString refusal = WriteAllEntryRefusal(row, table[row.slot]);
        if (!refusal.isEmpty()) return refusal;
    }
    return QString();
}

QString Utf8FileNote(const QByteArray& fileBytes) {
    if (!LooksLikeUtf8(fileBytes)) return QString();
    // The leading line break lets the note follow directly after another message.
    return QStringLiteral("\n参数文件似为UTF-8编码，应以GB2312编码保存！");
}

void FillWriteAllLists(RunState& state) {
    // Starting from empty makes a repeated call replace the lists; index i in both then belongs to
    // one row.
    state.WriteCount = 0;
    state.WriteIdList.clear();
    state.WriteValueList.clear();
    for (const WriteAllRow& row : WriteAllRows()) {
        state.WriteIdList.append(QLatin1String(row.paramId));
        state.WriteValueList.append(state.ParamText[row.slot]);
        ++state.WriteCount;
    }
}

}  // namespace kt83
