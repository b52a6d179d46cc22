#pragma once

#include "link/names.h"
#include "link/run_state.h"

namespace kt83 {

// Who owns the line, and so what a reception means: the one place outside the dispatcher and
// the sequences that changes LinkState. Windows and programs say what they start, never which
// state that is.
class LineOwner {
public:
    explicit LineOwner(RunState& state) : state_(state) {}

    // The connection probe: an answer to it is the connect success.
    void awaitProbe() { state_.LinkState = LinkState::Connecting; }
    // Nothing is awaited: every reception, a late answer included, is ignored unchecked.
    void release() { state_.LinkState = LinkState::Idle; }
    // The module's answer was taken by hand (outside the dialog): the full read owns the line.
    void takeForFullRead() { state_.LinkState = LinkState::FullRead; }
    // User data: every reception goes to the test console unchecked.
    void openConsole() { state_.LinkState = LinkState::Console; }
    // The identity-change application: replies are decoded, nothing is moved on.
    void awaitIdentityStatus() { state_.LinkState = LinkState::IdentityChange; }
    // A sequence takes the line in its own state.
    void takeFor(LinkState sequenceState) { state_.LinkState = sequenceState; }

private:
    RunState& state_;
};

}  // namespace kt83
