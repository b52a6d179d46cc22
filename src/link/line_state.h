#pragma once

#include <QByteArray>

#include "protocol/names.h"

namespace kt83 {

inline constexpr int kRxBufferSize = 1001;

// The protocol's state of one line: who owns it, the reception being assembled, the last frame
// sent and the reply awaited. Only the link's own parts (the line's owner, the serial link, the
// dispatcher) hold it; the run state keeps the module's values, not the protocol. Member names
// follow the protocol's vocabulary.
struct LineState {
    LineState() : rxBuffer(kRxBufferSize, '\0') {}

    // What the dispatcher is waiting for. Never reset when a job ends.
    ::kt83::LinkState linkState = ::kt83::LinkState::Connecting;
    QByteArray rxBuffer;  // always kRxBufferSize bytes; only the first rxCount belong to the reception
    int rxCount = 0;
    QByteArray txBuffer;  // copy of the last frame handed to the port
    // Identifier low byte and sub-code (request bytes 9 and 10) of the request the running job
    // waits on; only a reply that carries them moves the job on. Empty: none.
    QByteArray awaitedReply;
    // The job that took the line last (its identity only), or nullptr: the dispatcher leaves the
    // reply a job awaits to that job, which reports its value to whoever presents it.
    const void* holder = nullptr;

    QByteArray reception() const { return rxBuffer.left(rxCount); }
};

}  // namespace kt83
