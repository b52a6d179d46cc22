/*
 * Builds the table from COM numbers to device paths out of two sources: COM<n> links in a per-user
 * folder and the serial ports Qt reports. A link keeps the number in its name, and the reported
 * devices fill the gaps from 1 upward. LinkedPort does not check the folder itself, so its callers
 * here call PortMapDirTrusted first. No result is cached: each lookup reads the folder again.
 */
#include "platform/port_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSet>
#include <algorithm>
#include <optional>

namespace kt83 {

QString PortMapDir() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return QString::fromLocal8Bit(runtime) + QStringLiteral("/kt83/ports");
    return QStringLiteral("/tmp/kt83-%1/ports").arg(getuid());
}

bool PortMapDirTrusted(const QString& dir) {
    struct stat st {};
    // lstat does not follow a link in the last path component, so a symbolic link standing in the
    // folder's place fails the S_ISDIR test.
    if (lstat(QFile::encodeName(dir).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool EnsurePortMapDir(const QString& dir) {
    // Create each missing level privately so that /tmp/kt83-<uid> is not left open to others.
    const QStringList parts = dir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        // The result of mkdir is not looked at; if a level could not be made, the folder is
        // missing and the check after the loop returns false.
        if (!QFileInfo::exists(path)) mkdir(QFile::encodeName(path).constData(), 0700);
    }
    return PortMapDirTrusted(dir);
}

std::optional<ComPort> LinkedPort(const QString& dir, int number) {
    if (number < 1 || number > 255) return std::nullopt;
    const QFileInfo info(dir + QStringLiteral("/COM%1").arg(number));
    if (!info.isSymLink()) return std::nullopt;
    // The canonical path is empty for a link whose target is gone, so a dangling link counts as no
    // port.
    const QString target = info.canonicalFilePath();
    struct stat st {};
    if (target.isEmpty() || stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return std::nullopt;
    return ComPort{number, target};
}

QVector<ComPort> LinkedPorts(const QString& dir) {
    QVector<ComPort> result;
    if (!PortMapDirTrusted(dir)) return result;
    // No leading zero is accepted, so COM07 cannot be a second name for COM7. COM256 to COM999
    // match here but are turned down by LinkedPort.
    static const QRegularExpression name(QStringLiteral("^COM([1-9][0-9]{0,2})$"));
    const QStringList entries = QDir(dir).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const auto m = name.match(entry);
        if (!m.hasMatch()) continue;
        if (const auto linked = LinkedPort(dir, m.captured(1).toInt())) result.push_back(*linked);
    }
    std::sort(result.begin(), result.end(), [](const ComPort& a, const ComPort& b) { return a.number < b.number; });
    return result;
}

QVector<QString> SystemSerialDevices() {
    auto rank = [](const QString& name) {
        if (name.startsWith(QLatin1String("ttyS"))) return 0;
        if (name.startsWith(QLatin1String("ttyUSB"))) return 1;
        if (name.startsWith(QLatin1String("ttyACM"))) return 2;
        return 3;
    };
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    std::stable_sort(ports.begin(), ports.end(), [&](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        const int ra = rank(a.portName()), rb = rank(b.portName());
        if (ra != rb) return ra < rb;
        // ttyS2 before ttyS10
        static const QRegularExpression digits(QStringLiteral("(\\d+)$"));
        const auto ma = digits.match(a.portName()), mb = digits.match(b.portName());
        // Numbers are compared only when the text before them is equal; otherwise the names are
        // compared as plain text.
        const QString sa = a.portName().left(ma.capturedStart(1)), sb = b.portName().left(mb.capturedStart(1));
        if (ma.hasMatch() && mb.hasMatch() && sa == sb) return ma.captured(1).toInt() < mb.captured(1).toInt();
        return a.portName() < b.portName();
    });
    QVector<QString> result;
    for (const QSerialPortInfo& p : ports) {
        const QString path = p.systemLocation();
        if (!result.contains(path)) result.push_back(path);
    }
    return result;
}

QVector<ComPort> ComPorts(const QString& dir, const QVector<QString>& systemDevices) {
    QVector<ComPort> result = LinkedPorts(dir);
    QSet<int> taken;
    QSet<QString> named;
    for (const ComPort& p : result) {
        taken.insert(p.number);
        named.insert(p.device);
    }
    int next = 1;
    for (const QString& device : systemDevices) {
        const QString canonical = QFileInfo(device).canonicalFilePath();
        // Links carry canonical paths, so the device is brought to the same form before the
        // comparison. A device a link names uses up no number here.
        if (named.contains(canonical.isEmpty() ? device : canonical)) continue;
        while (taken.contains(next)) ++next;
        // With links on COM1 and COM3 and two unlinked devices, the first device gets 2 and the
        // second skips 3 and gets 4. Devices left over after 255 are not listed.
        if (next > 255) break;
        taken.insert(next);
        result.push_back({next, device});
    }
    std::sort(result.begin(), result.end(), [](const ComPort& a, const ComPort& b) { return a.number < b.number; });
    return result;
}

QVector<ComPort> ComPorts() { return ComPorts(PortMapDir(), SystemSerialDevices()); }

QString DeviceForCom(int number) {
    // A link claims its number before any real device does, so a live link answers alone and the
    // system's port list (slow to build) is only read for the numbers real devices take.
    const QString dir = PortMapDir();
    if (PortMapDirTrusted(dir)) {
        if (const auto linked = LinkedPort(dir, number)) return linked->device;
    }
    for (const ComPort& p : ComPorts()) {
        if (p.number == number) return p.device;
    }
    return QString();
}

}  // namespace kt83
