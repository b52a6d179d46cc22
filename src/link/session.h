#pragma once

#include <functional>

#include "link/dispatcher.h"
#include "link/fast_line.h"
#include "link/line_owner.h"
#include "link/link_client.h"
#include "link/request_loop.h"
#include "link/serial_link.h"
#include "platform/port_claims.h"
#include "platform/prompts.h"
#include "platform/serial_port.h"
#include "platform/timer.h"
#include "protocol/run_state.h"

namespace kt83 {

// Everything one run of the tool shares: the run state, the serial port with its link, the
// dispatcher, the prompts and the clock the windows' timers run on (nullptr: real time).
// The main window owns one; tests build their own with scripted prompts and, where a sequence
// is checked without waiting, a ManualClock.
class Session {
public:
    explicit Session(Prompts& prompts, ManualClock* clock = nullptr)
        : prompts(prompts),
          clock(clock),
          fastLine(clock),
          link(line.wire(), port, prompts, clock),
          dispatcher(state, line.wire()),
          client(*this) {
        port.setClaims(&claims, QStringLiteral("主窗口"));
        link.setFastLine(&fastLine);
        link.setDispatch([this](const QByteArray& rx) { dispatcher.dispatchReply(rx); });
        dispatcher.setSequenceWaiting([this] { return sequences.busy(); });
        link.setSequenceWaiting([this] { return sequences.busy(); });
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    RunState state;
    Prompts& prompts;
    ManualClock* const clock;
    LineOwner line;
    // The devices the parts of the program hold; the station's ports claim theirs here too.
    PortClaims claims;
    SerialPort port;
    // Off unless kt83ctl or the station turn it on (LinkClient::setFastLine).
    FastLine fastLine;
    SerialLink link;
    Dispatcher dispatcher;
    // The one-shot jobs of kt83ctl and provisioning.
    LinkClient client;
    SequenceMonitor sequences;
    // The main window's save command: page sets, the wizard and write-all save the current
    // parameter file through it.
    std::function<void()> saveCommand;
};

}  // namespace kt83
