#include "protocol/write_all_list.h"

#include "console/gb2312.h"
#include "protocol/registry.h"

namespace kt83 {

const std::vector<WriteAllRow>& WriteAllRows() {
    static const std::vector<WriteAllRow> rows = [] {
        std::vector<WriteAllRow> writable;
        for (const RegistryRow& row : Registry()) {
            if (row.writable) writable.push_back(row);
        }
        return writable;
    }();
    return rows;
}

QString Utf8FileNote(const QByteArray& fileBytes) {
    if (!LooksLikeUtf8(fileBytes)) return QString();
    return QStringLiteral("\n参数文件似为UTF-8编码，应以GB2312编码保存！");
}

WriteList WriteAllEntries(const ParamTable& table) {
    WriteList list;
    for (const WriteAllRow& row : WriteAllRows()) list.append(QLatin1String(row.paramId), table[row.slot]);
    return list;
}

}  // namespace kt83
