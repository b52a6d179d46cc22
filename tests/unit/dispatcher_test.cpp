#include "link/dispatcher.h"

#include <gtest/gtest.h>

#include <QMap>

#include "link/run_state.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

const int16_t kSequenceStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20};

// A dispatcher with every hook registered and counted.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int16_t s : kSequenceStates) dispatcher.setAdvance(s, [this, s] { ++advanced[s]; });
        dispatcher.setConnectSuccess([this] {
            ++connected;
            linkStateSeenByConnectHook = state.LinkState;
        });
        dispatcher.setIdentityStatus([this](int code, const QString& text) { identity.push_back({code, text}); });
        dispatcher.setConsoleReceive([this](const QByteArray& rx) { consoleReceptions.push_back(rx); });
    }

    // Puts a reception into RxBuffer the way the receive assembly leaves it.
    void receive(const QByteArray& bytes) {
        state.RxBuffer.replace(0, bytes.size(), bytes);
        state.RxCount = bytes.size();
    }
    // Dispatches a reception in a state whose sequence waits on the request the reception
    // answers (bytes 9 and 10), unless the test names another one in awaiting.
    void dispatch(int16_t linkState, const char* hex) {
        state.LinkState = linkState;
        const QByteArray bytes = QByteArray::fromHex(hex);
        state.AwaitedReply = awaiting.isEmpty() ? bytes.mid(9, 2) : awaiting;
        receive(bytes);
        dispatcher.DispatchReply();
    }
    int totalAdvances() const {
        int n = 0;
        for (int v : advanced) n += v;
        return n;
    }

    QByteArray awaiting;
    RunState state;
    test::ScriptedPrompts prompts;
    Dispatcher dispatcher{state, prompts};
    QMap<int16_t, int> advanced;
    int connected = 0;
    int16_t linkStateSeenByConnectHook = -2;
    std::vector<std::pair<int, QString>> identity;
    std::vector<QByteArray> consoleReceptions;
};

// 000F02 = 01 ("GPRS透明智能"), byte 8 deliberately not 00.
const char kAppModeReply[] = "4F3F2F1F5F6F0004 55 0F 02 03 01";

TEST_F(DispatcherTest, IdleIgnoresEverything) {
    dispatch(kLinkIdle, kAppModeReply);
    EXPECT_EQ(totalAdvances(), 0);
    EXPECT_EQ(state.ParamText[38], QString());
    EXPECT_EQ(state.RxCount, 13);  // not even cleared here
    EXPECT_EQ(state.LinkState, kLinkIdle);
}

TEST_F(DispatcherTest, ConnectCheckPassesWhateverByte8AndByte11) {
    dispatch(kLinkConnecting, "4F3F2F1F5F6F0004 07 00 00");
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(linkStateSeenByConnectHook, kLinkFullRead);
    EXPECT_EQ(state.LinkState, kLinkFullRead);
    EXPECT_TRUE(state.ParamChanged);
    EXPECT_EQ(state.RxCount, 0);
    EXPECT_EQ(totalAdvances(), 0);
    EXPECT_EQ(state.ParamText[1], QString());  // the probe's version is not stored
}

TEST_F(DispatcherTest, ConnectCheckRefusesOtherReplies) {
    for (const char* hex : {"4F3F2F1F5F6F0004 00 01 00 03", "4F3F2F1F5F6F0004 00 00 01 03",
                            "4F3F2F1F5F6F0005 00 00 00 03", "4F3F2F1F5F6F0004 00 00"}) {
        dispatch(kLinkConnecting, hex);
        EXPECT_EQ(connected, 0) << hex;
        EXPECT_EQ(state.LinkState, kLinkConnecting) << hex;
        EXPECT_FALSE(state.ParamChanged) << hex;
        EXPECT_EQ(state.RxCount, 0) << hex;
    }
}

TEST_F(DispatcherTest, ReadingStatesDecodeAndAdvanceTheirOwnSequence) {
    for (int16_t s : {1, 3, 5, 7, 9, 11}) {
        advanced.clear();
        state.ParamText[38].clear();
        dispatch(s, kAppModeReply);
        EXPECT_EQ(state.ParamText[38], QStringLiteral("GPRS透明智能")) << s;
        EXPECT_EQ(advanced.value(s), 1) << s;
        EXPECT_EQ(totalAdvances(), 1) << s;
        EXPECT_EQ(state.RxCount, 0) << s;
        EXPECT_EQ(state.LinkState, s) << s;
    }
}

