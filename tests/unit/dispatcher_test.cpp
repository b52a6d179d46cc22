#include "link/dispatcher.h"

#include <gtest/gtest.h>

#include <QMap>
#include <memory>

#include "link/line_state.h"
#include "protocol/run_state.h"
#include "support/frames.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

using namespace test;

const LinkState kSequenceStates[] = {
    LinkState::FullRead,   LinkState::Wizard,   LinkState::SerialAddressQuery, LinkState::SerialAddressSet,
    LinkState::BasicQuery, LinkState::BasicSet, LinkState::SerialChannelQuery, LinkState::SerialChannelSet,
    LinkState::GprsQuery,  LinkState::GprsSet,  LinkState::SmsQuery,           LinkState::SmsSet,
    LinkState::WriteAll};

int n(LinkState s) { return static_cast<int>(s); }

// A dispatcher with every signal counted.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&dispatcher, &Dispatcher::replyAccepted, [this](LinkState s) { ++advanced[s]; });
        QObject::connect(&dispatcher, &Dispatcher::connected, [this] {
            ++connected;
            linkStateSeenByConnectHook = line.linkState;
        });
        QObject::connect(&dispatcher, &Dispatcher::identityStatus, [this](int code, const QString& text) {
            identity.push_back({code, text});
        });
        QObject::connect(&dispatcher, &Dispatcher::unknownIdentityStatus,
                         [this](int code) { unknownIdentity.push_back(code); });
        QObject::connect(&dispatcher, &Dispatcher::lateReplyStored, [this](LinkState s) { ++lateStored[s]; });
        dispatcher.setSequenceWaiting([this] { return waiting; });
        QObject::connect(&dispatcher, &Dispatcher::consoleReceived,
                         [this](const QByteArray& rx) { consoleReceptions.push_back(rx); });
    }

    // Puts a reception into RxBuffer the way the receive assembly leaves it.
    void receive(const QByteArray& bytes) {
        line.rxBuffer.replace(0, bytes.size(), bytes);
        line.rxCount = bytes.size();
    }
    // Dispatches a reception in a state whose sequence waits on the request the reception
    // answers (bytes 9 and 10), unless the test names another one in awaiting.
    void dispatch(LinkState linkState, const QByteArray& bytes) {
        line.linkState = linkState;
        line.awaitedReply = awaiting.isEmpty() ? bytes.mid(9, 2) : awaiting;
        receive(bytes);
        dispatcher.dispatchReply();
    }
    int totalAdvances() const {
        int n = 0;
        for (int v : advanced) n += v;
        return n;
    }

    QByteArray awaiting;
    bool waiting = false;
    RunState state;
    LineState line;
    test::ScriptedPrompts prompts;
    Dispatcher dispatcher{state, line};
    QMap<LinkState, int> advanced;
    QMap<LinkState, int> lateStored;
    int connected = 0;
    LinkState linkStateSeenByConnectHook = LinkState::Idle;
    std::vector<std::pair<int, QString>> identity;
    std::vector<int> unknownIdentity;
    std::vector<QByteArray> consoleReceptions;
};

// 000F02 = 01 ("GPRS透明智能"), byte 8 deliberately not 00.
const QByteArray kAppModeReply = ReplyFrame("550F02", "01");

TEST_F(DispatcherTest, IdleIgnoresEverything) {
    dispatch(LinkState::Idle, kAppModeReply);
    EXPECT_EQ(totalAdvances(), 0);
    EXPECT_EQ(state.paramText[38], QString());
    EXPECT_EQ(line.rxCount, 13);  // not even cleared here
    EXPECT_EQ(line.linkState, LinkState::Idle);
}

TEST_F(DispatcherTest, ConnectCheckPassesWhateverByte8AndByte11) {
    dispatch(LinkState::Connecting, FrameMarker() + Hex("07 00 00"));
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(linkStateSeenByConnectHook, LinkState::FullRead);
    EXPECT_EQ(line.linkState, LinkState::FullRead);
    EXPECT_TRUE(state.paramChanged);
    EXPECT_EQ(line.rxCount, 0);
    EXPECT_EQ(totalAdvances(), 0);
    EXPECT_EQ(state.paramText[1], QString());  // the probe's version is not stored
}

TEST_F(DispatcherTest, ConnectCheckRefusesOtherReplies) {
    // The last two: a wrong fixed byte in the marker, and no sub-code.
    for (const QByteArray& rx : {ReplyFrame("000100"), ReplyFrame("000001"), Hex("4F3F2F1F5F6F0005 00 00 00 03"),
                                 FrameMarker() + Hex("00 00")}) {
        const std::string hex = rx.toHex().toStdString();
        dispatch(LinkState::Connecting, rx);
        EXPECT_EQ(connected, 0) << hex;
        EXPECT_EQ(line.linkState, LinkState::Connecting) << hex;
        EXPECT_FALSE(state.paramChanged) << hex;
        EXPECT_EQ(line.rxCount, 0) << hex;
    }
}

