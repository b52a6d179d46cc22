// The reply dispatcher in every link state. Byte 0 picks the state, byte 1 what the table holds
// before (bit 0: the values that make the server-type recognition fire), the rest is the reception.
#include "link/dispatcher.h"

#include <array>

#include "build_settings.h"
#include "fuzz_support.h"
#include "link/line_state.h"
#include "protocol/reply_parser.h"
#include "protocol/run_state.h"

namespace {

using kt83::LinkState;
// The order is the seed corpus's: byte 0 of each seed picks its state from this list.
constexpr std::array<LinkState, 17> kStates = {LinkState::Idle,
                                               LinkState::Connecting,
                                               LinkState::FullRead,
                                               LinkState::Wizard,
                                               LinkState::SerialAddressQuery,
                                               LinkState::SerialAddressSet,
                                               LinkState::BasicQuery,
                                               LinkState::BasicSet,
                                               LinkState::SerialChannelQuery,
                                               LinkState::SerialChannelSet,
                                               LinkState::GprsQuery,
                                               LinkState::GprsSet,
                                               LinkState::SmsQuery,
                                               LinkState::SmsSet,
                                               LinkState::WriteAll,
                                               LinkState::IdentityChange,
                                               LinkState::Console};

}  // namespace

// Feeds one reception to a fresh dispatcher, counts the signals it emits, then holds them against
// a separate ParseReception of the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kt83;
    // Both header bytes must be there; an input of exactly two is still run, as an empty
    // reception.
    if (size < 2) return 0;
    RunState state;
    LineState line;
    Dispatcher dispatcher(state, line);

    // The remainder makes every byte value a valid index: with 17 states, byte 19 picks index 2,
    // FullRead.
    const LinkState link = kStates[data[0] % kStates.size()];
    line.linkState = link;
    if (data[1] & 1) {
        state.paramText[11] = QStringLiteral("0.0.0.0");
        state.paramText[12] = QStringLiteral("20000");
        state.paramText[16] = QStringLiteral("2573");
    }

    int advances = 0;
    int connects = 0;
    // Connected before dispatchReply so that no signal is missed; without a context object the
    // lambdas run directly inside the emit, so the counts are final when it returns.
    QObject::connect(&dispatcher, &Dispatcher::replyAccepted, [&advances](LinkState) { ++advances; });
    QObject::connect(&dispatcher, &Dispatcher::connected, [&connects] { ++connects; });
    QObject::connect(&dispatcher, &Dispatcher::identityStatus,
                     [](int, const QString& text) { fuzz::Require(!text.isEmpty(), "empty status line"); });
    QObject::connect(&dispatcher, &Dispatcher::unknownIdentityStatus, [](int code) {
        fuzz::Require(!IdentityStatusText(code), "a code with a status line reported as unknown");
    });

    // Cut to the buffer's size, because a longer replacement below would make rxBuffer grow and
    // break the size check.
    const QByteArray rx = fuzz::Bytes(data + 2, size - 2).left(kRxBufferSize);
    // Overwrites the first bytes in place; rxCount, not the buffer's size, tells how many of them
    // belong to this reception.
    line.rxBuffer.replace(0, rx.size(), rx);
    line.rxCount = rx.size();
    dispatcher.dispatchReply();

    // Parsed with the state from before the dispatch, since line.linkState may already be FullRead
    // by now.
    const ReplyEvent event = ParseReception(link, rx);
    fuzz::Require(event.kind != ReplyKind::Invalid || !event.reason.isEmpty(), "invalid reception without a reason");
    fuzz::Require((connects == 1) == (!rx.isEmpty() && event.kind == ReplyKind::ProbeAnswered),
                  "connected other than by the probe's answer");
    fuzz::Require(line.rxBuffer.size() == kRxBufferSize, "receive buffer resized");
    // Two connected signals would read as not connected in the connects == 1 test above, so the
    // upper bound is checked on its own.
    fuzz::Require(advances <= 1 && connects <= 1, "one reception moved a sequence twice");
    // The one permitted change is Connecting to FullRead, and only together with exactly one
    // connected signal.
    fuzz::Require(line.linkState == link ||
                      (link == LinkState::Connecting && line.linkState == LinkState::FullRead && connects == 1),
                  "LinkState changed other than by a connection");
    return 0;
}
