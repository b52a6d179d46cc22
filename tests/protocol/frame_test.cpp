/*
 * Pins down the request bytes, the splitting of a parameter id and the header writer beneath them.
 * A header is the eight marker bytes, two identifier bytes and one sub-code byte, eleven in all;
 * the operation byte and an optional value follow it in a request. The tests compare finished
 * requests with frames from the support helpers, then feed the splitter and the header writer
 * input at and beyond their limits.
 */
#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "support/frames.h"

namespace kt83 {
namespace {

using namespace test;

struct RequestCase {
    const char* name;
    QByteArray frame;
    QByteArray expected;
};

TEST(Frame, EveryRequestHasItsExactBytes) {
    // Numbers go out high byte first: 300 is 01 2C. An identifier wider than 16 bits loses its
    // upper part, so 0x1234F is sent as 23 4F.
    const RequestCase cases[] = {
        {"read 000000 (probe)", ReadRequest(QStringLiteral("000000")), ReadFrame("000000")},
        {"read 000F02", ReadRequest(QStringLiteral("000F02")), ReadFrame("000F02")},
        {"read lower-case id", ReadRequest(QStringLiteral("00080a")), ReadFrame("00080A")},
        {"write with value", WriteRequest(QStringLiteral("000E00"), QByteArray::fromHex("050B")),
         WriteFrame("000E00", "050B")},
        {"factory reset", FactoryResetRequest(), WriteFrame("000020")},
        {"version caption", VersionCaptionRequest(), WriteFrame("000004")},
        {"identity apply", IdentityApplyRequest(), WriteFrame("000D06")},
        {"identity status query", IdentityStatusQueryRequest(), ReadFrame("000D04")},
        {"identity set 300", IdentitySetRequest(300), WriteFrame("000D04", "012C")},
        {"identity force 300", IdentityForceRequest(300), WriteFrame("000D05", "012C")},
        {"identifier above FFFF", Request(0x1234F, 0x02, kOperationRead), ReadFrame("234F02")},
    };
    for (const RequestCase& c : cases) {
        EXPECT_EQ(c.frame.toHex().toUpper(), c.expected.toHex().toUpper()) << c.name;
    }
}

TEST(Frame, SplitParamIdTakesExactlySixHexDigits) {
    const struct {
        const char* id;
        int identifier, subCode;
    } good[] = {
        {"000F02", 0x000F, 0x02},
        {"00080a", 0x0008, 0x0A},
        {"FFFFFF", 0xFFFF, 0xFF},
        {"000000", 0x0000, 0x00},
    };
    for (const auto& c : good) {
        // The -1 values cannot come out of hex digits, so they show whether SplitParamId wrote its
        // output. It must leave both parts alone when it refuses an id.
        ParamIdParts p{-1, -1};
        ASSERT_TRUE(SplitParamId(QString::fromUtf8(c.id), p)) << c.id;
        EXPECT_EQ(p.identifier, c.identifier) << c.id;
        EXPECT_EQ(p.subCode, c.subCode) << c.id;
    }

    // Several of these have the right length of six, so a length check is not enough; signs,
    // blanks and a 0x prefix are also things general number parsers tend to accept.
    const char* const bad[] = {
        "-00102", "+00F02", " 00F02", "00F02 ",  "0x0F02", "0X0F02",       "00 F02", "000F-2",
        "00٠F02", "000F0G", "00080",  "0000F02", "",       "０００Ｆ０２",  // Arabic-Indic and full-width digits
    };
    for (const char* id : bad) {
        ParamIdParts p{-1, -1};
        EXPECT_FALSE(SplitParamId(QString::fromUtf8(id), p)) << id;
        EXPECT_EQ(p.identifier, -1) << id;
        EXPECT_EQ(p.subCode, -1) << id;
    }
}

TEST(Frame, PutFrameHeaderWritesLow16BitsOfIdentifier) {
    QByteArray buffer(kWorkBufferSize, '\0');
    // Only 01 02 of 0x7FFF0102 is written, and the buffer must keep its full size.
    EXPECT_EQ(PutFrameHeader(buffer, 0x7FFF0102, 0x33), 11);
    EXPECT_EQ(buffer.left(11), FrameMarker() + Hex("010233"));
    EXPECT_EQ(buffer.size(), kWorkBufferSize);
}

// The returned 11 is therefore no sign of success; a caller learns of a short buffer only through
// the warning callback.
TEST(Frame, HeaderStepThatDoesNotFitWarnsAndStillReturns11) {
    struct Case {
        int size;
        int messages;
        // Each of the three steps is checked on its own. Ten bytes hold the marker (8) and the
        // identifier (2), leaving no room for the sub-code, hence one warning.
        QByteArray written;  // the bytes that did fit
    } const cases[] = {
        {10, 1, FrameMarker() + Hex("0008")},  // only the sub-code step fails
        {8, 2, FrameMarker()},                 // identifier and sub-code steps fail
        {0, 3, QByteArray()},                  // every step fails
    };
    for (const Case& c : cases) {
        QStringList warnings;
        QByteArray buffer(c.size, '\0');
        EXPECT_EQ(PutFrameHeader(buffer, 0x0008, 0x04, [&](const QString& text) { warnings << text; }), 11) << c.size;
        EXPECT_EQ(warnings, QStringList(c.messages, QStringLiteral("发送数据临时数组超范围！"))) << c.size;
        // Comparing the whole buffer also shows that a failed step neither wrote nor enlarged
        // anything.
        EXPECT_EQ(buffer.toHex().toUpper(), c.written.toHex().toUpper()) << c.size;
    }
}

}  // namespace
}  // namespace kt83
