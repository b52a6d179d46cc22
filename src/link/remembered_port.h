#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "platform/port_map.h"

namespace kt83 {

// The last connection that succeeded: port, baud rate and format, kept in the user's
// configuration so that the next start tries it first. Shared by the window and kt83ctl.
struct RememberedPort {
    QString device;  // the device path; the port counts as present only while it is listed
    int number = 0;  // the COM number it had
    QString baud;    // "115200"
    QString format;  // "E,8,2"

    QString settingsText() const { return baud + QLatin1Char(',') + format; }
};

// QSettings in the platform's usual place (organisation and application "kt83"). A file that is
// damaged, unreadable or holds values no port can use reads as nothing remembered.
class RememberedPortStore {
public:
    static std::optional<RememberedPort> load();
    // Replaces what was remembered, a damaged file included; false when it could not be written.
    static bool save(const RememberedPort& port);
    // Whether a connection on this port and settings text may be remembered (a listed COM port).
    static std::optional<RememberedPort> fromConnection(int number, const QString& device, const QString& settings);
    static QString filePath();
};

// The remembered port's COM number among the ports listed now (found by its device, since
// numbers follow the port map); nullopt when the device is no longer listed.
std::optional<int> PresentNumber(const RememberedPort& port, const QVector<ComPort>& ports);

// The remembered candidate ("002115200,E,8,2") when its port is listed; empty otherwise.
QString RememberedCandidate(const std::optional<RememberedPort>& port, const QVector<ComPort>& ports);

// The search order with the remembered candidate first: when the candidates hold it, it moves to
// the front and the rest keep their order; otherwise the list is left as it is.
QStringList WithRememberedFirst(QStringList candidates, const QString& remembered);

}  // namespace kt83
