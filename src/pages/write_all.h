#pragma once

#include <functional>
#include <optional>

#include "pages/page_factory.h"
#include "protocol/write_all_list.h"

namespace kt83 {

class Session;
class SettingsPage;

// The writes of every writable parameter, in the module's order: a slot whose page
// control carries its mark first takes that control's value, and every entry then writes the
// slot's text. Texts are checked before anything is stored (with the port open all of them, with
// it closed only those taken from the pages): the first that cannot be encoded is refused with one
// message naming its field and quoting the text, nothing changes and nullopt is returned. Saving
// the file and clearing the marks are left to the caller.
std::optional<WriteList> BuildWriteAllList(Session& session, const std::function<SettingsPage*(PageKind)>& page);

}  // namespace kt83
