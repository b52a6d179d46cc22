// The simulated module through a real pseudo-terminal, seen from a client written in the test.
#include "lib/server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>

#include "platform/port_map.h"
#include "pty_client.h"
#include "support/frames.h"

namespace kt83::sim {
namespace {

using test::Hex;
using test::PtyClient;
using test::Read;
using test::Write;
using Clock = std::chrono::steady_clock;

const QByteArray kF02Reply = test::ReplyFrame("000F02", "01");

class SimServer : public ::testing::Test {
protected:
    // Starts the server and opens the client with the same baud rate and stop bits, since a
    // mismatch leaves requests unanswered. Stop bits come from the last character of the format,
    // so "E,8,2" gives 2; parity stays at the client's default.
    void start(const Options& options = {}) {
        ASSERT_TRUE(server.start(options)) << qPrintable(server.errorString());
        ASSERT_TRUE(
            client.open(server.devicePath(), options.baud, options.format.endsWith(QLatin1String("2")) ? 2 : 1));
    }
    // Returns as soon as the expected number of bytes has come, so too large a count costs the
    // full second. Bytes beyond one read's buffer stay in the line for the next call.
    QByteArray ask(const QByteArray& request, int expected) {
        EXPECT_TRUE(client.write(request));
        return client.readCount(expected, 1000);
    }
    Server server;
    PtyClient client;
};

// Looks at the link itself, so a dangling link still counts, whereas QFileInfo::exists() follows
// it to the target.
bool IsLink(const QString& path) { return QFileInfo(path).isSymLink(); }

TEST_F(SimServer, PublishesItsLinkWhileRunningAndRemovesItOnStop) {
    start();
    // Kept before the stop, so that the same path can be checked once the server is down.
    const QString link = server.linkPath();
    EXPECT_EQ(link, PortMapDir() + QStringLiteral("/COM%1").arg(server.comNumber()));
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), server.devicePath());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^COM\\d+ /dev/pts/\\d+ 9600,N,8,1$")).match(server.statusLine()).hasMatch())
        << qPrintable(server.statusLine());
    const QVector<ComPort> listed = LinkedPorts(PortMapDir());
    EXPECT_TRUE(
        std::any_of(listed.begin(), listed.end(), [&](const ComPort& p) { return p.number == server.comNumber(); }));
    server.stop();
    EXPECT_FALSE(IsLink(link));
    EXPECT_FALSE(QFileInfo::exists(link));
}

TEST_F(SimServer, TakesTheLowestFreeNumberOrTheOneAsked) {
    start();
    Server second, third;
    ASSERT_TRUE(second.start({}));
    // The first server still holds its number, so the second must move on to the next one.
    EXPECT_EQ(second.comNumber(), server.comNumber() + 1);
    Options seven;
    seven.com = 77;
    ASSERT_TRUE(third.start(seven));
    EXPECT_EQ(third.comNumber(), 77);
    EXPECT_TRUE(IsLink(PortMapDir() + QStringLiteral("/COM77")));
    Server clash;
    // Number 77 is still held by the third server; a number asked for explicitly is refused when
    // taken, not replaced by a free one.
    EXPECT_FALSE(clash.start(seven));
    third.stop();
    EXPECT_FALSE(IsLink(PortMapDir() + QStringLiteral("/COM77")));
}

TEST_F(SimServer, AnswersAReadOfTheApplicationMode) {
    start();
    EXPECT_EQ(ask(test::ReadFrame("000F02"), 13), kF02Reply);
    EXPECT_EQ(server.requestedIds(), QStringList{QStringLiteral("000F02")});
}

TEST_F(SimServer, AcknowledgesAndStoresWritesAndResetsToFactory) {
    start();
    EXPECT_EQ(ask(Write("000F02", Hex("03")), 13), test::ReplyFrame("000F02", "03"));
    EXPECT_EQ(server.value("000F02"), Hex("03"));
    EXPECT_EQ(ask(Write("000804", Hex("02") + "ab"), 15), test::ReplyFrame("000804", "0261") + "b");
    server.setValue("000801", Hex("01"));
    EXPECT_EQ(ask(Read("000801"), 13), test::ReplyFrame("000801", "01"));
    EXPECT_EQ(ask(test::WriteFrame("000020"), 12), test::ReplyFrame("000020"));
    EXPECT_EQ(server.value("000F02"), Hex("01"));
    EXPECT_EQ(server.value("000801"), Hex("00"));
    EXPECT_EQ(ask(Read("000F02"), 13), kF02Reply);
}

