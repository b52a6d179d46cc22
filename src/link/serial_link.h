#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <functional>

#include "link/frame_tap.h"
#include "link/receive_assembly.h"
#include "platform/timer.h"
#include "protocol/frame.h"

namespace kt83 {

class FastLine;
struct LineState;
class Prompts;
class SerialPort;

// The receive side and the sender of the serial link: bytes from the port are collected into
// rxBuffer until the line has been quiet for the quiet time, then the reception is handed on.
class SerialLink : public QObject {
    Q_OBJECT
public:
    SerialLink(LineState& state, SerialPort& port, Prompts& prompts, ManualClock* clock = nullptr,
               QObject* parent = nullptr);

    // Called with each complete reception, once: rxCount is cleared before the call, so bytes
    // arriving under a message box the dispatch opens start a reception of their own.
    void setDispatch(std::function<void(const QByteArray&)> dispatch) { dispatch_ = std::move(dispatch); }

    // Copies the first length bytes into txBuffer and writes them when the port is open. A frame
    // longer than the buffer it was built in (capacity: requests use the work buffer, the test
    // console a larger one of its own) cannot exist and is refused.
    void sendFrame(const QByteArray& buffer, int length, int capacity = kWorkBufferSize);
    void sendFrame(const QByteArray& frame) { sendFrame(frame, frame.size()); }
    // Sends a sequence's request and makes it the one whose reply the sequence waits for.
    void sendRequest(const QByteArray& frame);

    // Who watches the frames (not owned); nullptr: nobody, and the link does nothing for it.
    void setListener(FrameListener* listener) { listener_ = listener; }
    FrameListener* listener() const { return listener_; }
    // Whether a sequence waits for its reply, as the dispatcher asks it, for the frames' listener.
    void setSequenceWaiting(std::function<bool()> waiting) { sequenceWaiting_ = std::move(waiting); }

    // The session's fast line (not owned): while it is active a reply ends as soon as it is whole.
    void setFastLine(FastLine* fast) { fast_ = fast; }

    // Quiet time from a baud text: 300 ms for 1200, 200 ms for 2400, 100 ms otherwise.
    static int quietTimeFor(const QString& baudText);
    void setQuietTime(int ms);
    int quietTime() const { return quietMs_; }

    // The main window's receive timer (Timer1).
    Timer& receiveTimer() { return receiveTimer_; }
    SerialPort& port() { return port_; }

private:
    // Takes everything the port has waiting into the reception and restarts the quiet time.
    void onReadyRead();
    void onQuiet();
    // The fast line's framing of what is held: whole replies go at once, the rest waits.
    void frameFast();
    void armQuiet(int ms);
    // The fast line: bytes still held after a whole reply when a request leaves are a reception
    // of their own, handed on before the request goes.
    void endHeldReception();
    void deliver(const QByteArray& rx);
    qint64 nowMs() const;
    void tap(FrameDirection direction, const QByteArray& bytes);

    LineState& state_;
    SerialPort& port_;
    Prompts& prompts_;
    ManualClock* clock_;
    QElapsedTimer realClock_;
    ReceiveAssembly assembly_;
    Timer receiveTimer_;
    std::function<void(const QByteArray&)> dispatch_;
    FrameListener* listener_ = nullptr;
    std::function<bool()> sequenceWaiting_;
    qint64 openedAtMs_ = 0;
    FastLine* fast_ = nullptr;
    int quietMs_ = 0;
};

}  // namespace kt83
