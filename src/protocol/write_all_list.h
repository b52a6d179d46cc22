#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "protocol/registry.h"
#include "protocol/run_state.h"
#include "protocol/write_list.h"

namespace kt83 {

// One entry of write-all is the registry row of a writable parameter.
using WriteAllRow = RegistryRow;

inline constexpr int kWriteAllCount = 33;
// Every writable parameter, in the order write-all sends them.
const std::vector<WriteAllRow>& WriteAllRows();

// A line to add to a refusal of a file's text when the file reads as UTF-8 rather than the
// GB2312 parameter files are kept in; empty otherwise.
QString Utf8FileNote(const QByteArray& fileBytes);
// Every entry's ParamId with its text from the table, in write-all's order, each encoded
// (its firstRefusal() names the first text that cannot be written).
WriteList WriteAllEntries(const ParamTable& table);

}  // namespace kt83