TEST_F(SimServer, RunsTheIdentityChangeSequence) {
    Options options;
    options.takenAddresses = {300};
    start(options);
    auto status = [&](const QByteArray& request) {
        const QByteArray reply = ask(request, 13);
        return reply.size() == 13 ? static_cast<quint8>(reply[12]) : -1;
    };
    const QByteArray query = test::ReadFrame("000D04");
    EXPECT_EQ(status(query), 0);
    EXPECT_EQ(ask(test::WriteFrame("000D06"), 12), test::ReplyFrame("000D06"));
    EXPECT_EQ(status(query), 1);
    EXPECT_EQ(status(query), 160);
    EXPECT_EQ(status(query), 161);
    EXPECT_EQ(status(test::WriteFrame("000D04", "012C")), 3);  // 300 is taken
    EXPECT_EQ(status(test::WriteFrame("000D04", "012D")), 2);  // 301 is free
    EXPECT_EQ(server.value("000D01"), Hex("012D"));
    EXPECT_EQ(ask(test::WriteFrame("000D05", "012C"), 12), test::ReplyFrame("000D05"));
    EXPECT_EQ(status(query), 2);
    EXPECT_EQ(server.value("000D01"), Hex("012C"));
    EXPECT_EQ(server.identityStatus(), 2);
}

TEST_F(SimServer, StaysSilentWhenBaudOrStopBitsDoNotMatch) {
    Options options;
    options.baud = 4800;
    ASSERT_TRUE(server.start(options));
    struct Line {
        int baud;
        int stopBits;
        bool answered;
    };
    // The matching line comes last, so its answer also shows that the two mismatched requests did
    // not block the server.
    for (const Line& line : {Line{9600, 1, false}, Line{4800, 2, false}, Line{4800, 1, true}}) {
        ASSERT_TRUE(client.open(server.devicePath(), line.baud, line.stopBits));
        ASSERT_TRUE(client.write(Read("000F02")));
        // Silence can only be shown by waiting, so the mismatched cases wait 150 ms; the matching
        // one allows 500 ms for the first byte.
        const QByteArray reply = client.readQuiet(30, line.answered ? 500 : 150);
        EXPECT_EQ(reply, line.answered ? kF02Reply : QByteArray()) << line.baud << " " << line.stopBits;
    }
    EXPECT_EQ(server.requestCount(), 1);
    // Two unanswered read requests of 12 bytes each; they add to the ignored bytes but not to the
    // request count.
    EXPECT_EQ(server.ignoredBytes(), 24);
}

TEST_F(SimServer, AcceptsAnyParityBecauseThePtyCannotShowIt) {
    start();
    // A parity change alone is refused by the pty (EINVAL); together with a baud change it is
    // accepted and the parity flag silently dropped, so the module sees 9600 and answers.
    ASSERT_TRUE(client.open(server.devicePath(), 4800, 1, 'N'));
    ASSERT_TRUE(client.open(server.devicePath(), 9600, 1, 'E'));
    EXPECT_EQ(ask(Read("000F02"), 13), kF02Reply);
}

TEST_F(SimServer, PacesItsReplyAtTheLineRate) {
    Options options;
    options.baud = 2400;  // 10 bits a byte: 4.17 ms a byte, 18 bytes of version reply take 75 ms
    start(options);
    const auto sent = Clock::now();
    ASSERT_TRUE(client.write(Read("000000")));
    const auto bursts = client.readBursts(40, 500, 1000);
    ASSERT_EQ(bursts.size(), 1);
    EXPECT_EQ(bursts[0].bytes, test::ReplyFrame("000000") + "V2.31A");
    const auto firstMs = std::chrono::duration_cast<std::chrono::milliseconds>(bursts[0].first - sent).count();
    const auto lastMs = std::chrono::duration_cast<std::chrono::milliseconds>(bursts[0].last - sent).count();
    EXPECT_GE(lastMs, 65);
    EXPECT_GE(lastMs - firstMs, 55);  // spread over the line time, not written at once
}