TEST_F(DispatcherTest, ReadingStatesDecodeAndAdvanceTheirOwnSequence) {
    for (LinkState s : {LinkState::FullRead, LinkState::SerialAddressQuery, LinkState::BasicQuery,
                        LinkState::SerialChannelQuery, LinkState::GprsQuery, LinkState::SmsQuery}) {
        advanced.clear();
        state.paramText[38].clear();
        dispatch(s, kAppModeReply);
        EXPECT_EQ(state.paramText[38], QStringLiteral("GPRS透明智能")) << n(s);
        EXPECT_EQ(advanced.value(s), 1) << n(s);
        EXPECT_EQ(totalAdvances(), 1) << n(s);
        EXPECT_EQ(line.rxCount, 0) << n(s);
        EXPECT_EQ(line.linkState, s) << n(s);
    }
}

// While a job holds the line, the reply it awaits is the job's: the dispatcher hands it on and
// decodes nothing itself (the job reports the value, and its presenter stores it).
TEST_F(DispatcherTest, TheReplyAJobAwaitsIsHandedOnUndecoded) {
    const int job = 0;
    line.holder = &job;
    QByteArray handed;
    QObject::connect(&dispatcher, &Dispatcher::replyAccepted, [&](LinkState, const QByteArray& rx) { handed = rx; });
    state.paramText[38] = QStringLiteral("before");
    dispatch(LinkState::FullRead, kAppModeReply);
    EXPECT_EQ(state.paramText[38], QStringLiteral("before"));
    EXPECT_EQ(handed, kAppModeReply);
    EXPECT_EQ(totalAdvances(), 1);
}

TEST_F(DispatcherTest, WritingStatesOnlyAdvance) {
    for (LinkState s : {LinkState::Wizard, LinkState::SerialAddressSet, LinkState::BasicSet,
                        LinkState::SerialChannelSet, LinkState::GprsSet, LinkState::SmsSet, LinkState::WriteAll}) {
        advanced.clear();
        dispatch(s, kAppModeReply);
        EXPECT_EQ(state.paramText[38], QString()) << n(s);
        EXPECT_EQ(advanced.value(s), 1) << n(s);
        EXPECT_EQ(totalAdvances(), 1) << n(s);
        EXPECT_EQ(line.rxCount, 0) << n(s);
    }
}

TEST_F(DispatcherTest, ReplyCodeMustBeAboveTwo) {
    const std::pair<QByteArray, bool> cases[] = {
        {Frame("000F02", 0x01, "01"), false},
        {Frame("000F02", 0x02, "01"), false},
        {Frame("000F02", 0x03, "01"), true},
        {Frame("000F02", 0xFF, "01"), true},
        {Hex("4F3F2F1F5F6F0104 00 0F 02 03 01"), false},  // wrong fixed byte
    };
    for (const auto& [rx, accepted] : cases) {
        const std::string hex = rx.toHex().toStdString();
        for (LinkState s : {LinkState::SerialAddressQuery, LinkState::SerialAddressSet}) {
            advanced.clear();
            state.paramText[38].clear();
            dispatch(s, rx);
            EXPECT_EQ(totalAdvances(), accepted ? 1 : 0) << hex << " state " << n(s);
            EXPECT_EQ(!state.paramText[38].isEmpty(), accepted && s == LinkState::SerialAddressQuery)
                << hex << " state " << n(s);
            EXPECT_EQ(line.rxCount, 0) << hex;
        }
    }
}

