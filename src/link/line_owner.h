#pragma once

#include "link/line_state.h"
#include "protocol/names.h"

namespace kt83 {

// Who owns the line, and so what a reception means: the one place outside the dispatcher and
// the sequences that changes LinkState. Windows and programs say what they start, never which
// state that is. A job that takes the line is its owner by identity: a reply moves only the job
// that owns the line, even where two jobs share a state.
class LineOwner {
public:
    // The connection probe: an answer to it is the connect success.
    void awaitProbe() { take(LinkState::Connecting); }
    // Nothing is awaited: every reception, a late answer included, is ignored unchecked.
    void release() { take(LinkState::Idle); }
    // User data: every reception goes to the test console unchecked.
    void openConsole() { take(LinkState::Console); }
    // The identity-change application: replies are decoded, nothing is moved on.
    void awaitIdentityStatus() { take(LinkState::IdentityChange); }
    // The presence probe: nothing is awaited or decoded; any bytes tell it the module is there.
    void watchPresence(const void* probe) { take(LinkState::Idle, probe); }
    // A job takes the line in its own state.
    void takeFor(LinkState jobState, const void* job) { take(jobState, job); }
    // The job that took the line last, or nullptr when no job holds it.
    const void* job() const { return state_.holder; }
    bool heldBy(const void* job) const { return job && state_.holder == job; }
    ::kt83::LinkState linkState() const { return state_.linkState; }

    // The line's protocol state, for the link's own parts (serial link, dispatcher).
    LineState& wire() { return state_; }
    const LineState& wire() const { return state_; }

private:
    void take(LinkState state, const void* job = nullptr) {
        state_.linkState = state;
        state_.holder = job;
    }

    LineState state_;
};

}  // namespace kt83
