#include "link/reply_parser.h"

#include <gtest/gtest.h>

#include "link/registry.h"

namespace kt83 {
namespace {

// What each reception is, by the owner of the line; byte 8 is never examined.
TEST(ReplyParser, EachReceptionIsOneEvent) {
    struct Case {
        LinkState owner;
        const char* hex;
        ReplyKind kind;
        const char* paramId;  // Value: the row's ParamId; "" for none
        int code;             // IdentityStatus: byte 12
        const QString* reason;
    };
    const Case cases[] = {
        {LinkState::Idle, "4F3F2F1F5F6F0004 00 0F 02 03 01", ReplyKind::Invalid, "", -1, &replyreason::kIgnored},
        {LinkState::Console, "24 01 02", ReplyKind::ConsoleData, "", -1, nullptr},
        {LinkState::Connecting, "4F3F2F1F5F6F0004 07 00 00", ReplyKind::ProbeAnswered, "", -1, nullptr},
        {LinkState::Connecting, "4F3F2F1F5F6F0004 00 00 01 03", ReplyKind::Invalid, "", -1,
         &replyreason::kNotProbeAnswer},
        {LinkState::FullRead, "4F3F2F1F5F6F0004 55 0F 02 03 01", ReplyKind::Value, "000F02", -1, nullptr},
        {LinkState::SmsQuery, "4F3F2F1F5F6F0004 00 08 09 03 01", ReplyKind::Value, "", -1, nullptr},
        {LinkState::FullRead, "4F3F2F1F5F6F0004 00 08 03 03 27", ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::FullRead, "4F3F2F1F5F6F0004 00 08 04 03 03 41 42", ReplyKind::Invalid, "", -1,
         &replyreason::kTooShort},
        {LinkState::FullRead, "4F3F2F1F5F6F0004 00 08 04 03 02 41 42", ReplyKind::Value, "000804", -1, nullptr},
        {LinkState::FullRead, "4F3F2F1F5F6F0004 00 0F 02 02 01", ReplyKind::Invalid, "", -1,
         &replyreason::kBadReplyCode},
        {LinkState::FullRead, "4F3F2F1F5F6F0104 00 0F 02 03 01", ReplyKind::Invalid, "", -1, &replyreason::kBadHead},
        {LinkState::FullRead, "4F3F2F1F5F6F0004 00 0F", ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        // Ended inside the marker: a right beginning, cut short.
        {LinkState::FullRead, "4F3F2F1F5F6F", ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::FullRead, "4F3F2F1F5F6F01", ReplyKind::Invalid, "", -1, &replyreason::kBadHead},
        {LinkState::Connecting, "4F3F2F1F5F6F0004 07", ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::Connecting, "4F3F2F", ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::Connecting, "4F3F2E", ReplyKind::Invalid, "", -1, &replyreason::kNotProbeAnswer},
        {LinkState::IdentityChange, "4F3F2F1F5F6F0004 00 0D 04 03 A1", ReplyKind::IdentityStatus, "", 161, nullptr},
        {LinkState::GprsQuery, "4F3F2F1F5F6F0004 00 0D 04 03", ReplyKind::Invalid, "", -1, &replyreason::kTooShort},
        {LinkState::GprsSet, "4F3F2F1F5F6F0004 00 0D 04 03 03", ReplyKind::Acknowledgement, "", -1, nullptr},
        {LinkState::WriteAll, "4F3F2F1F5F6F0004 00 0F 02 03", ReplyKind::Acknowledgement, "", -1, nullptr},
        {LinkState::FactoryReset, "4F3F2F1F5F6F0004 00 0F 0F 03", ReplyKind::Acknowledgement, "", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hex) + " owner " + std::to_string(static_cast<int>(c.owner)));
        const ReplyEvent event = ParseReception(c.owner, QByteArray::fromHex(c.hex));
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
        QByteArray reply = QByteArray::fromHex("4F3F2F1F5F6F0004") + QByteArray::fromHex(row.paramId) + char(3);
        // The domain names carry their own length: two characters.
        reply += row.kind == ValueKind::DomainName ? QByteArray::fromHex("024142") : QByteArray(6, '\x01');
        // Twelve bytes are head, id and reply code with no value yet.
        int need = 12;
        while (need < reply.size() && !HoldsWholeValue(row, reply.left(need))) ++need;
        // The loop also ends when the reply runs out, so this proves that the filler was long
        // enough.
        ASSERT_TRUE(HoldsWholeValue(row, reply.left(need)));
        EXPECT_EQ(ParseReception(LinkState::FullRead, reply.left(need)).kind, ReplyKind::Value);
        EXPECT_EQ(ParseReception(LinkState::FullRead, reply.left(need - 1)).kind, ReplyKind::Invalid);
    }
}

}  // namespace
}  // namespace kt83
