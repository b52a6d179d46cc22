/*
 * Turns the machine's serial ports into the choices of the connect tables, and chosen values into
 * connection attempts. PortChoices() feeds BuildConnectTables(), which fills the lists in
 * RunState; ValuesToTry() expands a choice against such a list, and BuildCandidateList() combines
 * the expanded ports, bauds and formats into strings. TryCandidate() takes one string apart again,
 * so both functions must agree on its fixed-width port prefix. It only opens the port and sends
 * the probe; the reply is not awaited here.
 */
#include "link/port_discovery.h"

#include <QFileInfo>
#include <algorithm>

#include "link/session.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/run_state.h"

namespace kt83 {

QVector<PortChoice> PortChoices(const QVector<ComPort>& ports) {
    QVector<ComPort> sorted = ports;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ComPort& a, const ComPort& b) { return a.number < b.number; });
    QVector<PortChoice> result;
    for (const ComPort& p : sorted) result.push_back({QStringLiteral("COM%1").arg(p.number), p.device});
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
    // "COM12" splits into an empty piece and "12", giving 12; a bare "12" gives the same. An empty
    // name fails the conversion and returns 0, which only *ok tells apart from a real 0.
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

void SetPortTable(RunState& state, const QVector<PortChoice>& ports) {
    state.portList.clear();
    for (const PortChoice& c : ports) state.portList << c.name;
    // Keeps at least one entry ahead of the automatic one, even when the caller passes no ports.
    if (state.portList.isEmpty()) state.portList << QString();
    state.portList << kAutoDetect;
}

QString ChoiceToKeep(const QVector<PortChoice>& before, const QString& selected, const QVector<PortChoice>& after) {
    if (selected == kAutoDetect) return kAutoDetect;
    for (const PortChoice& was : before) {
        // Entries without a device are skipped, so the placeholder of a machine without ports
        // never matches by its empty device. Example: the selected COM4 is matched by its device,
        // and if that device is now listed as COM3, "COM3" is returned.
        if (was.name != selected || was.device.isEmpty()) continue;
        for (const PortChoice& now : after) {
            if (now.device == was.device) return now.name;
        }
    }
    return after.isEmpty() ? QString() : after.first().name;
}

void BuildConnectTables(RunState& state, const QVector<PortChoice>& ports) {
    SetPortTable(state, ports);
    state.portTryCount = 0;

    state.baudList = BaudTexts();
    state.baudList << kAutoDetect;
    state.baudTryCount = 0;

    state.formatList = FormatTexts();
    state.formatList << kAutoDetect;
    state.formatTryCount = 0;

    state.paramChanged = false;
}

void BuildConnectTables(RunState& state) { BuildConnectTables(state, PortChoices()); }

QStringList ValuesToTry(const QString& choice, const QStringList& table) {
    if (choice != kAutoDetect) return {choice};
    QStringList all = table;
    // The automatic entry is dropped only from the end of the table, where the table builders put
    // it; left in, it would become a candidate's port, baud or format text.
    if (!all.isEmpty() && all.last() == kAutoDetect) all.removeLast();
    return all;
}

// The list is the full product, with the format changing fastest: one port with all 9 bauds and 6
// formats gives 54 candidates, about 54 seconds at kSearchIntervalMs each.
QStringList BuildCandidateList(const QStringList& ports, const QStringList& bauds, const QStringList& formats) {
    QStringList candidates;
    for (const QString& port : ports) {
        bool ok = false;
        int number = PortNumberOf(port, &ok);
        // No usable number (the empty entry): port 0, which no device answers to.
        if (!ok || number < 0 || number > kHighestComNumber) number = 0;
        // The padding makes the string divisible again: without it "39600" could be port 3 at 9600
        // or port 39 at 600, while "0039600" is plainly port 3.
        const QString prefix = QStringLiteral("%1").arg(number, kCandidatePortDigits, 10, QLatin1Char('0'));
        for (const QString& baud : bauds) {
            for (const QString& format : formats) candidates << prefix + baud + QLatin1Char(',') + format;
        }
    }
    return candidates;
}

void SendProbe(Session& session) { session.link.sendFrame(ReadRequest(FullReadIds().first())); }

bool TryCandidate(Session& session, const QString& candidate, QStringList* deniedDevices) {
    SerialPort& port = session.port;
    // The session's one port object serves every candidate in turn, so the previous one is closed
    // before the number and settings change.
    if (port.isOpen()) port.close();
    // Set before the probe goes out, so that its reply is timed for this candidate's baud rate.
    session.link.setQuietTime(SerialLink::quietTimeFor(candidate.mid(kCandidatePortDigits)));

    bool ok = false;
    const int number = candidate.left(kCandidatePortDigits).toInt(&ok);
    if (!ok) return false;
    port.setPortNumber(number);
    if (!port.setSettingsText(candidate.mid(kCandidatePortDigits))) return false;
    if (!port.open()) {
        // One device comes up again for each baud and format tried, so the contains() check keeps
        // it to a single entry. Other open errors only return false.
        if (deniedDevices && port.lastOpenError() == SerialPort::OpenError::AccessDenied &&
            !port.lastDevice().isEmpty() && !deniedDevices->contains(port.lastDevice())) {
            deniedDevices->append(port.lastDevice());
        }
        return false;
    }
    SendProbe(session);
    // True means the port opened and the probe was handed to the link, not that a module answered.
    return true;
}

QString AccessHelpText(const QStringList& deniedDevices) {
    QStringList lines;
    for (const QString& device : deniedDevices) {
        const QString group = QFileInfo(device).group();
        // A device whose group name cannot be determined is listed by its path alone.
        lines << (group.isEmpty() ? device : QStringLiteral("%1（属组：%2）").arg(device, group));
    }
    return QStringLiteral(
               "没有权限打开以下串口设备：\n%1\n\n"
               "请把当前用户加入设备所属的用户组（例如 dialout，可执行 sudo usermod -aG dialout 用户名），"
               "然后注销并重新登录，再连接模块。")
        .arg(lines.join(QLatin1Char('\n')));
}

}  // namespace kt83