TEST_F(DispatcherTest, WritingStatesOnlyAdvance) {
    for (int16_t s : {2, 4, 6, 8, 10, 12, 20}) {
        advanced.clear();
        dispatch(s, kAppModeReply);
        EXPECT_EQ(state.ParamText[38], QString()) << s;
        EXPECT_EQ(advanced.value(s), 1) << s;
        EXPECT_EQ(totalAdvances(), 1) << s;
        EXPECT_EQ(state.RxCount, 0) << s;
    }
}

TEST_F(DispatcherTest, ReplyCodeMustBeAboveTwo) {
    const std::pair<const char*, bool> cases[] = {
        {"4F3F2F1F5F6F0004 00 0F 02 01 01", false}, {"4F3F2F1F5F6F0004 00 0F 02 02 01", false},
        {"4F3F2F1F5F6F0004 00 0F 02 03 01", true},  {"4F3F2F1F5F6F0004 00 0F 02 FF 01", true},
        {"4F3F2F1F5F6F0104 00 0F 02 03 01", false},  // wrong fixed byte
    };
    for (const auto& [hex, accepted] : cases) {
        for (int16_t s : {3, 4}) {
            advanced.clear();
            state.ParamText[38].clear();
            dispatch(s, hex);
            EXPECT_EQ(totalAdvances(), accepted ? 1 : 0) << hex << " state " << s;
            EXPECT_EQ(!state.ParamText[38].isEmpty(), accepted && s == 3) << hex << " state " << s;
            EXPECT_EQ(state.RxCount, 0) << hex;
        }
    }
}

// A valid reply for another parameter (a late one, or one whose identifier was damaged) is kept
// in its own slot but is not the answer the sequence waits for; byte 8 is not compared.
TEST_F(DispatcherTest, OnlyTheAwaitedRequestsReplyAdvances) {
    struct Case {
        const char* awaited;
        const char* reply;
        bool advances;
    };
    const Case cases[] = {
        {"0F02", "4F3F2F1F5F6F0004 00 0F 02 03 01", true},
        {"0F02", "4F3F2F1F5F6F0004 55 0F 02 03 01", true},   // high byte not examined
        {"0F03", "4F3F2F1F5F6F0004 00 0F 02 03 01", false},  // neighbour's reply
        {"0E02", "4F3F2F1F5F6F0004 00 0F 02 03 01", false},  // another group
        {"", "4F3F2F1F5F6F0004 00 0F 02 03 01", false},      // nothing asked yet
    };
    for (const Case& c : cases) {
        for (int16_t s : kSequenceStates) {
            advanced.clear();
            state.ParamText[38].clear();
            state.LinkState = s;
            state.AwaitedReply = QByteArray::fromHex(c.awaited);
            receive(QByteArray::fromHex(c.reply));
            dispatcher.DispatchReply();
            EXPECT_EQ(totalAdvances(), c.advances ? 1 : 0) << c.awaited << " state " << s;
            // Reading states keep the value whoever asked for it.
            EXPECT_EQ(state.ParamText[38].isEmpty(), s % 2 == 0) << c.awaited << " state " << s;
        }
    }
}

TEST_F(DispatcherTest, IdentityChangeStateDecodesOnly) {
    dispatch(kLinkIdentityChange, kAppModeReply);
    EXPECT_EQ(state.ParamText[38], QStringLiteral("GPRS透明智能"));
    EXPECT_EQ(totalAdvances(), 0);
    EXPECT_EQ(state.RxCount, 0);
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
    for (int16_t s : {kLinkIdentityChange, int16_t(1), int16_t(9)}) {
        for (const auto& [code, text] : cases) {
            identity.clear();
            const QByteArray reply = QByteArray::fromHex("4F3F2F1F5F6F0004000D0403") + QByteArray(1, char(code));
            state.LinkState = s;
            receive(reply);
            dispatcher.DispatchReply();
            ASSERT_EQ(identity.size(), 1u) << code << " state " << s;
            EXPECT_EQ(identity[0].first, code);
            EXPECT_EQ(identity[0].second, text);
        }
    }
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(DispatcherTest, UnknownIdentityCodeIsShownAsItsNumber) {
    dispatch(kLinkIdentityChange, "4F3F2F1F5F6F0004 00 0D 04 03 07");
    EXPECT_TRUE(identity.empty());
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("7")});
}

