#include "pages/write_all.h"

#include "link/names.h"
#include "link/session.h"
#include "link/write_all_list.h"
#include "pages/settings_page.h"

namespace kt83 {
namespace {

// The page whose controls edit a slot.
PageKind pageOf(int slotNumber) {
    if (slotNumber <= slot::SmsContent) return PageKind::Sms;
    if (slotNumber <= slot::GroupNumber) return PageKind::Gprs;
    if (slotNumber <= slot::PassiveAddress) return PageKind::SerialChannel;
    if (slotNumber <= slot::PhoneNumber) return PageKind::SerialAddress;
    return PageKind::Basic;
}

}  // namespace

bool BuildWriteAllList(Session& session, const std::function<SettingsPage*(PageKind)>& page) {
    RunState& st = session.state;
    ParamTable table = st.ParamText;
    for (const WriteAllRow& row : WriteAllRows()) {
        SettingsPage* source = page(pageOf(row.slot));
        if (!source) continue;
        if (const std::optional<QString> text = source->markedSlotText(row.slot, table)) table[row.slot] = *text;
    }
    const QString refusal = WriteAllRefusal(table);
    if (!refusal.isEmpty()) {
        session.prompts.message(refusal);
        return false;
    }
    st.ParamText = table;
    FillWriteAllLists(st);
    return true;
}

}  // namespace kt83
