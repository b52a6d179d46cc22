#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <functional>

namespace kt83 {

class PortClaims;

// Parsed form of a settings text such as "115200,E,8,2".
struct SerialSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};
// False for a text the port cannot use.
bool ParseSerialSettings(const QString& text, SerialSettings& out);
// Line bits of one character: start, data, parity and stop bits.
int CharacterBits(const SerialSettings& s);

// The tool's one serial port: a port number, a settings text, open/close, chunked input and a
// readyRead signal, on top of QSerialPort. Port numbers map to devices through the port map.
class SerialPort : public QObject {
    Q_OBJECT
public:
    // Held: another part of this program holds the device (PortClaims).
    enum class OpenError { None, NoSuchPort, AccessDenied, Busy, BadSettings, Held, Other };

    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    // The program's record of held devices (not owned) and this port's name in it: the port opens
    // only a device that no other holder has, and holds it while open.
    void setClaims(PortClaims* claims, const QString& holder);
    const QString& holder() const { return holder_; }

    // How a COM number becomes a device path; the default asks the port map.
    void setDeviceResolver(std::function<QString(int)> resolver) { resolver_ = std::move(resolver); }

    bool isOpen() const { return port_.isOpen(); }
    // Opens on the current number and settings; false (with lastOpenError) when it cannot.
    bool open();
    void close();

    void setPortNumber(int number) { portNumber_ = number; }
    int portNumber() const { return portNumber_; }
    // False for a text the port cannot use; the previous settings then stay.
    bool setSettingsText(const QString& text);
    QString settingsText() const { return settings_; }

    // Queues the bytes; false when the port refuses them.
    bool write(const QByteArray& bytes);
    qint64 bytesAvailable() const;
    // Takes in, without waiting, what the system already holds for us, signalling readyRead
    // before it returns; true when anything came.
    bool takeWaitingInput();
    // Everything waiting; empty when the port is closed or nothing is waiting.
    QByteArray readAll();

    OpenError lastOpenError() const { return lastError_; }
    QString lastDevice() const { return lastDevice_; }

signals:
    // The port was opened: a connection begins.
    void opened();
    // Bytes arrived; once per chunk the event loop finds, not per byte.
    void readyRead();
    // The device vanished (unplugged adapter, closed pseudo-terminal); the port is already closed.
    void portLost();

private:
    void onError(QSerialPort::SerialPortError error);
    void releaseClaim();

    QSerialPort port_;
    std::function<QString(int)> resolver_;
    int portNumber_ = 1;
    QString settings_ = QStringLiteral("9600,N,8,1");
    SerialSettings parsed_;
    OpenError lastError_ = OpenError::None;
    QString lastDevice_;
    PortClaims* claims_ = nullptr;
    QString holder_;
    QString claimed_;  // the device this port holds, empty when none
};

}  // namespace kt83
