#include "protocol/registry.h"

#include <gtest/gtest.h>

#include <QSet>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/run_state.h"
#include "protocol/write_all_list.h"
#include "support/frames.h"

namespace kt83 {
namespace {

const QString kStale = QStringLiteral("stale");

// A reply frame for a ParamId, with idHigh in place of the identifier's high byte.
QByteArray Reply(const QString& paramId, const QByteArray& value, int idHigh = 0x00) {
    return test::ReplyFrame(QByteArray(1, static_cast<char>(idHigh)).toHex() + paramId.mid(2).toLatin1()) + value;
}

// Every slot holds a stale text, so that a decode to an empty text is visible.
RunState StaleState() {
    RunState s;
    for (QString& text : s.paramText) text = kStale;
    return s;
}

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

struct DecodeCase {
    const char* paramId;
    const char* value;  // hex
    int slot;
    QString text;
};

TEST(RegistryDecode, ValuesBecomeTheirDisplayTexts) {
    const DecodeCase cases[] = {
        {"000F02", "03", 38, QStringLiteral("GPRS大包传输")},
        {"000F02", "08", 38, QStringLiteral("GPRS透明智能2")},
        {"000F02", "0A", 38, QString()},
        {"000E00", "0006", 35, QStringLiteral("009600N,8,1")},
        {"000E00", "050B", 35, QStringLiteral("115200N,8,2")},
        {"000E00", "0306", 35, QStringLiteral("009600")},
        {"000E00", "0702", 35, QStringLiteral("E,8,2")},
        {"000802", "C0A8010A", 11, QStringLiteral("192.168.1.10")},
        {"000803", "2710", 12, QStringLiteral("10000")},
        {"000D02", "FFFF", 30, QStringLiteral("65535")},
        {"000452", "00", 5, QStringLiteral("0")},
        {"000F08", "012345678901", 44, QStringLiteral("12345678901")},
        {"000454", "00410042", 7, QStringLiteral("00410042")},
        {"000D03", "000001F4", 31, QStringLiteral("000001F4")},
        {"000804", "00", 13, QString()},
        {"000808", "0361E962", 17, QStringLiteral("a\u00E9b")},
        {"000813", "01", 28, QStringLiteral("澄岚")},
        {"000813", "00", 28, QStringLiteral("自建")},
        {"000813", "02", 28, QString()},
        {"000801", "00", 10, QStringLiteral("TCP")},
        {"000801", "07", 10, QStringLiteral("UDP")},
        {"000805", "01", 14, QStringLiteral("主备通道")},
        {"000805", "02", 14, QString()},
        {"000F07", "02", 43, QStringLiteral("BCD")},
        {"000F07", "03", 43, QString()},
        {"000450", "07", 3, QStringLiteral("开启")},
        {"000810", "00", 25, QStringLiteral("关闭")},
        {"000811", "19", 26, QStringLiteral("2.5")},
        {"000811", "14", 26, QStringLiteral("2.")},
        {"000812", "05", 27, QStringLiteral(".5")},
        {"000812", "00", 27, QStringLiteral(".")},
        {"000812", "FF", 27, QStringLiteral("25.5")},
        {"000000", "484230355430", 1, QStringLiteral("HB05T0")},
    };
    for (const DecodeCase& c : cases) {
        RunState state = StaleState();
        const QString id = QLatin1String(c.paramId);
        EXPECT_EQ(DecodeReply(state, Reply(id, Hex(c.value))), DecodeResult::Stored) << c.paramId << " " << c.value;
        EXPECT_EQ(state.paramText[c.slot], c.text) << c.paramId << " " << c.value;
    }
}

TEST(RegistryDecode, IdentifierHighByteIsNotPartOfTheLookup) {
    RunState state = StaleState();
    EXPECT_EQ(DecodeReply(state, Reply(QStringLiteral("000F02"), Hex("01"), 0x5A)), DecodeResult::Stored);
    EXPECT_EQ(state.paramText[38], QStringLiteral("GPRS透明智能"));
}

TEST(RegistryDecode, UnknownIdentifiersChangeNothing) {
    for (const char* id : {"000809", "00080F", "000D04", "000D05", "000020", "000004", "001002", "000F0D"}) {
        RunState state = StaleState();
        const auto before = state.paramText;
        EXPECT_EQ(DecodeReply(state, Reply(QLatin1String(id), Hex("0102030405060708"))), DecodeResult::NoSlot) << id;
        EXPECT_EQ(state.paramText, before) << id;
    }
}

// The shortest value each layout accepts, less one byte.
QByteArray OneByteShort(const RegistryRow& row) {
    switch (row.kind) {
        case ValueKind::Version6:
        case ValueKind::PhoneNumber:
            return Hex("0102030405");
        case ValueKind::Hex4:
        case ValueKind::DottedQuad:
            return Hex("010203");
        case ValueKind::Decimal16:
        case ValueKind::SerialFormat:
            return Hex("01");
        case ValueKind::DomainName:
            return Hex("036162");  // says three characters, brings two
        default:
            return QByteArray();
    }
}

TEST(RegistryDecode, ShortReplyIsRejectedAndChangesNoSlot) {
    for (const RegistryRow& row : Registry()) {
        RunState state = StaleState();
        const auto before = state.paramText;
        const QByteArray reply = Reply(QLatin1String(row.paramId), OneByteShort(row));
        EXPECT_EQ(DecodeReply(state, reply), DecodeResult::TooShort) << row.paramId;
        EXPECT_EQ(state.paramText, before) << row.paramId;
    }
    RunState state = StaleState();
    EXPECT_EQ(DecodeReply(state, Reply(QStringLiteral("000804"), QByteArray())), DecodeResult::TooShort);
    EXPECT_EQ(DecodeReply(state, test::FrameMarker() + Hex("0008")), DecodeResult::TooShort);
    EXPECT_EQ(state.paramText[13], kStale);
}

struct EncodeCase {
    const char* paramId;
    QString text;
    std::optional<const char*> hex;  // nullopt: the writer's failure case
};

TEST(RegistryEncode, TextsBecomeValueBytes) {
    const EncodeCase cases[] = {
        // A domain name goes out exactly as typed, or not at all: a character the module cannot
        // hold as one printable byte would make it dial a name nobody typed.
        {"000804", QStringLiteral("www.example-1.com:8080/~a"), "197777772E6578616D706C652D312E636F6D3A383038302F7E61"},
        {"000804", QStringLiteral(" "), "0120"},
        {"000804", QStringLiteral("a中b"), std::nullopt},
        {"000804", QString(), "00"},
        {"000808", QStringLiteral("x€"), std::nullopt},
        {"000808", QStringLiteral("caf") + QChar(0xE9), std::nullopt},
        {"000804", QStringLiteral("ab") + QChar::ReplacementCharacter + QStringLiteral("cd"),
         std::nullopt},  // bytes that did not decode
        {"000804", QStringLiteral("bad") + QChar(0x07) + QStringLiteral("host"), std::nullopt},
        {"000804", QChar(0x9B) + QStringLiteral("31m"), std::nullopt},
        {"000808", QString(QChar(0)) + QStringLiteral("x"), std::nullopt},
        {"000808", QStringLiteral("x") + QChar(0x01), std::nullopt},
        {"000808", QChar(0x1B) + QStringLiteral("[31m"), std::nullopt},
        {"000808", QStringLiteral("x") + QChar(0x7F), std::nullopt},
        {"000808", QStringLiteral("a\tb"), std::nullopt},
        {"000804", QString(256, QLatin1Char('a')), std::nullopt},
        {"000F08", QStringLiteral("12345678901"), "012345678901"},
        {"000F08", QStringLiteral("1234567890"), std::nullopt},
        {"000F08", QStringLiteral("A2345678901"), std::nullopt},
        {"000452", QStringLiteral("255"), "FF"},
        {"000452", QStringLiteral(" 7 "), "07"},
        {"000452", QStringLiteral("256"), std::nullopt},
        {"000452", QStringLiteral("abc"), std::nullopt},
        {"000452", QStringLiteral("-1"), std::nullopt},
        {"000452", QString(), std::nullopt},
        {"000803", QStringLiteral("65535"), "FFFF"},
        {"000803", QStringLiteral("300"), "012C"},
        {"000803", QStringLiteral("65536"), std::nullopt},
        {"000802", QStringLiteral("10.0.0.1"), "0A000001"},
        // A text that does not stand for a whole value gives no bytes at all: never a write
        // without its value, or with another value than the text says.
        {"000806", QStringLiteral("10.0.0"), std::nullopt},
        {"000806", QString(), std::nullopt},
        {"000E00", QStringLiteral("115200N,8,2"), "050B"},
        {"000E00", QStringLiteral("009600X,8,1"), std::nullopt},
        {"000E00", QStringLiteral("000000E,8,1"), std::nullopt},
        {"000E00", QStringLiteral("009600,N,8,1"), std::nullopt},
        {"000E00", QStringLiteral("009600N,8,1 "), std::nullopt},
        {"000E00", QStringLiteral("009600"), std::nullopt},
        {"000E00", QString(), std::nullopt},
        {"000F02", QStringLiteral("GPRS透明固定"), "09"},
        {"000F02", QStringLiteral("GPRS-smart"), std::nullopt},
        {"000F02", QString(), std::nullopt},
        {"000F07", QStringLiteral("HEX"), "01"},
        {"000F07", QStringLiteral("BCD"), "02"},
        {"000F07", QStringLiteral("hex"), std::nullopt},
        {"000451", QStringLiteral("开启"), "01"},
        {"000451", QStringLiteral("关闭"), "00"},
        {"000E01", QStringLiteral("on"), std::nullopt},
        {"000E01", QString(), std::nullopt},
        {"000801", QStringLiteral("UDP"), "01"},
        {"000801", QStringLiteral("TCP"), "00"},
        {"000801", QStringLiteral("udp"), std::nullopt},
        {"000805", QStringLiteral("主备通道"), "01"},
        {"000805", QStringLiteral("单通道"), "00"},
        {"000805", QStringLiteral("双通道"), std::nullopt},
        {"000813", QStringLiteral("澄岚"), "01"},
        {"000813", QStringLiteral("自建"), "00"},
        {"000813", QStringLiteral("KT83服务器"), "00"},  // what the read recognises is written back
        {"000813", QString(), std::nullopt},
        {"000D03", QStringLiteral("000001F4"), "000001F4"},
        {"000D03", QStringLiteral("1F4"), std::nullopt},
        {"000454", QStringLiteral("004100"), "004100"},
        {"000454", QStringLiteral("4E"), "4E"},
        {"000454", QStringLiteral("0041004"), std::nullopt},        // half a byte
        {"000454", QStringLiteral("4E2D6587A1B2C"), std::nullopt},  // more than its four bytes
        {"000454", QStringLiteral("4E2D6587A1"), std::nullopt},
        {"000454", QString(), ""},  // a length of 0: the write carries no data byte
        {"000454", QStringLiteral("00G1"), std::nullopt},
        // never written, or not a slot
        {"000000", QStringLiteral("HB05T0"), std::nullopt},
        {"000811", QStringLiteral("2.5"), std::nullopt},
        {"000D02", QStringLiteral("1"), std::nullopt},
        {"000D04", QStringLiteral("1"), std::nullopt},
    };
    for (const EncodeCase& c : cases) {
        const auto bytes = EncodeValue(QLatin1String(c.paramId), c.text);
        if (!c.hex) {
            EXPECT_FALSE(bytes.has_value()) << c.paramId << " " << c.text.toStdString();
            continue;
        }
        ASSERT_TRUE(bytes.has_value()) << c.paramId << " " << c.text.toStdString();
        EXPECT_EQ(bytes->toHex().toUpper(), QByteArray(*c.hex)) << c.paramId << " " << c.text.toStdString();
    }
}

TEST(RegistryEncode, DecodedTextsEncodeBackToTheSameText) {
    const std::pair<const char*, QString> cases[] = {
        {"000451", QStringLiteral("开启")},
        {"000F0C", QStringLiteral("关闭")},
        {"000453", QStringLiteral("255")},
        {"000F03", QStringLiteral("65535")},
        {"000454", QStringLiteral("00410042")},
        {"000D03", QStringLiteral("FFFFFFFF")},
        {"000801", QStringLiteral("UDP")},
        {"000802", QStringLiteral("0.255.10.1")},
        {"000804", QStringLiteral("gprs.example.com")},
        {"000805", QStringLiteral("单通道")},
        {"000813", QStringLiteral("自建")},
        {"000E00", QStringLiteral("038400O,8,2")},
        {"000F07", QStringLiteral("ASC")},
        {"000F08", QStringLiteral("13912345678")},
    };
    for (const auto& [paramId, text] : cases) {
        const auto bytes = EncodeValue(QLatin1String(paramId), text);
        ASSERT_TRUE(bytes.has_value()) << paramId;
        RunState state = StaleState();
        ASSERT_EQ(DecodeReply(state, Reply(QLatin1String(paramId), *bytes)), DecodeResult::Stored) << paramId;
        EXPECT_EQ(state.paramText[FindRowByParamId(QLatin1String(paramId))->slot], text) << paramId;
    }
    for (int code = 0; code < AppModeTexts().size(); ++code) {
        const auto bytes = EncodeValue(QStringLiteral("000F02"), AppModeTexts()[code]);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, QByteArray(1, static_cast<char>(code)));
    }
}

// One refusal per row, whoever writes: it names the field by its caption and says what the field
// takes; a text the row can write has none. Pages, write-all, kt83ctl set and write and
// provisioning show it before anything is sent.
const QString kMainDomainRule = QStringLiteral("主域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！");
const QString kStandbyDomainRule = QStringLiteral("备域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！");

TEST(RegistryEncode, EveryWriterGetsTheRowsOneRefusal) {
    const struct {
        const char* paramId;
        QString text;
        QString refusal;  // empty: written
    } cases[] = {
        {"000E00", QStringLiteral("009600N,8,1"), {}},
        {"000E00", QString(), QStringLiteral("波特率应为六位波特率加格式，如009600N,8,1！")},
        {"000E00", QStringLiteral("009600,N,8,1"), QStringLiteral("波特率应为六位波特率加格式，如009600N,8,1！")},
        {"000E01", QStringLiteral("开启"), {}},
        {"000E01", QStringLiteral("on"), QStringLiteral("被动模式应为以下之一：开启、关闭！")},
        {"000F02", QStringLiteral("GPRS-smart"),
         QStringLiteral("串口地址模式应为以下之一：GPRS透明回传、GPRS透明智能、GPRS格式传输、GPRS大包传输、"
                        "短信透明传输、短信格式传输、并存透明传输、并存格式传输、GPRS透明智能2、GPRS透明固定！")},
        {"000F07", QStringLiteral("DEC"), QStringLiteral("地址类型应为以下之一：ASC、HEX、BCD！")},
        {"000801", QStringLiteral("udp"), QStringLiteral("网络模式应为以下之一：TCP、UDP！")},
        // The GPRS page writes the first public server as this text: every writer takes it.
        {"000813", QStringLiteral("KT83服务器"), {}},
        {"000813", QStringLiteral("x"), QStringLiteral("中心站方式应为以下之一：自建、澄岚、KT83服务器！")},
        {"000454", QStringLiteral("4E2D6587A1B2C"), QStringLiteral("识别内容应为0、2、4、6或8位十六进制数字！")},
        {"000454", QStringLiteral("12G"), QStringLiteral("识别内容应为0、2、4、6或8位十六进制数字！")},
        {"000454", QStringLiteral("4E2D"), {}},
        {"000454", QString(), {}},
        {"000D03", QStringLiteral("000001F4"), {}},
        {"000D03", QStringLiteral("1F4"), QStringLiteral("组号应为8位十六进制数字，如000001F4！")},
        {"000D03", QStringLiteral("00000XYZ"), QStringLiteral("组号应为8位十六进制数字，如000001F4！")},
        {"000452", QString(), QStringLiteral("开始位置应在0到255之间！")},
        {"000F04", QStringLiteral("256"), QStringLiteral("开始位置应在0到255之间！")},
        {"000E02", QStringLiteral("65535"), {}},
        {"000E02", QStringLiteral("-1"), QStringLiteral("被动地址应在0到65535之间！")},
        {"000803", QStringLiteral("70000"), QStringLiteral("主端口应在0到65535之间！")},
        {"000806", QStringLiteral("none"), QStringLiteral("备服务IP应为四段0到255之间的数字，如192.168.1.10！")},
        {"000804", QString(), {}},
        {"000804", QString(88, QLatin1Char('a')), {}},
        {"000804", QString(89, QLatin1Char('a')), kMainDomainRule},
        {"000804", QStringLiteral("a中b"), kMainDomainRule},
        {"000808", QStringLiteral("bad") + QChar(0x07) + QStringLiteral("host"), kStandbyDomainRule},
        {"000F08", QStringLiteral("13800138000"), {}},
        {"000F08", QStringLiteral("1380013800"), QStringLiteral("默认手机号应为11位数字！")},
        {"000F08", QStringLiteral("1380013800A"), QStringLiteral("默认手机号应为11位数字！")},
        {"000D02", QStringLiteral("1"), QStringLiteral("参数000D02只能查询，不能设置！")},
        {"000000", QStringLiteral("V1"), QStringLiteral("参数000000只能查询，不能设置！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.paramId) + " " + c.text.toStdString());
        const RegistryRow* row = FindRowByParamId(QLatin1String(c.paramId));
        ASSERT_NE(row, nullptr);
        const EncodedValue encoded = EncodeOrRefuse(*row, c.text);
        EXPECT_EQ(encoded.refusal, c.refusal);
        EXPECT_EQ(encoded.bytes.has_value(), c.refusal.isEmpty());
        EXPECT_EQ(EncodeValue(QLatin1String(c.paramId), c.text), encoded.bytes);
    }
}

// A caller's limits narrow a row of numbers and never widen it; its rule is the refusal's reason
// without the field's name, for a caller that names the field in its own words.
TEST(RegistryEncode, ACallersLimitsNarrowTheRowsRangeAndTheRuleSaysWhichRange) {
    constexpr qint64 kOpen = std::numeric_limits<qint64>::max();
    const struct {
        const char* paramId;
        QString text;
        std::optional<NumberLimits> limits;
        QString refusal;  // empty: written
        QString rule;
    } cases[] = {
        {"000F05", QStringLiteral("0"), NumberLimits{1, kOpen}, QStringLiteral("地址长度应在1到255之间！"),
         QStringLiteral("应在1到255之间！")},
        {"000F05", QStringLiteral("0"), std::nullopt, {}, {}},
        {"000F05", QStringLiteral("255"), NumberLimits{1, kOpen}, {}, {}},
        // Limits beyond the row's range stop at its ends.
        {"000F05", QStringLiteral("256"), NumberLimits{1, 1000}, QStringLiteral("地址长度应在1到255之间！"),
         QStringLiteral("应在1到255之间！")},
        {"000803", QStringLiteral("-5"), NumberLimits{-10, 10}, QStringLiteral("主端口应在0到10之间！"),
         QStringLiteral("应在0到10之间！")},
        {"000803", QStringLiteral("999"), NumberLimits{1000, kOpen}, QStringLiteral("主端口应在1000到65535之间！"),
         QStringLiteral("应在1000到65535之间！")},
        {"000803", QStringLiteral("65535"), NumberLimits{1000, kOpen}, {}, {}},
        {"000803", QStringLiteral("x"), NumberLimits{1000, kOpen}, QStringLiteral("主端口应在1000到65535之间！"),
         QStringLiteral("应在1000到65535之间！")},
        {"000F03", QStringLiteral("70000"), std::nullopt, QStringLiteral("目标地址应在0到65535之间！"),
         QStringLiteral("应在0到65535之间！")},
        // Only numbers have limits.
        {"000802", QStringLiteral("10.0.0.1"), NumberLimits{1, 2}, {}, {}},
        {"000804", QStringLiteral("a中b"), NumberLimits{1, 2},
         QStringLiteral("主域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！"),
         QStringLiteral("应为不超过88个字母、数字或符号，不能含汉字或控制字符！")},
        {"000D02", QStringLiteral("1"), std::nullopt, QStringLiteral("参数000D02只能查询，不能设置！"),
         QStringLiteral("只能查询，不能设置！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.paramId) + " " + c.text.toStdString());
        const RegistryRow* row = FindRowByParamId(QLatin1String(c.paramId));
        ASSERT_NE(row, nullptr);
        const EncodedValue encoded = EncodeOrRefuse(*row, c.text, c.limits);
        EXPECT_EQ(encoded.refusal.toStdString(), c.refusal.toStdString());
        EXPECT_EQ(encoded.rule.toStdString(), c.rule.toStdString());
        EXPECT_EQ(encoded.bytes.has_value(), c.refusal.isEmpty());
    }
    // Within the limits the bytes are the row's own.
    EXPECT_EQ(EncodeOrRefuse(RowOfSlot(slot::MainPort), QStringLiteral("5000"), NumberLimits{1000, kOpen}).bytes,
              EncodeValue(QStringLiteral("000803"), QStringLiteral("5000")));
}

// The public servers' fixed network values are written in one order, and what the first one
// leaves in the table is what the recognition knows it by.
TEST(PublicServers, TheirWritesAreWhatTheRecognitionReadsBack) {
    using Writes = std::vector<std::pair<int, QString>>;
    const auto writes = [](const QString& kind, const QString& network) {
        Writes out;
        for (const SlotWrite& w : PublicServerWrites(kind, network)) out.emplace_back(w.slot, w.text);
        return out;
    };
    const QString first = QString::fromUtf8(build::kPublicServer1Domain);
    const QString second = QString::fromUtf8(build::kPublicServer2Domain);
    EXPECT_EQ(writes(kServerPublic1, kNetworkTcp), (Writes{{slot::NetworkMode, "TCP"},
                                                           {slot::ChannelMode, "单通道"},
                                                           {slot::MainIp, "0.0.0.0"},
                                                           {slot::MainPort, "10000"},
                                                           {slot::MainDomain, first}}));
    EXPECT_EQ(writes(kServerPublic1, kNetworkUdp)[3], std::make_pair(int(slot::MainPort), QStringLiteral("20000")));
    EXPECT_EQ(writes(kServerPublic1, kNetworkUdp)[0], std::make_pair(int(slot::NetworkMode), QStringLiteral("UDP")));
    // The second public server always goes over TCP, to its own port and domain name.
    EXPECT_EQ(writes(kServerPublic2, kNetworkUdp), (Writes{{slot::NetworkMode, "TCP"},
                                                           {slot::ChannelMode, "单通道"},
                                                           {slot::MainIp, "0.0.0.0"},
                                                           {slot::MainPort, "2573"},
                                                           {slot::MainDomain, second}}));
    EXPECT_TRUE(writes(kServerSelfBuilt, kNetworkTcp).empty());

    for (const QString& network : {kNetworkTcp, kNetworkUdp}) {
        RunState state;
        state.paramText[slot::ServerType] = kServerSelfBuilt;
        for (const SlotWrite& w : PublicServerWrites(kServerPublic1, network)) {
            ASSERT_TRUE(EncodeOrRefuse(RowOfSlot(w.slot), w.text).bytes) << w.slot;
            StoreValue(state, w.slot, w.text);
        }
        EXPECT_EQ(state.paramText[slot::ServerType], kServerPublic1) << network.toStdString();
    }
}

// The group number's box holds a typed number; the slot its eight hex digits.
TEST(RegistryDisplay, GroupNumberFromItsShownForm) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("500"), QStringLiteral("000001F4")},
        {QStringLiteral("4294967295"), QStringLiteral("FFFFFFFF")},
        {QStringLiteral("0"), QStringLiteral("00000000")},
        {QStringLiteral(" 12ab"), QStringLiteral("0000000C")},  // the digits it begins with
        {QStringLiteral("abc"), QStringLiteral("00000000")},    // none: 0
        {QStringLiteral("4294967296"), std::nullopt},
        {QStringLiteral("-1"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
    };
    for (const auto& [shown, digits] : cases) {
        EXPECT_EQ(GroupNumberOfShown(shown), digits) << shown.toStdString();
        if (digits) {
            EXPECT_EQ(GroupNumberShown(*digits), QString::number(LeadingNumber(shown))) << shown.toStdString();
        }
    }
}

// A list-valued row is written from exactly the texts it offers.
// What a read-back must show for each write: the module's own form of the text written.
TEST(RegistryEncode, TheTextAReadGivesBackAfterAWrite) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"000F02", "GPRS透明智能", "GPRS透明智能"},
        {"000813", "KT83服务器", "自建"},  // written as 00, which reads back as the own server
        {"000813", "澄岚", "澄岚"},
        {"000E00", "009600N,8,1", "009600N,8,1"},
        {"000803", "0080", "80"},
        {"000802", "10.0.0.1", "10.0.0.1"},
        {"000804", "", ""},
        {"000804", "kt83.example", "kt83.example"},
        {"000454", "4E2D", "4E2D"},  // the bytes written; a read may give more after them
        {"000454", "", ""},
        {"000803", "70000", ""},  // refused: nothing is written
        {"000F08", "13800138000", "13800138000"},
    };
    for (const auto& [id, written, readBack] : cases) {
        const RegistryRow* row = FindRowByParamId(QLatin1String(id));
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(TextAfterWrite(*row, QString::fromUtf8(written)), QString::fromUtf8(readBack))
            << id << " " << written;
    }
    EXPECT_EQ(NamedParam(QStringLiteral("000F02")), QStringLiteral("000F02（串口地址模式）"));
    EXPECT_EQ(NamedParam(QStringLiteral("000450")), QStringLiteral("000450"));
}

TEST(RegistryEncode, ChoicesAreTheTextsARowIsWrittenFrom) {
    for (const RegistryRow& row : Registry()) {
        if (!row.writable) continue;
        for (const QString& text : ChoicesOf(row)) EXPECT_TRUE(EncodeOrRefuse(row, text).bytes) << row.paramId;
    }
    EXPECT_EQ(ChoicesOf(RowOfSlot(slot::ServerType)), QStringList({"自建", "澄岚", "KT83服务器"}));
    EXPECT_EQ(ChoicesOf(RowOfSlot(slot::SerialFormat)).size(), 9 * 6);
    EXPECT_EQ(ChoicesOf(RowOfSlot(slot::MainPort)), QStringList());
}

// The display forms the pages and the overview share.
TEST(RegistryDisplay, SerialSettingGroupNumberAndContent) {
    const struct {
        QString setting, baud, format;
    } serial[] = {
        {QStringLiteral("009600N,8,1"), QStringLiteral("9600"), QStringLiteral("N,8,1")},
        {QStringLiteral("115200E,8,2"), QStringLiteral("115200"), QStringLiteral("E,8,2")},
        {QStringLiteral("009600"), QStringLiteral("9600"), QString()},
        {QString(), QStringLiteral("0"), QString()},
        {QStringLiteral("12ab56O,8,1"), QStringLiteral("12"), QStringLiteral("O,8,1")},
    };
    for (const auto& c : serial) {
        const SerialSettingParts parts = SplitSerialSetting(c.setting);
        EXPECT_EQ(parts.baud, c.baud) << c.setting.toStdString();
        EXPECT_EQ(parts.format, c.format) << c.setting.toStdString();
    }
    EXPECT_EQ(JoinSerialSetting(QStringLiteral("9600"), QStringLiteral("N,8,1")), QStringLiteral("009600N,8,1"));
    EXPECT_EQ(JoinSerialSetting(QStringLiteral("115200"), QStringLiteral("E,8,2")), QStringLiteral("115200E,8,2"));
    EXPECT_EQ(GroupNumberShown(QStringLiteral("000001F4")), QStringLiteral("500"));
    EXPECT_EQ(GroupNumberShown(QStringLiteral("FFFFFFFF")), QStringLiteral("4294967295"));
    EXPECT_EQ(GroupNumberShown(QStringLiteral("0000XYZ1")), QStringLiteral("0"));
    EXPECT_EQ(SmsContentShown(QStringLiteral("4E2D6587"), QStringLiteral("2")), QStringLiteral("4E2D"));
    EXPECT_EQ(SmsContentShown(QStringLiteral("4E2D6587"), QStringLiteral("0")), QString());
    EXPECT_EQ(SmsContentShown(QStringLiteral("4E2D6587"), QStringLiteral("x")), QString());
    EXPECT_EQ(LeadingNumber(QStringLiteral(" -12ab")), -12);
    EXPECT_EQ(LeadingNumber(QStringLiteral("abc")), 0);
    EXPECT_EQ(LeadingNumber(QStringLiteral("99999999999999999")), DecimalValue(QStringLiteral("99999999999999999")));
}

TEST(WriteAllEntries, AFileSavedAsUtf8IsToldApart) {
    const QString note = QStringLiteral("\n参数文件似为UTF-8编码，应以GB2312编码保存！");
    EXPECT_EQ(Utf8FileNote(QStringLiteral("[KT83]\r\n38=GPRS透明智能\r\n").toUtf8()), note);
    EXPECT_EQ(Utf8FileNote("[KT83]\r\n38=GPRS\xCD\xB8\xC3\xF7\xD6\xC7\xC4\xDC\r\n"), QString());  // GB2312
    EXPECT_EQ(Utf8FileNote("[KT83]\r\n36=on\r\n"), QString());                                    // nothing but ASCII
    EXPECT_EQ(Utf8FileNote("[KT83]\r\n36=\xE5\xBC"), QString());  // a cut sequence is not UTF-8
}

struct RecognitionCase {
    const char* name;
    QString mainIp, mainPort, standbyPort, domain;
    QString slot28;
};

TEST(ServerTypeRecognition, RunsAfterTheMainDomainName) {
    const QString publicDomain = QString::fromUtf8(build::kPublicServer1Domain);
    const QString kt83 = QStringLiteral("KT83服务器");
    const QString was = QStringLiteral("澄岚");
    const RecognitionCase cases[] = {
        {"port 20000", QStringLiteral("0.0.0.0"), QStringLiteral("20000"), QString(), publicDomain, kt83},
        {"port 10000", QStringLiteral("0.0.0.0"), QStringLiteral("10000"), QString(), publicDomain, kt83},
        {"standby port 2573", QStringLiteral("0.0.0.0"), QStringLiteral("8000"), QStringLiteral("2573"), publicDomain,
         kt83},
        {"no port matches", QStringLiteral("0.0.0.0"), QStringLiteral("8000"), QStringLiteral("2574"), publicDomain,
         was},
        {"address set", QStringLiteral("1.0.0.0"), QStringLiteral("20000"), QStringLiteral("2573"), publicDomain, was},
        {"another domain", QStringLiteral("0.0.0.0"), QStringLiteral("20000"), QStringLiteral("2573"),
         publicDomain + QLatin1Char('x'), was},
        {"nothing read", QString(), QString(), QString(), publicDomain, was},
    };
    for (const RecognitionCase& c : cases) {
        RunState state;
        state.paramText[11] = c.mainIp;
        state.paramText[12] = c.mainPort;
        state.paramText[16] = c.standbyPort;
        state.paramText[28] = was;
        const QByteArray latin1 = c.domain.toLatin1();
        const QByteArray value = QByteArray(1, static_cast<char>(latin1.size())) + latin1;
        ASSERT_EQ(DecodeReply(state, Reply(QStringLiteral("000804"), value)), DecodeResult::Stored) << c.name;
        EXPECT_EQ(state.paramText[13], c.domain) << c.name;
        EXPECT_EQ(state.paramText[28], c.slot28) << c.name;
    }
}

TEST(ServerTypeRecognition, StandbyDomainDoesNotRecognize) {
    RunState state;
    state.paramText[11] = QStringLiteral("0.0.0.0");
    state.paramText[12] = QStringLiteral("20000");
    state.paramText[13] = QString::fromUtf8(build::kPublicServer1Domain);
    state.paramText[28] = QStringLiteral("自建");
    const QByteArray latin1 = state.paramText[13].toLatin1();
    DecodeReply(state, Reply(QStringLiteral("000808"), QByteArray(1, static_cast<char>(latin1.size())) + latin1));
    EXPECT_EQ(state.paramText[17], state.paramText[13]);
    EXPECT_EQ(state.paramText[28], QStringLiteral("自建"));
}

TEST(QueryIdList, HoldsThe37IdsInReadOrder) {
    const QStringList expected = {"000000", "000450", "000451", "000452", "000453", "000454", "000813", "000801",
                                  "000802", "000803", "000805", "000806", "000807", "000808", "00080A", "00080B",
                                  "00080C", "00080D", "00080E", "000D01", "000D02", "000D03", "000E00", "000E01",
                                  "000E02", "000F02", "000F03", "000F04", "000F05", "000F06", "000F07", "000F08",
                                  "000F09", "000F0A", "000F0B", "000F0C", "000804"};
    EXPECT_EQ(FullReadIds(), expected);
    for (const QString& id : expected) EXPECT_NE(FindRowByParamId(id), nullptr) << id.toStdString();
    // The version first: it is also the connection search's probe.
    EXPECT_EQ(ReadRequest(FullReadIds().first()), ReadRequest(QStringLiteral("000000")));
    EXPECT_EQ(RunState().paramText[25], QStringLiteral("关闭"));
}

// The read order is a column of the registry: a row that a page edits, write-all writes or the
// overview shows, left without its turn, would never be read.
TEST(QueryIdList, EveryRowTheToolUsesHasItsTurnInTheFullRead) {
    QSet<int> turns;
    QStringList unread;
    for (const RegistryRow& row : Registry()) {
        if (row.readAt == 0) {
            unread << QLatin1String(row.paramId);
            EXPECT_FALSE(row.writable) << row.paramId;
            EXPECT_EQ(row.page, PageKind::None) << row.paramId;
            continue;
        }
        EXPECT_FALSE(turns.contains(row.readAt)) << row.paramId;
        turns.insert(row.readAt);
    }
    // Only the power-saving switch and the two delays are left to the module: the overview shows
    // slot 25 from its start-up text.
    EXPECT_EQ(unread, QStringList({"000810", "000811", "000812"}));
    // The turns run from 1 without a gap, and the main domain name comes last, after the server type.
    const QStringList ids = FullReadIds();
    EXPECT_EQ(ids.size(), turns.size());
    for (int turn = 1; turn <= turns.size(); ++turn) EXPECT_TRUE(turns.contains(turn)) << turn;
    EXPECT_EQ(ids.last(), ParamIdOf(slot::MainDomain));
    EXPECT_LT(ids.indexOf(ParamIdOf(slot::ServerType)), ids.indexOf(ParamIdOf(slot::MainIp)));
}

TEST(Registry, RowsAreUniqueAndMatchTheirParamIds) {
    QSet<int> seenSlots;
    QSet<QString> ids;
    for (const RegistryRow& row : Registry()) {
        EXPECT_FALSE(seenSlots.contains(row.slot)) << row.slot;
        EXPECT_FALSE(ids.contains(QLatin1String(row.paramId))) << row.paramId;
        seenSlots.insert(row.slot);
        ids.insert(QLatin1String(row.paramId));
        ParamIdParts p;
        ASSERT_TRUE(SplitParamId(QLatin1String(row.paramId), p)) << row.paramId;
        EXPECT_EQ(p.identifier & 0xFF, row.identifierLow) << row.paramId;
        EXPECT_EQ(p.subCode, row.subCode) << row.paramId;
        EXPECT_EQ(FindRow(row.identifierLow, row.subCode), &row) << row.paramId;
    }
    for (int unfilled : {0, 2, 8, 9, 18, 24, 32, 33, 34, 49}) EXPECT_FALSE(seenSlots.contains(unfilled)) << unfilled;
}

TEST(Conversions, HexByteAndHexOfNumber) {
    const std::pair<int, const char*> bytes[] = {{0, "00"}, {5, "05"}, {171, "AB"}, {255, "FF"}};
    for (const auto& [b, hex] : bytes) EXPECT_EQ(HexByte(b), QLatin1String(hex)) << b;

    const std::pair<const char*, const char*> numbers[] = {
        {"5", "05"},    {"0", "00"},    {"15", "0F"}, {"16", "10"}, {"200", "C8"}, {"4096", "1000"},
        {"&HFF", "FF"}, {"&h0a", "0A"}, {"abc", ""},  {"", ""},     {"&H", ""},    {"&HXY", ""}};
    for (const auto& [text, hex] : numbers) EXPECT_EQ(HexOfNumber(QLatin1String(text)), QLatin1String(hex)) << text;
}

TEST(Conversions, ParseDottedQuad) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.1", "0A000001"},
        {"255.255.255.255", "FFFFFFFF"},
        {"0.0.0.0", "00000000"},
        {"10.0.0", nullptr},
        {"10.0.0.256", nullptr},
        {"10..0.1", nullptr},
        {"10.0.0.", nullptr},
        {"a.b.c.d", nullptr},
        {"10.0.0.1.5", nullptr},
        {"-1.0.0.1", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, hex] : cases) {
        uint8_t quad[4] = {0x77, 0x77, 0x77, 0x77};
        const bool ok = ParseDottedQuad(QLatin1String(text), quad);
        EXPECT_EQ(ok, hex != nullptr) << text;
        if (ok) {
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(quad), 4).toHex().toUpper(), QByteArray(hex)) << text;
        }
    }
}

