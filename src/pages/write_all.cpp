#include "pages/write_all.h"

#include "link/session.h"
#include "pages/settings_page.h"
#include "paramfile/file_ini.h"
#include "protocol/names.h"
#include "protocol/write_all_list.h"

namespace kt83 {
namespace {

// The page whose controls edit a slot.
// A slot text that came from the current file may be unreadable because of how the file was saved.
QString currentFileNote(const RunState& st) {
    if (!st.paramFileOpen || st.paramFilePath.isEmpty()) return QString();
    QByteArray bytes;
    QString reason;
    if (ReadWholeFile(st.paramFilePath, bytes, reason) != FileReadResult::Read) return QString();
    return Utf8FileNote(bytes);
}

}  // namespace

std::optional<WriteList> BuildWriteAllList(Session& session, const std::function<SettingsPage*(PageKind)>& page) {
    RunState& st = session.state;
    ParamTable table = st.paramText;
    // With the port closed nothing goes on the line: only what the user typed is held to its rule.
    const bool sending = session.port.isOpen();
    for (const WriteAllRow& row : WriteAllRows()) {
        SettingsPage* source = page(row.page);
        const std::optional<QString> marked = source ? source->markedSlotText(row.slot, table) : std::nullopt;
        if (marked) table[row.slot] = *marked;
        if (!marked && !sending) continue;
        QString refusal = EncodeOrRefuse(row, table[row.slot]).refusal;
        if (refusal.isEmpty()) continue;
        if (!marked) refusal += currentFileNote(st);
        session.prompts.message(refusal);
        return std::nullopt;
    }
    st.paramText = table;
    return WriteAllEntries(table);
}

}  // namespace kt83
