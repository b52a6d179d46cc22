/*
 * Moves the numbered slots between the table in RunState and the bytes of the parameter file.
 * Loading merges the file into the table; saving reads the file afresh and sets the slots in that
 * text, so lines changed on disk since the load are kept unless they are slot keys.
 */
#include "paramfile/param_file.h"

#include "paramfile/file_ini.h"
#include "paramfile/profile_text.h"

namespace kt83 {

void StoreParamSlots(std::array<QString, kParamSlotCount>& table, const QByteArray& fileBytes) {
    const ProfileText text(fileBytes);
    for (int n = 0; n < kParamSlotCount; ++n) {
        const std::optional<QString> value = text.value(kParamFileSection, QString::number(n));
        // An empty value counts like a missing key, so a slot saved empty does not clear text the
        // table holds at a later load.
        if (value && !value->isEmpty()) table[n] = *value;
    }
}

QByteArray WithParamSlots(const QByteArray& fileBytes, const std::array<QString, kParamSlotCount>& table) {
    ProfileText text(fileBytes);
    for (int n = 0; n < kParamSlotCount; ++n) text.setValue(kParamFileSection, QString::number(n), table[n]);
    return text.bytes();
}

std::optional<ParamFileError> LoadParamFile(RunState& state) {
    QByteArray bytes;
    QString reason;
    switch (ReadWholeFile(state.paramFilePath, bytes, reason)) {
        case FileReadResult::Failed:
            return ParamFileError{state.paramFilePath, reason};
        case FileReadResult::Missing:
            return std::nullopt;
        case FileReadResult::Read:
            break;
    }
    StoreParamSlots(state.paramText, bytes);
    return std::nullopt;
}

std::optional<ParamFileError> SaveParamFile(const RunState& state) {
    if (!state.paramFileOpen) return std::nullopt;
    QByteArray bytes;
    QString reason;
    // Replacing a file that could not be read would lose its other lines.
    if (ReadWholeFile(state.paramFilePath, bytes, reason) == FileReadResult::Failed) {
        return ParamFileError{state.paramFilePath, reason};
    }
    // For a missing file bytes is still empty here, so the first save builds the text from the
    // slots alone.
    if (!ReplaceWholeFile(state.paramFilePath, WithParamSlots(bytes, state.paramText), reason)) {
        return ParamFileError{state.paramFilePath, reason};
    }
    return std::nullopt;
}

}  // namespace kt83