// Eleven bits a character with two stop bits: 34 bytes of domain-name reply at 1200 baud take
// 312 ms on the line. A lower bound only: a reply written at once would arrive in a few ms.
TEST_F(SimServer, PacesALongReplyAtElevenBitsACharacter) {
    Options options;
    options.baud = 1200;
    options.format = QStringLiteral("N,8,2");
    start(options);
    const QByteArray expected = test::ReplyFrame("000804") + "\x15" + "dtu.kt83-demo.example";
    ASSERT_EQ(expected.size(), 34);
    const auto lineTime = std::chrono::nanoseconds(34LL * 11 * 1000000000LL / 1200);
    const auto sent = Clock::now();
    ASSERT_TRUE(client.write(Read("000804")));
    const QByteArray reply = client.readCount(34, 2000);
    const auto whole = Clock::now() - sent;
    EXPECT_EQ(reply, expected);
    EXPECT_GE(whole, lineTime * 8 / 10) << std::chrono::duration_cast<std::chrono::milliseconds>(whole).count();
}

// Processing time: the reply begins no sooner than MS after the request; each request of a
// stream gets its own processing time.
TEST_F(SimServer, AnswerAfterDelaysEveryReplyByItsProcessingTime) {
    Options options;
    options.faults.answerAfterMs = 250;
    start(options);
    for (int round = 0; round < 2; ++round) {
        const auto sent = Clock::now();
        ASSERT_TRUE(client.write(Read("000F02")));
        const auto bursts = client.readBursts(100, 1000, 50);
        ASSERT_EQ(bursts.size(), 1) << round;
        EXPECT_EQ(bursts[0].bytes, kF02Reply) << round;
        EXPECT_GE(bursts[0].first - sent, std::chrono::milliseconds(250)) << round;
    }
    // Writes too, and the processing time can be turned off again.
    server.setAnswerAfterMs(0);
    EXPECT_EQ(ask(Write("000F02", Hex("03")), 13), test::ReplyFrame("000F02", "03"));
    EXPECT_EQ(server.value("000F02"), Hex("03"));
}

// A module that needs MS after its reply: a request that comes sooner after the reply's last
// byte (or while the reply is still on the line) is received but neither answered nor applied.
// At 1200 baud the 34-byte reply takes 283 ms, so a request 230 ms after the first is more than
// MS after that request and after the reply's first byte, yet before the reply has ended.
TEST_F(SimServer, MinGapIgnoresARequestThatComesTooSoonAfterAReply) {
    Options options;
    options.baud = 1200;
    options.faults.minGapMs = 200;
    start(options);
    const QByteArray domainReply = test::ReplyFrame("000804") + "\x15" + "dtu.kt83-demo.example";
    ASSERT_TRUE(client.write(Read("000804")));
    QThread::msleep(230);
    ASSERT_TRUE(client.write(Write("000F02", Hex("03"))));
    EXPECT_EQ(client.readQuiet(300, 1000), domainReply);  // one reply, then nothing
    EXPECT_EQ(server.value("000F02"), Hex("01"));

    // Long enough after the end of the reply: taken; right after its own reply: ignored again.
    QThread::msleep(250);
    EXPECT_EQ(ask(Write("000F02", Hex("03")), 13), test::ReplyFrame("000F02", "03"));
    ASSERT_TRUE(client.write(Write("000F02", Hex("05"))));
    EXPECT_TRUE(client.readQuiet(30, 150).isEmpty());
    EXPECT_EQ(server.value("000F02"), Hex("03"));

    const QVector<ReceivedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_FALSE(requests[0].ignored);
    EXPECT_TRUE(requests[1].ignored);
    EXPECT_EQ(requests[1].frame, Write("000F02", Hex("03")));
    EXPECT_FALSE(requests[2].ignored);
    EXPECT_TRUE(requests[3].ignored);
    EXPECT_EQ(requests[3].frame, Write("000F02", Hex("05")));
}

// Two replies joined: the next reply to the parameter comes twice in one stream without a
// gap (at 1200 baud a character takes 8 ms), once.
TEST_F(SimServer, JoinedFaultSendsTheReplyTwiceBackToBackOnce) {
    Options options;
    options.baud = 1200;
    options.faults.joinedFor = "000F02";
    start(options);
    ASSERT_TRUE(client.write(Read("000F02")));
    const auto bursts = client.readBursts(150, 1000, 40);
    ASSERT_EQ(bursts.size(), 1);
    EXPECT_EQ(bursts[0].bytes, kF02Reply + kF02Reply);
    ASSERT_TRUE(client.write(Read("000F02")));
    EXPECT_EQ(client.readQuiet(150, 1000), kF02Reply);
}

