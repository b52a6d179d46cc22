#include "link/identity_change.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/server.h"
#include "link/session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

// The client's identity-address change against the simulated module's server exchange: the
// frames the module receives, the status events it reports and the 10 s follow-up on the test
// clock, with the replies on a real pseudo-terminal.

namespace kt83 {
namespace {

class IdentityChangeOnTheLine : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Options options;
        options.progressSteps = 1;
        options.takenAddresses = {400};
        ASSERT_TRUE(module.start(options)) << module.errorString().toStdString();
        session.port.setPortNumber(module.comNumber());
        ASSERT_TRUE(session.port.setSettingsText(QStringLiteral("9600,N,8,1")));
        ASSERT_TRUE(session.port.open());
        session.link.setQuietTime(100);
        change = session.client.identityChange(&owner);
        QObject::connect(change, &IdentityChange::status, &owner, [this](int code, const QString& text) {
            events << QStringLiteral("%1 %2").arg(code).arg(text);
        });
        QObject::connect(change, &IdentityChange::statusAsked, &owner, [this] { events << QStringLiteral("asked"); });
        QObject::connect(change, &IdentityChange::followUpDone, &owner,
                         [this] { events << QStringLiteral("follow-up"); });
        QObject::connect(change, &IdentityChange::addressWanted, &owner, [this] {
            events << QStringLiteral("address wanted");
            if (answer) change->changeTo(*answer);
        });
    }
    void TearDown() override { module.stop(); }

    // Lets the module answer, then the quiet time pass on the test clock.
    void settle() {
        test::pump(150);
        clock.advance(100);
    }
    // The frames the module received since the last call, in hex, one a line.
    std::string received() {
        QStringList frames;
        for (const sim::ReceivedRequest& r : module.requests())
            frames << QString::fromLatin1(r.frame.toHex().toUpper());
        module.clearRequests();
        return lines(frames);
    }
    std::string takeEvents() { return lines(std::exchange(events, {})); }
    static std::string lines(const QStringList& list) { return list.join(QLatin1Char('\n')).toStdString(); }

    test::PrivateRuntimeDir runtime;
    sim::Server module;
    test::ScriptedPrompts prompts;
    ManualClock clock;
    Session session{prompts, &clock};
    QObject owner;
    IdentityChange* change = nullptr;
    QStringList events;
    std::optional<int64_t> answer;  // what the presenter answers when the address is wanted
};

const std::string kApply = "4F3F2F1F5F6F0004000D0601";
const std::string kQuery = "4F3F2F1F5F6F0004000D0402";

TEST_F(IdentityChangeOnTheLine, ApplicationGrantConflictAndForcedChange) {
    answer = 400;
    change->apply();
    settle();  // 100 ms after the application
    EXPECT_EQ(received(), kApply);
    // Nothing more until the follow-up query, ten seconds after the application.
    clock.advance(IdentityChange::kFollowUpMs - 101);
    test::pump(150);
    EXPECT_EQ(received(), "");
    EXPECT_EQ(takeEvents(), "");
    clock.advance(1);
    settle();
    EXPECT_EQ(received(), kQuery);
    EXPECT_EQ(takeEvents(), "asked\nfollow-up\n1 已经成功向服务器发送了指令，正在等待服务器响应中！");
    clock.advance(3 * IdentityChange::kFollowUpMs);
    settle();
    EXPECT_EQ(received(), "") << "one follow-up query only";

    change->queryStatus();
    settle();
    EXPECT_EQ(received(), kQuery);
    EXPECT_EQ(takeEvents(), "asked\n160 还在申请中！");
    // The grant asks for the address; it goes out and the module's answer reports the conflict.
    change->queryStatus();
    settle();
    settle();
    EXPECT_EQ(received(), kQuery + "\n4F3F2F1F5F6F0004000D04010190");
    EXPECT_EQ(takeEvents(), "asked\n161 申请成功，可以修改身份地址了！\naddress wanted\n3 身份地址有冲突！");
    EXPECT_TRUE(change->granted());
    EXPECT_EQ(change->address(), 400);
    clock.advance(IdentityChange::kFollowUpMs);
    settle();
    EXPECT_EQ(received(), kQuery);
    EXPECT_EQ(takeEvents(), "asked\nfollow-up\n3 身份地址有冲突！");

    ASSERT_TRUE(change->force());
    settle();
    EXPECT_EQ(received(), "4F3F2F1F5F6F0004000D05010190");
    change->queryStatus();
    settle();
    EXPECT_EQ(takeEvents(), "asked\n2 修改身份地址成功！");
    EXPECT_EQ(module.value(QStringLiteral("000D01")).toHex(), QByteArray("0190"));
    EXPECT_TRUE(prompts.shown.empty());
}

// What the user did not mean, or what the server did not grant, never reaches the module.
TEST_F(IdentityChangeOnTheLine, RefusedRequestsSendNothing) {
    EXPECT_FALSE(change->force()) << "no grant yet";
    for (int64_t address : {int64_t{65536}, int64_t{-1}, int64_t{1} << 32}) EXPECT_FALSE(change->changeTo(address));
    settle();
    EXPECT_EQ(received(), "");
    EXPECT_EQ(change->address(), 0);

    // Granted, then a new application: the grant is withdrawn until the server answers again.
    answer = std::nullopt;  // the presenter's input box cancelled
    change->apply();
    clock.advance(IdentityChange::kFollowUpMs);
    settle();
    change->queryStatus();
    settle();
    change->queryStatus();
    settle();
    ASSERT_TRUE(change->granted());
    EXPECT_EQ(events.count(QStringLiteral("address wanted")), 1);
    change->apply();
    settle();
    received();
    EXPECT_FALSE(change->force());
    settle();
    EXPECT_EQ(received(), "");
}

// A status the module reports while another job holds the line (here a read in the full read's
// state) reaches the exchange too, and a code without a status line comes as its number.
TEST_F(IdentityChangeOnTheLine, StatusRepliesInAnyReadingStateAreReported) {
    std::vector<int> unknown;
    QObject::connect(change, &IdentityChange::unknownStatus, &owner, [&](int code) { unknown.push_back(code); });
    // A read job that asks what the status query asks, twice: its replies are the status.
    const std::unique_ptr<ReadSequence> read =
        session.client.read({QStringLiteral("000D04"), QStringLiteral("000D04")});
    int finished = 0;
    QObject::connect(read.get(), &Sequence::finished, &owner, [&] { ++finished; });
    read->start();
    clock.advance(10);  // the read's pacing
    settle();
    EXPECT_EQ(received(), kQuery);
    EXPECT_EQ(takeEvents(), "0 未做任何关于修改身份地址的操作！");
    // The second is answered with a state no status line names (FF).
    module.setStrayStatusFor(QStringLiteral("000D04"));
    clock.advance(10);
    settle();
    EXPECT_EQ(received(), kQuery);
    EXPECT_EQ(unknown, std::vector<int>{0xFF});
    clock.advance(10);
    EXPECT_EQ(finished, 1) << "the status is the read's own reply too";
    EXPECT_EQ(takeEvents(), "");
    EXPECT_TRUE(prompts.shown.empty()) << "the exchange opens no box; its presenter does";
}

}  // namespace
}  // namespace kt83