// A valid reply for another parameter (a late one, or one whose identifier was damaged) is not
// the answer the sequence waits for; byte 8 is not compared. While a sequence waits, such a reply
// reaches no slot: without a checksum, a damaged identifier would put a value into the wrong one.
// While none waits, a reading state keeps the value in its own slot.
TEST_F(DispatcherTest, OnlyTheAwaitedRequestsReplyAdvancesAndWhileWaitingIsDecoded) {
    struct Case {
        const char* awaited;
        QByteArray reply;
        bool waiting;
        bool advances;
        bool decoded;  // in a reading state
    };
    const Case cases[] = {
        {"0F02", ReplyFrame("000F02", "01"), true, true, true},
        {"0F02", ReplyFrame("550F02", "01"), true, true, true},    // high byte not examined
        {"0F03", ReplyFrame("000F02", "01"), true, false, false},  // neighbour's reply
        {"0E02", ReplyFrame("000F02", "01"), true, false, false},  // another group
        {"", ReplyFrame("000F02", "01"), true, false, false},      // nothing asked yet
        {"0F03", ReplyFrame("000F02", "01"), false, false, true},  // late, none waiting
        {"0F02", ReplyFrame("000F02", "01"), false, true, true},   // late answer resumes
        {"", ReplyFrame("000F02", "01"), false, false, true},      // the module's own
    };
    for (const Case& c : cases) {
        waiting = c.waiting;
        for (LinkState s : kSequenceStates) {
            advanced.clear();
            lateStored.clear();
            state.paramText[38].clear();
            line.linkState = s;
            line.awaitedReply = QByteArray::fromHex(c.awaited);
            receive(c.reply);
            dispatcher.dispatchReply();
            const std::string at =
                std::string(c.awaited) + (c.waiting ? " waiting" : " idle") + " state " + std::to_string(n(s));
            EXPECT_EQ(totalAdvances(), c.advances ? 1 : 0) << at;
            const bool decoded = c.decoded && decodesReplies(s);
            EXPECT_EQ(!state.paramText[38].isEmpty(), decoded) << at;
            EXPECT_EQ(lateStored.value(s), decoded && !c.waiting ? 1 : 0) << at;
        }
    }
}

// The awaited request is answered once: a duplicate before the next request goes out is a stray.
TEST_F(DispatcherTest, ADuplicateReplyDoesNotAdvanceTwice) {
    waiting = true;
    line.linkState = LinkState::FullRead;
    line.awaitedReply = QByteArray::fromHex("0F02");
    dispatcher.dispatchReply(kAppModeReply);
    dispatcher.dispatchReply(kAppModeReply);
    EXPECT_EQ(advanced.value(LinkState::FullRead), 1);
}

// The identity status is decoded in every reading state, whatever the sequence waits for.
TEST_F(DispatcherTest, IdentityStatusIsDecodedWhileASequenceWaitsForAnotherReply) {
    waiting = true;
    line.linkState = LinkState::FullRead;
    line.awaitedReply = QByteArray::fromHex("0F02");
    dispatcher.dispatchReply(StatusFrame(0x02));
    ASSERT_EQ(identity.size(), 1u);
    EXPECT_EQ(identity[0].first, 2);
    EXPECT_EQ(totalAdvances(), 0);
}

TEST_F(DispatcherTest, IdentityChangeStateDecodesOnly) {
    dispatch(LinkState::IdentityChange, kAppModeReply);
    EXPECT_EQ(state.paramText[38], QStringLiteral("GPRS透明智能"));
    EXPECT_EQ(totalAdvances(), 0);
    EXPECT_EQ(line.rxCount, 0);
}

TEST_F(DispatcherTest, IdentityStatusCodesReachTheGprsPage) {
    const std::pair<int, QString> cases[] = {
        {0, QStringLiteral("未做任何关于修改身份地址的操作！")},
        {1, QStringLiteral("已经成功向服务器发送了指令，正在等待服务器响应中！")},
        {2, QStringLiteral("修改身份地址成功！")},
        {3, QStringLiteral("身份地址有冲突！")},
        {160, QStringLiteral("还在申请中！")},
        {161, QStringLiteral("申请成功，可以修改身份地址了！")},
    };
    for (LinkState s : {LinkState::IdentityChange, LinkState::FullRead, LinkState::GprsQuery}) {
        for (const auto& [code, text] : cases) {
            identity.clear();
            const QByteArray reply = StatusFrame(code);
            line.linkState = s;
            receive(reply);
            dispatcher.dispatchReply();
            ASSERT_EQ(identity.size(), 1u) << code << " state " << n(s);
            EXPECT_EQ(identity[0].first, code);
            EXPECT_EQ(identity[0].second, text);
        }
    }
    EXPECT_TRUE(unknownIdentity.empty());
}

// A code without a status line is an event for whoever presents the exchange, in every reading
// state; the dispatcher itself shows nothing.
TEST_F(DispatcherTest, UnknownIdentityCodeIsReportedAsItsNumber) {
    for (LinkState s : {LinkState::IdentityChange, LinkState::FullRead, LinkState::GprsQuery}) {
        unknownIdentity.clear();
        dispatch(s, StatusFrame(0x07));
        EXPECT_TRUE(identity.empty()) << n(s);
        EXPECT_EQ(unknownIdentity, std::vector<int>{7}) << n(s);
    }
    unknownIdentity.clear();
    dispatch(LinkState::GprsSet, StatusFrame(0x07));
    EXPECT_TRUE(unknownIdentity.empty()) << "a writing state only takes an acknowledgement";
}

