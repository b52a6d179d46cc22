#pragma once

#include <QString>
#include <QStringList>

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

// The texts a parameter edited by a list, option or check box can take; empty for a text field.
QStringList ChoiceTexts(const QString& paramId);

// The refusal for writing text to paramId, with the checks of the page that edits it, or an
// empty text when it may be sent.
QString SetRefusal(const QString& paramId, const QString& text);

}  // namespace kt83::cli
