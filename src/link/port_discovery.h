#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "platform/port_map.h"

namespace kt83 {

struct RunState;
class Session;

// One entry of the port choice: its name ("COM3", or empty when the machine has no port) and the
// device behind it, shown as the entry's tooltip.
struct PortChoice {
    QString name;
    QString device;

    bool operator==(const PortChoice& other) const { return name == other.name && device == other.device; }
    bool operator!=(const PortChoice& other) const { return !(*this == other); }
};

// The port choices for a set of COM ports: "COM<n>" in ascending number order; a single empty
// entry when there is none, so the port list is never empty.
QVector<PortChoice> PortChoices(const QVector<ComPort>& ports);
// The same for the ports of this machine and its port map.
QVector<PortChoice> PortChoices();

// The port names of this machine, as listed in the connect dialog.
QStringList EnumSerialPorts();

// The highest COM number a port can have.
inline constexpr int kHighestComNumber = 255;
// A search candidate begins with its port number in this many digits, zero-padded.
inline constexpr int kCandidatePortDigits = 3;

// The number in a port name: the piece after the last "COM" as an integer. *ok is false when that
// piece is no number (the empty entry of a machine without ports); the result is then 0.
int16_t PortNumberOf(const QString& name, bool* ok = nullptr);

// The baud and format texts the connect dialog and the serial channel page choose from.
const QStringList& BaudTexts();
const QStringList& FormatTexts();

// Fills portList from the port choices, then "自动识别".
void SetPortTable(RunState& state, const QVector<PortChoice>& ports);

// The port entry to show after the port list changed from `before` to `after` while `selected` was
// shown: the same device under whatever number it has now (a real port's number moves when a
// lower one goes), "自动识别" when that was chosen, otherwise the first entry.
QString ChoiceToKeep(const QVector<PortChoice>& before, const QString& selected, const QVector<PortChoice>& after);

// Fills portList, baudList and formatList (each ending in the automatic entry), clears the
// try-counts and paramChanged.
void BuildConnectTables(RunState& state, const QVector<PortChoice>& ports);
void BuildConnectTables(RunState& state);

// The automatic search ("自动识别"), shared by the connect dialog and the command-line program.
inline constexpr int kSearchIntervalMs = 1000;  // one candidate per second

// The values a choice stands for: every entry of its table before "自动识别" when the choice is
// that entry, otherwise the choice alone.
QStringList ValuesToTry(const QString& choice, const QStringList& table);
// The candidates in search order, ports outermost, then baud rates, then formats: each the port
// number as three digits followed by the settings text ("0039600,N,8,1").
QStringList BuildCandidateList(const QStringList& ports, const QStringList& bauds, const QStringList& formats);
// Reopens the port on a candidate (quiet time from its baud rate) and sends the probe, the read
// request for the full read's first ParamId (the version). False when the candidate could not be opened; a device that
// refused us for lack of permission is added to deniedDevices once.
bool TryCandidate(Session& session, const QString& candidate, QStringList* deniedDevices = nullptr);
// Sends the probe again on the candidate TryCandidate opened.
void SendProbe(Session& session);
// How to get access to the devices that refused us.
QString AccessHelpText(const QStringList& deniedDevices);

}  // namespace kt83