TEST_F(DispatcherTest, IdentityStatusInAWritingStateIsOnlyAnAcknowledgement) {
    dispatch(LinkState::SerialAddressSet, StatusFrame(0x03));
    EXPECT_TRUE(identity.empty());
    EXPECT_EQ(advanced.value(LinkState::SerialAddressSet), 1);
}

TEST_F(DispatcherTest, ConsoleGetsEveryReceptionUnchecked) {
    dispatch(LinkState::Console, Hex("2401020304"));
    ASSERT_EQ(consoleReceptions.size(), 1u);
    EXPECT_EQ(consoleReceptions[0], QByteArray::fromHex("2401020304"));
    EXPECT_EQ(totalAdvances(), 0);
}

TEST_F(DispatcherTest, EmptyReceptionIsNotDispatched) {
    for (LinkState s :
         {LinkState::Connecting, LinkState::SerialAddressQuery, LinkState::SerialAddressSet, LinkState::Console}) {
        line.linkState = s;
        receive(ReplyFrame("000000", "0102"));  // left from an earlier reception
        line.rxCount = 0;
        dispatcher.dispatchReply();
        EXPECT_EQ(connected, 0) << n(s);
        EXPECT_EQ(totalAdvances(), 0) << n(s);
        EXPECT_TRUE(consoleReceptions.empty()) << n(s);
        EXPECT_EQ(line.linkState, s);
    }
}

TEST_F(DispatcherTest, TooShortReplyIsDroppedWithoutAdvance) {
    // The bytes after the reception still hold an earlier, longer reply.
    receive(ReplyFrame("000803", "2710"));
    for (const QByteArray& rx : {ReplyFrame("000803", "27"), ReplyFrame("000D04")}) {
        const std::string hex = rx.toHex().toStdString();
        dispatch(LinkState::SerialAddressQuery, rx);
        EXPECT_EQ(state.paramText[12], QString()) << hex;
        EXPECT_TRUE(identity.empty()) << hex;
        EXPECT_EQ(totalAdvances(), 0) << hex;
        EXPECT_EQ(line.rxCount, 0) << hex;
    }
}

TEST_F(DispatcherTest, UnknownParameterIsAcceptedAndAdvances) {
    dispatch(LinkState::SerialAddressQuery, ReplyFrame("000809", "01"));
    EXPECT_EQ(advanced.value(LinkState::SerialAddressQuery), 1);
}

}  // namespace
}  // namespace kt83

namespace kt83 {
namespace {

using namespace test;

// A box opened while a reception is dispatched runs the event loop; a later reception
// dispatched under it has moved the sequence on, so the first one must not advance it again.
TEST_F(DispatcherTest, ReceptionOvertakenUnderItsOwnBoxDoesNotAdvanceAgain) {
    line.linkState = LinkState::FullRead;
    line.awaitedReply = QByteArray::fromHex("0D04");
    // The presenter shows an unknown code in a box, as the GPRS page does.
    QObject presenter;
    QObject::connect(&dispatcher, &Dispatcher::unknownIdentityStatus, &presenter,
                     [this](int code) { prompts.message(QString::number(code)); });
    prompts.onShown = [this](const test::ScriptedPrompts::Shown&) { dispatcher.dispatchReply(StatusFrame(0x02)); };
    dispatcher.dispatchReply(StatusFrame(0xFF));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("255")});
    ASSERT_EQ(identity.size(), 1u);
    EXPECT_EQ(identity[0].first, 2);
    EXPECT_EQ(advanced.value(LinkState::FullRead), 1);

    // Without a reception under the box, the status reply itself advances (once the request has
    // been asked again: each answer consumes its request).
    prompts.onShown = nullptr;
    line.awaitedReply = QByteArray::fromHex("0D04");
    dispatcher.dispatchReply(StatusFrame(0xFF));
    EXPECT_EQ(advanced.value(LinkState::FullRead), 2);
}

TEST_F(DispatcherTest, AReceiverThatWentIsNoLongerCalled) {
    // Pages and the wizard step go before the session; their connections must go with them.
    int calls = 0;
    auto receiver = std::make_unique<QObject>();
    QObject::connect(&dispatcher, &Dispatcher::replyAccepted, receiver.get(), [&](LinkState) { ++calls; });
    dispatch(LinkState::SerialAddressQuery, kAppModeReply);
    EXPECT_EQ(calls, 1);
    receiver.reset();
    dispatch(LinkState::SerialAddressQuery, kAppModeReply);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(advanced.value(LinkState::SerialAddressQuery), 2);
}

}  // namespace
}  // namespace kt83
