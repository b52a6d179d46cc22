#include "support/module_line.h"

#include "link/session.h"
#include "platform/timer.h"
#include "support/module_session.h"
#include "support/qt_wait.h"

namespace kt83::test {

ModuleLine::ModuleLine(Session& session, ManualClock& clock, int comNumber, Opening opening)
    : session_(session), clock_(clock), pty_(comNumber) {
    if (!pty_.ok()) return;
    ok_ = opening == Opening::ByTheTool || OpenSessionOn(session_, pty_.comNumber());
}

QByteArray ModuleLine::sent(int ms) {
    QByteArray out;
    waitUntil(
        [&] {
            out += pty_.read(5);
            return !out.isEmpty();
        },
        ms);
    pump(20);
    return out + pty_.read(5);
}

QByteArray ModuleLine::nextFrame(int ms) {
    QByteArray out;
    waitUntil(
        [&] {
            out += pty_.read(1, 2);
            return !out.isEmpty();
        },
        ms);
    if (out.isEmpty()) return out;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const QByteArray more = pty_.read(2, 2);
        if (more.isEmpty()) return out;
        out += more;
    }
}

bool ModuleLine::arrive(const QByteArray& bytes) {
    pty_.write(bytes);
    return waitUntil([&] { return session_.line.wire().rxCount >= bytes.size(); }, 2000);
}

bool ModuleLine::reply(const QByteArray& bytes) {
    if (!arrive(bytes)) return false;
    clock_.advance(100);
    return true;
}

}  // namespace kt83::test
