/*
 * Checks how the simulator's arguments become an Options value and how a line format turns into
 * text, codes and times. ParseCommandLine is driven with one long valid list, with a table of
 * faulty ones and with the help flag; its result, the options, the help flag and the error text
 * are checked together. The last test works on LineSettings directly, without the command line.
 */
#include "lib/command_line.h"

#include <gtest/gtest.h>

#include "lib/line_settings.h"

namespace kt83::sim {
namespace {

TEST(SimCommandLine, ParsesEveryFlag) {
    Options o;
    // Starts as true so that the later check proves the parser clears it when no help is asked
    // for.
    bool help = true;
    QString error;
    ASSERT_TRUE(ParseCommandLine({"--com",
                                  "3",
                                  "--baud",
                                  "19200",
                                  "--format",
                                  "o,8,2",
                                  "--silent-id",
                                  "000d02,000F02",
                                  "--silent-id",
                                  "000000",
                                  "--drop-every",
                                  "4",
                                  "--corrupt-marker",
                                  "--echo-operation",
                                  "--split-gap",
                                  "150",
                                  "--vanish-after",
                                  "7",
                                  "--busy-after",
                                  "40=1500",
                                  "--taken",
                                  "300,301",
                                  "--progress-steps",
                                  "2",
                                  "--set",
                                  "000E01=01",
                                  "--store-other",
                                  "000d01=03e9",
                                  "--answer-after",
                                  "40",
                                  "--min-gap",
                                  "250",
                                  "--joined",
                                  "000f05",
                                  "--trailing-junk",
                                  "3"},
                                 o, help, error))
        << qPrintable(error);
    EXPECT_FALSE(help);
    EXPECT_EQ(o.com, 3);
    EXPECT_EQ(o.baud, 19200);
    // The format was given as "o,8,2"; letters are stored in upper case.
    EXPECT_EQ(o.format, QStringLiteral("O,8,2"));
    // A comma separates ids within one flag, and a repeated flag adds to the set instead of
    // replacing it. Lower-case ids are raised to upper case, so "000d02" is found as "000D02".
    EXPECT_EQ(o.faults.silentIds, (QSet<QString>{"000D02", "000F02", "000000"}));
    EXPECT_EQ(o.faults.dropEvery, 4);
    EXPECT_TRUE(o.faults.corruptMarker);
    EXPECT_TRUE(o.faults.echoOperation);
    EXPECT_EQ(o.faults.splitGapMs, 150);
    EXPECT_EQ(o.faults.vanishAfter, 7);
    // One argument fills two fields: "40=1500" is split at the equals sign into the request count
    // and the milliseconds.
    EXPECT_EQ(o.faults.busyAfter, 40);
    EXPECT_EQ(o.faults.busyMs, 1500);
    EXPECT_EQ(o.takenAddresses, (QSet<int>{300, 301}));
    EXPECT_EQ(o.progressSteps, 2);
    EXPECT_EQ(o.initialValues.value("000E01"), QByteArray::fromHex("01"));
    // Both sides of "000d01=03e9" may be in lower case: the id is normalised and the value is
    // decoded to the two bytes 03 E9.
    EXPECT_EQ(o.faults.storeOther.value("000D01"), QByteArray::fromHex("03E9"));
    EXPECT_EQ(o.faults.answerAfterMs, 40);
    EXPECT_EQ(o.faults.minGapMs, 250);
    EXPECT_EQ(o.faults.joinedFor, QStringLiteral("000F05"));
    EXPECT_EQ(o.faults.trailingJunk, 3);
}

// The rows cover several kinds of error: a flag without its value, an unknown flag, a number out
// of range such as 60001 for --min-gap, an id of five digits, and the id 00FFFF, refused by three
// different flags. "000D01=03" fails although the id is good, because that parameter holds two
// bytes and only one is given.
TEST(SimCommandLine, RejectsBadValues) {
    const QStringList bad[] = {{"--baud", "1234"},
                               {"--format", "N,7,1"},
                               {"--com", "0"},
                               {"--silent-id", "00D02"},
                               {"--set", "00FFFF=01"},
                               {"--drop-every"},
                               {"--frobnicate"},
                               {"--store-other", "000D01=03"},
                               {"--store-other", "000D01"},
                               {"--store-other", "00FFFF=0001"},
                               {"--busy-after", "40"},
                               {"--busy-after", "40=0"},
                               {"--answer-after", "0"},
                               {"--answer-after", "x"},
                               {"--min-gap"},
                               {"--min-gap", "60001"},
                               {"--joined", "00FFFF"},
                               {"--joined"},
                               {"--trailing-junk", "0"},
                               {"--trailing-junk", "1001"}};
    for (const QStringList& args : bad) {
        // Fresh options for each row, so that nothing set by one row can affect the next.
        Options o;
        bool help = false;
        QString error;
        EXPECT_FALSE(ParseCommandLine(args, o, help, error)) << qPrintable(args.join(' '));
        // A refusal must also explain itself; false with an empty error text counts as a failure.
        EXPECT_FALSE(error.isEmpty()) << qPrintable(args.join(' '));
    }
}

TEST(SimCommandLine, Help) {
    Options o;
    bool help = false;
    QString error;
    EXPECT_TRUE(ParseCommandLine({"--help"}, o, help, error));
    EXPECT_TRUE(help);
    for (const char* option : {"--split-gap", "--answer-after MS", "--min-gap MS", "--joined ID", "--trailing-junk N"})
        EXPECT_TRUE(UsageText().contains(QLatin1String(option))) << option;
}

TEST(SimLineSettings, TextsCodesAndTimes) {
    LineSettings s;
    ASSERT_TRUE(ParseFormat("E,8,2", s));
    s.baud = 2400;
    EXPECT_EQ(s.settingsText(), QStringLiteral("2400,E,8,2"));
    EXPECT_EQ(s.bitsPerCharacter(), 11);
    // The time is in whole nanoseconds: 11 bits at 2400 baud give 1000000000 * 11 / 2400 =
    // 4583333, the fraction being cut off. The LL suffix keeps the product in 64 bits, since
    // 11000000000 does not fit in 32.
    EXPECT_EQ(s.characterTimeNs(), 1000000000LL * 11 / 2400);
    EXPECT_EQ(s.formatCode(), 7);
    EXPECT_EQ(s.baudCode(), 4);
    EXPECT_FALSE(ParseFormat("X,8,1", s));
}

}  // namespace
}  // namespace kt83::sim
