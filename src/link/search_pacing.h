#pragma once

#include <QString>
#include <functional>

namespace kt83 {

// How a connection search walks its candidates. The default is the connect dialog's: one
// candidate per second, the first a second after the start, a candidate whose port cannot be
// opened using up its second like any other.
struct SearchPacing {
    // How long a candidate waits for its answer, from its settings text ("9600,N,8,1").
    using WaitFor = std::function<int(const QString& settings)>;

    // Empty: a full search interval per candidate.
    WaitFor waitFor;
    // When set, a candidate whose answer has begun to arrive gets this long from then on, so the
    // first wait need only cover the start of an answer.
    WaitFor answerWaitFor;
    // The first candidate at start() rather than one interval later.
    bool firstAtOnce = false;
    // A candidate whose port could not be opened or set hands on to the next at once: nothing was
    // sent, so there is no answer to wait for.
    bool skipUnopened = false;
    // A lone candidate (port, baud rate and format all given) is asked this many times, a wait
    // apart, on the port it opened, before the search fails. A search of several candidates asks
    // each once, whatever is set here.
    int probeAttempts = 1;

    // Ports searched side by side, each on a session of its own (kt83ctl, the station): every
    // candidate as soon as the one before is done with.
    static SearchPacing sideBySide() {
        SearchPacing pacing;
        pacing.firstAtOnce = true;
        pacing.skipUnopened = true;
        return pacing;
    }
};

}  // namespace kt83
