/*
 * These tests hold the read-only overview page against the parameter table of a session. A test
 * writes texts into table slots, calls refreshFromTable(), and then reads the boxes and labels,
 * which it finds by object name. Most of them ask which rows a value such as the application mode,
 * the SMS policy or the server type shows or hides. The slots keep their texts between refreshes
 * within a test, so a later step changes only what it is about. One test swaps in a session on a
 * manual clock and a simulated line to look at the bytes sent.
 */
#include "pages/overview_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <memory>
#include <set>

#include "link/session.h"
#include "pages/serial_channel_page.h"
#include "platform/timer.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "support/frames.h"
#include "support/module_line.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

// The page is built on the session and the session on the prompts. Members are destroyed in
// reverse order of declaration, so this order lets the page go first and the prompts last.
class OverviewPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<Session>(prompts);
        page = std::make_unique<OverviewPage>(*session);
    }
    // Returns a reference, so a test assigns straight into the table of whichever session is
    // current. Calls such as slot(slot::AppMode) compile because a name before :: is looked up
    // only among namespaces and types, which passes over this method.
    QString& slot(int n) { return session->state.paramText[n]; }
    // The number belongs to the control and not to the table: box(23), for example, shows
    // slot::IdentityAddress. Box and label numbers differ too, as with Text32 and Label35.
    QLineEdit* box(int n) { return test::box(page.get(), QStringLiteral("Text%1").arg(n)); }
    QLabel* label(int n) { return test::child<QLabel>(page.get(), QStringLiteral("Label%1").arg(n)); }
    // The page itself is not on screen; a box counts as shown unless it was hidden.
    bool shown(int textNumber) { return test::shown(page.get(), QStringLiteral("Text%1").arg(textNumber)); }
    bool labelShown(int n) { return test::shown(page.get(), QStringLiteral("Label%1").arg(n)); }

    test::ScriptedPrompts prompts;
    std::unique_ptr<Session> session;
    std::unique_ptr<OverviewPage> page;
};

TEST_F(OverviewPageTest, BoxesAreReadOnlyCentredGreenAndCarryTheirFixedTexts) {
    for (int n = 1; n <= 33; ++n) {
        if (n == 13 || n == 14) continue;  // no such boxes
        QLineEdit* b = box(n);
        // Fatal on purpose, because the next lines dereference the box.
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isReadOnly()) << n;
        // The mask drops the vertical alignment bits, so only the horizontal part is compared.
        EXPECT_EQ(b->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << n;
        EXPECT_EQ(b->palette().color(QPalette::Text), QColor(0, 192, 0)) << n;
    }
    // The test has not refreshed the page here, so these are the texts it carries right after
    // construction.
    EXPECT_EQ(page->windowTitle(), QStringLiteral("参数概况"));
    EXPECT_EQ(box(1)->text(), QStringLiteral("HB05T0200"));
    EXPECT_EQ(box(12)->text(), QStringLiteral("关闭"));
    EXPECT_EQ(label(2)->text(), QStringLiteral("当前模块版本："));
    EXPECT_EQ(label(11)->text(), QStringLiteral("远程参数GPRS修改："));
    EXPECT_EQ(label(17)->text(), QStringLiteral("格      式："));
}

// The overview's rows are the registry's: a row marked for the overview has a box, the box shows
// the row's value, and the layout places nothing the registry leaves out.
TEST_F(OverviewPageTest, ShowsExactlyTheRowsTheRegistryMarksForIt) {
    // Both sets hold slot numbers, so the comparison fails for a marked row without a box as well
    // as for a box whose row is not marked. A slot counts once however many fields carry it.
    std::set<int> marked;
    for (const RegistryRow& row : Registry())
        if (row.overview != OverviewShown::Never) marked.insert(row.slot);
    std::set<int> boxed;
    for (const OverviewPage::Field& field : page->fields()) boxed.insert(field.slot);
    EXPECT_EQ(boxed, marked);
    EXPECT_EQ(marked.count(slot::Heartbeat), 0u);

    // Every rule satisfied at once where the rules allow it: each shown box carries its slot.
    slot(slot::AppMode) = QStringLiteral("GPRS透明智能");
    slot(slot::ServerType) = kServerSelfBuilt;
    slot(slot::PassiveMode) = kOn;
    slot(slot::SmsPolicy) = kOn;
    slot(slot::IdentityAddress) = QStringLiteral("4321");
    slot(slot::MainDomain) = QStringLiteral("a.example");
    slot(slot::GroupMaximum) = QStringLiteral("17");
    page->refreshFromTable();
    EXPECT_EQ(box(23)->text(), QStringLiteral("4321"));
    EXPECT_EQ(box(28)->text(), QStringLiteral("a.example"));
    EXPECT_EQ(box(7)->text(), QStringLiteral("17"));
    for (const OverviewPage::Field& field : page->fields()) {
        const OverviewShown rule = RowOfSlot(field.slot).overview;
        // The target address and the phone number need modes other than the smart one set above,
        // so these two rules are the ones expected to stay hidden. isVisibleTo() is used since
        // isVisible() is false for every child of a page that is not on screen.
        const bool hiddenByMode = rule == OverviewShown::TargetMode || rule == OverviewShown::PhoneMode;
        EXPECT_EQ(field.box->isVisibleTo(page.get()), !hiddenByMode) << field.box->objectName().toStdString();
    }
}

