#include "protocol/reply_parser.h"

#include <gtest/gtest.h>

#include "protocol/registry.h"
#include "support/frames.h"

namespace kt83 {
namespace {

using namespace test;

// What each reception is, by the owner of the line; byte 8 is never examined.
TEST(ReplyParser, EachReceptionIsOneEvent) {
    struct Case {
        LinkState owner;
        QByteArray rx;
        ReplyKind kind;
        const char* paramId;  // Value: the row's ParamId; "" for none
        int code;             // IdentityStatus: byte 12
        const QString* reason;
    };
    const Case cases[] = {
        {LinkState::Idle, ReplyFrame("000F02", "01"), ReplyKind::Invalid, "", -1, &replyreason::kIgnored},
        {LinkState::Console, Hex("24 01 02"), ReplyKind::ConsoleData, "", -1, nullptr},
        {LinkState::Connecting, FrameMarker() + Hex("07 00 00"), ReplyKind::ProbeAnswered, "", -1, nullptr},
        {LinkState::Connecting, ReplyFrame("000001"), ReplyKind::Invalid, "", -1, &replyreason::kNotProbeAnswer},
        {LinkState::FullRead, ReplyFrame("550F02", "01"), ReplyKind::Value, "000F02", -1, nullptr},
        {LinkState::SmsQuery, ReplyFrame("000809", "01"), ReplyKind::Value, "", -1, nullptr},
        {LinkState::FullRead, ReplyFrame("000803", "27"), ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::FullRead, ReplyFrame("000804", "03 41 42"), ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::FullRead, ReplyFrame("000804", "02 41 42"), ReplyKind::Value, "000804", -1, nullptr},
        {LinkState::FullRead, Frame("000F02", kReadCode, "01"), ReplyKind::Invalid, "", -1,
         &replyreason::kBadReplyCode},
        // A wrong fixed byte in the marker.
        {LinkState::FullRead, Hex("4F3F2F1F5F6F0104 00 0F 02 03 01"), ReplyKind::Invalid, "", -1,
         &replyreason::kBadHead},
        {LinkState::FullRead, FrameMarker() + Hex("00 0F"), ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        // Ended inside the marker: a right beginning, cut short.
        {LinkState::FullRead, FrameMarker().left(6), ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::FullRead, Hex("4F3F2F1F5F6F01"), ReplyKind::Invalid, "", -1, &replyreason::kBadHead},
        {LinkState::Connecting, FrameMarker() + Hex("07"), ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::Connecting, FrameMarker().left(3), ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::Connecting, Hex("4F3F2E"), ReplyKind::Invalid, "", -1, &replyreason::kNotProbeAnswer},
        {LinkState::IdentityChange, StatusFrame(0xA1), ReplyKind::IdentityStatus, "", 161, nullptr},
        {LinkState::GprsQuery, ReplyFrame("000D04"), ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::GprsSet, StatusFrame(0x03), ReplyKind::Acknowledgement, "", -1, nullptr},
        {LinkState::WriteAll, ReplyFrame("000F02"), ReplyKind::Acknowledgement, "", -1, nullptr},
        {LinkState::FactoryReset, ReplyFrame("000F0F"), ReplyKind::Acknowledgement, "", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rx.toHex(' ').toStdString() + " owner " + std::to_string(static_cast<int>(c.owner)));
        const ReplyEvent event = ParseReception(c.owner, c.rx);
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.row ? QString::fromLatin1(event.row->paramId) : QString(), QLatin1String(c.paramId));
        EXPECT_EQ(event.identityCode, c.code);
        EXPECT_EQ(event.reason, c.reason ? *c.reason : QString());
    }
}

// Every readable parameter's reply, as long as its layout needs and one byte shorter.
TEST(ReplyParser, AValueIsWholeOrInvalid) {
    for (const RegistryRow& row : Registry()) {
        SCOPED_TRACE(row.paramId);
        QByteArray reply = ReplyFrame(row.paramId);
        // The domain names carry their own length: two characters.
        reply += row.kind == ValueKind::DomainName ? QByteArray::fromHex("024142") : QByteArray(6, '\x01');
        int need = 12;
        while (need < reply.size() && !HoldsWholeValue(row, reply.left(need))) ++need;
        ASSERT_TRUE(HoldsWholeValue(row, reply.left(need)));
        EXPECT_EQ(ParseReception(LinkState::FullRead, reply.left(need)).kind, ReplyKind::Value);
        EXPECT_EQ(ParseReception(LinkState::FullRead, reply.left(need - 1)).kind, ReplyKind::Invalid);
    }
}

}  // namespace
}  // namespace kt83
