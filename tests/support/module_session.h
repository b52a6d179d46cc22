#pragma once

// A session opened on a simulated module as the connection search leaves it when it found the
// module: the port number, the line settings and the quiet time of that baud rate. Header-only,
// so that benchmarks and tools use it without the test library.

#include <QString>

#include "lib/server.h"
#include "link/serial_link.h"
#include "link/session.h"

namespace kt83::test {

inline const QString kModuleSettings = QStringLiteral("9600,N,8,1");

// False when the settings are refused or the port does not open.
inline bool OpenSessionOn(Session& session, int comNumber, const QString& settings = kModuleSettings) {
    session.port.setPortNumber(comNumber);
    if (!session.port.setSettingsText(settings) || !session.port.open()) return false;
    session.link.setQuietTime(SerialLink::quietTimeFor(settings.section(QLatin1Char(','), 0, 0)));
    return true;
}

inline bool OpenSessionOn(Session& session, const sim::Server& module, const QString& settings = kModuleSettings) {
    return OpenSessionOn(session, module.comNumber(), settings);
}

}  // namespace kt83::test
