/*
 * Checks the exact bytes of the request frames and the splitting of a six-digit parameter id into
 * its two numbers. A frame has eight fixed bytes, two for the identifier, one for the sub-code and
 * one for the operation, followed by the value if there is one. The header writer also gets
 * buffers that are too short, with scripted prompts recording its warnings.
 */
#include "link/frame.h"

#include <gtest/gtest.h>

#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

struct RequestCase {
    const char* name;
    QByteArray frame;
    // Blanks set the parts of the frame apart for the reader and are removed before the
    // comparison.
    const char* hex;
};

// Numbers go out high byte first, so 300 is sent as 01 2C. An identifier wider than 16 bits loses
// its upper part: 1234F becomes 23 4F.
TEST(Frame, EveryRequestHasItsExactBytes) {
    const RequestCase cases[] = {
        {"read 000000 (probe)", ReadRequest(QStringLiteral("000000")), "4F3F2F1F5F6F0004 0000 00 02"},
        {"read 000F02", ReadRequest(QStringLiteral("000F02")), "4F3F2F1F5F6F0004 000F 02 02"},
        {"read lower-case id", ReadRequest(QStringLiteral("00080a")), "4F3F2F1F5F6F0004 0008 0A 02"},
        {"write with value", WriteRequest(QStringLiteral("000E00"), QByteArray::fromHex("050B")),
         "4F3F2F1F5F6F0004 000E 00 01 050B"},
        {"factory reset", FactoryResetRequest(), "4F3F2F1F5F6F0004 0000 20 01"},
        {"version caption", VersionCaptionRequest(), "4F3F2F1F5F6F0004 0000 04 01"},
        {"identity apply", IdentityApplyRequest(), "4F3F2F1F5F6F0004 000D 06 01"},
        {"identity status query", IdentityStatusQueryRequest(), "4F3F2F1F5F6F0004 000D 04 02"},
        {"identity set 300", IdentitySetRequest(300), "4F3F2F1F5F6F0004 000D 04 01 012C"},
        {"identity force 300", IdentityForceRequest(300), "4F3F2F1F5F6F0004 000D 05 01 012C"},
        {"identifier above FFFF", Request(0x1234F, 0x02, kOperationRead), "4F3F2F1F5F6F0004 234F 02 02"},
    };
    for (const RequestCase& c : cases) {
        EXPECT_EQ(c.frame.toHex().toUpper(), QByteArray(c.hex).replace(" ", "")) << c.name;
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
        // No pair of hex digits gives -1, so this start value shows whether an output was written.
        ParamIdParts p{-1, -1};
        ASSERT_TRUE(SplitParamId(QString::fromUtf8(c.id), p)) << c.id;
        EXPECT_EQ(p.identifier, c.identifier) << c.id;
        EXPECT_EQ(p.subCode, c.subCode) << c.id;
    }

    // Signs, blanks and "0x" are things that ordinary number parsing may accept. Many of these ids
    // are six characters long, so a check of the length alone would let them through.
    const char* const bad[] = {
        "-00102", "+00F02", " 00F02", "00F02 ",  "0x0F02", "0X0F02",       "00 F02", "000F-2",
        "00٠F02", "000F0G", "00080",  "0000F02", "",       "０００Ｆ０２",  // Arabic-Indic and full-width digits
    };
    for (const char* id : bad) {
        ParamIdParts p{-1, -1};
        EXPECT_FALSE(SplitParamId(QString::fromUtf8(id), p)) << id;
        // A refused id must leave both outputs as they were.
        EXPECT_EQ(p.identifier, -1) << id;
        EXPECT_EQ(p.subCode, -1) << id;
    }
}

TEST(Frame, PutFrameHeaderWritesLow16BitsOfIdentifier) {
    QByteArray buffer(kWorkBufferSize, '\0');
    // The result is the offset behind the header, where the operation byte goes. The header
    // overwrites the start of the buffer without changing its size.
    EXPECT_EQ(PutFrameHeader(buffer, 0x7FFF0102, 0x33), 11);
    EXPECT_EQ(buffer.left(11).toHex().toUpper(), "4F3F2F1F5F6F0004010233");
    EXPECT_EQ(buffer.size(), kWorkBufferSize);
}

// The header is written in three steps, of eight, two and one bytes. A step that does not fit is
// left out whole and warns once, and the later steps are still tried: with 8 bytes the fixed part
// fits and the other two steps each warn.
TEST(Frame, HeaderStepThatDoesNotFitWarnsAndStillReturns11) {
    struct Case {
        int size;
        int messages;
        const char* written;  // the bytes that did fit
    } const cases[] = {
        {10, 1, "4F3F2F1F5F6F00040008"},  // only the sub-code step fails
        {8, 2, "4F3F2F1F5F6F0004"},       // identifier and sub-code steps fail
        {0, 3, ""},                       // every step fails
    };
    for (const Case& c : cases) {
        test::ScriptedPrompts prompts;
        QByteArray buffer(c.size, '\0');
        EXPECT_EQ(PutFrameHeader(buffer, 0x0008, 0x04, &prompts), 11) << c.size;
        EXPECT_EQ(prompts.count(QStringLiteral("发送数据临时数组超范围！")), c.messages) << c.size;
        // Together with the count above, this shows that no other message appeared.
        EXPECT_EQ(prompts.shown.size(), static_cast<size_t>(c.messages)) << c.size;
        EXPECT_EQ(buffer.toHex().toUpper(), QByteArray(c.written)) << c.size;
    }
}

}  // namespace
}  // namespace kt83
