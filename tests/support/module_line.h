#pragma once

#include <QByteArray>
#include <memory>

#include "support/pty_pair.h"

namespace kt83 {
class ManualClock;
class Session;
}  // namespace kt83

namespace kt83::test {

// The test as the module: a pseudo-terminal opened at 9600,N,8,1 through the session's real
// serial port, with the session's timers on the test clock.
class ModuleLine {
public:
    // Who opens the session's port on the line: the line itself, at 9600,N,8,1, or the tool, as
    // its connection search does when it tries the line's COM number.
    enum class Opening { Now, ByTheTool };

    ModuleLine(Session& session, ManualClock& clock, int comNumber, Opening opening = Opening::Now);
    // The line is ready (and with Opening::Now the port open).
    bool ok() const { return ok_; }
    PtyPair& pty() { return pty_; }

    // What the tool wrote: the port writes from the event loop, so it runs while reading.
    QByteArray sent(int ms = 300);
    // The next frame the tool writes, taken as soon as the line falls quiet after it (the port
    // writes a frame at once): for tests that take many frames one by one.
    QByteArray nextFrame(int ms = 300);
    // Feeds bytes as the module would and lets the quiet time pass on the test clock; false when
    // they never arrived.
    bool reply(const QByteArray& bytes);
    // Feeds bytes and waits until the tool has taken them in, without letting any virtual time
    // pass: the reception is still open. False when they never arrived.
    bool arrive(const QByteArray& bytes);

private:
    Session& session_;
    ManualClock& clock_;
    PtyPair pty_;
    bool ok_ = false;
};

}  // namespace kt83::test
