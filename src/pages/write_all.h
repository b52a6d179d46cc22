#pragma once

#include <functional>

#include "link/write_all_list.h"
#include "pages/page_factory.h"

namespace kt83 {

class Session;
class SettingsPage;

// Fills the write lists with every writable parameter, in the module's order: a slot whose page
// control carries its mark first takes that control's value, and every entry then writes the
// slot's text. Every text is checked before anything is stored: a text that cannot be encoded
// is refused with one message naming its field, and nothing changes. Saving the file and clearing
// the marks are left to the caller.
bool BuildWriteAllList(Session& session, const std::function<SettingsPage*(PageKind)>& page);

}  // namespace kt83