// The same when the joined reply is also late: the second copy still follows at the line's
// pace, not written all at once behind the first.
TEST_F(SimServer, JoinedLateReplyKeepsTheLinePace) {
    Options options;
    options.baud = 1200;  // 26 bytes: 217 ms
    options.faults.joinedFor = "000F02";
    options.faults.lateFor = "000F02";
    options.faults.lateMs = 100;
    start(options);
    const auto sent = Clock::now();
    ASSERT_TRUE(client.write(Read("000F02")));
    const auto bursts = client.readBursts(150, 1000, 40);
    ASSERT_EQ(bursts.size(), 1);
    EXPECT_EQ(bursts[0].bytes, kF02Reply + kF02Reply);
    EXPECT_GE(bursts[0].last - sent, std::chrono::milliseconds(100 + 217 * 8 / 10));
}

// Trailing junk: configuration replies, reads and writes, end in N zero bytes on the same burst;
// user data looped back does not.
TEST_F(SimServer, TrailingJunkFollowsEveryConfigurationReply) {
    Options options;
    options.baud = 1200;
    options.faults.trailingJunk = 4;
    start(options);
    ASSERT_TRUE(client.write(Read("000F02")));
    auto bursts = client.readBursts(150, 1000, 40);
    ASSERT_EQ(bursts.size(), 1);
    EXPECT_EQ(bursts[0].bytes, kF02Reply + Hex("00000000"));
    EXPECT_EQ(ask(Write("000F05", Hex("03")), 17), test::ReplyFrame("000F05", "03") + Hex("00000000"));
    ASSERT_TRUE(client.write(Hex("313233")));
    EXPECT_EQ(client.readQuiet(150, 1000), Hex("313233"));
    server.setTrailingJunk(0);
    ASSERT_TRUE(client.write(Read("000F05")));
    EXPECT_EQ(client.readQuiet(150, 1000), test::ReplyFrame("000F05", "03"));
}

TEST_F(SimServer, SilentIdFault) {
    Options options;
    options.faults.silentIds = {"000D02"};
    start(options);
    ASSERT_TRUE(client.write(Read("000D02")));
    EXPECT_TRUE(client.readQuiet(30, 150).isEmpty());
    EXPECT_EQ(ask(Read("000F02"), 13), kF02Reply);
    // Written in lower case on purpose: the match with 000F02 ignores case.
    server.setSilentIds({"000f02"});
    ASSERT_TRUE(client.write(Read("000F02")));
    EXPECT_TRUE(client.readQuiet(30, 150).isEmpty());
    EXPECT_EQ(server.requestCount("000D02"), 1);
    // Silenced requests are still logged: one answered and one unanswered read make 2.
    EXPECT_EQ(server.requestCount("000F02", 2), 2);
}

TEST_F(SimServer, DropEveryNthFault) {
    start();
    // With 2, the requests below are answered, dropped and answered in turn.
    server.setDropEvery(2);
    EXPECT_EQ(ask(Read("000F02"), 13), kF02Reply);
    ASSERT_TRUE(client.write(Read("000F02")));
    EXPECT_TRUE(client.readQuiet(30, 150).isEmpty());
    EXPECT_EQ(ask(Read("000F02"), 13), kF02Reply);
}

TEST_F(SimServer, CorruptMarkerAndEchoOperationFaults) {
    start();
    server.setCorruptMarker(true);
    EXPECT_EQ(ask(Read("000F02"), 13), Hex("4E3F2F1F5F6F0004000F020301"));
    server.setCorruptMarker(false);
    server.setEchoOperation(true);
    EXPECT_EQ(ask(Read("000F02"), 13), test::Frame("000F02", 0x02, "01"));
}

TEST_F(SimServer, SplitGapFaultSendsTwoBursts) {
    Options options;
    options.faults.splitGapMs = 150;
    start(options);
    ASSERT_TRUE(client.write(Read("000F02")));
    // The three times depend on the 150 ms split: the quiet limit of 250 must be longer, or
    // reading ends after the first part, and the burst gap of 100 shorter, or both parts merge
    // into one.
    const auto bursts = client.readBursts(250, 500, 100);
    ASSERT_EQ(bursts.size(), 2);
    EXPECT_EQ(bursts[0].bytes + bursts[1].bytes, kF02Reply);
    EXPECT_EQ(bursts[0].bytes.size(), 6);
    // Longer than the tool's 100 ms quiet time, so it sees two receptions.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(bursts[1].first - bursts[0].last).count(), 100);
}

