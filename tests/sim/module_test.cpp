// The module's behaviour without a pseudo-terminal: bytes in, bytes out, state.
#include "lib/module.h"

#include <gtest/gtest.h>

#include "lib/param_table.h"
#include "pty_client.h"
#include "support/frames.h"

namespace kt83::sim {
namespace {

using test::Hex;
using test::Read;
using test::Write;

// Unwraps the one reply a test expects. With no reply it records a failure and returns an empty
// array, so the caller's comparison fails too instead of indexing an empty list.
QByteArray Only(const Output& out) {
    EXPECT_EQ(out.replies.size(), 1);
    return out.replies.isEmpty() ? QByteArray() : out.replies.first().bytes;
}

// A reply repeats the parameter id and puts the value after a 12-byte head, here the single byte
// 01 that a new module holds.
TEST(SimModule, ReadOfApplicationModeCarriesTheMode) {
    Module m;
    EXPECT_EQ(Only(m.receive(test::ReadFrame("000F02"))), test::ReplyFrame("000F02", "01"));
}

TEST(SimModule, EveryRegistryParameterAnswersInItsLayout) {
    struct Case {
        const char* id;
        int valueSize;
    };
    // These 38 parameters have a fixed size. The two domain names have a variable one and are
    // checked separately below, which makes up the 40 entries of the parameter table.
    const Case cases[] = {
        {"000000", 6}, {"000450", 1}, {"000451", 1}, {"000452", 1}, {"000453", 1}, {"000454", 4}, {"000801", 1},
        {"000802", 4}, {"000803", 2}, {"000805", 1}, {"000806", 4}, {"000807", 2}, {"00080A", 1}, {"00080B", 1},
        {"00080C", 1}, {"00080D", 1}, {"00080E", 1}, {"000810", 1}, {"000811", 1}, {"000812", 1}, {"000813", 1},
        {"000D01", 2}, {"000D02", 2}, {"000D03", 4}, {"000E00", 2}, {"000E01", 1}, {"000E02", 2}, {"000F02", 1},
        {"000F03", 2}, {"000F04", 1}, {"000F05", 1}, {"000F06", 1}, {"000F07", 1}, {"000F08", 6}, {"000F09", 1},
        {"000F0A", 1}, {"000F0B", 1}, {"000F0C", 1},
    };
    Module m;
    for (const Case& c : cases) {
        const QByteArray reply = Only(m.receive(Read(c.id)));
        EXPECT_TRUE(reply.startsWith(test::ReplyFrame(c.id))) << c.id;
        // The head takes 12 bytes, so 000000 with its 6-byte value must come back as 18 bytes.
        EXPECT_EQ(reply.size(), 12 + c.valueSize) << c.id;
    }
    // Domain names: a length byte, then that many bytes.
    for (const char* id : {"000804", "000808"}) {
        const QByteArray reply = Only(m.receive(Read(id)));
        // Must stop the test here, because the next line reads byte 12, the length byte.
        ASSERT_GE(reply.size(), 13) << id;
        EXPECT_EQ(static_cast<quint8>(reply[12]), reply.size() - 13) << id;
    }
    // Ties the lists above to the table: a parameter added to the table fails here until it gets a
    // row and the count is raised.
    EXPECT_EQ(ParamTable().size(), 40);
}

TEST(SimModule, FactoryValuesAreThoseDocumented) {
    Module m;
    EXPECT_EQ(m.value("000000"), QByteArray("V2.31A"));
    EXPECT_EQ(m.value("000F02"), Hex("01"));
    EXPECT_EQ(m.value("000E00"), Hex("0006"));
    EXPECT_EQ(m.value("000802"), Hex("C0A8010A"));
    EXPECT_EQ(m.value("000D01"), Hex("0001"));
    EXPECT_EQ(m.value("000D03"), Hex("000001F4"));
    EXPECT_EQ(m.value("000F08"), Hex("013800138000"));
    // The length byte 0x15 is 21, the number of characters in the name. The literal is split in
    // two because a hex escape takes in every hex digit that follows it, and the "d" of "dtu" is
    // one.
    EXPECT_EQ(m.value("000804"), QByteArray("\x15") + "dtu.kt83-demo.example");
}

// The value of 000E00 is worked out from the line settings given to the constructor: a default
// module has 0006, this one 050B.
TEST(SimModule, SerialSettingsFactoryValueFollowsTheLine) {
    ModuleConfig config;
    config.line.baud = 115200;
    config.line.stopBits = 2;
    Module m(config);
    EXPECT_EQ(m.value("000E00"), Hex("050B"));
}

// The frames are joined without any gap, so the module has to find each boundary itself, and one
// receive() call must return all the replies. The list holds 37 of the 40 table entries; 000810,
// 000811 and 000812 are not in it.
TEST(SimModule, AllThirtySevenFullReadRequestsInOneStreamAreAnsweredInOrder) {
    const char* ids[] = {"000000", "000450", "000451", "000452", "000453", "000454", "000813", "000801",
                         "000802", "000803", "000805", "000806", "000807", "000808", "00080A", "00080B",
                         "00080C", "00080D", "00080E", "000D01", "000D02", "000D03", "000E00", "000E01",
                         "000E02", "000F02", "000F03", "000F04", "000F05", "000F06", "000F07", "000F08",
                         "000F09", "000F0A", "000F0B", "000F0C", "000804"};
    QByteArray stream;
    for (const char* id : ids) stream += Read(id);
    Module m;
    const Output out = m.receive(stream);
    // The loop below indexes the replies up to 36, so a wrong count has to end the test first.
    ASSERT_EQ(out.replies.size(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_TRUE(out.replies[i].bytes.startsWith(test::ReplyFrame(ids[i]))) << ids[i];
    ASSERT_EQ(m.requests().size(), 37);
    EXPECT_EQ(m.requests()[36].paramId, QStringLiteral("000804"));
    // The log records a read as operation 2.
    EXPECT_EQ(m.requests()[36].operation, 2);
}

// The value is checked three ways: in the acknowledgement, in the module's state and in a later
// read. The acknowledgement alone would not prove that anything was stored.
TEST(SimModule, WriteIsAcknowledgedWithTheStoredValue) {
    Module m;
    EXPECT_EQ(Only(m.receive(Write("000803", Hex("2710")))), test::ReplyFrame("000803", "2710"));
    EXPECT_EQ(m.value("000803"), Hex("2710"));
    EXPECT_EQ(Only(m.receive(Read("000803"))), test::ReplyFrame("000803", "2710"));
}

TEST(SimModule, DomainWriteIsFramedByItsLengthByte) {
    Module m;
    // The frame is 16 bytes long: the 12-byte head, the length byte 03 and three characters.
    const QByteArray frame = Write("000804", Hex("03") + "abc");
    // Fed byte by byte, the first 15 bytes must give no reply. An answer before the last byte
    // would mean that the length byte had not been obeyed.
    for (int i = 0; i < frame.size() - 1; ++i) EXPECT_TRUE(m.receive(frame.mid(i, 1)).replies.isEmpty()) << i;
    EXPECT_EQ(Only(m.receive(frame.right(1))), test::ReplyFrame("000804", "03") + "abc");
    EXPECT_EQ(m.value("000804"), Hex("03") + "abc");
}

TEST(SimModule, ShortWriteEndsOnTheQuietLineAndStoresNothing) {
    // An IP text that is not a dotted address goes out as a 12-byte write.
    Module m;
    // With no value bytes the frame is still incomplete for a 4-byte parameter, so the module
    // waits and holds it as pending input.
    EXPECT_TRUE(m.receive(Write("000802")).replies.isEmpty());
    EXPECT_TRUE(m.hasPendingInput());
    // Silence on the line ends the frame. The reply then carries the value still held, not an
    // empty one.
    EXPECT_EQ(Only(m.lineQuiet()), test::ReplyFrame("000802", "C0A8010A"));
    EXPECT_EQ(m.value("000802"), Hex("C0A8010A"));
}

TEST(SimModule, IdentificationContentTakesUpToFourBytes) {
    Module m;
    // Two bytes are fewer than the four the parameter can take, so the module cannot yet tell
    // whether more will follow.
    EXPECT_TRUE(m.receive(Write("000454", Hex("4E2D"))).replies.isEmpty());
    // The quiet line settles it: 4E2D is filled up with zero bytes on the right to 4E2D0000. A
    // full four-byte value, as in the next check, is answered at once without any silence.
    EXPECT_EQ(Only(m.lineQuiet()), test::ReplyFrame("000454", "4E2D0000"));
    EXPECT_EQ(Only(m.receive(Write("000454", Hex("11223344")))), test::ReplyFrame("000454", "11223344"));
    // No byte at all clears it, as a length of 0 asks.
    EXPECT_TRUE(m.receive(Write("000454")).replies.isEmpty());
    EXPECT_EQ(Only(m.lineQuiet()), test::ReplyFrame("000454", "00000000"));
    EXPECT_EQ(m.value("000454"), Hex("00000000"));
}

// Three values of different kinds are changed first, a mode byte, a domain name with its length
// byte and a flag, so that the reset has something to undo.
TEST(SimModule, FactoryResetRestoresEveryValue) {
    Module m;
    m.receive(Write("000F02", Hex("03")));
    m.receive(Write("000804", Hex("01") + "x"));
    m.receive(Write("000E01", Hex("01")));
    // Makes sure that a write took effect; otherwise the checks after the reset would pass without
    // proving anything.
    ASSERT_EQ(m.value("000F02"), Hex("03"));
    // The reset is a write to 000020 without a value, and its acknowledgement is a bare head as
    // well.
    EXPECT_EQ(Only(m.receive(test::WriteFrame("000020"))), test::ReplyFrame("000020"));
    // Runs over the whole table instead of the three changed ids, so a parameter the reset misses
    // or disturbs is found too.
    for (const ParamSpec& spec : ParamTable())
        EXPECT_EQ(m.value(spec.id), m.factoryValue(spec.id)) << qPrintable(spec.id);
}

TEST(SimModule, VersionCaptionCommandIsAcknowledged) {
    Module m;
    EXPECT_EQ(Only(m.receive(test::WriteFrame("000004"))), test::ReplyFrame("000004"));
}

// Writing a read-only parameter is not met with silence: the reply has the usual form but carries
// the value the module kept, so a sender notices the refusal only by comparing values.
TEST(SimModule, VersionAndInnerCodeAreReadOnly) {
    Module m;
    EXPECT_EQ(Only(m.receive(Write("000000", QByteArray("XXXXXX")))), test::ReplyFrame("000000") + "V2.31A");
    EXPECT_EQ(Only(m.receive(Write("000D02", Hex("0000")))), test::ReplyFrame("000D02", "1234"));
}

// The log counts what arrived, not what was answered. A tool's unexpected request can therefore
// still be found in requests().
TEST(SimModule, UnknownParameterIsLoggedButNotAnswered) {
    Module m;
    EXPECT_TRUE(m.receive(Read("000809")).replies.isEmpty());
    ASSERT_EQ(m.requests().size(), 1);
    EXPECT_EQ(m.requests()[0].paramId, QStringLiteral("000809"));
    // An unknown write has no known length: it ends on the quiet line, still unanswered.
    EXPECT_TRUE(m.receive(Write("000899", Hex("0102"))).replies.isEmpty());
    EXPECT_TRUE(m.lineQuiet().replies.isEmpty());
    EXPECT_EQ(m.requests().size(), 2);
    // The logged frame is the 12-byte head plus the two value bytes, 14 in all, so the bytes
    // collected up to the silence are kept.
    EXPECT_EQ(m.requests()[1].frame.size(), 14);
}

// Status answers to the identity-change exchange, one row per request.
struct IdentityStep {
    // The complete frame to send; its first 11 bytes are also what the reply must begin with.
    QByteArray request;
    int status;  // byte 12 of the reply, or -1 for a reply without status
};

// Sends the steps in order to one module and checks each reply. The exchange is a state machine
// inside the module, so a step's status depends on those before it, and a second call with the
// same module goes on where the first stopped.
void RunIdentity(Module& m, const std::vector<IdentityStep>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const QByteArray reply = Only(m.receive(steps[i].request));
        // A failed ASSERT leaves this helper only; the calling test carries on with its next line.
        ASSERT_GE(reply.size(), 12) << i;
        // Byte 11, the operation code, is left out of the comparison because a reply carries a
        // different one from its request.
        EXPECT_EQ(reply.left(11), steps[i].request.left(11)) << i;
        if (steps[i].status < 0) {
            EXPECT_EQ(reply.size(), 12) << i;
        } else {
            ASSERT_EQ(reply.size(), 13) << i;
            EXPECT_EQ(static_cast<quint8>(reply[12]), steps[i].status) << i;
        }
    }
}

const QByteArray kApply = test::WriteFrame("000D06");
const QByteArray kQuery = test::ReadFrame("000D04");
// The address goes out as two bytes, high byte first: 300 is 0x012C, so the value is 01 2C.
// Force() uses the same layout with another parameter id.
QByteArray SetAddress(int a) { return Write("000D04", QByteArray(1, char(a >> 8)) + char(a & 0xFF)); }
QByteArray Force(int a) { return Write("000D05", QByteArray(1, char(a >> 8)) + char(a & 0xFF)); }

// Follows the status through a whole change. It is 0 before the apply request, then 1, then 160
// once, and 161 from then on however often it is asked. Setting the address in that state gives 2,
// which later queries repeat, and the new address shows up in 000D01.
TEST(SimModule, IdentityChangeGrantedAndCarriedOut) {
    Module m;
    RunIdentity(m, {{kQuery, 0},
                    {kApply, -1},
                    {kQuery, 1},
                    {kQuery, 160},
                    {kQuery, 161},
                    {kQuery, 161},
                    {SetAddress(300), 2},
                    {kQuery, 2}});
    EXPECT_EQ(m.value("000D01"), Hex("012C"));
}

// progressSteps is the number of queries answered with 160 between status 1 and status 161. With 0
// the 161 follows directly, with 3 it comes on the fifth query.
TEST(SimModule, IdentityChangeProgressStepsAreConfigurable) {
    ModuleConfig none;
    none.progressSteps = 0;
    Module quick(none);
    RunIdentity(quick, {{kApply, -1}, {kQuery, 1}, {kQuery, 161}});
    ModuleConfig three;
    three.progressSteps = 3;
    Module slow(three);
    RunIdentity(slow, {{kApply, -1}, {kQuery, 1}, {kQuery, 160}, {kQuery, 160}, {kQuery, 160}, {kQuery, 161}});
}

// The exchange runs as in the granted case up to 161, but an address listed in takenAddresses is
// answered with 3 and 000D01 keeps 0001. Forcing the same address then sets it in spite of the
// conflict.
TEST(SimModule, TakenAddressConflictsAndForceSetsIt) {
    ModuleConfig config;
    config.takenAddresses = {300};
    Module m(config);
    RunIdentity(m, {{kApply, -1}, {kQuery, 1}, {kQuery, 160}, {kQuery, 161}, {SetAddress(300), 3}, {kQuery, 3}});
    EXPECT_EQ(m.value("000D01"), Hex("0001"));
    // Continues on the same module, in the state the conflict left behind.
    RunIdentity(m, {{Force(300), -1}, {kQuery, 2}});
    EXPECT_EQ(m.value("000D01"), Hex("012C"));
}

TEST(SimModule, NewAddressWithoutGrantChangesNothing) {
    Module m;
    // The address is sent one step too early, after status 1 and before any 161. The module
    // answers with the progress status 160 and does not take the 5.
    RunIdentity(m, {{kApply, -1}, {kQuery, 1}, {SetAddress(5), 160}});
    EXPECT_EQ(m.value("000D01"), Hex("0001"));
}

TEST(SimModule, SilentIdIsNeverAnswered) {
    ModuleConfig config;
    config.faults.silentIds = {"000D02"};
    Module m(config);
    // Silence applies to the listed id only: the next read, of 000D01, is answered, and the log
    // still holds both requests.
    EXPECT_TRUE(m.receive(Read("000D02")).replies.isEmpty());
    EXPECT_EQ(m.receive(Read("000D01")).replies.size(), 1);
    EXPECT_EQ(m.requests().size(), 2);
}

// The acknowledgement repeats the written 1F40 while the module keeps 03E9, so only reading the
// parameter back reveals the difference.
TEST(SimModule, StoreOtherAcknowledgesTheWriteButKeepsAnotherValue) {
    ModuleConfig config;
    config.faults.storeOther = {{"000D01", Hex("03E9")}};
    Module m(config);
    EXPECT_EQ(Only(m.receive(Write("000D01", Hex("1F40")))), test::ReplyFrame("000D01", "1F40"));
    EXPECT_EQ(Only(m.receive(Read("000D01"))), test::ReplyFrame("000D01", "03E9"));
    // Other parameters are stored as written.
    EXPECT_EQ(Only(m.receive(Write("000803", Hex("2710")))), test::ReplyFrame("000803", "2710"));
    EXPECT_EQ(m.value("000803"), Hex("2710"));
}

// With 3, the third and the sixth of the seven reads stay without a reply and the counting goes on
// after each drop.
TEST(SimModule, EveryNthReplyIsDropped) {
    ModuleConfig config;
    config.faults.dropEvery = 3;
    Module m(config);
    QVector<bool> answered;
    for (int i = 0; i < 7; ++i) answered << !m.receive(Read("000F02")).replies.isEmpty();
    EXPECT_EQ(answered, (QVector<bool>{true, true, false, true, true, false, true}));
}

TEST(SimModule, CorruptMarkerAndEchoedOperation) {
    ModuleConfig config;
    config.faults.corruptMarker = true;
    Module corrupt(config);
    // Written out byte by byte because ReplyFrame() would build an intact marker. Only the marker
    // is damaged: the id 000F02, the operation code 03 and the value 01 are as usual.
    EXPECT_EQ(Only(corrupt.receive(Read("000F02"))), Hex("4E3F2F1F5F6F0004000F020301"));
    // Clears the first fault, so that the next module shows only the echoed one.
    config.faults = {};
    config.faults.echoOperation = true;
    Module echo(config);
    // The reply carries the operation code of its request, first the read code and then the write
    // code, in place of the reply code.
    EXPECT_EQ(Only(echo.receive(Read("000F02"))), test::Frame("000F02", kt83::test::kReadCode, "01"));
    EXPECT_EQ(Only(echo.receive(Write("000F02", Hex("02")))), test::Frame("000F02", kt83::test::kWriteCode, "02"));
}

// Each fires once, on the first reply to its parameter; the next reply is the module's own again.
TEST(SimModule, MisrepliesAndALateReplyFireOnce) {
    ModuleConfig config;
    config.faults.misreplyFor = "000F05";
    config.faults.misreplyAs = "000F06";
    Module damaged(config);
    // Without misreplyValue only the id is exchanged: the reply names 000F06 but still carries 02,
    // the value of 000F05.
    EXPECT_EQ(Only(damaged.receive(Read("000F05"))), test::ReplyFrame("000F06", "02"));
    EXPECT_EQ(Only(damaged.receive(Read("000F05"))), test::ReplyFrame("000F05", "02"));

    config.faults.misreplyValue = true;
    Module other(config);
    // With misreplyValue the value changes along with the id, from 02 to 0A, which makes the frame
    // consistent in itself but an answer to the wrong question.
    EXPECT_EQ(Only(other.receive(Read("000F05"))), test::ReplyFrame("000F06", "0A"));
    EXPECT_EQ(Only(other.receive(Read("000F05"))), test::ReplyFrame("000F05", "02"));

    config.faults = {};
    config.faults.lateFor = "000F05";
    config.faults.lateMs = 1500;
    Module late(config);
    Output first = late.receive(Read("000F05"));
    ASSERT_EQ(first.replies.size(), 1);
    EXPECT_EQ(first.replies[0].bytes, test::ReplyFrame("000F05", "02"));
    // The module does not wait itself. It returns the reply at once with the delay noted, and the
    // test can check it without a clock.
    EXPECT_EQ(first.replies[0].delayMs, 1500);
    EXPECT_EQ(late.receive(Read("000F05")).replies.value(0).delayMs, 0);
}

TEST(SimModule, VanishesAtTheRequestAfterN) {
    ModuleConfig config;
    config.faults.vanishAfter = 2;
    Module m(config);
    EXPECT_EQ(m.receive(Read("000000")).replies.size(), 1);
    EXPECT_EQ(m.receive(Read("000000")).replies.size(), 1);
    // Two requests in one piece: the third request overall triggers the fault, and the one behind
    // it in the same bytes must not be answered either.
    const Output third = m.receive(Read("000000") + Read("000F02"));
    EXPECT_TRUE(third.vanish);
    EXPECT_TRUE(third.replies.isEmpty());
    EXPECT_TRUE(m.vanished());
    // Unlike the busy fault this one is permanent, so later requests stay unanswered.
    EXPECT_TRUE(m.receive(Read("000000")).replies.isEmpty());
}

// Busy: after N answered requests the next one starts the busy spell (the server times it) and
// is not answered; it fires once.
TEST(SimModule, BusyFaultFiresOnceAtTheRequestAfterN) {
    ModuleConfig config;
    config.faults.busyAfter = 1;
    config.faults.busyMs = 700;
    Module m(config);
    const Output first = m.receive(Read("000000"));
    EXPECT_EQ(first.replies.size(), 1);
    EXPECT_EQ(first.busyMs, 0);
    const Output second = m.receive(Read("000000"));
    // The spell's length is only reported in the output; the request that sets it off is itself
    // lost.
    EXPECT_EQ(second.busyMs, 700);
    EXPECT_TRUE(second.replies.isEmpty());
    EXPECT_EQ(m.receive(Read("000000")).busyMs, 0);
}

// A request that comes too soon after a reply (the server decides when) is kept as received
// and marked, but it changes nothing: no reply, no stored value, no one-shot fault or request
// count used up.
TEST(SimModule, IgnoredRequestIsRecordedButNeitherAnsweredNorApplied) {
    ModuleConfig config;
    config.faults.lateFor = "000F02";
    config.faults.lateMs = 300;
    // Chosen so that a miscount would show. If the ignored write were counted, the ignored read
    // would be the second request and the module would vanish.
    config.faults.vanishAfter = 1;
    Module m(config);
    m.ignoreRequests(true);
    EXPECT_TRUE(m.receive(Write("000F02", Hex("03"))).replies.isEmpty());
    const Output quiet = m.receive(Read("000F02"));
    EXPECT_TRUE(quiet.replies.isEmpty());
    EXPECT_FALSE(quiet.vanish);
    EXPECT_EQ(m.value("000F02"), Hex("01"));
    EXPECT_EQ(m.requestsHandled(), 0);
    m.ignoreRequests(false);
    // This is the first request that counts, so it is answered; vanishing would need one more.
    const Output taken = m.receive(Read("000F02"));
    ASSERT_EQ(taken.replies.size(), 1);
    EXPECT_EQ(taken.replies[0].bytes, test::ReplyFrame("000F02", "01"));
    EXPECT_EQ(taken.replies[0].delayMs, 300);  // the late fault was still waiting for it
    ASSERT_EQ(m.requests().size(), 3);
    EXPECT_TRUE(m.requests()[0].ignored);
    EXPECT_EQ(m.requests()[0].frame, Write("000F02", Hex("03")));
    EXPECT_TRUE(m.requests()[1].ignored);
    EXPECT_FALSE(m.requests()[2].ignored);
}

// Two replies joined: the same reply twice, once; trailing junk follows every configuration
// reply (the stray status one too) but not user data looped back.
TEST(SimModule, JoinedReplyAndTrailingJunk) {
    ModuleConfig config;
    config.faults.joinedFor = "000F05";
    Module joined(config);
    // A write acknowledgement triggers the fault just as a read reply does, since it counts as a
    // reply to 000F05.
    const Output twice = joined.receive(Write("000F05", Hex("03")));
    ASSERT_EQ(twice.replies.size(), 2);
    EXPECT_EQ(twice.replies[0].bytes, test::ReplyFrame("000F05", "03"));
    EXPECT_EQ(twice.replies[1].bytes, test::ReplyFrame("000F05", "03"));
    EXPECT_EQ(Only(joined.receive(Read("000F05"))), test::ReplyFrame("000F05", "03"));

    config.faults = {};
    config.faults.trailingJunk = 3;
    config.faults.strayStatusFor = "000F02";
    Module junk(config);
    // The stray status takes the place of the first reply to 000F02 and does not come in addition
    // to it. The three junk bytes are zeros.
    EXPECT_EQ(Only(junk.receive(Read("000F02"))), test::StatusFrame(0xFF) + Hex("000000"));
    EXPECT_EQ(Only(junk.receive(Read("000F02"))), test::ReplyFrame("000F02", "01") + Hex("000000"));
    EXPECT_EQ(Only(junk.receive(test::WriteFrame("000020"))), test::ReplyFrame("000020") + Hex("000000"));
    // Plain user data is complete only when the line falls quiet, so the looped-back bytes are
    // taken from lineQuiet().
    junk.receive(Hex("313233"));
    EXPECT_EQ(Only(junk.lineQuiet()), Hex("313233"));
}

// User data: mode (000F02), passive (000E01), what the tool sends, what comes back.
struct UserDataCase {
    const char* name;
    int mode;
    bool passive;
    QByteArray sent;
    QByteArray delivered;  // what the module sends back (to a receive request in passive mode)
    QByteArray data;       // the payload it took
};

// Runs the same test body once for each UserDataCase row listed below.
class SimModuleUserData : public ::testing::TestWithParam<UserDataCase> {};

TEST_P(SimModuleUserData, LoopsBackInTheReceiveEnvelope) {
    const UserDataCase& c = GetParam();
    Module m;
    // Mode and passive flag are set directly in the module, so no configuration frames are mixed
    // into the traffic and the log of user data starts empty.
    m.setValue("000F02", QByteArray(1, char(c.mode)));
    m.setValue("000E01", QByteArray(1, char(c.passive ? 1 : 0)));
    Output out = m.receive(c.sent);
    if (out.replies.isEmpty()) out = m.lineQuiet();  // transparent data ends on the quiet line
    // In passive mode the module does not speak unasked. It keeps the data as one pending delivery
    // until a receive request arrives, whose bytes 00 01 are the module's own address.
    if (c.passive) {
        EXPECT_TRUE(out.replies.isEmpty());
        EXPECT_EQ(m.pendingDeliveries(), 1);
        out = m.receive(Hex("24000152"));
    }
    ASSERT_EQ(out.replies.size(), 1);
    // Marks the reply as user data, in contrast to the answers to configuration requests.
    EXPECT_FALSE(out.replies[0].config);
    // Compared as spaced hex text, so that a failure prints readable bytes.
    EXPECT_EQ(out.replies[0].bytes.toHex(' '), c.delivered.toHex(' '));
    ASSERT_EQ(m.userData().size(), 1);
    EXPECT_EQ(m.userData()[0], c.data);
}

// In passive rows the frame sent is 24, the address, 57, a two-byte length and the data; the
// delivery is 24, the address, a length and the data. The two lengths differ when the data has a
// header of its own. In BigPacketPassive the sent length 0003 counts only the payload 313233,
// while the delivered 0009 counts the 6-byte header as well. In rows with such a header, its last
// two bytes hold the payload length.
INSTANTIATE_TEST_SUITE_P(
    Modes, SimModuleUserData,
    ::testing::Values(
        UserDataCase{"TransparentActive", 1, false, Hex("313233"), Hex("313233"), Hex("313233")},
        UserDataCase{"TransparentPassive", 0, true, Hex("240001570003313233"), Hex("2400010003313233"), Hex("313233")},
        UserDataCase{"BigPacketActive", 3, false, Hex("D70100010003313233"), Hex("D70100010003313233"), Hex("313233")},
        UserDataCase{"BigPacketPassive", 3, true, Hex("240001570003D70100010003313233"),
                     Hex("2400010009D70100010003313233"), Hex("313233")},
        UserDataCase{"GprsFormatActive", 2, false, Hex("D801000500000003414243"), Hex("D801000500000003414243"),
                     Hex("414243")},
        UserDataCase{"SmsFormatActive", 5, false, Hex("D80101234567890100024142"), Hex("D80101234567890100024142"),
                     Hex("4142")},
        UserDataCase{"MixedTransparentSms", 6, false, Hex("D90101234567890100014A"), Hex("D90101234567890100014A"),
                     Hex("4A")},
        UserDataCase{"MixedTransparentGprs", 6, false, Hex("4142"), Hex("4142"), Hex("4142")},
        UserDataCase{"MixedFormatBigPacket", 7, false, Hex("D7010007000141"), Hex("D7010007000141"), Hex("41")},
        // Every other transparent mode, and each header mode in passive mode.
        UserDataCase{"SmsTransparentActive", 4, false, Hex("4142"), Hex("4142"), Hex("4142")},
        UserDataCase{"Smart2Passive", 8, true, Hex("2400015700024142"), Hex("24000100024142"), Hex("4142")},
        UserDataCase{"FixedActive", 9, false, Hex("41"), Hex("41"), Hex("41")},
        UserDataCase{"GprsFormatPassive", 2, true, Hex("240001570003D801000500000003414243"),
                     Hex("240001000BD801000500000003414243"), Hex("414243")},
        UserDataCase{"SmsFormat7Active", 5, false, Hex("D90101234567890100024142"), Hex("D90101234567890100024142"),
                     Hex("4142")},
        UserDataCase{"SmsFormatPassive", 5, true, Hex("240001570002D90101234567890100024142"),
                     Hex("240001000CD90101234567890100024142"), Hex("4142")},
        UserDataCase{"MixedTransparentSmsPassive", 6, true, Hex("240001570001D801012345678901000141"),
                     Hex("240001000BD801012345678901000141"), Hex("41")},
        UserDataCase{"MixedTransparentGprsPassive", 6, true, Hex("2400015700024142"), Hex("24000100024142"),
                     Hex("4142")},
        UserDataCase{"MixedFormatSms8Active", 7, false, Hex("D80101234567890100014A"), Hex("D80101234567890100014A"),
                     Hex("4A")},
        UserDataCase{"MixedFormatBigPacketPassive", 7, true, Hex("240001570001D7010007000141"),
                     Hex("2400010007D7010007000141"), Hex("41")},
        UserDataCase{"MixedFormatSms7Passive", 7, true, Hex("240001570001D901012345678901000141"),
                     Hex("240001000BD901012345678901000141"), Hex("41")}),
    [](const ::testing::TestParamInfo<UserDataCase>& info) { return std::string(info.param.name); });

// A receive request is answered even when nothing is waiting: the prefix with the length 0000 says
// so, where silence would look like a lost request.
TEST(SimModule, PassiveReceiveRequestWithNothingKeptAnswersAnEmptyPrefix) {
    Module m;
    m.setValue("000E01", Hex("01"));
    EXPECT_EQ(Only(m.receive(Hex("24000152"))), Hex("2400010000"));
}

// The module has address 0001 and both frames are meant for 0002. The data frame must leave no
// trace, neither as a pending delivery nor as user data.
TEST(SimModule, PassiveModeIgnoresOtherAddresses) {
    Module m;
    m.setValue("000E01", Hex("01"));
    EXPECT_TRUE(m.receive(Hex("240002570001") + "A").replies.isEmpty());
    EXPECT_TRUE(m.receive(Hex("24000252")).replies.isEmpty());
    EXPECT_EQ(m.pendingDeliveries(), 0);
    EXPECT_TRUE(m.userData().isEmpty());
}

// Transparent data has no length and normally ends with silence. Here the head of the
// configuration request ends it, so both replies come from one call, in the order of the input.
TEST(SimModule, RequestRightAfterTransparentDataIsStillAnswered) {
    Module m;
    const Output out = m.receive(Hex("3132") + Read("000F02"));
    ASSERT_EQ(out.replies.size(), 2);
    EXPECT_EQ(out.replies[0].bytes, Hex("3132"));
    EXPECT_FALSE(out.replies[0].config);
    EXPECT_EQ(out.replies[1].bytes, test::ReplyFrame("000F02", "01"));
}

TEST(SimModule, LonePartOfAHeadIsUserDataOnceTheLineIsQuiet) {
    Module m;
    // These two bytes could be the beginning of a request, so they are held back and not looped at
    // once.
    EXPECT_TRUE(m.receive(Hex("4F3F")).replies.isEmpty());
    // The silence shows that no request is coming. The held bytes are returned as user data, none
    // of them lost, and nothing enters the request log.
    EXPECT_EQ(Only(m.lineQuiet()), Hex("4F3F"));
    EXPECT_TRUE(m.requests().isEmpty());
}

}  // namespace
}  // namespace kt83::sim
