#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "platform/port_map.h"

namespace kt83 {

struct RunState;

// One entry of the port choice: its name ("COM3", or empty when the machine has no port) and the
// device behind it, shown as the entry's tooltip.
struct PortChoice {
    QString name;
    QString device;
};

// The port choices for a set of COM ports: "COM<n>" in ascending number order; a single empty
// entry when there is none, so the port list is never empty.
QVector<PortChoice> PortChoices(const QVector<ComPort>& ports);
// The same for the ports of this machine and its port map.
QVector<PortChoice> PortChoices();

// The port names of this machine, as listed in the connect dialog.
QStringList EnumSerialPorts();

// The number in a port name: the piece after the last "COM" as an integer. *ok is false when that
// piece is no number (the empty entry of a machine without ports); the result is then 0.
int16_t PortNumberOf(const QString& name, bool* ok = nullptr);

// The baud and format texts the connect dialog and the serial channel page choose from.
const QStringList& BaudTexts();
const QStringList& FormatTexts();

// Fills PortList, BaudList and FormatList (each ending in the automatic entry), clears the
// try-counts and ParamChanged and builds QueryIdList.
void BuildConnectTables(RunState& state, const QVector<PortChoice>& ports);
void BuildConnectTables(RunState& state);

}  // namespace kt83
