/*
 * Keeps the last good connection in the settings file and turns it back into a search candidate.
 * save() writes through QSettings, while load() parses the file directly; both accept only values
 * that pass usable(), as does fromConnection(). RememberedCandidate() then looks the device up
 * among the listed ports and builds the candidate under its present number, which
 * WithRememberedFirst() moves to the front.
 */
#include "link/remembered_port.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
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
constexpr int kDecimal = 10;

bool usable(const RememberedPort& p) {
    return p.device.startsWith(QLatin1Char('/')) && p.number >= 1 && p.number <= kHighestComNumber &&
           BaudTexts().contains(p.baud) && FormatTexts().contains(p.format);
}

// QSettings keeps what it once read of a file for as long as the file's size and time look the
// same, so a change made by another program within the file system's clock step would go unseen.
// The connection's four keys are read from the file itself.
QHash<QString, QString> readConnectionKeys(const QString& path) {
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return keys;
    // The part of the key before the slash, "connection", is also the section name in the file.
    const QString section = kDeviceKey.section(QLatin1Char('/'), 0, 0);
    bool inSection = false;
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            inSection = QString::fromUtf8(line.mid(1, line.size() - 2)) == section;
            continue;
        }
        const int equals = line.indexOf('=');
        // Skips lines of other sections, lines without an equals sign and lines with an empty key.
        if (!inSection || equals <= 0) continue;
        QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        // QSettings puts quotes around a string that holds commas: format="E,8,2" is stored here
        // as connection/format with the value E,8,2.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        keys.insert(section + QLatin1Char('/') + QString::fromUtf8(line.left(equals)).trimmed(), value);
    }
    return keys;
}

}  // namespace

QString RememberedPortStore::filePath() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication).fileName();
}

std::optional<RememberedPort> RememberedPortStore::load() {
    const QHash<QString, QString> keys = readConnectionKeys(filePath());
    RememberedPort p;
    p.device = keys.value(kDeviceKey);
    bool ok = false;
    p.number = keys.value(kNumberKey).toInt(&ok, kDecimal);
    p.baud = keys.value(kBaudKey);
    p.format = keys.value(kFormatKey);
    // A missing file or key gives an empty text, which fails the number conversion or usable(), so
    // a partial entry is never returned.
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
        // The values are written out now, so that status() can tell whether the write worked.
        settings.sync();
        return settings.status() == QSettings::NoError;
    };
    if (write()) return true;
    // QSettings will not write over a file it cannot read: start that file afresh.
    const QString path = filePath();
    // Only an existing regular file is removed, and everything else it held goes with it. The
    // write is then tried just once more.
    if (!QFileInfo(path).isFile() || !QFile::remove(path)) return false;
    return write();
}

std::optional<RememberedPort> RememberedPortStore::fromConnection(int number, const QString& device,
                                                                  const QString& settings) {
    // Splits at the first comma only, as the format has commas of its own: "115200,E,8,2" gives
    // baud "115200" and format "E,8,2".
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
    // Number 2 is padded with zeros to "002", and with the settings text it becomes
    // "002115200,E,8,2". The text must match the search's candidates exactly, or
    // WithRememberedFirst() will not find it.
    return QStringLiteral("%1").arg(*number, kCandidatePortDigits, kDecimal, QLatin1Char('0')) + port->settingsText();
}

QStringList WithRememberedFirst(QStringList candidates, const QString& remembered) {
    // Position 0 is already first and -1 means not found, so both leave the order alone.
    const int at = remembered.isEmpty() ? -1 : candidates.indexOf(remembered);
    if (at > 0) candidates.move(at, 0);
    return candidates;
}

}  // namespace kt83
