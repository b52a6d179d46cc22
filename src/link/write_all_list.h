#pragma once

#include <QString>
#include <array>
#include <optional>

#include "link/field_checks.h"
#include "link/run_state.h"

namespace kt83 {

// One entry of write-all: the parameter, the slot whose text it writes, and the caption and kind
// of the field that edits it (no kind: every text encodes).
struct WriteAllRow {
    const char* paramId;
    int slot;
    const char* caption;
    std::optional<FieldKind> kind;
};

inline constexpr int kWriteAllCount = 33;
// Every writable parameter, in the order write-all sends them.
const std::array<WriteAllRow, kWriteAllCount>& WriteAllRows();

// The refusal for the first entry whose slot text cannot be written, or an empty text.
QString WriteAllRefusal(const ParamTable& table);
// Fills WriteIdList, WriteValueList and WriteCount with every entry's ParamId and slot text.
void FillWriteAllLists(RunState& state);

}  // namespace kt83
