#pragma once

#include <QHash>
#include <QPair>
#include <QString>

namespace kt83 {

// Which part of the program holds which serial device. Two parts reading one device would each
// take the other's bytes, so a part opens a device only when no other part holds it. A holder may
// claim one device several times (the station for its run, its port each time it opens); the
// device is free again once every claim is released.
class PortClaims {
public:
    // False when another holder has the device.
    bool claim(const QString& device, const QString& holder);
    void release(const QString& device, const QString& holder);
    // Who holds the device (as the messages name it), empty when nobody.
    QString holderOf(const QString& device) const;

private:
    // Links and relative names of one device are one key.
    static QString key(const QString& device);

    QHash<QString, QPair<QString, int>> holders_;  // device -> holder and its number of claims
};

// The refusal a part shows when the device of a port is held by another.
QString PortHeldText(const QString& port, const QString& holder);

}  // namespace kt83
