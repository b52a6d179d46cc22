#include "link/serial_link.h"

#include "link/frame.h"
#include "link/run_state.h"
#include "platform/prompts.h"
#include "platform/serial_port.h"

namespace kt83 {

SerialLink::SerialLink(RunState& state, SerialPort& port, Prompts& prompts, ManualClock* clock, QObject* parent)
    : QObject(parent), state_(state), port_(port), prompts_(prompts), receiveTimer_(0, this, clock) {
    receiveTimer_.setObjectName(QStringLiteral("Timer1"));
    connect(&port_, &SerialPort::OnComm, this, &SerialLink::onComm);
    connect(&receiveTimer_, &Timer::timeout, this, &SerialLink::onQuiet);
}

int SerialLink::QuietTimeFor(const QString& baudText) {
    const QString head = baudText.left(4);
    if (head == QLatin1String("1200")) return 300;
    if (head == QLatin1String("2400")) return 200;
    return 100;
}

void SerialLink::SendFrame(const QByteArray& buffer, int length, int capacity) {
    static const QString kCannotSend = QStringLiteral("请打开串口，再发送数据！");
    if (length < 0 || length > buffer.size() || length > capacity) {
        prompts_.message(kCannotSend);
        return;
    }
    state_.TxBuffer = buffer.left(length);
    if (!port_.PortOpen()) return;
    if (!port_.Output(state_.TxBuffer)) prompts_.message(kCannotSend);
}

void SerialLink::SendRequest(const QByteArray& frame) {
    state_.AwaitedReply = frame.mid(9, 2);
    SendFrame(frame);
}

void SerialLink::onComm(int event) {
    if (event != SerialPort::kEventReceive) return;
    ComTR();
}

void SerialLink::ComTR() {
    while (port_.InBufferCount() > 0) {
        receiveTimer_.stop();
        const int byte = port_.Input();
        if (byte < 0) break;
        if (state_.RxCount > kRxBufferSize - 1) state_.RxCount = kRxBufferSize - 1;
        state_.RxBuffer[state_.RxCount] = static_cast<char>(byte);
        ++state_.RxCount;
        receiveTimer_.start();
    }
}

void SerialLink::onQuiet() {
    receiveTimer_.stop();
    const QByteArray rx = state_.reception();
    state_.RxCount = 0;
    if (dispatch_) dispatch_(rx);
}

}  // namespace kt83
