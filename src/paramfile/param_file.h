#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

#include "protocol/run_state.h"

namespace kt83 {

inline const QString kParamFileSection = QStringLiteral("KT83");

// Why a parameter file could not be read or written.
struct ParamFileError {
    QString path;
    QString reason;
};

// Slots whose key holds a non-empty value take it; the others keep their text.
void StoreParamSlots(std::array<QString, kParamSlotCount>& table, const QByteArray& fileBytes);
// The file's bytes with keys "0".."49" of section "KT83" set from the table; every other line of
// the old file stays as it was.
QByteArray WithParamSlots(const QByteArray& fileBytes, const std::array<QString, kParamSlotCount>& table);

// Reads the file at paramFilePath into paramText. A file that does not exist yet is no error and
// changes nothing.
std::optional<ParamFileError> LoadParamFile(RunState& state);
// Writes paramText into the file at paramFilePath in one replacement of the whole file; does
// nothing while no file is current.
std::optional<ParamFileError> SaveParamFile(const RunState& state);

}  // namespace kt83
