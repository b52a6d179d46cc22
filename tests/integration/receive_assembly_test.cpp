#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <vector>

#include "link/session.h"
#include "protocol/frame.h"
#include "support/frames.h"
#include "support/module_session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

// Adds user and system time of the whole process, all threads included. For example, 1 s 200000 us
// of user time and 0 s 300000 us of system time give 1.5.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The tool's real serial port and link on one end of a pseudo-terminal, the test on the other.
class ReceiveAssembly : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(test::OpenSessionOn(session, pty.comNumber()));
        session.line.openConsole();  // every reception reaches the hook unchecked
        QObject::connect(&session.dispatcher, &Dispatcher::consoleReceived, [this](const QByteArray& rx) {
            receptions.push_back(rx);
            counts.push_back(rx.size());
        });
    }

    // Returns as soon as n receptions are there, and more also satisfy it. A test that needs an
    // exact number has to pump on and compare the size itself.
    bool waitForReceptions(size_t n, int ms = 2000) {
        return test::waitUntil([&] { return receptions.size() >= n; }, ms);
    }

    test::PrivateRuntimeDir runtime;
    test::PtyPair pty{7};
    test::ScriptedPrompts prompts;
    Session session{prompts};
    std::vector<QByteArray> receptions;
    std::vector<int> counts;
};

TEST_F(ReceiveAssembly, BytesInsideTheQuietTimeMakeOneReception) {
    const QByteArray first = test::ReplyFrame("000F02", "01");
    const QByteArray second = test::ReplyFrame("000F03", "00");
    pty.write(first);
    test::pump(30);
    pty.write(second);
    ASSERT_TRUE(waitForReceptions(1));
    test::pump(250);
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0], first + second);
    // The dispatch ends the reception: the next one holds only its own bytes.
    pty.write(first);
    ASSERT_TRUE(waitForReceptions(2));
    EXPECT_EQ(receptions[1], first);
}

TEST_F(ReceiveAssembly, AGapLongerThanTheQuietTimeMakesTwoReceptions) {
    const QByteArray reply = test::ReplyFrame("000F02", "01");
    pty.write(reply.left(6));
    test::pump(250);
    pty.write(reply.mid(6));
    ASSERT_TRUE(waitForReceptions(2));
    EXPECT_EQ(receptions[0], reply.left(6));
    EXPECT_EQ(receptions[1], reply.mid(6));
}

TEST_F(ReceiveAssembly, OverflowKeepsTheFirst1000BytesAndTheLastByte) {
    QByteArray burst(1500, '\0');
    // The period of 251 makes the bytes at the limit differ: position 1000 of the burst holds 247
    // and position 1499 holds 244. The last check can therefore tell the final byte from the first
    // one that did not fit.
    for (int i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(i % 251);
    pty.write(burst);
    ASSERT_TRUE(waitForReceptions(1));
    test::pump(200);
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(counts[0], 1001);
    EXPECT_EQ(receptions[0].left(1000), burst.left(1000));
    EXPECT_EQ(receptions[0].at(1000), burst.at(1499));
}

TEST_F(ReceiveAssembly, QuietTimeIsWaitedBeforeDispatch) {
    session.link.setQuietTime(300);
    QElapsedTimer t;
    pty.write(test::FrameMarker());
    t.start();
    ASSERT_TRUE(waitForReceptions(1));
    // Dispatch comes one quiet time after the last byte, never before.
    EXPECT_GE(t.elapsed(), 290);
}

TEST_F(ReceiveAssembly, SendFrameWritesTheWholeFrame) {
    session.link.sendFrame(ReadRequest(QStringLiteral("000000")));
    test::pump(50);  // the port writes from the event loop
    EXPECT_EQ(pty.read(), test::ReadFrame("000000"));
    EXPECT_TRUE(prompts.shown.empty());
}

// A frame sent while the port is closed is not held back for later either: opened again, the
// port writes only what is sent from then on.
TEST_F(ReceiveAssembly, SendFrameOnAClosedPortSendsNothingAndSaysNothing) {
    session.port.close();
    session.link.sendFrame(FactoryResetRequest());
    test::pump(50);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(pty.read(100).isEmpty());
    ASSERT_TRUE(session.port.open());
    session.link.sendFrame(ReadRequest(QStringLiteral("000000")));
    test::pump(50);
    EXPECT_EQ(pty.read(), test::ReadFrame("000000"));
}

TEST_F(ReceiveAssembly, AFrameLongerThanTheWorkBufferIsRefusedWithAMessage) {
    const QByteArray tooLong = WriteRequest(QStringLiteral("000804"), QByteArray(90, 'a'));
    session.link.sendFrame(tooLong);
    test::pump(50);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("请打开串口，再发送数据！")});
    EXPECT_TRUE(pty.read(100).isEmpty());
}

