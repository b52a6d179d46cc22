/*
 * Table-driven checks of conversions between hex digits, bytes, GB-coded text and big-endian
 * UTF-16. The routines return a success flag and deliver the result through an out parameter, so
 * the loops compare the flag first and look at the output only after a success. The GB tables
 * spell the expected codes out in hex, and a round trip then joins both directions.
 */
#include <gtest/gtest.h>

#include "console/gb2312.h"
#include "console/unicode_text.h"

namespace kt83 {
namespace {

// nullptr as the expected output: the routine fails.
struct TextCase {
    QString in;
    // An empty string here expects success with empty output, which is a different outcome from
    // nullptr.
    const char* out;
};

std::string Show(const QString& s) { return s.toStdString(); }

// Blanks and colons end a group, and an odd group gets a zero before its last digit: "1 2:ab cde"
// splits into 1, 2, ab and cde and gives 01, 02, AB, CD 0E.
TEST(Gb2312, CompactHex) {
    const TextCase cases[] = {
        {QStringLiteral("1 2:ab cde"), "0102ABCD0E"},
        {QStringLiteral("ABC DE"), "AB0CDE"},
        {QStringLiteral("01 02 0a"), "01020A"},
        {QStringLiteral("a:b:c"), "0A0B0C"},
        {QStringLiteral("F"), "0F"},
        {QStringLiteral(""), ""},
        {QStringLiteral("  ::  "), ""},
        {QStringLiteral("abc"), "AB0C"},
        {QStringLiteral("12G"), nullptr},
        {QStringLiteral("12,34"), nullptr},
        {QStringLiteral("１２"), nullptr},  // full-width digits are not hex digits
    };
    for (const TextCase& c : cases) {
        QString out;
        const bool ok = CompactHex(c.in, out);
        ASSERT_EQ(ok, c.out != nullptr) << Show(c.in);
        if (ok) {
            EXPECT_EQ(out, QLatin1String(c.out)) << Show(c.in);
        }
    }
}

// The hex comes back in upper case, so the result is compared with c.out and not with the input:
// 0a1b returns as 0A1B.
TEST(Gb2312, HexToBytesAndBack) {
    const TextCase cases[] = {
        {QStringLiteral("000AFF"), "000AFF"}, {QStringLiteral("0a1b"), "0A1B"}, {QStringLiteral(""), ""},
        {QStringLiteral("123"), nullptr},     {QStringLiteral("0g"), nullptr},  {QStringLiteral("1 2 "), nullptr},
    };
    for (const TextCase& c : cases) {
        // Old content shows whether the routine replaces or appends: for the empty input the size
        // must drop from five to zero.
        QByteArray bytes("stale");
        const bool ok = HexToBytes(c.in, bytes);
        ASSERT_EQ(ok, c.out != nullptr) << Show(c.in);
        if (!ok) continue;
        EXPECT_EQ(bytes.size(), c.in.size() / 2);
        QString hex;
        ASSERT_TRUE(BytesToHex(bytes, bytes.size(), hex));
        EXPECT_EQ(hex, QLatin1String(c.out)) << Show(c.in);
    }
}

// Two digits make one byte. Without a third argument the limit is kByteBufferSize bytes; exactly
// the limit passes and one byte more is refused instead of being cut.
TEST(Gb2312, HexToBytesRespectsTheBufferSize) {
    QByteArray bytes;
    EXPECT_TRUE(HexToBytes(QStringLiteral("0102"), bytes, 2));
    EXPECT_FALSE(HexToBytes(QStringLiteral("010203"), bytes, 2));
    EXPECT_TRUE(HexToBytes(QString(2 * kByteBufferSize, QLatin1Char('A')), bytes));
    EXPECT_EQ(bytes.size(), kByteBufferSize);
    EXPECT_FALSE(HexToBytes(QString(2 * kByteBufferSize + 2, QLatin1Char('A')), bytes));
}

TEST(Gb2312, BytesToHexTakesTheFirstCountBytes) {
    const QByteArray bytes = QByteArray::fromHex("000AFF7F");
    QString hex;
    ASSERT_TRUE(BytesToHex(bytes, 3, hex));
    EXPECT_EQ(hex, QStringLiteral("000AFF"));
    // A count of zero is valid and must clear the digits left by the call before. Counts above the
    // four bytes present or below zero are refused, not clamped.
    ASSERT_TRUE(BytesToHex(bytes, 0, hex));
    EXPECT_EQ(hex, QString());
    EXPECT_FALSE(BytesToHex(bytes, 5, hex));
    EXPECT_FALSE(BytesToHex(bytes, -1, hex));
}

// Unlike CompactHex, nothing is padded here: an odd number of digits fails.
TEST(Gb2312, SpaceHex) {
    const TextCase cases[] = {
        {QStringLiteral("0A1B2C"), "0A 1B 2C"}, {QStringLiteral("0a"), "0A"},      {QStringLiteral(""), ""},
        {QStringLiteral("0A1"), nullptr},       {QStringLiteral("0AZZ"), nullptr},
    };
    for (const TextCase& c : cases) {
        QString out;
        const bool ok = SpaceHex(c.in, out);
        ASSERT_EQ(ok, c.out != nullptr) << Show(c.in);
        if (ok) {
            EXPECT_EQ(out, QLatin1String(c.out)) << Show(c.in);
        }
    }
}

// A character without a code becomes 3F, the question mark, and the call still succeeds.
TEST(Gb2312, AnsiTextToHex) {
    const TextCase cases[] = {
        {QStringLiteral("A中"), "41D6D0"},
        {QStringLiteral(""), ""},
        {QStringLiteral("·—"), "A1A4A1AA"},                   // punctuation that the narrow GB2312 converter rejects
        {QStringLiteral("xกy"), "783F79"},                    // no code in the code page
        {QStringLiteral("😀"), "3F"},                          // a surrogate pair is one character
        {QString(QChar(0xD800)) + QLatin1Char('A'), "3F41"},  // a lone surrogate is not swallowed
        {QStringLiteral("A") + QChar(0xDC00), "413F"},
    };
    for (const TextCase& c : cases) {
        QString out;
        ASSERT_TRUE(AnsiTextToHex(c.in, out)) << Show(c.in);
        EXPECT_EQ(out, QLatin1String(c.out)) << Show(c.in);
    }
}

TEST(Gb2312, HexToAnsiText) {
    // Malformed hex fails the call, while bytes that form no character become U+FFFD and decoding
    // goes on after them.
    const struct {
        const char* hex;
        std::optional<QString> text;
    } cases[] = {
        {"41", QStringLiteral("A")},
        {"D6D0", QStringLiteral("中")},
        {"41D6D0", QStringLiteral("A中")},
        {"A1A1", QStringLiteral("\u3000")},  // the full-width blank
        {"d6d041", QStringLiteral("中A")},
        {"D641", QString(QChar(0xFFFD)) + QLatin1Char('A')},  // no valid trail byte: two single bytes
        {"41D6", QStringLiteral("A") + QChar(0xFFFD)},        // a lead byte at the end
        {"", QString()},
        {"D6D", std::nullopt},
        {"4X", std::nullopt},
    };
    for (const auto& c : cases) {
        QString out;
        const bool ok = HexToAnsiText(QLatin1String(c.hex), out);
        ASSERT_EQ(ok, c.text.has_value()) << c.hex;
        if (ok) {
            EXPECT_EQ(out, *c.text) << c.hex;
        }
    }
}

TEST(Gb2312, AnsiTextRoundTrip) {
    // Equality after the round trip would miss an error made alike in both directions; the tables
    // above cover that with fixed codes.
    const QString text = QStringLiteral("设置 KT83，参数：OK！");
    QString hex, back;
    ASSERT_TRUE(AnsiTextToHex(text, hex));
    ASSERT_TRUE(HexToAnsiText(hex, back));
    EXPECT_EQ(back, text);
}

// The first byte must lie in A1 to F7 and the second in A1 to FE. A1A1 and F7FE sit on the bounds,
// and A0A1, F8A1, A1A0 and A1FF each step just past one.
TEST(Gb2312, HexPairIsGb) {
    const std::pair<const char*, bool> cases[] = {
        {"A1A1", true},  {"F7FE", true}, {"d6d0", true},   {"A0A1", false}, {"F8A1", false}, {"A1A0", false},
        {"A1FF", false}, {"A1A", false}, {"A1A1A", false}, {"G1A1", false}, {"", false},
    };
    for (const auto& [text, gb] : cases) EXPECT_EQ(HexPairIsGb(QLatin1String(text)), gb) << text;
}

// Each code unit gives two bytes, high byte first, so the emoji yields its surrogates D83D and
// DE00. Empty text is a failure here, unlike in AnsiTextToHex.
TEST(Unicode, TextToBytes) {
    QByteArray bytes;
    ASSERT_TRUE(UnicodeTextToBytes(QStringLiteral("A中"), bytes));
    EXPECT_EQ(bytes.toHex().toUpper(), "00414E2D");
    ASSERT_TRUE(UnicodeTextToBytes(QStringLiteral("😀"), bytes));
    EXPECT_EQ(bytes.toHex().toUpper(), "D83DDE00");
    EXPECT_FALSE(UnicodeTextToBytes(QString(), bytes));
}

TEST(Unicode, BytesToText) {
    // Nine bytes in all, so a count of 9 is refused for being odd although the data reaches that
    // far, and 10 for passing the end although it is even.
    const QByteArray bytes = QByteArray::fromHex("00414E2DD83DDE00FF");
    QString text;
    ASSERT_TRUE(BytesToUnicodeText(bytes, 4, text));
    EXPECT_EQ(text, QStringLiteral("A中"));
    ASSERT_TRUE(BytesToUnicodeText(bytes, 8, text));
    EXPECT_EQ(text, QStringLiteral("A中😀"));
    for (int bad : {0, 3, 9, 10, -2}) EXPECT_FALSE(BytesToUnicodeText(bytes, bad, text)) << bad;
}

}  // namespace
}  // namespace kt83
