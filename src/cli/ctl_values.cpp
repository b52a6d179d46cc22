/*
 * Turns a typed parameter number into its registry row or a refusal message, and looks up captions
 * by the same registry.
 */
#include "cli/ctl_values.h"

#include "console/echoed_text.h"
#include "protocol/frame.h"
#include "protocol/registry.h"

namespace kt83::cli {

ParamIdArg ParseParamIdArg(const QString& text) {
    ParamIdArg arg;
    arg.paramId = text.trimmed().toUpper();
    ParamIdParts parts;
    // Both refusals quote the text as typed, shortened by EchoedText(), not the trimmed upper-case
    // form used for the lookup.
    if (!SplitParamId(arg.paramId, parts)) {
        arg.refusal = QStringLiteral("参数编号无效：%1（应为六位十六进制数字，如000E02）").arg(EchoedText(text));
        return arg;
    }
    arg.row = FindRowByParamId(arg.paramId);
    if (!arg.row) arg.refusal = QStringLiteral("参数编号无效：%1（模块没有这个参数）").arg(EchoedText(text));
    return arg;
}

QString CaptionOf(const QString& paramId) {
    const RegistryRow* row = FindRowByParamId(paramId);
    return row ? FieldNameOf(*row) : QString();
}

}  // namespace kt83::cli
