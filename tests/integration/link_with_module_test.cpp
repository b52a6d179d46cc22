#include <gtest/gtest.h>

#include "lib/server.h"
#include "link/dispatcher.h"
#include "link/frame.h"
#include "link/session.h"
#include "support/module_session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

// The tool's link, dispatcher and registry against the simulated module through a real
// pseudo-terminal: a request goes out, the reply is assembled by quiet time, checked, decoded and
// the waiting sequence is advanced (a counting hook stands in for the sequence).
class LinkWithModule : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Options options;
        options.com = 4;
        ASSERT_TRUE(module.start(options)) << module.errorString().toStdString();
        ASSERT_TRUE(test::OpenSessionOn(session, module));
        QObject::connect(&session.dispatcher, &Dispatcher::replyAccepted,
                         [this](LinkState state) { advanced << static_cast<int>(state); });
        QObject::connect(&session.dispatcher, &Dispatcher::identityStatus, [this](int code, const QString& text) {
            identityCodes << code;
            identityTexts << text;
        });
    }
    void TearDown() override { module.stop(); }

    // Sends under a link state and waits for one quiet time after the reply (or the silence).
    void exchange(LinkState state, const QByteArray& frame, int settleMs = 300) {
        session.line.wire().linkState = state;
        session.link.SendRequest(frame);
        test::pump(settleMs);
    }

    test::PrivateRuntimeDir runtime;
    sim::Server module;
    test::ScriptedPrompts prompts;
    Session session{prompts};
    QList<int> advanced;  // the states whose sequence a reply moved on
    QList<int> identityCodes;
    QStringList identityTexts;
};

TEST_F(LinkWithModule, AReadIsDecodedIntoItsSlotAndAdvancesTheQuery) {
    module.setValue(QStringLiteral("000F02"), QByteArray::fromHex("01"));
    exchange(LinkState::SerialAddressQuery, ReadRequest(QStringLiteral("000F02")));
    EXPECT_EQ(module.requestedIds(), QStringList{QStringLiteral("000F02")});
    EXPECT_EQ(session.state.ParamText[38], QStringLiteral("GPRS透明智能"));
    EXPECT_EQ(advanced, QList<int>{3});
}

TEST_F(LinkWithModule, EveryQueryParameterRoundTripsThroughTheModule) {
    module.setValue(QStringLiteral("000802"), QByteArray::fromHex("C0A8010A"));
    module.setValue(QStringLiteral("000E00"), QByteArray::fromHex("050B"));
    module.setValue(QStringLiteral("000F08"), QByteArray::fromHex("012345678901"));
    struct Case {
        const char* id;
        int slot;
        const char* text;
    };
    const Case cases[] = {
        {"000802", 11, "192.168.1.10"},
        {"000E00", 35, "115200N,8,2"},
        {"000F08", 44, "12345678901"},
    };
    for (const Case& c : cases) {
        exchange(LinkState::SerialAddressQuery, ReadRequest(QString::fromLatin1(c.id)));
        EXPECT_EQ(session.state.ParamText[c.slot], QString::fromUtf8(c.text)) << c.id;
    }
    EXPECT_EQ(advanced.size(), 3);
}

TEST_F(LinkWithModule, AWriteIsAcknowledgedAndStoredByTheModule) {
    exchange(LinkState::SerialAddressSet, WriteRequest(QStringLiteral("000F02"), QByteArray::fromHex("03")));
    EXPECT_EQ(module.value(QStringLiteral("000F02")), QByteArray::fromHex("03"));
    EXPECT_EQ(advanced, QList<int>{4});
    exchange(LinkState::SerialAddressQuery, ReadRequest(QStringLiteral("000F02")));
    EXPECT_EQ(session.state.ParamText[38], QStringLiteral("GPRS大包传输"));
}

TEST_F(LinkWithModule, FaultyRepliesAreRefusedAndDoNotAdvance) {
    struct Fault {
        const char* name;
        std::function<void()> arm;
    };
    const Fault faults[] = {
        {"corrupt marker", [&] { module.setCorruptMarker(true); }},
        {"echoed operation byte", [&] { module.setEchoOperation(true); }},
        {"reply split by a long gap", [&] { module.setSplitGapMs(250); }},
        {"silence", [&] { module.setSilentIds({QStringLiteral("000F02")}); }},
    };
    for (const Fault& f : faults) {
        module.setFaults(sim::Faults{});
        f.arm();
        session.state.ParamText[38].clear();
        exchange(LinkState::SerialAddressQuery, ReadRequest(QStringLiteral("000F02")), 600);
        EXPECT_TRUE(advanced.isEmpty()) << f.name;
        EXPECT_TRUE(session.state.ParamText[38].isEmpty()) << f.name;
    }
}

TEST_F(LinkWithModule, FactoryResetRestoresTheModulesValues) {
    exchange(LinkState::SerialAddressSet, WriteRequest(QStringLiteral("000F03"), QByteArray::fromHex("0102")));
    ASSERT_EQ(module.value(QStringLiteral("000F03")), QByteArray::fromHex("0102"));
    exchange(LinkState::SerialAddressSet, FactoryResetRequest());
    EXPECT_EQ(module.value(QStringLiteral("000F03")), module.factoryValue(QStringLiteral("000F03")));
}

TEST_F(LinkWithModule, IdentityChangeStatusCodesReachTheirHandler) {
    module.setProgressSteps(1);
    exchange(LinkState::IdentityChange, IdentityApplyRequest());
    for (int i = 0; i < 3; ++i) exchange(LinkState::IdentityChange, IdentityStatusQueryRequest());
    EXPECT_EQ(identityCodes, (QList<int>{1, 160, 161}));
    exchange(LinkState::IdentityChange, IdentitySetRequest(300));
    exchange(LinkState::IdentityChange, IdentityStatusQueryRequest());
    EXPECT_EQ(identityCodes.last(), 2);
    EXPECT_EQ(identityTexts.last(), QStringLiteral("修改身份地址成功！"));
    EXPECT_EQ(module.value(QStringLiteral("000D01")), QByteArray::fromHex("012C"));
    EXPECT_TRUE(advanced.isEmpty()) << "the identity exchange advances no sequence";
}

TEST_F(LinkWithModule, TheConnectProbeIsAnsweredAndPassesTheConnectCheck) {
    bool connected = false;
    QObject scope;
    QObject::connect(&session.dispatcher, &Dispatcher::connected, &scope, [&] { connected = true; });
    exchange(LinkState::Connecting, ReadRequest(QStringLiteral("000000")));
    EXPECT_TRUE(connected);
    EXPECT_EQ(session.line.wire().linkState, LinkState::FullRead);
}

TEST_F(LinkWithModule, AMismatchedBaudRateGetsNoAnswer) {
    session.port.close();
    ASSERT_TRUE(session.port.setSettingsText(QStringLiteral("4800,N,8,1")));
    ASSERT_TRUE(session.port.open());
    bool connected = false;
    QObject scope;
    QObject::connect(&session.dispatcher, &Dispatcher::connected, &scope, [&] { connected = true; });
    exchange(LinkState::Connecting, ReadRequest(QStringLiteral("000000")), 400);
    EXPECT_FALSE(connected);
    EXPECT_EQ(session.line.wire().linkState, LinkState::Connecting);
}

}  // namespace
}  // namespace kt83
