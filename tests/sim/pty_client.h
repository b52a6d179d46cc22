#pragma once

// A small serial client for the simulator tests, written on raw POSIX calls so that it shares
// nothing with the tool's serial code or frame builder.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cerrno>
#include <chrono>

#include "support/frames.h"

namespace kt83::sim::test {

// Requests as the tool sends them, from the frames of tests/support (not the tool's builder).
using kt83::test::Frame;
using kt83::test::Hex;
using kt83::test::ReadFrame;
using kt83::test::ReplyFrame;
using kt83::test::StatusFrame;
using kt83::test::WriteFrame;
inline QByteArray Read(const char* paramId) { return ReadFrame(paramId); }
inline QByteArray Write(const char* paramId, const QByteArray& value = {}) { return WriteFrame(paramId) + value; }

class PtyClient {
public:
    using Clock = std::chrono::steady_clock;

    ~PtyClient() { close(); }

    // Opens the device in raw mode on the given settings (parity 'N', 'O' or 'E').
    bool open(const QString& device, int baud = 9600, int stopBits = 1, char parity = 'N') {
        close();
        fd_ = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return false;
        cfmakeraw(&t);
        const speed_t speed = baud == 1200     ? B1200
                              : baud == 2400   ? B2400
                              : baud == 4800   ? B4800
                              : baud == 19200  ? B19200
                              : baud == 38400  ? B38400
                              : baud == 115200 ? B115200
                                               : B9600;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        t.c_cflag |= CLOCAL | CREAD;
        if (stopBits == 2)
            t.c_cflag |= CSTOPB;
        else
            t.c_cflag &= ~CSTOPB;
        t.c_cflag &= ~(PARENB | PARODD);
        if (parity != 'N') t.c_cflag |= PARENB | (parity == 'O' ? PARODD : 0);
        return tcsetattr(fd_, TCSANOW, &t) == 0;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool write(const QByteArray& bytes) { return ::write(fd_, bytes.constData(), bytes.size()) == bytes.size(); }

    // Reads until `count` bytes have come or `timeoutMs` has passed.
    QByteArray readCount(int count, int timeoutMs = 1000) {
        QByteArray out;
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count && Clock::now() < end) {
            if (!waitReadable(end)) break;
            char buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) {
                hungUp_ = true;
                break;
            }
            out.append(buf, static_cast<int>(n));
        }
        return out;
    }

    // Reads until the line has been quiet for quietMs after the last byte (or, with nothing
    // received, for firstMs).
    QByteArray readQuiet(int quietMs = 40, int firstMs = 300) {
        QByteArray out;
        for (const Burst& b : readBursts(quietMs, firstMs, 0)) out += b.bytes;
        return out;
    }

    // Bytes grouped into bursts: a gap longer than burstGapMs starts a new burst. Reading ends
    // after quietMs without a byte (firstMs before the first byte).
    struct Burst {
        QByteArray bytes;
        Clock::time_point first, last;
    };
    QVector<Burst> readBursts(int quietMs, int firstMs, int burstGapMs) {
        QVector<Burst> bursts;
        for (;;) {
            const auto end = Clock::now() + std::chrono::milliseconds(bursts.isEmpty() ? firstMs : quietMs);
            if (!waitReadable(end)) break;
            char buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) {
                hungUp_ = true;
                break;
            }
            const auto now = Clock::now();
            if (bursts.isEmpty() || now - bursts.back().last > std::chrono::milliseconds(burstGapMs))
                bursts.push_back({QByteArray(), now, now});
            bursts.back().bytes.append(buf, static_cast<int>(n));
            bursts.back().last = now;
        }
        return bursts;
    }

    // Waits for the far side to disappear: a read that gives end of file or an error (EIO).
    bool waitHangUp(int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            if (!waitReadable(end)) return false;
            char buf[64];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
        }
        return false;
    }

    bool hungUp() const { return hungUp_; }

private:
    bool waitReadable(Clock::time_point end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(left)) > 0;
    }

    int fd_ = -1;
    bool hungUp_ = false;
};

}  // namespace kt83::sim::test
