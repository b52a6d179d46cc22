/*
 * Feeds chunks with explicit millisecond times into a ReceiveAssembly and checks when they become
 * one reception and what it holds. The assembly writes into a buffer and a count owned by the
 * caller, so the tests look at both directly between calls. A feed appends and restarts the quiet
 * time, and a take hands out the bytes and resets the count once that time has passed. No real
 * clock is involved, so the tests can check the last millisecond before completion and the first
 * one after it.
 */
#include "link/receive_assembly.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/line_state.h"
#include "link/serial_link.h"

namespace kt83 {
namespace {

// The pattern repeats every 251 bytes, so a wrong byte kept at the end shows: byte 1000 is 247,
// while the last of 1500 bytes is 1499 % 251 = 244.
QByteArray stream(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// The assembly on the run state's own buffer and count, as the serial link uses it.
class Assembly : public ::testing::Test {
protected:
    Assembly() { assembly.setQuietTime(100); }

    // Must stay declared before the assembly, which is constructed on this object's members.
    LineState state;
    ReceiveAssembly assembly{state.rxBuffer, state.rxCount};
};

TEST(ReceiveAssemblyQuietTime, CompletesExactlyOneQuietTimeAfterTheLastChunkPerBaudRate) {
    struct Case {
        const char* baud;
        int quietMs;
    };
    for (const Case& c :
         {Case{"1200", 300}, Case{"2400", 200}, Case{"4800", 100}, Case{"9600", 100}, Case{"115200", 100}}) {
        LineState state;
        ReceiveAssembly assembly(state.rxBuffer, state.rxCount);
        assembly.setQuietTime(SerialLink::quietTimeFor(QString::fromLatin1(c.baud)));
        assembly.feed("\x4F\x3F", 5000);
        EXPECT_FALSE(assembly.isComplete(5000 + c.quietMs - 1)) << c.baud;
        // A take that comes too early returns nothing and must leave the count alone, or the bytes
        // would be lost.
        EXPECT_TRUE(assembly.take(5000 + c.quietMs - 1).isEmpty()) << c.baud;
        EXPECT_EQ(state.rxCount, 2) << c.baud << ": the reception is still held";
        EXPECT_TRUE(assembly.isComplete(5000 + c.quietMs)) << c.baud;
        EXPECT_EQ(assembly.take(5000 + c.quietMs), QByteArray("\x4F\x3F")) << c.baud;
    }
}

TEST_F(Assembly, ChunksInsideTheQuietTimeExtendItAndJoinOneReception) {
    assembly.feed("ab", 0);
    assembly.feed("cd", 80);
    assembly.feed("e", 160);
    // The last chunk came at 160, so the reception completes at 260, not at 100 as counted from
    // the first.
    EXPECT_FALSE(assembly.isComplete(259));
    EXPECT_EQ(state.rxCount, 5);
    EXPECT_EQ(state.reception(), QByteArray("abcde"));
    EXPECT_EQ(assembly.take(260), QByteArray("abcde"));
}

TEST_F(Assembly, AReceptionIsHandedOutOnceAndTheNextStartsAtPositionZero) {
    assembly.feed("first", 0);
    EXPECT_EQ(assembly.take(100), QByteArray("first"));
    EXPECT_EQ(state.rxCount, 0);
    EXPECT_FALSE(assembly.holdsReception());
    EXPECT_TRUE(assembly.take(500).isEmpty()) << "handed out twice";

    assembly.feed("xy", 150);
    EXPECT_EQ(state.rxBuffer.left(5), QByteArray("xyrst")) << "the buffer is not cleared, only the count";
    EXPECT_FALSE(assembly.isComplete(249));
    EXPECT_EQ(assembly.take(250), QByteArray("xy"));
}

TEST_F(Assembly, AReceptionNotTakenInTimeJoinsTheNextChunk) {
    // The receive timer was stopped (busy prompt closed); the next chunk restarts it.
    assembly.feed("abc", 0);
    // The first chunk's quiet time ended at 100, but only a take resets the count, so these bytes
    // land at position 3 and completion moves to 1100.
    assembly.feed("def", 1000);
    EXPECT_FALSE(assembly.isComplete(1099));
    EXPECT_EQ(assembly.take(1100), QByteArray("abcdef"));
}

TEST_F(Assembly, AnEmptyChunkIsNoReceptionAndDoesNotRestartTheQuietTime) {
    assembly.feed(QByteArray(), 0);
    EXPECT_FALSE(assembly.holdsReception());
    EXPECT_FALSE(assembly.isComplete(1000));
    EXPECT_TRUE(assembly.take(1000).isEmpty());

    assembly.feed("a", 1000);
    // If this empty chunk restarted the quiet time, completion would move from 1100 to 1190.
    assembly.feed(QByteArray(), 1090);
    EXPECT_TRUE(assembly.isComplete(1100));
    EXPECT_EQ(assembly.take(1100), QByteArray("a"));
}

TEST(ReceiveAssemblyOverflow, KeepsTheFirst1000BytesAndTheLastByteHoweverTheBytesAreChunked) {
    struct Case {
        const char* name;
        std::vector<int> chunks;
    };
    const std::vector<Case> cases = {
        {"exactly full", {1001}},
        {"full in two", {1000, 1}},
        {"one over", {1002}},
        {"1500 at once", {1500}},
        {"1500 in three", {999, 5, 496}},
        {"full, then byte by byte", {1001, 1, 1, 1}},
        {"1500 byte by byte", std::vector<int>(1500, 1)},
    };
    for (const Case& c : cases) {
        LineState state;
        ReceiveAssembly assembly(state.rxBuffer, state.rxCount);
        assembly.setQuietTime(100);
        int total = 0;
        for (int n : c.chunks) total += n;
        const QByteArray all = stream(total);
        int offset = 0;
        for (int n : c.chunks) {
            // The offset doubles as the arrival time. Gaps longer than the quiet time do not split
            // the data, since nothing is taken in between.
            assembly.feed(all.mid(offset, n), offset);
            offset += n;
        }
        // Once 1001 bytes are held, each further byte replaces the one at index 1000: 1500 bytes
        // leave bytes 0 to 999 followed by byte 1499.
        const QByteArray expected = total <= 1001 ? all : all.left(1000) + all.right(1);
        EXPECT_EQ(state.rxCount, 1001) << c.name;
        EXPECT_EQ(state.rxBuffer.size(), kRxBufferSize) << c.name;
        EXPECT_EQ(assembly.take(offset + 100), expected) << c.name;
    }
}

TEST(ReceiveAssemblyOverflow, AShortBufferIsGrownToItsCapacity) {
    QByteArray buffer;
    int count = 0;
    ReceiveAssembly assembly(buffer, count);
    assembly.feed(stream(1200), 0);
    EXPECT_EQ(buffer.size(), ReceiveAssembly::kCapacity);
    EXPECT_EQ(count, 1001);
}

}  // namespace
}  // namespace kt83
