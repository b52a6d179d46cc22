/*
 * Turns the machine's serial ports into display names sorted by number and fills the RunState
 * lists of ports, baud rates and formats. Ports flow from ComPorts() through PortChoices into
 * BuildConnectTables, which ends each list with kAutoDetect and zeroes its try count. The
 * overloads without a port argument enumerate afresh on each call, while a caller that already
 * holds the choices passes them in.
 */
#include "connect/port_discovery.h"

#include <algorithm>

#include "link/registry.h"
#include "link/run_state.h"

namespace kt83 {

QVector<PortChoice> PortChoices(const QVector<ComPort>& ports) {
    QVector<ComPort> sorted = ports;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ComPort& a, const ComPort& b) { return a.number < b.number; });
    QVector<PortChoice> result;
    for (const ComPort& p : sorted) result.push_back({QStringLiteral("COM%1").arg(p.number), p.device});
    // With no ports the result still holds one blank entry, so callers can count on at least one
    // row.
    if (result.isEmpty()) result.push_back({QString(), QString()});
    return result;
}

QVector<PortChoice> PortChoices() { return PortChoices(ComPorts()); }

QStringList EnumSerialPorts() {
    QStringList names;
    for (const PortChoice& c : PortChoices()) names << c.name;
    return names;
}

int16_t PortNumberOf(const QString& name, bool* ok) {
    // Text without "COM" splits to itself, so "COM12" and "12" both give 12. "COM" alone leaves an
    // empty string, which does not convert: the result is 0 with ok false, whereas "COM0" gives 0
    // with ok true.
    const QString last = name.split(QStringLiteral("COM")).last();
    bool converted = false;
    const int number = last.toInt(&converted);
    const bool valid = converted && number >= INT16_MIN && number <= INT16_MAX;
    if (ok) *ok = valid;
    return valid ? static_cast<int16_t>(number) : 0;
}

const QStringList& BaudTexts() {
    static const QStringList texts = {QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
                                      QStringLiteral("9600"),  QStringLiteral("14400"), QStringLiteral("19200"),
                                      QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
    return texts;
}

const QStringList& FormatTexts() {
    static const QStringList texts = {QStringLiteral("N,8,1"), QStringLiteral("N,8,2"), QStringLiteral("O,8,1"),
                                      QStringLiteral("O,8,2"), QStringLiteral("E,8,1"), QStringLiteral("E,8,2")};
    return texts;
}

void BuildConnectTables(RunState& state, const QVector<PortChoice>& ports) {
    BuildQueryIdList(state);

    state.PortList.clear();
    for (const PortChoice& c : ports) state.PortList << c.name;
    // An empty vector passed in gets the blank row too, so kAutoDetect is never the first entry.
    if (state.PortList.isEmpty()) state.PortList << QString();
    state.PortList << kAutoDetect;
    state.PortTryCount = 0;

    state.BaudList = BaudTexts();
    state.BaudList << kAutoDetect;
    state.BaudTryCount = 0;

    state.FormatList = FormatTexts();
    state.FormatList << kAutoDetect;
    state.FormatTryCount = 0;

    state.ParamChanged = false;
}

void BuildConnectTables(RunState& state) { BuildConnectTables(state, PortChoices()); }

}  // namespace kt83
