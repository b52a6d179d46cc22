/*
 * Converts serial settings between text, termios speed constants and the module's own code bytes.
 * The speed table and the code switch cover different rates: 14400 has a code but no speed
 * constant, 300 and 230400 the reverse. A caller must therefore ask for the one it needs.
 */
#include "lib/line_settings.h"

#include <termios.h>

#include <QStringList>

namespace kt83::sim {

namespace {

struct SpeedRow {
    int baud;
    speed_t constant;
};

// Searched in both directions, so one row serves both lookups. No row has the constant 0, which
// leaves 0 free to mean none.
constexpr SpeedRow kSpeeds[] = {
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

}  // namespace

QString LineSettings::formatText() const {
    return QStringLiteral("%1,%2,%3").arg(QLatin1Char(parity)).arg(dataBits).arg(stopBits);
}

QString LineSettings::settingsText() const { return QStringLiteral("%1,%2").arg(baud).arg(formatText()); }

long long LineSettings::characterTimeNs() const {
    if (baud <= 0) return 0;
    // The product needs 64 bits. 9600,N,8,1 gives 10000000000 / 9600 = 1041666 ns, rounded down.
    return 1000000000LL * bitsPerCharacter() / baud;
}

int LineSettings::formatCode() const {
    if (dataBits != 8) return -1;
    const int parityCode = parity == 'N' ? 0 : parity == 'O' ? 1 : parity == 'E' ? 2 : -1;
    if (parityCode < 0) return -1;
    if (stopBits == 1) return parityCode;
    // Two stop bits shift the parity code by 5, so E,8,2 gives 7.
    if (stopBits == 2) return 5 + parityCode;
    return -1;
}

int LineSettings::baudCode() const {
    switch (baud) {
        case 1200:
            return 3;
        case 2400:
            return 4;
        case 4800:
            return 5;
        case 9600:
            return 6;
        case 14400:
            return 7;
        case 19200:
            return 8;
        case 38400:
            return 9;
        case 57600:
            return 10;
        case 115200:
            return 11;
        default:
            return -1;
    }
}

// Case and outer blanks do not matter, but "N, 8,1" fails on its inner blank. settings is written
// only after every check, and baud is left alone.
bool ParseFormat(const QString& text, LineSettings& settings) {
    const QStringList parts = text.trimmed().toUpper().split(QLatin1Char(','));
    if (parts.size() != 3 || parts[0].size() != 1) return false;
    const char parity = parts[0][0].toLatin1();
    if (parity != 'N' && parity != 'O' && parity != 'E') return false;
    if (parts[1] != QLatin1String("8")) return false;
    bool ok = false;
    const int stop = parts[2].toInt(&ok);
    if (!ok || (stop != 1 && stop != 2)) return false;
    settings.parity = parity;
    settings.dataBits = 8;
    settings.stopBits = stop;
    return true;
}

bool IsSupportedBaud(int baud) { return SpeedConstant(baud) != 0; }

unsigned int SpeedConstant(int baud) {
    for (const SpeedRow& row : kSpeeds)
        if (row.baud == baud) return row.constant;
    return 0;
}

int BaudOfSpeedConstant(unsigned int speed) {
    for (const SpeedRow& row : kSpeeds)
        if (row.constant == speed) return row.baud;
    return 0;
}

}  // namespace kt83::sim