TEST_F(ReceiveAssembly, AVanishedPeerClosesThePortOnceWithoutAnErrorStorm) {
    int lost = 0;
    QObject::connect(&session.port, &SerialPort::portLost, [&] { ++lost; });
    pty.vanish();
    ASSERT_TRUE(test::waitUntil([&] { return lost > 0; }, 2000));
    // Afterwards the event loop idles: a port left open on a vanished device would repeat its
    // error without end and burn the whole window in CPU time.
    const double cpuBefore = cpuSeconds();
    test::pump(300);
    // A loop spinning through the 300 ms window would use about 0.3 s on one core; half of that is
    // the limit.
    EXPECT_LT(cpuSeconds() - cpuBefore, 0.15);
    // Compared after the idle window, so that a repeated signal would have been counted.
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(session.port.isOpen());
    EXPECT_TRUE(receptions.empty());
}

// The same link with its receive timer on the test clock: the quiet time is checked to the
// millisecond while the bytes still cross a real pseudo-terminal.
class ReceiveAssemblyOnTestClock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(test::OpenSessionOn(session, pty.comNumber()));
        session.line.openConsole();
        QObject::connect(&session.dispatcher, &Dispatcher::consoleReceived,
                         [this](const QByteArray& rx) { receptions.push_back(rx); });
    }

    // Feeds bytes and lets the event loop collect them, without the test clock moving.
    bool arrive(const QByteArray& bytes) {
        const int before = session.line.wire().rxCount;
        pty.write(bytes);
        return test::waitUntil([&] { return session.line.wire().rxCount >= before + bytes.size(); }, 2000);
    }

    test::PrivateRuntimeDir runtime;
    test::PtyPair pty{5};
    test::ScriptedPrompts prompts;
    // Declared before the session, which is given its address and so must not outlive it.
    ManualClock clock;
    Session session{prompts, &clock};
    std::vector<QByteArray> receptions;
};

TEST_F(ReceiveAssemblyOnTestClock, EveryChunkRestartsTheQuietTimeAndTheReceptionIsDispatchedOnce) {
    const QByteArray reply = test::ReplyFrame("000F02", "01");
    ASSERT_TRUE(arrive(reply.left(6)));
    clock.advance(60);
    ASSERT_TRUE(arrive(reply.mid(6)));
    clock.advance(99);
    EXPECT_TRUE(receptions.empty()) << "dispatched before the line was quiet after the second chunk";
    clock.advance(1);
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0], reply);
    clock.advance(1000);
    EXPECT_EQ(receptions.size(), 1u) << "a reception dispatched twice";
    // The dispatch ended the reception: the next one holds only its own bytes.
    ASSERT_TRUE(arrive(reply.left(6)));
    clock.advance(100);
    ASSERT_EQ(receptions.size(), 2u);
    EXPECT_EQ(receptions[1], reply.left(6));
}

TEST_F(ReceiveAssemblyOnTestClock, ALongStreamArrivesInChunksAndOverflowsAsByteByByteWould) {
    QByteArray burst(3000, '\0');
    for (int i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(i % 253);
    pty.write(burst);
    // The count stops at 1001, so wait for the last byte itself at the last position.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return session.line.wire().rxCount == kRxBufferSize &&
                   session.line.wire().rxBuffer.at(1000) == burst.back();
        },
        2000));
    test::pump(50);
    clock.advance(100);
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0], burst.left(1000) + burst.right(1));
}

TEST(SerialPortOpen, FailsForAMissingPortAndAnUnknownSettingsText) {
    test::PrivateRuntimeDir runtime;
    SerialPort port;
    port.setPortNumber(200);
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.lastOpenError(), SerialPort::OpenError::NoSuchPort);
    EXPECT_FALSE(port.setSettingsText(QStringLiteral("9600,X,8,1")));
    // A refused text leaves the setting as it was, here the one the port was constructed with.
    EXPECT_EQ(port.settingsText(), QStringLiteral("9600,N,8,1"));
}

TEST(SerialPortOpen, ABusyPortCannotBeOpenedTwice) {
    test::PrivateRuntimeDir runtime;
    test::PtyPair pty(3);
    SerialPort first, second;
    first.setPortNumber(3);
    second.setPortNumber(3);
    // The first port stays open while the second tries, which is what makes the device busy.
    ASSERT_TRUE(first.open());
    EXPECT_FALSE(second.open());
    EXPECT_NE(second.lastOpenError(), SerialPort::OpenError::None);
}

}  // namespace
}  // namespace kt83
