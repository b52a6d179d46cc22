#pragma once

#include <QString>

namespace kt83::sim {

// The serial settings the module answers on: baud rate and character format, as a settings text
// like 9600,N,8,1 shows them.
struct LineSettings {
    int baud = 9600;
    char parity = 'N';  // N, O or E
    int dataBits = 8;
    int stopBits = 1;  // 1 or 2

    // "N,8,1"
    QString formatText() const;
    // "9600,N,8,1"
    QString settingsText() const;
    // Bits one character takes on the line: start bit, 8 data bits, stop bits (10 or 11). The
    // parity bit is not counted; it is invisible on a pseudo-terminal anyway.
    int bitsPerCharacter() const { return 1 + dataBits + stopBits; }
    // Line time of one character in nanoseconds.
    long long characterTimeNs() const;
    // The module's own codes for parameter 000E00: format byte, baud byte; -1 when the setting
    // has no code in the parameter tables.
    int formatCode() const;
    int baudCode() const;
};

// Parses "P,8,S" (P one of N, O, E; 8 data bits; S 1 or 2) into the format fields of settings.
bool ParseFormat(const QString& text, LineSettings& settings);

// Whether the baud rate is one a POSIX terminal can be set to (300 ... 230400).
bool IsSupportedBaud(int baud);

// The termios speed constant (B9600 ...) for a baud rate, 0 when there is none.
unsigned int SpeedConstant(int baud);
// The baud rate of a termios speed constant, 0 when unknown.
int BaudOfSpeedConstant(unsigned int speed);

}  // namespace kt83::sim
