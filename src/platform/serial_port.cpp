#include "platform/serial_port.h"

#include <QStringList>

#include "platform/port_claims.h"
#include "platform/port_map.h"

namespace kt83 {

int CharacterBits(const SerialSettings& s) {
    return 1 + s.dataBits + (s.parity == QSerialPort::NoParity ? 0 : 1) + (s.stopBits == QSerialPort::OneStop ? 1 : 2);
}

bool ParseSerialSettings(const QString& text, SerialSettings& out) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return false;
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0) return false;
    SerialSettings s;
    s.baud = baud;
    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("O"))
        s.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("E"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("M"))
        s.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        s.parity = QSerialPort::SpaceParity;
    else
        return false;
    const int data = parts[2].trimmed().toInt(&ok);
    if (!ok || data < 5 || data > 8) return false;
    s.dataBits = static_cast<QSerialPort::DataBits>(data);
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return false;
    // Written only after all four parts have passed, so a bad text leaves the caller's settings
    // untouched. "9600,N,8,1" gives 9600 baud, no parity, 8 data bits and 1 stop bit.
    out = s;
    return true;
}

SerialPort::SerialPort(QObject* parent) : QObject(parent), resolver_(&DeviceForCom) {
    // Brings parsed_ in line with the initial text, since open() reads only parsed_.
    ParseSerialSettings(settings_, parsed_);
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::readyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::onError);
}

SerialPort::~SerialPort() { releaseClaim(); }

void SerialPort::setClaims(PortClaims* claims, const QString& holder) {
    // The old claim must go back to the old table under the old holder name, so this comes before
    // both are replaced.
    releaseClaim();
    claims_ = claims;
    holder_ = holder;
    if (claims_ && port_.isOpen() && claims_->claim(lastDevice_, holder_)) claimed_ = lastDevice_;
}

void SerialPort::releaseClaim() {
    if (claims_ && !claimed_.isEmpty()) claims_->release(claimed_, holder_);
    // An empty claimed_ makes a second call do nothing, so each claim is released once.
    claimed_.clear();
}

bool SerialPort::setSettingsText(const QString& text) {
    SerialSettings s;
    if (!ParseSerialSettings(text, s)) return false;
    // Text and parsed form change together; a port already open keeps its settings until the next
    // open().
    settings_ = text;
    parsed_ = s;
    return true;
}

bool SerialPort::open() {
    lastError_ = OpenError::None;
    // Closing first also returns the earlier claim, so reopening does not add to this holder's
    // count.
    if (port_.isOpen()) close();
    // Resolved at each open, because the device behind a number can change between two opens.
    lastDevice_ = resolver_ ? resolver_(portNumber_) : QString();
    if (lastDevice_.isEmpty()) {
        lastError_ = OpenError::NoSuchPort;
        return false;
    }
    if (claims_) {
        if (!claims_->claim(lastDevice_, holder_)) {
            lastError_ = OpenError::Held;
            return false;
        }
        claimed_ = lastDevice_;
    }
    port_.setPortName(lastDevice_);
    // A pseudo-terminal refuses a parity change once open, so everything is set beforehand.
    port_.setBaudRate(parsed_.baud);
    port_.setParity(parsed_.parity);
    port_.setDataBits(parsed_.dataBits);
    port_.setStopBits(parsed_.stopBits);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        switch (port_.error()) {
            case QSerialPort::DeviceNotFoundError:
                lastError_ = OpenError::NoSuchPort;
                break;
            case QSerialPort::PermissionError:
                lastError_ = OpenError::AccessDenied;
                break;
            case QSerialPort::OpenError:
                lastError_ = OpenError::Busy;
                break;
            case QSerialPort::UnsupportedOperationError:
                lastError_ = OpenError::BadSettings;
                break;
            default:
                lastError_ = OpenError::Other;
                break;
        }
        port_.clearError();
        releaseClaim();
        return false;
    }
    // Bytes left in the queue from before belong to nobody.
    port_.clear(QSerialPort::Input);
    emit opened();
    return true;
}

void SerialPort::close() {
    if (port_.isOpen()) port_.close();
    releaseClaim();
}

bool SerialPort::write(const QByteArray& bytes) {
    if (!port_.isOpen()) return false;
    // QSerialPort buffers writes, so true means the bytes were accepted, not that they have been
    // sent.
    return port_.write(bytes) == bytes.size();
}

// A zero timeout does not wait: it only takes in bytes that have already arrived, without needing
// the event loop.
bool SerialPort::takeWaitingInput() { return port_.isOpen() && port_.waitForReadyRead(0); }

qint64 SerialPort::bytesAvailable() const { return port_.isOpen() ? port_.bytesAvailable() : 0; }

QByteArray SerialPort::readAll() { return port_.isOpen() ? port_.readAll() : QByteArray(); }

void SerialPort::onError(QSerialPort::SerialPortError error) {
    // A vanished device repeats its error without end while the port stays open: close at once.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && port_.isOpen()) {
        port_.close();
        port_.clearError();
        releaseClaim();
        // Emitted last, so a listener finds the port closed and its claim given back.
        emit portLost();
    }
}

}  // namespace kt83
