// The reply dispatcher in every link state. Byte 0 picks the state, byte 1 what the table holds
// before (bit 0: the values that make the server-type recognition fire), the rest is the reception.
#include "link/dispatcher.h"

#include <array>

#include "build_settings.h"
#include "fuzz_support.h"
#include "link/run_state.h"

namespace {

constexpr std::array<int16_t, 17> kStates = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 51, 100};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kt83;
    if (size < 2) return 0;
    RunState state;
    fuzz::SilentPrompts prompts;
    Dispatcher dispatcher(state, prompts);

    const int16_t link = kStates[data[0] % kStates.size()];
    state.LinkState = link;
    if (data[1] & 1) {
        state.ParamText[11] = QStringLiteral("0.0.0.0");
        state.ParamText[12] = QStringLiteral("20000");
        state.ParamText[16] = QStringLiteral("2573");
    }

    int advances = 0;
    int connects = 0;
    for (const int16_t s : kStates) dispatcher.setAdvance(s, [&advances] { ++advances; });
    dispatcher.setConnectSuccess([&connects] { ++connects; });
    dispatcher.setIdentityStatus([](int, const QString& text) { fuzz::Require(!text.isEmpty(), "empty status line"); });
    dispatcher.setConsoleReceive([](auto&&...) {});

    const QByteArray rx = fuzz::Bytes(data + 2, size - 2).left(kRxBufferSize);
    state.RxBuffer.replace(0, rx.size(), rx);
    state.RxCount = rx.size();
    dispatcher.DispatchReply();

    fuzz::Require(state.RxBuffer.size() == kRxBufferSize, "receive buffer resized");
    fuzz::Require(advances <= 1 && connects <= 1, "one reception moved a sequence twice");
    fuzz::Require(state.LinkState == link || (link == 0 && state.LinkState == 1 && connects == 1),
                  "LinkState changed other than by a connection");
    return 0;
}