TEST_F(DispatcherTest, IdentityStatusInAWritingStateIsOnlyAnAcknowledgement) {
    dispatch(4, "4F3F2F1F5F6F0004 00 0D 04 03 03");
    EXPECT_TRUE(identity.empty());
    EXPECT_EQ(advanced.value(4), 1);
}

TEST_F(DispatcherTest, ConsoleGetsEveryReceptionUnchecked) {
    dispatch(kLinkConsole, "2401020304");
    ASSERT_EQ(consoleReceptions.size(), 1u);
    EXPECT_EQ(consoleReceptions[0], QByteArray::fromHex("2401020304"));
    EXPECT_EQ(totalAdvances(), 0);
}

TEST_F(DispatcherTest, EmptyReceptionIsNotDispatched) {
    for (int16_t s : {kLinkConnecting, int16_t(3), int16_t(4), kLinkConsole}) {
        state.LinkState = s;
        receive(QByteArray::fromHex("4F3F2F1F5F6F0004000000030102"));  // left from an earlier reception
        state.RxCount = 0;
        dispatcher.DispatchReply();
        EXPECT_EQ(connected, 0) << s;
        EXPECT_EQ(totalAdvances(), 0) << s;
        EXPECT_TRUE(consoleReceptions.empty()) << s;
        EXPECT_EQ(state.LinkState, s);
    }
}

TEST_F(DispatcherTest, TooShortReplyIsDroppedWithoutAdvance) {
    // The bytes after the reception still hold an earlier, longer reply.
    receive(QByteArray::fromHex("4F3F2F1F5F6F0004000803032710"));
    for (const char* hex : {"4F3F2F1F5F6F0004 00 08 03 03 27", "4F3F2F1F5F6F0004 00 0D 04 03"}) {
        dispatch(3, hex);
        EXPECT_EQ(state.ParamText[12], QString()) << hex;
        EXPECT_TRUE(identity.empty()) << hex;
        EXPECT_EQ(totalAdvances(), 0) << hex;
        EXPECT_EQ(state.RxCount, 0) << hex;
    }
}

TEST_F(DispatcherTest, UnknownParameterIsAcceptedAndAdvances) {
    dispatch(3, "4F3F2F1F5F6F0004 00 08 09 03 01");
    EXPECT_EQ(advanced.value(3), 1);
}

}  // namespace
}  // namespace kt83

namespace kt83 {
namespace {

// A box opened while a reception is dispatched runs the event loop; a later reception
// dispatched under it has moved the sequence on, so the first one must not advance it again.
TEST_F(DispatcherTest, ReceptionOvertakenUnderItsOwnBoxDoesNotAdvanceAgain) {
    state.LinkState = 1;
    state.AwaitedReply = QByteArray::fromHex("0D04");
    prompts.onShown = [this](const test::ScriptedPrompts::Shown&) {
        dispatcher.DispatchReply(QByteArray::fromHex("4F3F2F1F5F6F0004000D040302"));
    };
    dispatcher.DispatchReply(QByteArray::fromHex("4F3F2F1F5F6F0004000D0403FF"));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("255")});
    ASSERT_EQ(identity.size(), 1u);
    EXPECT_EQ(identity[0].first, 2);
    EXPECT_EQ(advanced.value(1), 1);

    // Without a reception under the box, the status reply itself advances.
    prompts.onShown = nullptr;
    dispatcher.DispatchReply(QByteArray::fromHex("4F3F2F1F5F6F0004000D0403FF"));
    EXPECT_EQ(advanced.value(1), 2);
}

TEST_F(DispatcherTest, OnlyStatesWithAnAdvanceStepTakeAHook) {
    int calls = 0;
    for (int16_t s : {kLinkIdentityChange, kLinkConsole, int16_t(13), int16_t(0)})
        dispatcher.setAdvance(s, [&] { ++calls; });
    dispatch(kLinkIdentityChange, kAppModeReply);
    dispatch(13, kAppModeReply);
    EXPECT_EQ(calls, 0);
    // Unregistering a state leaves the others.
    dispatcher.setAdvance(3, nullptr);
    dispatch(3, kAppModeReply);
    dispatch(4, kAppModeReply);
    EXPECT_EQ(advanced.value(3), 0);
    EXPECT_EQ(advanced.value(4), 1);
}

}  // namespace
}  // namespace kt83
