// Every slot the protocol fills, checked against a table written out by hand (not derived from
// Registry()): a whole reply frame goes through DecodeReply, and writable slots encode back.
#include <gtest/gtest.h>

#include "protocol/registry.h"
#include "protocol/run_state.h"
#include "support/frames.h"

namespace kt83 {
namespace {

// This and kRefused are both null, so the check cannot tell them apart; the two names only tell
// the reader why no encoding is expected.
constexpr const char* kNeverWritten = nullptr;
// A decoded text that stands for no value the module takes: every writer refuses it.
constexpr const char* kRefused = nullptr;

// One expectation in both directions: value must decode to text in slot, and text must encode to
// writtenAs. value and writtenAs are separate because the trip back may normalise: 000F0B reads FF
// as 开启, but 开启 is written as 01.
struct ReferenceRow {
    const char* paramId;
    const char* value;  // reply value bytes from offset 12, hex
    int slot;
    // Qt treats a null and an empty QString as equal, so QString() here means only that the slot
    // ends up without text.
    QString text;
    const char* writtenAs;  // EncodeValue(paramId, text) as hex; kNeverWritten: no encoding at all
};

// Decodes one reply into a new RunState, so no row can lean on what an earlier one stored, then
// encodes the expected text. The ASSERT lines leave only this function, so the caller's loop goes
// on with its remaining rows.
void ExpectDecodesAndEncodes(const ReferenceRow& row) {
    const QString paramId = QLatin1String(row.paramId);
    const std::string where = std::string(row.paramId) + " value " + row.value;

    RunState state;
    // The baseline for the slots that must not change. Comparing with a second new state, rather
    // than with empty strings, keeps the check right if a slot starts out with a text.
    const RunState fresh;
    ASSERT_EQ(DecodeReply(state, test::ReplyFrame(row.paramId, row.value)), DecodeResult::Stored) << where;
    EXPECT_EQ(state.paramText[row.slot], row.text) << where;
    // A reply must touch its own slot only; a wrong slot number in the registry would show up here
    // as a change elsewhere, as well as in the check above.
    for (int slot = 0; slot < kParamSlotCount; ++slot) {
        if (slot == row.slot) continue;
        EXPECT_EQ(state.paramText[slot], fresh.paramText[slot]) << where << " slot " << slot;
    }

    // Encoding starts from the table's text, not from the decoded one, so a decoding mismatch does
    // not blur the result of this half.
    const auto bytes = EncodeValue(paramId, row.text);
    // A pointer comparison against null, not a comparison of strings. An expected empty value
    // would have to be written as "" and would go on to the byte check.
    if (row.writtenAs == kNeverWritten) {
        EXPECT_FALSE(bytes.has_value()) << where;
        return;
    }
    ASSERT_TRUE(bytes.has_value()) << where;
    // Only the encoded side is converted to upper case, so writtenAs has to be written in
    // upper-case hex in the tables.
    EXPECT_EQ(bytes->toHex().toUpper(), QByteArray(row.writtenAs)) << where;
}

// Rows that decode alike may still differ in whether they can be written: FFFF is 65535 for both
// 000D02 and 000F03, but only 000F03 has an encoding. The slot numbers have gaps, so a slot cannot
// be worked out by counting rows.
TEST(RegistryReference, EverySlotDecodesFromAWholeReplyAndEncodesBack) {
    // Some rows worked through: 2710 is 0x2710 = 10000. In 0206 the first byte selects E,8,1 and
    // the second 009600. 000811 counts tenths, so 0x19 = 25 reads 2.5, while in 000812 0x14 = 20
    // reads "2." because the zero after the point is dropped. The number in 000F08 is packed two
    // digits to a byte; its leading 0 is left out of the text and put back on writing.
    const ReferenceRow rows[] = {
        {"000000", "4B5438335631", 1, QStringLiteral("KT83V1"), kNeverWritten},
        {"000450", "00", 3, QStringLiteral("关闭"), kNeverWritten},
        {"000451", "01", 4, QStringLiteral("开启"), "01"},
        {"000452", "FF", 5, QStringLiteral("255"), "FF"},
        {"000453", "04", 6, QStringLiteral("4"), "04"},
        {"000454", "4E2D6587", 7, QStringLiteral("4E2D6587"), "4E2D6587"},
        {"000801", "00", 10, QStringLiteral("TCP"), "00"},
        {"000802", "C0A8010A", 11, QStringLiteral("192.168.1.10"), "C0A8010A"},
        {"000803", "2710", 12, QStringLiteral("10000"), "2710"},
        {"000804", "0B7777772E6162632E636F6D", 13, QStringLiteral("www.abc.com"), "0B7777772E6162632E636F6D"},
        {"000805", "01", 14, QStringLiteral("主备通道"), "01"},
        {"000806", "00000000", 15, QStringLiteral("0.0.0.0"), "00000000"},
        {"000807", "0A0D", 16, QStringLiteral("2573"), "0A0D"},
        // GB2312 bytes of 中文: one character per byte, none of which goes back out as it came.
        {"000808", "04D6D0CEC4", 17, QStringLiteral("\u00D6\u00D0\u00CE\u00C4"), kRefused},
        {"00080A", "01", 19, QStringLiteral("开启"), kNeverWritten},
        {"00080B", "03", 20, QStringLiteral("3"), "03"},
        {"00080C", "1E", 21, QStringLiteral("30"), "1E"},
        {"00080D", "05", 22, QStringLiteral("5"), "05"},
        {"00080E", "3C", 23, QStringLiteral("60"), "3C"},
        {"000810", "00", 25, QStringLiteral("关闭"), kNeverWritten},
        {"000811", "19", 26, QStringLiteral("2.5"), kNeverWritten},
        {"000812", "14", 27, QStringLiteral("2."), kNeverWritten},
        {"000813", "01", 28, QStringLiteral("澄岚"), "01"},
        {"000D01", "012C", 29, QStringLiteral("300"), "012C"},
        {"000D02", "FFFF", 30, QStringLiteral("65535"), kNeverWritten},
        {"000D03", "FFFFFFFF", 31, QStringLiteral("FFFFFFFF"), "FFFFFFFF"},
        {"000E00", "0206", 35, QStringLiteral("009600E,8,1"), "0206"},
        {"000E01", "01", 36, QStringLiteral("开启"), "01"},
        {"000E02", "0100", 37, QStringLiteral("256"), "0100"},
        {"000F02", "09", 38, QStringLiteral("GPRS透明固定"), "09"},
        {"000F03", "FFFF", 39, QStringLiteral("65535"), "FFFF"},
        {"000F04", "00", 40, QStringLiteral("0"), "00"},
        {"000F05", "04", 41, QStringLiteral("4"), "04"},
        {"000F06", "0A", 42, QStringLiteral("10"), "0A"},
        {"000F07", "01", 43, QStringLiteral("HEX"), "01"},
        {"000F08", "013912345678", 44, QStringLiteral("13912345678"), "013912345678"},
        {"000F09", "00", 45, QStringLiteral("关闭"), "00"},
        {"000F0A", "01", 46, QStringLiteral("开启"), "01"},
        {"000F0B", "FF", 47, QStringLiteral("开启"), "01"},
        {"000F0C", "00", 48, QStringLiteral("关闭"), "00"},
    };
    for (const ReferenceRow& row : rows) ExpectDecodesAndEncodes(row);
}

// The other values of each kind: every code of the code tables, codes without a text, boundaries.
TEST(RegistryReference, EveryCodeOfEachValueKind) {
    // A code without a text leaves its part out: 0306 keeps only 009600, 0702 only E,8,2, and 080C
    // nothing, and such texts are refused on writing. An empty text is not refused everywhere,
    // though: for the domain 000804 it is a real value, written as the single length byte 00.
    // Switch-like rows take other non-zero codes too, so 80 in 000801 reads UDP and goes back as
    // 01. A length byte cuts the text: 03 before 61 62 63 64 gives abc, and the fourth character
    // is not written back.
    const ReferenceRow rows[] = {
        {"000F02", "00", 38, QStringLiteral("GPRS透明回传"), "00"},
        {"000F02", "01", 38, QStringLiteral("GPRS透明智能"), "01"},
        {"000F02", "02", 38, QStringLiteral("GPRS格式传输"), "02"},
        {"000F02", "03", 38, QStringLiteral("GPRS大包传输"), "03"},
        {"000F02", "04", 38, QStringLiteral("短信透明传输"), "04"},
        {"000F02", "05", 38, QStringLiteral("短信格式传输"), "05"},
        {"000F02", "06", 38, QStringLiteral("并存透明传输"), "06"},
        {"000F02", "07", 38, QStringLiteral("并存格式传输"), "07"},
        {"000F02", "08", 38, QStringLiteral("GPRS透明智能2"), "08"},
        {"000F02", "0A", 38, QString(), kRefused},
        {"000F02", "FF", 38, QString(), kRefused},

        {"000E00", "0003", 35, QStringLiteral("001200N,8,1"), "0003"},
        {"000E00", "0104", 35, QStringLiteral("002400O,8,1"), "0104"},
        {"000E00", "0505", 35, QStringLiteral("004800N,8,2"), "0505"},
        {"000E00", "0606", 35, QStringLiteral("009600O,8,2"), "0606"},
        {"000E00", "0707", 35, QStringLiteral("014400E,8,2"), "0707"},
        {"000E00", "0008", 35, QStringLiteral("019200N,8,1"), "0008"},
        {"000E00", "0009", 35, QStringLiteral("038400N,8,1"), "0009"},
        {"000E00", "000A", 35, QStringLiteral("057600N,8,1"), "000A"},
        {"000E00", "050B", 35, QStringLiteral("115200N,8,2"), "050B"},
        {"000E00", "0306", 35, QStringLiteral("009600"), kRefused},  // format code 3 has no text
        {"000E00", "0702", 35, QStringLiteral("E,8,2"), kRefused},   // baud code 2 has none
        {"000E00", "080C", 35, QString(), kRefused},

        {"000F07", "00", 43, QStringLiteral("ASC"), "00"},
        {"000F07", "02", 43, QStringLiteral("BCD"), "02"},
        {"000F07", "03", 43, QString(), kRefused},
        {"000805", "00", 14, QStringLiteral("单通道"), "00"},
        {"000805", "02", 14, QString(), kRefused},
        {"000801", "01", 10, QStringLiteral("UDP"), "01"},
        {"000801", "80", 10, QStringLiteral("UDP"), "01"},
        {"000813", "00", 28, QStringLiteral("自建"), "00"},
        {"000813", "02", 28, QString(), kRefused},

        {"000811", "05", 26, QStringLiteral(".5"), kNeverWritten},
        {"000811", "00", 26, QStringLiteral("."), kNeverWritten},
        {"000812", "0A", 27, QStringLiteral("1."), kNeverWritten},
        {"000812", "FF", 27, QStringLiteral("25.5"), kNeverWritten},

        {"000804", "00", 13, QString(), "00"},
        {"000804", "0361D662", 13, QStringLiteral("a\u00D6b"), kRefused},
        {"000804", "0361626364", 13, QStringLiteral("abc"), "03616263"},  // bytes past the length are not text

        {"000454", "00410042", 7, QStringLiteral("00410042"), "00410042"},
        {"000D03", "000001F4", 31, QStringLiteral("000001F4"), "000001F4"},
        {"000D03", "00000000", 31, QStringLiteral("00000000"), "00000000"},
        {"000F08", "012345678901", 44, QStringLiteral("12345678901"), "012345678901"},
        {"000F08", "090000000000", 44, QStringLiteral("90000000000"), "090000000000"},
        {"000802", "FFFFFFFF", 11, QStringLiteral("255.255.255.255"), "FFFFFFFF"},
        {"000807", "0000", 16, QStringLiteral("0"), "0000"},
        {"000E02", "FFFF", 37, QStringLiteral("65535"), "FFFF"},
        {"000453", "00", 6, QStringLiteral("0"), "00"},
        {"000450", "80", 3, QStringLiteral("开启"), kNeverWritten},
        {"000000", "303132333435", 1, QStringLiteral("012345"), kNeverWritten},
    };
    // Several rows share a slot here, 38 for instance, which works because each row gets its own
    // state. The where text names both id and value bytes, so a failure can be traced to one of
    // the rows with the same id.
    for (const ReferenceRow& row : rows) ExpectDecodesAndEncodes(row);
}

}  // namespace
}  // namespace kt83
