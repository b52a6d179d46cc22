#pragma once

#include <QString>
#include <QVector>
#include <optional>

namespace kt83 {

// COM numbers on this platform. Links named COM1..COM255 in the port-map folder name a device
// (like a DOS device table); real ports from the system's list take the lowest numbers no link
// has taken.
struct ComPort {
    int number = 0;
    QString device;  // absolute device path, e.g. /dev/ttyUSB0
};

// $XDG_RUNTIME_DIR/kt83/ports, or /tmp/kt83-<uid>/ports when that variable is unset.
QString PortMapDir();

// Whether the folder may be trusted: it belongs to this user and others cannot write to it.
bool PortMapDirTrusted(const QString& dir);

// Creates the folder (mode 0700 for the parts we create); false when it cannot be made trusted.
bool EnsurePortMapDir(const QString& dir);

// The link COM<number> of the port-map folder when it points to a character device.
std::optional<ComPort> LinkedPort(const QString& dir, int number);
// Links of the port-map folder that point to character devices, keyed by number.
QVector<ComPort> LinkedPorts(const QString& dir);

// Real serial devices in the order ttyS, ttyUSB, ttyACM, others; each once, given as paths.
QVector<QString> SystemSerialDevices();

// Every COM port, ascending by number: links first claim their numbers, real devices then take
// the lowest free ones. A real device that a link already names is not listed twice.
QVector<ComPort> ComPorts(const QString& dir, const QVector<QString>& systemDevices);
QVector<ComPort> ComPorts();

// Device for a COM number, or an empty text when no port has that number.
QString DeviceForCom(int number);

}  // namespace kt83