// Busy for a moment: nothing is answered until the spell is over, then the module answers again.
TEST_F(SimServer, BusyFaultAnswersNothingForItsTime) {
    Options options;
    start(options);
    EXPECT_EQ(ask(Read("000F02"), 13), kF02Reply);
    server.setBusyFor(700);
    QElapsedTimer t;
    t.start();
    int asked = 0;
    // The loop stops sending at 500 ms and a read lasts up to 100 ms, so the last one ends near
    // 600 ms, inside the 700 ms spell.
    while (t.elapsed() < 500) {
        ASSERT_TRUE(client.write(Read("000F02")));
        EXPECT_TRUE(client.readCount(13, 100).isEmpty()) << t.elapsed();
        ++asked;
    }
    EXPECT_GE(asked, 3);
    // Sleeps until 800 ms, past the end of the spell. The lower bound of 0 keeps a late run from
    // turning a negative rest into a huge unsigned sleep.
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 800 - t.elapsed())));
    EXPECT_EQ(ask(Read("000F02"), 13), kF02Reply);
}

TEST_F(SimServer, VanishFaultClosesTheLineAndRemovesTheLink) {
    Options options;
    // With 1, the first request is still answered and the second makes the module vanish.
    options.faults.vanishAfter = 1;
    start(options);
    const QString link = server.linkPath();
    EXPECT_EQ(ask(Read("000F02"), 13), kF02Reply);
    ASSERT_TRUE(client.write(Read("000F02")));
    EXPECT_TRUE(client.waitHangUp(1000));
    EXPECT_TRUE(server.vanished());
    EXPECT_FALSE(IsLink(link));
    server.stop();  // still orderly after a vanish
}

TEST_F(SimServer, LoopsBackTransparentUserData) {
    start();
    // These bytes do not begin with the frame head, so they come back unchanged and are kept as
    // user data.
    ASSERT_TRUE(client.write(Hex("313233")));
    EXPECT_EQ(client.readCount(3, 500), Hex("313233"));
    EXPECT_EQ(server.userData(), QVector<QByteArray>{Hex("313233")});
}

TEST_F(SimServer, KeepsEnvelopedUserDataForAPassiveReceiveRequest) {
    Options options;
    options.initialValues = {{"000F02", Hex("03")}, {"000E01", Hex("01")}, {"000E02", Hex("0002")}};
    start(options);
    ASSERT_TRUE(client.write(Hex("240002570003D70100010003313233")));
    // Unlike the plain bytes of the loop-back test, this data is not echoed; it is held until
    // asked for.
    EXPECT_TRUE(client.readQuiet(30, 100).isEmpty());
    ASSERT_TRUE(client.write(Hex("24000252")));
    // The fifth byte, 09, counts what follows: the nine bytes from D7 on, as they were sent. That
    // makes 5 + 9 = 14.
    EXPECT_EQ(client.readCount(14, 500), Hex("2400020009D70100010003313233"));
    ASSERT_TRUE(client.write(Hex("24000252")));
    // The first request took the stored data, so the second gets a count of 00 and nothing after
    // it.
    EXPECT_EQ(client.readCount(5, 500), Hex("2400020000"));
}

TEST_F(SimServer, LogsRequestsInOrder) {
    start();
    const char* ids[] = {"000000", "000450", "000451", "000452", "000453"};
    // The reply for 000000 carries six characters of text, 12 + 6 = 18 bytes; the others carry one
    // value byte.
    for (const char* id : ids) ask(Read(id), QByteArray(id) == "000000" ? 18 : 13);
    EXPECT_TRUE(server.waitForRequests(5, 100));
    EXPECT_EQ(server.requestedIds(), (QStringList{"000000", "000450", "000451", "000452", "000453"}));
    EXPECT_EQ(server.requests()[2].frame, Read("000451"));
    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0);
    // Cleared requests no longer count, so this wait runs out after 20 ms.
    EXPECT_FALSE(server.waitForRequests(1, 20));
}

}  // namespace
}  // namespace kt83::sim
