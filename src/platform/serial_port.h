#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <functional>

namespace kt83 {

// Parsed form of a settings text such as "115200,E,8,2".
struct SerialSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};
// False for a text the port cannot use.
bool ParseSerialSettings(const QString& text, SerialSettings& out);

// The serial control of the main window: a port number, a settings text, open/close, byte-wise
// input and a port event, on top of QSerialPort. COM numbers map to devices through the port map.
class SerialPort : public QObject {
    Q_OBJECT
public:
    enum class OpenError { None, NoSuchPort, AccessDenied, Busy, BadSettings, Other };
    static constexpr int kEventReceive = 2;

    explicit SerialPort(QObject* parent = nullptr);

    // How a COM number becomes a device path; the default asks the port map.
    void setDeviceResolver(std::function<QString(int)> resolver) { resolver_ = std::move(resolver); }

    bool PortOpen() const { return port_.isOpen(); }
    // Opens on the current number and settings; false (with lastOpenError) when it cannot.
    bool open();
    void close();

    void setCommPort(int number) { commPort_ = number; }
    int CommPort() const { return commPort_; }
    // False for a text the port cannot use; the previous settings then stay.
    bool setSettings(const QString& text);
    QString Settings() const { return settings_; }

    // Queues the bytes; false when the port refuses them.
    bool Output(const QByteArray& bytes);
    int InBufferCount() const;
    // The next waiting byte, or -1 when none can be read.
    int Input();

    OpenError lastOpenError() const { return lastError_; }
    QString lastDevice() const { return lastDevice_; }

signals:
    // The port event: kEventReceive when data arrived.
    void OnComm(int commEvent);
    // The device vanished (unplugged adapter, closed pseudo-terminal); the port is already closed.
    void portLost();

private:
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    std::function<QString(int)> resolver_;
    int commPort_ = 1;
    QString settings_ = QStringLiteral("9600,N,8,1");
    SerialSettings parsed_;
    OpenError lastError_ = OpenError::None;
    QString lastDevice_;
};

}  // namespace kt83
