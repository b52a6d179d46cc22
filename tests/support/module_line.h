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
    ModuleLine(Session& session, ManualClock& clock, int comNumber);
    // The port is open and the line ready.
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

private:
    Session& session_;
    ManualClock& clock_;
    PtyPair pty_;
    bool ok_ = false;
};

}  // namespace kt83::test
