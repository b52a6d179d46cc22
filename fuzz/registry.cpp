// The registry's decoders over any reception, and its encoders over every ParamId, both from the
// input's own text and from the texts the decoder just stored.
#include "protocol/registry.h"

#include "fuzz_support.h"
#include "protocol/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kt83;
    const QByteArray bytes = fuzz::Bytes(data, size);
    RunState state;
    DecodeReply(state, bytes);
    if (size > 10) FindRow(data[9], data[10]);

    const QString text = QString::fromUtf8(bytes);
    for (const RegistryRow& row : Registry()) {
        const QString paramId = QString::fromLatin1(row.paramId);
        fuzz::Require(FindRowByParamId(paramId) == &row, "row not found by its ParamId");
        EncodeValue(paramId, text);
        EncodeValue(paramId, state.paramText[row.slot]);
    }
    EncodeValue(text, text);
    HexOfNumber(text);
    uint8_t quad[4];
    ParseDottedQuad(text, quad);
    return 0;
}
