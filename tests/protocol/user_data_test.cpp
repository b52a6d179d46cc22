#include "protocol/user_data.h"

#include <gtest/gtest.h>

#include <random>

namespace kt83 {
namespace {

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }
std::string Show(const QByteArray& b) { return b.toHex(' ').toUpper().toStdString(); }

const QString kBigPacket = QStringLiteral("GPRS大包传输");
const QString kGprsFormat = QStringLiteral("GPRS格式传输");
const QString kSmsFormat = QStringLiteral("短信格式传输");
const QString kMixedTransparent = QStringLiteral("并存透明传输");
const QString kMixedFormat = QStringLiteral("并存格式传输");
const QString kTransparentModes[] = {QStringLiteral("GPRS透明回传"), QStringLiteral("GPRS透明固定"),
                                     QStringLiteral("GPRS透明智能"), QStringLiteral("GPRS透明智能2"),
                                     QStringLiteral("短信透明传输")};

// Mode x kind x passive: the exact frame for the data 31 32 33, identity address 1, passive
// address 2 and phone number 12345678901.
struct EnvelopeCase {
    QString mode;
    QString kind;
    bool passive;
    const char* frame;
};

TEST(UserDataEnvelope, EveryModeKindAndPassiveMode) {
    std::vector<EnvelopeCase> cases = {
        {kBigPacket, QString(), false, "D70100010003313233"},             // first example
        {kBigPacket, QString(), true, "240002570003D70100010003313233"},  // second example
        {kGprsFormat, QString(), false, "D801000100000003313233"},        // four-byte length
        {kGprsFormat, QString(), true, "240002570003D801000100000003313233"},
        {kSmsFormat, kKindSms7, false, "D9010123456789010003313233"},
        {kSmsFormat, kKindSms8, false, "D8010123456789010003313233"},
        {kSmsFormat, kKindSms8, true, "240002570003D8010123456789010003313233"},
        {kMixedTransparent, kKindGprsTransparent, false, "313233"},
        {kMixedTransparent, kKindGprsTransparent, true, "240002570003313233"},
        {kMixedTransparent, kKindSms7, false, "D9010123456789010003313233"},
        {kMixedTransparent, kKindSms8, true, "240002570003D8010123456789010003313233"},
        {kMixedFormat, kKindGprsFormat, false, "D70100010003313233"},
        {kMixedFormat, kKindGprsFormat, true, "240002570003D70100010003313233"},
        {kMixedFormat, kKindSms7, false, "D9010123456789010003313233"},
        {kMixedFormat, kKindSms8, false, "D8010123456789010003313233"},
        {QString(), QString(), false, "313233"},  // nothing read yet
        {QString(), QString(), true, "240002570003313233"},
    };
    for (const QString& mode : kTransparentModes) {
        cases.push_back({mode, QString(), false, "313233"});
        cases.push_back({mode, QString(), true, "240002570003313233"});
    }
    for (const EnvelopeCase& c : cases) {
        EnvelopeFields f;
        f.passive = c.passive;
        f.passiveAddress = QStringLiteral("2");
        f.mode = c.mode;
        f.kind = c.kind;
        f.identityAddress = QStringLiteral("1");
        f.phone = QStringLiteral("12345678901");
        const SendOutcome out = BuildUserFrame(f, Hex("313233"));
        const std::string what = c.mode.toStdString() + " / " + c.kind.toStdString() + (c.passive ? " / passive" : "");
        ASSERT_TRUE(out.ok()) << what << ": " << out.failure.toStdString();
        EXPECT_EQ(Show(out.bytes), Show(Hex(c.frame))) << what;
    }
}

TEST(UserDataEnvelope, AddressesAndLengthsAreBigEndian) {
    EnvelopeFields f;
    f.passive = true;
    f.passiveAddress = QStringLiteral("65535");
    f.mode = kGprsFormat;
    f.identityAddress = QStringLiteral("258");
    const SendOutcome out = BuildUserFrame(f, QByteArray(300, 'x'));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(Show(out.bytes.left(14)), Show(Hex("24FFFF57012CD80101020000012C")));

    f.passiveAddress = QStringLiteral("0");
    f.mode = kBigPacket;
    f.identityAddress = QStringLiteral("00007");
    EXPECT_EQ(Show(BuildUserFrame(f, QByteArray()).bytes), Show(Hex("240000570000D70100070000")));
}

TEST(UserDataEnvelope, EmptyFrameIsNoSendAndNoRefusal) {
    EnvelopeFields f;
    f.mode = kTransparentModes[0];
    const SendOutcome out = BuildUserFrame(f, QByteArray());
    EXPECT_TRUE(out.ok());
    EXPECT_TRUE(out.bytes.isEmpty());
    // A header or a prefix alone is still a frame.
    f.passive = true;
    f.passiveAddress = QStringLiteral("1");
    EXPECT_EQ(Show(BuildUserFrame(f, QByteArray()).bytes), Show(Hex("240001570000")));
}

struct RefusalCase {
    const char* what;
    EnvelopeFields fields;
    int dataBytes;
    QString failure;  // empty: accepted
};

TEST(UserDataEnvelope, Refusals) {
    auto fields = [](const QString& mode, const QString& kind, const QString& phone, bool passive = false,
                     const QString& passiveAddress = QStringLiteral("1"),
                     const QString& identity = QStringLiteral("1")) {
        EnvelopeFields f;
        f.passive = passive;
        f.passiveAddress = passiveAddress;
        f.mode = mode;
        f.kind = kind;
        f.identityAddress = identity;
        f.phone = phone;
        return f;
    };
    const QString phone = QStringLiteral("12345678901");
    const RefusalCase cases[] = {
        {"phone of 10 characters", fields(kSmsFormat, kKindSms7, QStringLiteral("1234567890")), 3, kPhoneTooShort},
        {"phone of 12 characters", fields(kSmsFormat, kKindSms7, QStringLiteral("123456789012")), 3, kPhoneTooShort},
        {"empty phone", fields(kMixedFormat, kKindSms8, QString()), 3, kPhoneTooShort},
        {"phone with a non-hex digit", fields(kSmsFormat, kKindSms8, QStringLiteral("1234567890G")), 3, kSendFailed},
        {"phone with hex letters", fields(kSmsFormat, kKindSms8, QStringLiteral("ABCDEF01234")), 3, QString()},
        {"phone not needed", fields(kMixedTransparent, kKindGprsTransparent, QString()), 3, QString()},
        {"passive address too big", fields(kBigPacket, QString(), phone, true, QStringLiteral("65536")), 3,
         kSendFailed},
        {"passive address empty", fields(kBigPacket, QString(), phone, true, QString()), 3, kSendFailed},
        {"passive address negative", fields(kBigPacket, QString(), phone, true, QStringLiteral("-1")), 3, kSendFailed},
        {"passive address with a blank", fields(kBigPacket, QString(), phone, true, QStringLiteral(" 1")), 3,
         kSendFailed},
        {"passive address unused when active", fields(kBigPacket, QString(), phone, false, QStringLiteral("x")), 3,
         QString()},
        {"identity address not a number",
         fields(kGprsFormat, QString(), phone, false, QStringLiteral("1"), QStringLiteral("1a")), 3, kSendFailed},
        {"identity address unused in SMS kinds",
         fields(kMixedFormat, kKindSms7, phone, false, QStringLiteral("1"), QStringLiteral("99999")), 3, QString()},
        {"prefix is checked before the header", fields(kSmsFormat, kKindSms7, QString(), true, QStringLiteral("")), 3,
         kSendFailed},
        {"SMS mode with a list laid out for another mode", fields(kSmsFormat, QString(), phone), 3, kSendFailed},
        {"mixed mode with an unknown kind", fields(kMixedFormat, kKindGprsTransparent, phone), 3, kSendFailed},
        // The frame buffer holds 30001 bytes: prefix, header and data together.
        {"data alone fills the buffer", fields(kTransparentModes[0], QString(), phone), kUserFrameCapacity, QString()},
        {"prefix and full data overflow", fields(kTransparentModes[0], QString(), phone, true), kUserFrameCapacity,
         kSendConvertFailed},
        {"header and data exactly fill it", fields(kBigPacket, QString(), phone), kUserFrameCapacity - 6, QString()},
        {"header and data one byte over", fields(kBigPacket, QString(), phone), kUserFrameCapacity - 5,
         kSendConvertFailed},
    };
    for (const RefusalCase& c : cases) {
        const SendOutcome out = BuildUserFrame(c.fields, QByteArray(c.dataBytes, 'a'));
        EXPECT_EQ(out.failure.toStdString(), c.failure.toStdString()) << c.what;
        if (!c.failure.isEmpty()) {
            EXPECT_TRUE(out.bytes.isEmpty()) << c.what;
        }
    }
}

TEST(UserDataEnvelope, DataBytesByForm) {
    struct Case {
        QString text;
        DataForm form;
        const char* bytes;  // nullptr: refused with failure
        QString failure;
    };
    const Case cases[] = {
        {QStringLiteral("31 32 33"), DataForm::Hex, "313233", QString()},
        {QStringLiteral("1 2:ab cde"), DataForm::Hex, "0102ABCD0E", QString()},
        {QString(), DataForm::Hex, "", QString()},
        {QStringLiteral("12G"), DataForm::Hex, nullptr, kSendProcessFailed},
        {QStringLiteral("0x31"), DataForm::Hex, nullptr, kSendProcessFailed},
        {QStringLiteral("A中"), DataForm::Ansi, "41D6D0", QString()},
        {QString(), DataForm::Ansi, "", QString()},
        {QStringLiteral("A中"), DataForm::Unicode, "00414E2D", QString()},
        {QString(), DataForm::Unicode, nullptr, kSendConvertFailed},
    };
    for (const Case& c : cases) {
        const SendOutcome out = SendDataBytes(c.text, c.form);
        ASSERT_EQ(out.failure.toStdString(), c.failure.toStdString()) << c.text.toStdString();
        if (c.bytes) {
            EXPECT_EQ(Show(out.bytes), Show(Hex(c.bytes))) << c.text.toStdString();
        }
    }
}

TEST(UserDataEnvelope, DataBufferHolds30001Bytes) {
    const QString fullHex = QString(kUserFrameCapacity * 2, QLatin1Char('a'));
    EXPECT_EQ(SendDataBytes(fullHex, DataForm::Hex).bytes.size(), kUserFrameCapacity);
    EXPECT_EQ(SendDataBytes(fullHex + QStringLiteral("bb"), DataForm::Hex).failure, kSendConvertFailed);
    EXPECT_EQ(SendDataBytes(QString(kUserFrameCapacity, QLatin1Char('x')), DataForm::Ansi).bytes.size(),
              kUserFrameCapacity);
    EXPECT_EQ(SendDataBytes(QString(kUserFrameCapacity + 1, QLatin1Char('x')), DataForm::Ansi).failure,
              kSendConvertFailed);
    // Two bytes a character: 15000 characters fit, 15001 do not.
    EXPECT_EQ(SendDataBytes(QString(15000, QChar(0x4E2D)), DataForm::Unicode).bytes.size(), 30000);
    EXPECT_EQ(SendDataBytes(QString(15001, QChar(0x4E2D)), DataForm::Unicode).failure, kSendConvertFailed);
}

TEST(UserDataEnvelope, ReceiveRequest) {
    EXPECT_EQ(Show(ReceiveRequestFrame(QStringLiteral("2")).value_or("?")), Show(Hex("24000252")));
    EXPECT_EQ(Show(ReceiveRequestFrame(QStringLiteral("65535")).value_or("?")), Show(Hex("24FFFF52")));
    EXPECT_FALSE(ReceiveRequestFrame(QStringLiteral("65536")));
    EXPECT_FALSE(ReceiveRequestFrame(QString()));
    EXPECT_FALSE(ReceiveRequestFrame(QStringLiteral("1.5")));
}

TEST(UserDataEnvelope, PhoneNumberBothWays) {
    EXPECT_EQ(Show(PhoneNumberBytes(QStringLiteral("12345678901")).value_or("?")), Show(Hex("012345678901")));
    EXPECT_EQ(Show(PhoneNumberBytes(QStringLiteral("0abcdef1234")).value_or("?")), Show(Hex("00ABCDEF1234")));
    EXPECT_FALSE(PhoneNumberBytes(QStringLiteral("1234567890")));
    EXPECT_EQ(PhoneNumberText(Hex("012345678901")), QStringLiteral("12345678901"));
    EXPECT_EQ(PhoneNumberText(Hex("00ABCDEF1234")), QStringLiteral("0ABCDEF1234"));
    // A first byte above 0F keeps both of its digits.
    EXPECT_EQ(PhoneNumberText(Hex("1F0000000000")), QStringLiteral("1F0000000000"));
}

// A reception and what each field shows; a null pointer or -1 leaves the field as it was.
struct ReceptionCase {
    const char* what;
    const char* rx;
    bool passive;
    QString mode;
    int passiveAddress;
    int identityAddress;
    const char* phone;
    QString kind;
    const char* data;
};

TEST(UserDataReception, WhatEachFieldShows) {
    const QString none;
    const QString transparent = kTransparentModes[2];
    const ReceptionCase cases[] = {
        {"active transparent", "313233", false, transparent, -1, -1, nullptr, none, "313233"},
        {"passive prefix", "24000700024142", true, transparent, 7, -1, nullptr, none, "4142"},
        {"passive prefix, length not used in a transparent mode", "24000700014142", true, transparent, 7, -1, nullptr,
         none, "4142"},
        {"five bytes carry no prefix", "2400010000", true, transparent, -1, -1, nullptr, none, "2400010000"},
        {"GPRS format", "D80100050000000341424344", false, kGprsFormat, -1, 5, nullptr, none, "414243"},
        {"big packet", "D7010009000241424344", false, kBigPacket, -1, 9, nullptr, none, "4142"},
        {"big packet, passive", "2400020009D70100010003313233", true, kBigPacket, 2, 1, nullptr, none, "313233"},
        {"SMS format, 8-bit", "D8010123456789010002414243", false, kSmsFormat, -1, -1, "12345678901", kKindSms8,
         "4142"},
        {"SMS format, 7-bit", "D901012345678901000141", false, kSmsFormat, -1, -1, "12345678901", kKindSms7, "41"},
        {"SMS format, another kind byte", "D701012345678901000141", false, kSmsFormat, -1, -1, "12345678901", none,
         "41"},
        {"mixed transparent, SMS", "D901012345678901000141", false, kMixedTransparent, -1, -1, "12345678901", kKindSms7,
         "41"},
        {"mixed transparent, plain data", "D7414243", false, kMixedTransparent, -1, -1, nullptr, none, "D7414243"},
        {"mixed transparent, passive plain data", "2400030003414243", true, kMixedTransparent, 3, -1, nullptr, none,
         "414243"},
        {"mixed format, D7", "D70100070001414243", false, kMixedFormat, -1, 7, nullptr, kKindGprsFormat, "41"},
        {"mixed format, D8", "2400010000D8010123456789010001AA", true, kMixedFormat, 1, -1, "12345678901", kKindSms8,
         "AA"},
        {"mixed format, another kind byte", "00010123456789010001AA", false, kMixedFormat, -1, -1, "12345678901", none,
         "AA"},
        {"no mode, active", "313233", false, none, -1, -1, nullptr, none, ""},
        {"no mode, passive length", "2400010002414243", true, none, 1, -1, nullptr, none, "4142"},
        // The data ends with the reception, never in an earlier one's bytes.
        {"length field past the reception", "D70100010010414243", false, kBigPacket, -1, 1, nullptr, none, "414243"},
        {"GPRS format length far past", "D801000100FFFFFF41", false, kGprsFormat, -1, 1, nullptr, none, "41"},
        {"passive length past the reception", "24000100FF41", true, none, 1, -1, nullptr, none, "41"},
        // Too short for the header: what it holds in full is shown, no data.
        {"GPRS format, kind bytes only", "D801", false, kGprsFormat, -1, -1, nullptr, none, nullptr},
        {"big packet, passive, kind bytes only", "2400030002D701", true, kBigPacket, 3, -1, nullptr, none, nullptr},
        {"big packet, length cut", "D701000700", false, kBigPacket, -1, 7, nullptr, none, nullptr},
        {"SMS, phone cut", "D90101234567", false, kSmsFormat, -1, -1, nullptr, kKindSms7, nullptr},
        {"zero length", "D70100010000", false, kBigPacket, -1, 1, nullptr, none, ""},
        // Each field is shown from the reception that holds its last byte on, not one byte earlier.
        {"passive, address cut", "2400", true, none, -1, -1, nullptr, none, ""},
        {"passive, address whole, length cut", "24000341", true, none, 3, -1, nullptr, none, ""},
        {"big packet, address cut", "D70100", false, kBigPacket, -1, -1, nullptr, none, nullptr},
        {"big packet, address whole", "D7010007", false, kBigPacket, -1, 7, nullptr, none, nullptr},
        {"GPRS format, length one byte short", "D8010005000000", false, kGprsFormat, -1, 5, nullptr, none, nullptr},
        {"GPRS format, header whole", "D801000500000003", false, kGprsFormat, -1, 5, nullptr, none, ""},
        {"SMS, phone one byte short", "D9010123456789", false, kSmsFormat, -1, -1, nullptr, kKindSms7, nullptr},
        {"SMS, phone whole, length cut", "D90101234567890100", false, kSmsFormat, -1, -1, "12345678901", kKindSms7,
         nullptr},
        {"SMS, header whole", "D9010123456789010001", false, kSmsFormat, -1, -1, "12345678901", kKindSms7, ""},
    };
    for (const ReceptionCase& c : cases) {
        const ReceivedFields f = UnwrapReception(Hex(c.rx), c.passive, c.mode);
        EXPECT_EQ(f.passiveAddress.value_or(-1), c.passiveAddress) << c.what;
        EXPECT_EQ(f.identityAddress.value_or(-1), c.identityAddress) << c.what;
        EXPECT_EQ(f.phone.value_or(QStringLiteral("-")).toStdString(), c.phone ? c.phone : "-") << c.what;
        EXPECT_EQ(f.kind.value_or(QString()).toStdString(), c.kind.toStdString()) << c.what;
        ASSERT_EQ(f.data.has_value(), c.data != nullptr) << c.what;
        if (c.data) {
            EXPECT_EQ(Show(*f.data), Show(Hex(c.data))) << c.what;
        }
    }
}

TEST(UserDataReception, DataTextByForm) {
    EXPECT_EQ(ReceivedDataText(Hex("4142"), DataForm::Hex), QStringLiteral("41 42"));
    EXPECT_EQ(ReceivedDataText(Hex("4142"), DataForm::Ansi), QStringLiteral("AB"));
    EXPECT_EQ(ReceivedDataText(Hex("41D6D0"), DataForm::Ansi), QStringLiteral("A中"));
    EXPECT_EQ(ReceivedDataText(Hex("00414E2D"), DataForm::Unicode), QStringLiteral("A中"));
    // An odd count is no UTF-16 text: plain hex digits without blanks.
    EXPECT_EQ(ReceivedDataText(Hex("414243"), DataForm::Unicode), QStringLiteral("414243"));
    for (DataForm form : {DataForm::Hex, DataForm::Ansi, DataForm::Unicode})
        EXPECT_EQ(ReceivedDataText(QByteArray(), form), QString());
}

TEST(UserDataLog, NewestLineOnTopSeparatedByCrLf) {
    QString log;
    PrependLogLine(log, QStringLiteral("one"));
    EXPECT_EQ(log, QStringLiteral("one"));
    PrependLogLine(log, QStringLiteral("two"));
    EXPECT_EQ(log, QStringLiteral("two\r\none"));
}

TEST(UserDataLog, CutAt10001KeepsTheFirst6000) {
    // Against the plain rule (line, CR LF, old text; then cut) for lines and logs of every size
    // around the bounds, including lines longer than what is kept.
    std::mt19937 random(7);
    QString log;
    QString plain;
    for (int i = 0; i < 2000; ++i) {
        const int length = i % 97 == 0 ? 7000 + static_cast<int>(random() % 4000) : static_cast<int>(random() % 400);
        const QString line(length, QChar(u'A' + i % 26));
        PrependLogLine(log, line);
        plain = plain.isEmpty() ? line : line + QStringLiteral("\r\n") + plain;
        if (plain.size() >= kLogCutAt) plain.truncate(kLogKeep);
        ASSERT_EQ(log, plain) << "line " << i;
        ASSERT_LT(log.size(), kLogCutAt);
    }
    // Exactly at the bounds: 10000 stays, 10001 is cut.
    log = QString(9995, QLatin1Char('x'));
    PrependLogLine(log, QStringLiteral("abc"));
    EXPECT_EQ(log.size(), 10000);
    PrependLogLine(log, QString());
    EXPECT_EQ(log.size(), kLogKeep);
    EXPECT_TRUE(log.startsWith(QStringLiteral("\r\nabc\r\nxx")));
}

}  // namespace
}  // namespace kt83