TEST(Conversions, GroupNumberAndWholeNumberArithmetic) {
    EXPECT_EQ(GroupNumberText(500), QStringLiteral("000001F4"));
    EXPECT_EQ(GroupNumberText(0), QStringLiteral("00000000"));
    EXPECT_EQ(GroupNumberText(4294967295u), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(GroupNumberText(0x12345678), QStringLiteral("12345678"));

    EXPECT_EQ(GroupNumberText(256), QStringLiteral("00000100"));
    EXPECT_EQ(GroupNumberText(0x80000000u), QStringLiteral("80000000"));

    const struct {
        uint32_t x;
        int32_t n, remainder;
    } remainders[] = {
        {500, 256, 244},
        {0, 256, 0},
        {255, 256, 255},
        {256, 256, 0},
        {4294967295u, 256, 255},
        {4294967040u, 256, 0},
        {4294967295u, INT32_MAX, 1},
        {4294967295u, INT32_MIN, INT32_MAX},  // the magnitude of INT32_MIN, 2^31, as divisor
        {7, -2, 1},                           // the sign follows x
        {7, 0, 0},
        {7, 1, 0},
    };
    for (const auto& c : remainders) EXPECT_EQ(RemainderOf(c.x, c.n), c.remainder) << c.x << " mod " << c.n;

    const std::pair<uint32_t, int32_t> quotients[] = {
        {500, 1}, {0, 0}, {255, 0}, {256, 1}, {65535, 255}, {2147483648u, 8388608}, {4294967295u, 16777215},
    };
    for (const auto& [x, q] : quotients) EXPECT_EQ(QuotientBy256(x), q) << x;
}

}  // namespace
}  // namespace kt83
