#pragma once

#include <QString>

namespace kt83 {
struct RegistryRow;
}

namespace kt83::cli {

// A ParamId as typed (any case) in its canonical upper-case form, or the refusal for one that
// names no parameter of the registry.
struct ParamIdArg {
    QString paramId;
    const RegistryRow* row = nullptr;
    QString refusal;
};
ParamIdArg ParseParamIdArg(const QString& text);

// The caption of a parameter's field, as the messages name it (blanks and colon removed); empty
// for the switches that no page shows.
QString CaptionOf(const QString& paramId);

}  // namespace kt83::cli
