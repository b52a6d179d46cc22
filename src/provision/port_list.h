#pragma once

#include <QString>
#include <QStringList>

namespace kt83::provision {

// -p for provisioning: "COM1-COM8", "COM1,COM3,COM5-COM8", device paths among them
// ("/dev/ttyUSB0"). The ports in the order given, each once, COM names upper-case. False with a
// one-line error.
bool ParsePortList(const QString& text, QStringList& ports, QString& error);

}  // namespace kt83::provision
