#include "link/remembered_port.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "link/port_discovery.h"

namespace kt83 {

namespace {

const QString kOrganisation = QStringLiteral("kt83");
const QString kApplication = QStringLiteral("kt83");
const QString kDeviceKey = QStringLiteral("connection/device");
const QString kNumberKey = QStringLiteral("connection/port");
const QString kBaudKey = QStringLiteral("connection/baud");
const QString kFormatKey = QStringLiteral("connection/format");
constexpr int kHighestComNumber = 255;
constexpr int kDecimal = 10;

bool usable(const RememberedPort& p) {
    return p.device.startsWith(QLatin1Char('/')) && p.number >= 1 && p.number <= kHighestComNumber &&
           BaudTexts().contains(p.baud) && FormatTexts().contains(p.format);
}

}  // namespace

QString RememberedPortStore::filePath() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication).fileName();
}

std::optional<RememberedPort> RememberedPortStore::load() {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
    if (settings.status() != QSettings::NoError) return std::nullopt;
    RememberedPort p;
    p.device = settings.value(kDeviceKey).toString();
    bool ok = false;
    p.number = settings.value(kNumberKey).toString().toInt(&ok);
    p.baud = settings.value(kBaudKey).toString();
    p.format = settings.value(kFormatKey).toString();
    if (!ok || !usable(p)) return std::nullopt;
    return p;
}

bool RememberedPortStore::save(const RememberedPort& port) {
    if (!usable(port)) return false;
    const auto write = [&port] {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
        settings.setValue(kDeviceKey, port.device);
        settings.setValue(kNumberKey, port.number);
        settings.setValue(kBaudKey, port.baud);
        settings.setValue(kFormatKey, port.format);
        settings.sync();
        return settings.status() == QSettings::NoError;
    };
    if (write()) return true;
    // QSettings will not write over a file it cannot read: start that file afresh.
    const QString path = filePath();
    if (!QFileInfo(path).isFile() || !QFile::remove(path)) return false;
    return write();
}

std::optional<RememberedPort> RememberedPortStore::fromConnection(int number, const QString& device,
                                                                  const QString& settings) {
    const int comma = settings.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    RememberedPort p{device, number, settings.left(comma), settings.mid(comma + 1)};
    if (!usable(p)) return std::nullopt;
    return p;
}

std::optional<int> PresentNumber(const RememberedPort& port, const QVector<ComPort>& ports) {
    for (const ComPort& p : ports) {
        if (p.device == port.device) return p.number;
    }
    return std::nullopt;
}

QString RememberedCandidate(const std::optional<RememberedPort>& port, const QVector<ComPort>& ports) {
    if (!port) return QString();
    const std::optional<int> number = PresentNumber(*port, ports);
    if (!number) return QString();
    return QStringLiteral("%1").arg(*number, 3, kDecimal, QLatin1Char('0')) + port->settingsText();
}

QStringList WithRememberedFirst(QStringList candidates, const QString& remembered) {
    const int at = remembered.isEmpty() ? -1 : candidates.indexOf(remembered);
    if (at > 0) candidates.move(at, 0);
    return candidates;
}

}  // namespace kt83
