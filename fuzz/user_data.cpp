// What the far end sends through the module, unwrapped in every application mode, active and
// passive: the data never reaches past the reception, and every field shown fits its place.
#include "protocol/user_data.h"

#include "fuzz_support.h"
#include "protocol/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kt83;
    using fuzz::Require;
    if (size < 1) return 0;
    // First byte: mode (low nibble, beyond the ten codes an unknown text) and passive mode.
    const int mode = data[0] & 0x0F;
    const bool passive = (data[0] & 0x10) != 0;
    const QString modeText = mode < AppModeTexts().size() ? AppModeTexts()[mode] : QString();
    const QByteArray rx = fuzz::Bytes(data + 1, size - 1);

    const ReceivedFields fields = UnwrapReception(rx, passive, modeText);
    if (fields.data) {
        Require(fields.data->size() <= rx.size(), "data longer than the reception");
        Require(rx.contains(*fields.data), "data that is not part of the reception");
        for (DataForm form : {DataForm::Hex, DataForm::Ansi, DataForm::Unicode}) ReceivedDataText(*fields.data, form);
    }
    if (fields.passiveAddress)
        Require(*fields.passiveAddress >= 0 && *fields.passiveAddress <= 65535, "passive address");
    if (fields.identityAddress)
        Require(*fields.identityAddress >= 0 && *fields.identityAddress <= 65535, "identity address");
    if (fields.phone) PhoneNumberBytes(*fields.phone);
    SpacedHex(rx);
    return 0;
}
