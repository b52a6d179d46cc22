/*
 * Drives settings pages against a simulated module, so that a typed text is checked twice: as the
 * bytes the module stores after a set, and as what page and table hold after a query. The fixture
 * opens a session on the module; each test puts one page on it, presses the set or query button
 * and waits for the closing message. Between the two runs the table goes back to a fresh state, so
 * the query has to fill it again. The identity-address test at the end gives its session a manual
 * clock, and so alternates real waiting for replies with advancing that clock.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>

#include "lib/server.h"
#include "link/port_discovery.h"
#include "link/session.h"
#include "pages/basic_app_page.h"
#include "pages/gprs_channel_page.h"
#include "pages/serial_address_page.h"
#include "pages/serial_channel_page.h"
#include "pages/sms_channel_page.h"
#include "platform/timer.h"
#include "protocol/names.h"
#include "support/frames.h"
#include "support/module_session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

// Each page against the simulated module on a real pseudo-terminal, in real time: a set
// reaches the module's stored values, and a query brings them back onto the page.
class SettingsPagesSimTest : public ::testing::Test {
protected:
    // The module has to run before the session can open on it. A fatal failure here makes gtest
    // skip the test body but still call TearDown, which copes with a page or session that was
    // never made.
    void SetUp() override {
        ASSERT_TRUE(module.start(sim::Options{})) << module.errorString().toStdString();
        session = std::make_unique<Session>(prompts);
        BuildConnectTables(session->state, {});
        ASSERT_TRUE(test::OpenSessionOn(*session, module));
    }
    // The page was built on the session, so it goes first, and the module stops only after the
    // session that talks to it is gone.
    void TearDown() override {
        page.reset();
        session.reset();
        module.stop();
    }

    // Clicks a button and waits for the sequence's closing message.
    QString runTo(const char* button) {
        // Old messages must go first, or the wait would end at once on the previous run's text. A
        // refusal ends the wait as well and is returned, so the caller's comparison prints it; if
        // nothing is shown in time, the result is an empty string.
        prompts.shown.clear();
        page->findChild<QPushButton*>(QLatin1String(button))->click();
        test::waitUntil([&] { return !prompts.shown.empty(); }, 20000);
        return prompts.shown.empty() ? QString() : prompts.shown.back().text;
    }
    // This and the two helpers below look in the current page, so a test must assign page before
    // it calls them.
    template <class W>
    W* child(const char* name) {
        return test::child<W>(page.get(), QLatin1String(name));
    }
    QLineEdit* box(const char* name) { return test::box(page.get(), QLatin1String(name)); }
    void choose(const char* list, const QString& text) { test::choose(page.get(), QLatin1String(list), text); }
    // Sets, checks the module, forgets everything, queries and checks the page again.
    void setThenQuery(const std::map<QString, QByteArray>& stored, const QString& queryDone,
                      const std::function<void()>& checkPage) {
        // Command3 starts the set and Command2 the query on the pages used here. The map holds raw
        // bytes by parameter id; as a std::map it sorts them, so it says nothing about the order
        // of the writes.
        EXPECT_EQ(runTo("Command3"), QStringLiteral("参数设置完成！"));
        // Compared as hex so that a failure prints readable digits instead of raw bytes.
        for (const auto& [id, value] : stored) EXPECT_EQ(module.value(id).toHex(), value.toHex()) << id.toStdString();
        // Drops the texts the set stored, so the query starts from a fresh table.
        session->state.paramText = RunState().paramText;
        EXPECT_EQ(runTo("Command2"), queryDone);
        checkPage();
        // Filling the widgets from the reply changes them too, but must not count as an edit by
        // the user.
        EXPECT_FALSE(page->anyMarked());
    }

    // Members are destroyed in reverse order, so the runtime directory outlives the module, the
    // session and the page.
    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    sim::Server module;
    std::unique_ptr<Session> session;
    std::unique_ptr<SettingsPage> page;
};

TEST_F(SettingsPagesSimTest, SerialAddressPage) {
    page = std::make_unique<SerialAddressPage>(*session);
    choose("Combo1", QStringLiteral("GPRS透明智能2"));
    choose("Combo2", QStringLiteral("BCD"));
    box("Text1")->setText(QStringLiteral("4"));
    box("Text2")->setText(QStringLiteral("1"));
    box("Text3")->setText(QStringLiteral("10"));
    // The smart mode writes its own five parameters only. Text1 is the length (000F05), Text2 the
    // start (000F04) and Text3 the group maximum (000F06), where the decimal text 10 becomes the
    // byte 0A.
    setThenQuery({{QStringLiteral("000F02"), QByteArray::fromHex("08")},
                  {QStringLiteral("000F07"), QByteArray::fromHex("02")},
                  {QStringLiteral("000F05"), QByteArray::fromHex("04")},
                  {QStringLiteral("000F04"), QByteArray::fromHex("01")},
                  {QStringLiteral("000F06"), QByteArray::fromHex("0A")}},
                 QStringLiteral("参数查询完成！"), [&] {
                     EXPECT_EQ(child<QComboBox>("Combo1")->currentText(), QStringLiteral("GPRS透明智能2"));
                     EXPECT_EQ(child<QComboBox>("Combo2")->currentText(), QStringLiteral("BCD"));
                     EXPECT_EQ(box("Text1")->text(), QStringLiteral("4"));
                     EXPECT_EQ(box("Text3")->text(), QStringLiteral("10"));
                     EXPECT_EQ(session->state.paramText[slot::AppMode], QStringLiteral("GPRS透明智能2"));
                 });
    // 000F08 is the phone number, which this mode does not write; the query asks for it all the
    // same.
    EXPECT_EQ(module.requestCount(QStringLiteral("000F08"), 2), 1);  // the query reads all seven
}

TEST_F(SettingsPagesSimTest, BasicApplicationPage) {
    page = std::make_unique<BasicAppPage>(*session);
    child<QCheckBox>("Check2")->setChecked(true);
    child<QCheckBox>("Check3")->setChecked(true);
    // The two boxes left unticked are expected as 00: a switch that is off is written, not
    // skipped.
    setThenQuery({{QStringLiteral("000F09"), QByteArray::fromHex("00")},
                  {QStringLiteral("000F0C"), QByteArray::fromHex("01")},
                  {QStringLiteral("000F0A"), QByteArray::fromHex("01")},
                  {QStringLiteral("000F0B"), QByteArray::fromHex("00")}},
                 QStringLiteral("参数读取完成！"), [&] {
                     EXPECT_FALSE(child<QCheckBox>("Check1")->isChecked());
                     EXPECT_TRUE(child<QCheckBox>("Check2")->isChecked());
                     EXPECT_TRUE(child<QCheckBox>("Check3")->isChecked());
                     EXPECT_FALSE(child<QCheckBox>("Check4")->isChecked());
                 });
}

TEST_F(SettingsPagesSimTest, SerialChannelPage) {
    page = std::make_unique<SerialChannelPage>(*session);
    choose("Combo2", QStringLiteral("57600"));
    choose("Combo3", QStringLiteral("E,8,2"));
    child<QRadioButton>("Option2")->setChecked(true);
    box("Text1")->setText(QStringLiteral("300"));
    // The first byte of 000E00 stands for the frame format and the second for the baud rate: E,8,2
    // gives 07 and 57600 gives 0A. The passive address 300 is 0x012C, high byte first.
    setThenQuery({{QStringLiteral("000E00"), QByteArray::fromHex("070A")},
                  {QStringLiteral("000E01"), QByteArray::fromHex("01")},
                  {QStringLiteral("000E02"), QByteArray::fromHex("012C")}},
                 QStringLiteral("参数读取完成！"), [&] {
                     EXPECT_EQ(child<QComboBox>("Combo2")->currentText(), QStringLiteral("57600"));
                     EXPECT_EQ(child<QComboBox>("Combo3")->currentText(), QStringLiteral("E,8,2"));
                     EXPECT_TRUE(child<QRadioButton>("Option2")->isChecked());
                     EXPECT_EQ(box("Text1")->text(), QStringLiteral("300"));
                     // The table holds both lists as one text, the baud rate padded to six digits
                     // and then the format.
                     EXPECT_EQ(session->state.paramText[slot::SerialFormat], QStringLiteral("057600E,8,2"));
                 });
}

TEST_F(SettingsPagesSimTest, GprsChannelPageWithAnOwnServer) {
    page = std::make_unique<GprsChannelPage>(*session);
    const std::pair<const char*, const char*> typed[] = {
        {"Text1", "300"},        {"Text3", "500"},      {"Text4", "30"},       {"Text5", "4"},
        {"Text13", "6"},         {"Text12", "20"},      {"Text7", "10.1.2.3"}, {"Text6", "8080"},
        {"Text10", "a.example"}, {"Text9", "10.1.2.4"}, {"Text8", "8081"},     {"Text11", ""},
    };
    child<QRadioButton>("Option1")->setChecked(true);
    choose("Combo1", QStringLiteral("UDP"));
    choose("Combo2", QStringLiteral("主备通道"));
    for (const auto& [name, text] : typed) box(name)->setText(QString::fromLatin1(text));
    // A domain is stored behind a length byte: nine characters give 09 and then a.example. That
    // literal is split in two because the escape would otherwise take the letter a as another hex
    // digit. The empty standby domain arrives as one space, hence 01 and a blank. Group number 500
    // fills four bytes, 000001F4, and port 8080 is 1F90.
    setThenQuery({{QStringLiteral("000D01"), QByteArray::fromHex("012C")},
                  {QStringLiteral("000D03"), QByteArray::fromHex("000001F4")},
                  {QStringLiteral("00080E"), QByteArray::fromHex("1E")},
                  {QStringLiteral("00080B"), QByteArray::fromHex("06")},
                  {QStringLiteral("000813"), QByteArray::fromHex("00")},
                  {QStringLiteral("000801"), QByteArray::fromHex("01")},
                  {QStringLiteral("000805"), QByteArray::fromHex("01")},
                  {QStringLiteral("000802"), QByteArray::fromHex("0A010203")},
                  {QStringLiteral("000803"), QByteArray::fromHex("1F90")},
                  {QStringLiteral("000804"), QByteArray("\x09"
                                                        "a.example")},
                  {QStringLiteral("000808"), QByteArray("\x01 ")}},
                 QStringLiteral("参数读取完成！"), [&] {
                     EXPECT_TRUE(child<QRadioButton>("Option1")->isChecked());
                     EXPECT_EQ(box("Text1")->text(), QStringLiteral("300"));
                     EXPECT_EQ(box("Text3")->text(), QStringLiteral("500"));
                     EXPECT_EQ(box("Text7")->text(), QStringLiteral("10.1.2.3"));
                     EXPECT_EQ(box("Text10")->text(), QStringLiteral("a.example"));
                     EXPECT_EQ(child<QComboBox>("Combo1")->currentText(), QStringLiteral("UDP"));
                     EXPECT_EQ(child<QComboBox>("Combo2")->currentText(), QStringLiteral("主备通道"));
                 });
}

TEST_F(SettingsPagesSimTest, GprsChannelPageWithTheSecondPublicServerShowsTheIdentityFrame) {
    page = std::make_unique<GprsChannelPage>(*session);
    // Only these number fields are filled. The own server's address, port and domain stay empty,
    // and the set still completes, because a public server does not use them.
    for (const char* n : {"Text1", "Text4", "Text5", "Text12", "Text13"}) box(n)->setText(QStringLiteral("7"));
    child<QRadioButton>("Option2")->setChecked(true);
    EXPECT_EQ(runTo("Command3"), QStringLiteral("参数设置完成！"));
    // The fixture holds the page by its base class, and identityFrame belongs to GprsChannelPage.
    EXPECT_FALSE(static_cast<GprsChannelPage*>(page.get())->identityFrame()->isHidden());
    EXPECT_EQ(module.value(QStringLiteral("000813")).toHex(), QByteArray("01"));
    // Port 0x0A0D, which is 2573, comes from the page's choice of server; nobody typed it.
    EXPECT_EQ(module.value(QStringLiteral("000803")).toHex(), QByteArray("0a0d"));
}

TEST_F(SettingsPagesSimTest, SmsChannelPage) {
    page = std::make_unique<SmsChannelPage>(*session);
    child<QCheckBox>("Check1")->setChecked(true);
    box("Text6")->setText(QStringLiteral("3"));
    box("Text1")->setText(QStringLiteral("2"));
    // Four bytes are typed but the length is 2, so only the first 2 x 2 = 4 digits, 4E2D, count.
    box("Text2")->setText(QStringLiteral("4E2D6587"));
    EXPECT_EQ(runTo("Command3"), QStringLiteral("参数设置完成！"));
    EXPECT_EQ(module.value(QStringLiteral("000451")).toHex(), QByteArray("01"));
    EXPECT_EQ(module.value(QStringLiteral("000452")).toHex(), QByteArray("03"));
    EXPECT_EQ(module.value(QStringLiteral("000453")).toHex(), QByteArray("02"));
    // Only the start is compared, since the module's content field can be longer than the two
    // bytes written.
    EXPECT_TRUE(module.value(QStringLiteral("000454")).toHex().startsWith("4e2d"));
    session->state.paramText = RunState().paramText;
    EXPECT_EQ(runTo("Command2"), QStringLiteral("参数读取完成！"));
    EXPECT_TRUE(child<QCheckBox>("Check1")->isChecked());
    EXPECT_EQ(box("Text6")->text(), QStringLiteral("3"));
    EXPECT_EQ(box("Text2")->text(), QStringLiteral("4E2D"));
}

// A length of 0 clears the module's identification content: the write goes out without a data
// byte, the module takes it, and the set completes.
TEST_F(SettingsPagesSimTest, SmsChannelPageWithLengthZeroClearsTheContent) {
    // If the content were all zero from the start, finding it cleared at the end would prove
    // nothing.
    ASSERT_NE(module.value(QStringLiteral("000454")), QByteArray(4, '\0'));
    page = std::make_unique<SmsChannelPage>(*session);
    child<QCheckBox>("Check1")->setChecked(true);
    box("Text6")->setText(QStringLiteral("1"));
    box("Text1")->setText(QStringLiteral("0"));
    box("Text2")->setText(QStringLiteral("4E2D"));
    // Forgets earlier requests, so the lists below hold those of this set alone.
    module.clearRequests();
    EXPECT_EQ(runTo("Command3"), QStringLiteral("参数设置完成！"));
    // The closing message is the only one: a length of 0 is accepted without a refusal or a
    // warning.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("参数设置完成！")});
    EXPECT_EQ(module.requestedIds(), QStringList({"000451", "000452", "000453", "000454"}));
    const QVector<sim::ReceivedRequest> requests = module.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.back().frame, test::WriteFrame("000454"));
    EXPECT_EQ(module.value(QStringLiteral("000453")).toHex(), QByteArray("00"));
    EXPECT_EQ(module.value(QStringLiteral("000454")).toHex(), QByteArray("00000000"));
    EXPECT_EQ(session->state.paramText[slot::SmsContent], QString());
}

}  // namespace
}  // namespace kt83

namespace kt83 {
namespace {

// The identity-address change against the simulated module's server exchange, with the page's
// timers on the test clock and the replies on the real line.
TEST(IdentityChangeSimTest, ApplyGrantChangeAndConflictAgainstTheModule) {
    test::PrivateRuntimeDir runtime;
    sim::Options options;
    options.progressSteps = 1;
    // The simulated server counts 400 as in use, so asking for it below runs into the conflict
    // that the forced change then overrides.
    options.takenAddresses = {400};
    sim::Server module;
    ASSERT_TRUE(module.start(options)) << module.errorString().toStdString();
    test::ScriptedPrompts prompts;
    ManualClock clock;
    Session session(prompts, &clock);
    ASSERT_TRUE(test::OpenSessionOn(session, module));
    GprsChannelPage page(session);
    auto* label = page.findChild<QLabel*>(QStringLiteral("Label15"));
    // Lets the module answer, then the quiet time pass on the test clock.
    const auto settle = [&] {
        // The order matters: the reply must arrive in real time before the clock moves, because
        // the quiet time that ends a reply is measured on the clock.
        test::pump(150);
        clock.advance(100);
    };
    const auto query = [&] {
        page.queryStatus();
        settle();
        return label->text();
    };

    page.applyForChange();
    settle();
    clock.advance(10000);  // the automatic status query
    settle();
    EXPECT_EQ(label->text(), QStringLiteral("已经成功向服务器发送了指令，正在等待服务器响应中！"));
    EXPECT_EQ(query(), QStringLiteral("还在申请中！"));
    // The answer must be ready before the query, because the grant opens the input box while the
    // reply is being handled.
    prompts.inputAnswers = {QStringLiteral("400")};
    // The grant asks for the address at once and sends it.
    EXPECT_EQ(query(), QStringLiteral("请稍等，正在修改身份地址中……"));
    ASSERT_EQ(prompts.count(QStringLiteral("请输入新的身份地址")), 1);
    settle();
    clock.advance(10000);
    settle();
    EXPECT_EQ(label->text(), QStringLiteral("身份地址有冲突！"));
    EXPECT_FALSE(page.findChild<QPushButton*>(QStringLiteral("Command5"))->isHidden());
    page.forceChange();
    settle();
    EXPECT_EQ(query(), QStringLiteral("修改身份地址成功！"));
    // The forced change did reach the module: 400 is 0x0190.
    EXPECT_EQ(module.value(QStringLiteral("000D01")).toHex(), QByteArray("0190"));
    module.stop();
}

}  // namespace
}  // namespace kt83