// Which of the mode-dependent boxes (Text32, Text33, Text4..Text7) each application mode shows.
TEST_F(OverviewPageTest, ApplicationModeDecidesTheAddressBoxes) {
    const std::set<int> smart = {4, 5, 6, 7};
    // Maps a mode to the Text numbers it shows; an empty set means none of the six. std::map walks
    // its keys in QString order, so the empty mode runs first and not last as written.
    const std::map<QString, std::set<int>> cases = {
        {QStringLiteral("GPRS透明回传"), {32}},   {QStringLiteral("GPRS透明固定"), {32}},
        {QStringLiteral("并存透明传输"), {32}},   {QStringLiteral("GPRS透明智能"), smart},
        {QStringLiteral("GPRS透明智能2"), smart}, {QStringLiteral("短信透明传输"), {33}},
        {QStringLiteral("GPRS格式传输"), {}},     {QString(), {}},
    };
    // Every address slot is filled once, before the loop, so a box that is missing in some mode is
    // missing because of the mode and not for want of a value.
    slot(slot::TargetAddress) = QStringLiteral("1234");
    slot(slot::PhoneNumber) = QStringLiteral("13800000000");
    slot(slot::AddressType) = QStringLiteral("HEX");
    slot(slot::AddressLength) = QStringLiteral("4");
    slot(slot::StartPosition) = QStringLiteral("2");
    slot(slot::GroupMaximum) = QStringLiteral("8");
    // Box number to the number of its label. The two agree for the smart fields but not for 32 and
    // 33.
    const std::map<int, int> labelOf = {{32, 35}, {33, 36}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
    for (const auto& [mode, expected] : cases) {
        slot(slot::AppMode) = mode;
        page->refreshFromTable();
        EXPECT_EQ(box(3)->text(), mode);
        for (const auto& [textNumber, labelNumber] : labelOf) {
            // All six pairs are checked in each mode, the unwanted ones too, so a box left over
            // from the mode before also fails.
            const bool want = expected.count(textNumber) > 0;
            EXPECT_EQ(shown(textNumber), want) << mode.toStdString() << " Text" << textNumber;
            EXPECT_EQ(labelShown(labelNumber), want) << mode.toStdString() << " Label" << labelNumber;
        }
        if (expected.count(32)) {
            EXPECT_EQ(box(32)->text(), QStringLiteral("1234"));
        }
        if (expected.count(33)) {
            EXPECT_EQ(box(33)->text(), QStringLiteral("13800000000"));
        }
        if (expected == smart) {
            EXPECT_EQ(box(4)->text(), QStringLiteral("HEX"));
            EXPECT_EQ(box(5)->text(), QStringLiteral("4"));
            EXPECT_EQ(box(6)->text(), QStringLiteral("2"));
            EXPECT_EQ(box(7)->text(), QStringLiteral("8"));
        }
    }
}

TEST_F(OverviewPageTest, SerialChannelRowAndPassiveMode) {
    // One slot feeds two boxes. The first six characters are the baud rate, read as a number, so
    // 009600 becomes 9600; the rest, N,8,1, goes to box 16 unchanged.
    slot(slot::SerialFormat) = QStringLiteral("009600N,8,1");
    slot(slot::PassiveMode) = QStringLiteral("开启");
    slot(slot::PassiveAddress) = QStringLiteral("05");
    page->refreshFromTable();
    EXPECT_EQ(box(15)->text(), QStringLiteral("9600"));
    EXPECT_EQ(box(16)->text(), QStringLiteral("N,8,1"));
    EXPECT_EQ(box(17)->text(), QStringLiteral("被动模式"));
    EXPECT_TRUE(shown(18));
    EXPECT_TRUE(labelShown(19));
    // The address is shown as text, so its leading zero stays, unlike that of the baud rate.
    EXPECT_EQ(box(18)->text(), QStringLiteral("05"));

    // The module changed to active mode: no passive-address row any more.
    slot(slot::SerialFormat) = QStringLiteral("115200E,8,2");
    slot(slot::PassiveMode) = QStringLiteral("关闭");
    page->refreshFromTable();
    EXPECT_EQ(box(15)->text(), QStringLiteral("115200"));
    EXPECT_EQ(box(16)->text(), QStringLiteral("E,8,2"));
    EXPECT_EQ(box(17)->text(), QStringLiteral("主动模式"));
    EXPECT_FALSE(shown(18));
    EXPECT_FALSE(labelShown(19));

    // A text that is neither leaves the mode box as it was.
    slot(slot::PassiveMode) = QString();
    page->refreshFromTable();
    EXPECT_EQ(box(17)->text(), QStringLiteral("主动模式"));
}

TEST_F(OverviewPageTest, SecurityPolicyShowsTheIdentificationFieldsOnlyWhenOn) {
    slot(slot::SmsPolicy) = QStringLiteral("关闭");
    slot(slot::SmsStart) = QStringLiteral("3");
    slot(slot::SmsLength) = QStringLiteral("2");
    slot(slot::SmsContent) = QStringLiteral("12345678");
    page->refreshFromTable();
    EXPECT_TRUE(shown(19));
    EXPECT_EQ(box(19)->text(), QStringLiteral("关闭"));
    // The policy box itself stays visible when the policy is off; only the three fields that
    // depend on it go, with labels whose numbers run two higher than the boxes.
    for (int n : {20, 21, 22}) EXPECT_FALSE(shown(n)) << n;
    for (int n : {22, 23, 24}) EXPECT_FALSE(labelShown(n)) << n;

    slot(slot::SmsPolicy) = QStringLiteral("开启");
    page->refreshFromTable();
    for (int n : {20, 21, 22}) EXPECT_TRUE(shown(n)) << n;
    for (int n : {22, 23, 24}) EXPECT_TRUE(labelShown(n)) << n;
    EXPECT_EQ(box(20)->text(), QStringLiteral("3"));
    EXPECT_EQ(box(21)->text(), QStringLiteral("2"));
    EXPECT_EQ(box(22)->text(), QStringLiteral("1234"));  // 2 bytes = 4 hex digits

    // Only the length changes. Four bytes take eight hex digits, the whole content, which proves
    // that the cut is made from the slot again at each refresh and not from the shortened text in
    // the box.
    slot(slot::SmsLength) = QStringLiteral("4");
    page->refreshFromTable();
    EXPECT_EQ(box(22)->text(), QStringLiteral("12345678"));
}

TEST_F(OverviewPageTest, ServerTypeDecidesTheGprsAddressRows) {
    const QList<int> addressBoxes = {25, 26, 27, 28, 29, 30, 31};
    slot(slot::IdentityAddress) = QStringLiteral("1001");
    slot(slot::ChannelMode) = QStringLiteral("TCP");
    slot(slot::MainIp) = QStringLiteral("10.0.0.1");
    slot(slot::MainPort) = QStringLiteral("5001");
    slot(slot::MainDomain) = QStringLiteral("main.example");
    slot(slot::StandbyIp) = QStringLiteral("10.0.0.2");
    slot(slot::StandbyPort) = QStringLiteral("5002");
    slot(slot::StandbyDomain) = QStringLiteral("standby.example");
    // Counts the seven boxes 25 to 31 and the seven labels 28 to 34, each adding one when shown.
    // The sum must be 14 or 0, so a section that is only partly shown fails.
    auto rowsShown = [&] {
        int n = 0;
        for (int b : addressBoxes) n += shown(b);
        for (int l = 28; l <= 34; ++l) n += labelShown(l);
        return n;
    };

    struct Case {
        QString slot28;
        QString serverType;
        bool rows;
    };
    // The order matters: the last case leaves the slot empty and relies on the self-built server
    // of the case before it. A vector keeps the cases in this order.
    const std::vector<Case> cases = {
        {QStringLiteral("澄岚"), QStringLiteral("公共服务器2"), false},
        {QStringLiteral("KT83服务器"), QStringLiteral("公共服务器1"), false},
        {QStringLiteral("自建"), QStringLiteral("自建"), true},
        // An empty slot keeps what the box showed before, so the rows come back with it.
        {QString(), QStringLiteral("自建"), true},
    };
    for (const Case& c : cases) {
        slot(slot::ServerType) = c.slot28;
        page->refreshFromTable();
        EXPECT_EQ(box(23)->text(), QStringLiteral("1001"));
        EXPECT_EQ(box(24)->text(), c.serverType) << c.slot28.toStdString();
        EXPECT_EQ(rowsShown(), c.rows ? 14 : 0) << c.slot28.toStdString();
    }
    EXPECT_EQ(box(25)->text(), QStringLiteral("TCP"));
    EXPECT_EQ(box(26)->text(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(box(27)->text(), QStringLiteral("5001"));
    EXPECT_EQ(box(28)->text(), QStringLiteral("main.example"));
    EXPECT_EQ(box(29)->text(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(box(30)->text(), QStringLiteral("5002"));
    EXPECT_EQ(box(31)->text(), QStringLiteral("standby.example"));

    // After a public server the empty slot keeps that server and the rows stay hidden.
    slot(slot::ServerType) = QStringLiteral("澄岚");
    page->refreshFromTable();
    // This needs the refresh just above, because what the empty slot keeps is the text that
    // refresh put into box 24.
    slot(slot::ServerType) = QString();
    page->refreshFromTable();
    EXPECT_EQ(box(24)->text(), QStringLiteral("公共服务器2"));
    EXPECT_EQ(rowsShown(), 0);
}

// The command goes out in the middle of a page query, which keeps the line: the module's reply to
// the query's request still moves the query on.
TEST_F(OverviewPageTest, VersionLabelClickSendsTheCaptionCommandWithoutTakingTheLine) {
    test::PrivateRuntimeDir runtime;
    ManualClock clock;
    // The page has to go before the session is replaced, since the assignment below destroys the
    // session it was built on.
    page.reset();
    session = std::make_unique<Session>(prompts, &clock);
    page = std::make_unique<OverviewPage>(*session);
    test::ModuleLine line(*session, clock, 12);
    ASSERT_TRUE(line.ok());
    SerialChannelPage query(*session);
    // Starts the query whose first request asks for 000E00. That request is kept, because the
    // reply further down is built from it.
    test::click(&query, QStringLiteral("Command2"));
    clock.advance(50);
    const QByteArray request = line.sent();
    ASSERT_EQ(test::ParamIdOf(request), QStringLiteral("000E00"));

    slot(slot::ModuleVersion) = QStringLiteral("V1.02 ");
    page->refreshFromTable();
    // The trailing blank is part of the expected text: the version is shown without trimming.
    EXPECT_EQ(box(2)->text(), QStringLiteral("V1.02 "));
    QTest::mouseClick(label(2), Qt::LeftButton);
    // The whole output is compared, so the click must have sent this one write frame and nothing
    // else, no repeated query request for example.
    EXPECT_EQ(line.sent().toHex(), test::WriteFrame("000004").toHex());

    // This answers the query's request from before the click. It must still be accepted: the slot
    // is filled, and after the clock moves on the query asks for 000E01.
    ASSERT_TRUE(line.reply(test::ReplyTo(request, "020B")));
    EXPECT_EQ(slot(slot::SerialFormat), QStringLiteral("115200E,8,1"));
    clock.advance(50);
    EXPECT_EQ(test::ParamIdOf(line.sent()), QStringLiteral("000E01"));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(OverviewPageTest, ClosingOnlyHidesThePage) {
    page->show();
    ASSERT_TRUE(page->isVisible());
    // QWidget::close() returns false when the widget does not accept the close event. The page
    // hides all the same and the object lives on, so it can be shown and refreshed again below.
    EXPECT_FALSE(page->close());
    EXPECT_TRUE(page->isHidden());
    slot(slot::AppMode) = QStringLiteral("短信透明传输");
    page->show();
    page->refreshFromTable();
    EXPECT_EQ(box(3)->text(), QStringLiteral("短信透明传输"));
}

}  // namespace
}  // namespace kt83

namespace kt83 {
namespace {

TEST_F(OverviewPageTest, BaudBoxReadsTheFirstSixCharactersAsANumber) {
    // Text that does not start with a digit, or is empty, gives 0 and not an empty box. Reading
    // stops at the first character that is no digit, so 0012x0 gives 12.
    const std::pair<const char*, const char*> cases[] = {
        {"009600N,8,1", "9600"}, {"", "0"}, {"abcdefN,8,1", "0"}, {"0012x0N,8,1", "12"}};
    for (const auto& [text, baud] : cases) {
        slot(slot::SerialFormat) = QString::fromLatin1(text);
        page->refreshFromTable();
        EXPECT_EQ(box(15)->text(), QLatin1String(baud)) << text;
    }
}

}  // namespace
}  // namespace kt83
