/*
 * Checks how the settings pages turn typed texts into parameter bytes, table texts, marks,
 * messages and frames. makeWriteList checks the fields in use, then stores their texts in the
 * session's table and lists the writes; refreshFromTable goes the other way, from table to
 * widgets. Where frames matter, a test attaches a pseudo-terminal and plays the module itself.
 * Timers run on a manual clock, so a send, a time-out or a follow-up query falls due only when a
 * test advances it. The identity-address tests build on the same fixture and steer the page with
 * status codes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "build_settings.h"
#include "link/identity_change.h"
#include "link/port_discovery.h"
#include "link/session.h"
#include "pages/basic_app_page.h"
#include "pages/gprs_channel_page.h"
#include "pages/serial_address_page.h"
#include "pages/serial_channel_page.h"
#include "pages/sms_channel_page.h"
#include "platform/timer.h"
#include "protocol/field_checks.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "support/frames.h"
#include "support/module_line.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

using test::box;
using test::child;
using test::choose;
using test::click;

const QColor kRed(255, 0, 0);

// Pages on a session whose timers run on the test clock. The port stays closed unless a test
// attaches a pseudo-terminal.
class SettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<Session>(prompts, &clock);
        BuildConnectTables(session->state, {});
    }
    // The fixture owns the page, so the returned pointer stays valid to the end of the test. A
    // page opened later starts with fresh widgets but shares the session, and so the table, with
    // those before it.
    template <class Page>
    Page* open() {
        auto* page = new Page(*session);
        pages.emplace_back(page);
        return page;
    }
    // The set's writes with the registry's encoding: "000F02=09 000F03=0100".
    static QString writes(const SettingsPage* page) {
        // Ids and texts are parallel lists: entry i of one belongs to entry i of the other.
        const WriteList& pending = page->pendingWrites();
        QStringList out;
        for (int i = 0; i < pending.size(); ++i) {
            const QString id = pending.paramIds[i];
            // A text that cannot be encoded shows as "?", while one that encodes to no bytes
            // leaves nothing after the equals sign, as in "000454=". The two cases stay apart in a
            // comparison.
            const std::optional<QByteArray> bytes = EncodeValue(id, pending.texts[i]);
            out << id + QLatin1Char('=') +
                       (bytes ? QString::fromLatin1(bytes->toHex().toUpper()) : QStringLiteral("?"));
        }
        return out.join(QLatin1Char(' '));
    }
    // Returns a reference, so tests both read and fill the table through it. The call
    // slot(slot::Heartbeat) compiles although the function shares its name with the namespace,
    // because a name before :: is looked up among namespaces and types only.
    QString& slot(int n) { return session->state.paramText[n]; }

    // Must follow SetUp, since the line is built on the session. The ASSERT leaves this helper
    // only; the calling test goes on.
    void attachPort() {
        line = std::make_unique<test::ModuleLine>(*session, clock, 9);
        ASSERT_TRUE(line->ok());
    }
    // Returns what has gone out since the last call, so tests also call it just to drop frames
    // they do not examine. The wait does not move the test clock.
    QByteArray sent(int ms = 300) { return line->sent(ms); }
    // Feeds a reply as the module would and lets the quiet time pass on the test clock.
    void reply(const QByteArray& bytes) { ASSERT_TRUE(line->reply(bytes)); }

    // Destruction runs from the bottom up: the pages go first, then the line, then the session
    // both were built on.
    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    ManualClock clock;
    std::unique_ptr<Session> session;
    std::unique_ptr<test::ModuleLine> line;
    std::vector<std::unique_ptr<SettingsPage>> pages;
};

// --- write lists and their bytes ---------------------------------------------------------------

// A page that is nothing but its binding table: what one binding row gives a new field.
class BindingsOnlyPage : public SettingsPage {
public:
    // Overrides nothing, so whatever the test sees this page do comes from SettingsPage and the
    // rows given to bind.
    explicit BindingsOnlyPage(Session& session)
        : SettingsPage(session,
                       {QStringLiteral("试验页"), LinkState::GprsQuery, QStringLiteral("读完"),
                        QStringLiteral("读失败"), QStringLiteral("设完"), QStringLiteral("设失败")},
                       "FormBound") {
        QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("试验"));
        heartbeat = makeBox(frame, "Text1");
        // The check box and the list are handed to watch so that edits mark them. The boxes from
        // makeBox are marked on edit without such a call here.
        echo = new QCheckBox(frame);
        watch(echo);
        network = makeList(frame, "Combo1", {kNetworkUdp, kNetworkTcp});
        watch(network);
        port = makeBox(frame, "Text2");
        // The order of the rows is the order of the queries and the writes. The last row carries a
        // condition that is evaluated anew for each write list, so the port counts only while the
        // list stands at TCP.
        bind({{slot::Heartbeat, heartbeat},
              {slot::EchoTest, echo},
              {slot::NetworkMode, network},
              {slot::MainPort, port, [this] { return network->currentText() == kNetworkTcp; }}});
        setBody(frame);
    }
    QLineEdit* heartbeat;
    QCheckBox* echo;
    QComboBox* network;
    QLineEdit* port;
};

TEST_F(SettingsPagesTest, ABindingTableAloneFillsQueriesChecksWritesAndMarks) {
    auto* page = open<BindingsOnlyPage>();
    slot(slot::Heartbeat) = QStringLiteral("30");
    slot(slot::EchoTest) = kOn;
    slot(slot::NetworkMode) = kNetworkTcp;
    slot(slot::MainPort) = QStringLiteral("5000");
    // Filling changes every widget, yet no mark may remain afterwards: marks stand for the user's
    // edits alone.
    page->refreshFromTable();
    EXPECT_EQ(page->heartbeat->text(), QStringLiteral("30"));
    EXPECT_TRUE(page->echo->isChecked());
    EXPECT_EQ(page->network->currentText(), kNetworkTcp);
    EXPECT_EQ(page->port->text(), QStringLiteral("5000"));
    EXPECT_FALSE(page->anyMarked());

    EXPECT_EQ(page->makeQueryList(), (QStringList{QStringLiteral("00080E"), QStringLiteral("000F0C"),
                                                  QStringLiteral("000801"), QStringLiteral("000803")}));

    // Marks follow edits; write-all takes the marked texts only.
    page->heartbeat->setText(QStringLiteral("45"));
    page->echo->setChecked(false);
    // The edits are still only on the page, as the table holds 30 and the on text. An untouched
    // field gives nullopt, which is different from an empty text.
    EXPECT_EQ(page->markedSlotText(slot::Heartbeat, session->state.paramText), QStringLiteral("45"));
    EXPECT_EQ(page->markedSlotText(slot::EchoTest, session->state.paramText), kOff);
    EXPECT_EQ(page->markedSlotText(slot::NetworkMode, session->state.paramText), std::nullopt);

    // The check names the field by its registry caption; nothing is stored when it refuses.
    page->port->setText(QStringLiteral("70000"));
    // The heartbeat's 45 is valid and stands before the port, yet it is not stored either. Every
    // field in use is checked before the first one is stored, so a refusal leaves the table as it
    // was.
    EXPECT_FALSE(page->makeWriteList());
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_EQ(prompts.texts().front(), QStringLiteral("主端口应在0到65535之间！"));
    EXPECT_EQ(slot(slot::Heartbeat), QStringLiteral("30"));

    page->port->setText(QStringLiteral("6000"));
    ASSERT_TRUE(page->makeWriteList());
    // 45 is 2D and 6000 is 1770. The network mode is written although it was not edited: a set
    // sends all fields in use, not just the marked ones.
    EXPECT_EQ(writes(page), QStringLiteral("00080E=2D 000F0C=00 000801=00 000803=1770"));
    EXPECT_EQ(slot(slot::Heartbeat), QStringLiteral("45"));
    EXPECT_EQ(slot(slot::EchoTest), kOff);
    EXPECT_EQ(slot(slot::MainPort), QStringLiteral("6000"));
    // A successful write list also clears the marks, without waiting for anything to be sent.
    EXPECT_FALSE(page->anyMarked());

    // A field out of use is neither checked nor written.
    page->network->setCurrentIndex(page->network->findText(kNetworkUdp));
    page->port->setText(QStringLiteral("not a port"));
    ASSERT_TRUE(page->makeWriteList());
    EXPECT_EQ(writes(page), QStringLiteral("00080E=2D 000F0C=00 000801=01"));
    // The table keeps the last good port, since a field out of use is not stored.
    EXPECT_EQ(slot(slot::MainPort), QStringLiteral("6000"));
}

TEST_F(SettingsPagesTest, SerialAddressPageWritesWhatEachModeUses) {
    struct Case {
        const char* mode;
        std::function<void(SerialAddressPage*)> edit;
        const char* writes;
    };
    // Each case gives the mode, the edits and the writes due. Addresses take two bytes, high byte
    // first: 256 is 0100 and 65535 is FFFF. The eleven digits of a phone number get a leading 0 to
    // fill six bytes, so 12345678901 becomes 012345678901. In the smart modes the type goes out
    // before the length, start and group maximum, with BCD as 02 and ASC as 00.
    const Case cases[] = {
        {"GPRS大包传输", {}, "000F02=03"},
        {"GPRS透明固定", [](SerialAddressPage* p) { box(p, "Text4")->setText(QStringLiteral("256")); },
         "000F02=09 000F03=0100"},
        {"并存透明传输", [](SerialAddressPage* p) { box(p, "Text4")->setText(QStringLiteral("65535")); },
         "000F02=06 000F03=FFFF"},
        {"GPRS透明智能2",
         [](SerialAddressPage* p) {
             choose(p, "Combo2", QStringLiteral("BCD"));
             box(p, "Text1")->setText(QStringLiteral("4"));
             box(p, "Text2")->setText(QStringLiteral("1"));
             box(p, "Text3")->setText(QStringLiteral("10"));
         },
         "000F02=08 000F07=02 000F05=04 000F04=01 000F06=0A"},
        {"GPRS透明智能",
         [](SerialAddressPage* p) {
             choose(p, "Combo2", QStringLiteral("ASC"));
             for (const char* n : {"Text1", "Text2", "Text3"}) box(p, n)->setText(QStringLiteral("255"));
         },
         "000F02=01 000F07=00 000F05=FF 000F04=FF 000F06=FF"},
        {"短信透明传输", [](SerialAddressPage* p) { box(p, "Text5")->setText(QStringLiteral("12345678901")); },
         "000F02=04 000F08=012345678901"},
    };
    for (const Case& c : cases) {
        SerialAddressPage* page = open<SerialAddressPage>();
        // The address slots are refilled on each pass, so no case sees what the one before it
        // stored.
        for (int s = 39; s <= 44; ++s) slot(s) = QStringLiteral("kept");
        choose(page, "Combo1", QString::fromUtf8(c.mode));
        if (c.edit) c.edit(page);
        ASSERT_TRUE(page->makeWriteList()) << c.mode;
        EXPECT_EQ(writes(page), QLatin1String(c.writes)) << c.mode;
        EXPECT_EQ(slot(slot::AppMode), QString::fromUtf8(c.mode));
    }
    EXPECT_EQ(slot(slot::TargetAddress), QStringLiteral("kept"));  // the large-packet mode stored no address
    SerialAddressPage* page = open<SerialAddressPage>();
    choose(page, "Combo1", QStringLiteral("GPRS透明智能2"));
    choose(page, "Combo2", QStringLiteral("BCD"));
    for (const char* n : {"Text1", "Text2", "Text3"}) box(page, n)->setText(QStringLiteral("7"));
    ASSERT_TRUE(page->makeWriteList());
    // The slots hold the texts as typed or chosen, not the encoded bytes.
    EXPECT_EQ(slot(slot::AddressType), QStringLiteral("BCD"));
    EXPECT_EQ(slot(slot::AddressLength), QStringLiteral("7"));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SettingsPagesTest, SerialAddressPageShowsTheFieldsOfItsMode) {
    SerialAddressPage* page = open<SerialAddressPage>();
    // Asks isHidden because the page itself is never shown here: isVisible would be false for
    // every child, whatever the mode.
    const auto shown = [&](const char* name) { return !child<QWidget>(page, name)->isHidden(); };
    // Load: the first mode with its target address.
    EXPECT_EQ(child<QComboBox>(page, "Combo1")->currentText(), QStringLiteral("GPRS透明固定"));
    EXPECT_EQ(child<QComboBox>(page, "Combo2")->currentText(), QStringLiteral("HEX"));
    EXPECT_TRUE(shown("Text4"));
    EXPECT_FALSE(shown("Text5"));
    // Lists, for each mode, the widgets that must show. The loop also expects every other name in
    // all to be hidden, so a field left over from the previous mode fails the test. An empty list
    // means a mode without address fields.
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"GPRS透明回传", {"Label2", "Text4"}},
        {"GPRS透明智能", {"Label3", "Combo2", "Label4", "Text1", "Label5", "Text2", "Label6", "Text3"}},
        {"短信透明传输", {"Label7", "Text5"}},
        {"并存格式传输", {}},
    };
    const char* all[] = {"Label2", "Label3", "Label4", "Label5", "Label6", "Label7",
                         "Combo2", "Text1",  "Text2",  "Text3",  "Text4",  "Text5"};
    for (const auto& [mode, expected] : cases) {
        choose(page, "Combo1", QString::fromUtf8(mode));
        for (const char* name : all) {
            // Compares the characters, since two equal literals need not share one address.
            const bool want = std::find_if(expected.begin(), expected.end(),
                                           [&](const char* e) { return qstrcmp(e, name) == 0; }) != expected.end();
            EXPECT_EQ(shown(name), want) << mode << " " << name;
        }
    }
    // Nothing read yet: a refresh keeps the first mode.
    page->refreshFromTable();
    // The list keeps the mode the loop chose last; the refresh does not put it back to the one
    // shown on loading.
    EXPECT_EQ(child<QComboBox>(page, "Combo1")->currentText(), QStringLiteral("并存格式传输"));
}

TEST_F(SettingsPagesTest, BasicPageAlwaysWritesAllFourSwitchesInPageOrder) {
    BasicAppPage* page = open<BasicAppPage>();
    child<QCheckBox>(page, "Check2")->setChecked(true);
    ASSERT_TRUE(page->makeWriteList());
    // Only Check2 was touched, and it alone gives 01; the other three go out as 00. The order is
    // that of the boxes on the page, so 000F0C comes before 000F0A.
    EXPECT_EQ(writes(page), QStringLiteral("000F09=00 000F0C=01 000F0A=00 000F0B=00"));
    EXPECT_EQ(slot(slot::EchoTest), QStringLiteral("开启"));
    for (int s : {45, 46, 47}) EXPECT_EQ(slot(s), QStringLiteral("关闭")) << s;
    // Check5 has no part in the writes and cannot be ticked.
    EXPECT_FALSE(child<QCheckBox>(page, "Check5")->isEnabled());

    // A slot holding neither text leaves its box unchecked.
    slot(slot::ChargeQuery) = QString();
    slot(slot::RemoteGprs) = QStringLiteral("开启");
    page->refreshFromTable();
    EXPECT_FALSE(child<QCheckBox>(page, "Check1")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(page, "Check4")->isChecked());
}

TEST_F(SettingsPagesTest, SerialChannelPageEncodesFormatBaudAndPassiveAddress) {
    SerialChannelPage* page = open<SerialChannelPage>();
    EXPECT_EQ(child<QComboBox>(page, "Combo2")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(child<QComboBox>(page, "Combo3")->currentText(), QStringLiteral("N,8,1"));
    EXPECT_EQ(child<QComboBox>(page, "Combo2")->count(), 9);
    EXPECT_EQ(child<QComboBox>(page, "Combo3")->count(), 6);
    // A new page preselects neither mode; the tests choose one before they set.
    EXPECT_FALSE(child<QRadioButton>(page, "Option1")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(page, "Option2")->isChecked());

    choose(page, "Combo3", QStringLiteral("E,8,1"));
    child<QRadioButton>(page, "Option2")->setChecked(true);
    EXPECT_FALSE(box(page, "Text1")->isHidden());
    box(page, "Text1")->setText(QStringLiteral("300"));
    // A marker text, so that finding 300 afterwards shows the slot was really overwritten.
    slot(slot::PassiveAddress) = QStringLiteral("old");
    ASSERT_TRUE(page->makeWriteList());
    // 02 stands for E,8,1 and 06 for 9600; 300 is 012C. The address is written because the passive
    // option is chosen.
    EXPECT_EQ(writes(page), QStringLiteral("000E00=0206 000E01=01 000E02=012C"));
    EXPECT_EQ(slot(slot::SerialFormat), QStringLiteral("009600E,8,1"));
    EXPECT_EQ(slot(slot::PassiveMode), QStringLiteral("开启"));
    EXPECT_EQ(slot(slot::PassiveAddress), QStringLiteral("300"));

    choose(page, "Combo2", QStringLiteral("115200"));
    choose(page, "Combo3", QStringLiteral("N,8,2"));
    child<QRadioButton>(page, "Option1")->setChecked(true);
    EXPECT_TRUE(box(page, "Text1")->isHidden());
    ASSERT_TRUE(page->makeWriteList());
    // 05 is N,8,2 and 0B is 115200. In active mode the address is hidden and not written, and the
    // table keeps its 300 for a later return to passive mode.
    EXPECT_EQ(writes(page), QStringLiteral("000E00=050B 000E01=00"));
    EXPECT_EQ(slot(slot::PassiveAddress), QStringLiteral("300"));

    // A refresh from a query in passive mode selects it and fills the address.
    slot(slot::SerialFormat) = QStringLiteral("019200O,8,2");
    slot(slot::PassiveMode) = QStringLiteral("开启");
    slot(slot::PassiveAddress) = QStringLiteral("17");
    page->refreshFromTable();
    // The first six digits of the table text are the baud rate, shown without the leading zero:
    // 019200O,8,2 splits into 19200 and O,8,2.
    EXPECT_EQ(child<QComboBox>(page, "Combo2")->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(child<QComboBox>(page, "Combo3")->currentText(), QStringLiteral("O,8,2"));
    EXPECT_TRUE(child<QRadioButton>(page, "Option2")->isChecked());
    EXPECT_EQ(box(page, "Text1")->text(), QStringLiteral("17"));
    EXPECT_FALSE(page->anyMarked());
}

TEST_F(SettingsPagesTest, SmsPageClampsCutsAndEncodesTheContent) {
    struct Case {
        // The first three are typed. The last three are what the two number boxes and the content
        // slot must hold afterwards.
        const char *start, *length, *content;
        const char* writes;
        const char *startAfter, *lengthAfter, *slot7;
    };
    // In the first case the start 300 is brought down to 255 (FF), and the content is cut to 2 x 2
    // = 4 digits. In the second the length 7 comes down to 4, so all eight digits stay. In the
    // third, 4E2 loses its odd digit while the length still goes out as 2.
    const Case cases[] = {
        {"300", "2", "4E2D6587", "000451=01 000452=FF 000453=02 000454=4E2D", "255", "2", "4E2D"},
        {"1", "7", "4E2D6587", "000451=01 000452=01 000453=04 000454=4E2D6587", "1", "4", "4E2D6587"},
        // Only whole bytes are written, and the slot keeps what was written.
        {"0", "2", "4E2", "000451=01 000452=00 000453=02 000454=4E", "0", "2", "4E"},
        // A length of 0 writes the content without a data byte: the module clears it, and so
        // does the slot.
        {"5", "0", "4E2D", "000451=01 000452=05 000453=00 000454=", "5", "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writes);
        SmsChannelPage* page = open<SmsChannelPage>();
        // Slot 7 is the content. Filling it first lets the length 0 case prove that the slot is
        // emptied and not just left alone.
        slot(7) = QStringLiteral("11223344");
        child<QCheckBox>(page, "Check1")->setChecked(true);
        box(page, "Text6")->setText(QLatin1String(c.start));
        box(page, "Text1")->setText(QLatin1String(c.length));
        box(page, "Text2")->setText(QLatin1String(c.content));
        prompts.shown.clear();
        ASSERT_TRUE(page->makeWriteList()) << prompts.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(writes(page), QLatin1String(c.writes));
        // The corrections are made in the boxes without any message.
        EXPECT_EQ(prompts.texts(), QStringList());
        EXPECT_EQ(box(page, "Text6")->text(), QLatin1String(c.startAfter));
        EXPECT_EQ(box(page, "Text1")->text(), QLatin1String(c.lengthAfter));
        EXPECT_EQ(slot(slot::SmsContent), QLatin1String(c.slot7));
    }

    SmsChannelPage* page = open<SmsChannelPage>();
    slot(slot::SmsStart) = QStringLiteral("9");
    ASSERT_TRUE(page->makeWriteList());
    // With the policy off, only the switch itself is written, and the start in the table stays at
    // 9.
    EXPECT_EQ(writes(page), QStringLiteral("000451=00"));
    EXPECT_EQ(slot(slot::SmsPolicy), QStringLiteral("关闭"));
    EXPECT_EQ(slot(slot::SmsStart), QStringLiteral("9"));
    for (const char* n : {"Text6", "Text1", "Text2", "Label4"}) EXPECT_TRUE(child<QWidget>(page, n)->isHidden()) << n;

    // After a query with the policy on: the first 2 x length digits of the content.
    slot(slot::SmsPolicy) = QStringLiteral("开启");
    slot(slot::SmsLength) = QStringLiteral("3");
    slot(slot::SmsContent) = QStringLiteral("4E2D6587");
    page->refreshFromTable();
    EXPECT_TRUE(child<QCheckBox>(page, "Check1")->isChecked());
    // Length 3 shows 2 x 3 = 6 of the eight digits.
    EXPECT_EQ(box(page, "Text2")->text(), QStringLiteral("4E2D65"));
    EXPECT_FALSE(box(page, "Text2")->isHidden());
}

TEST_F(SettingsPagesTest, GprsPageWritesItsServerKindsInOrder) {
    const QString domain1 = QString::fromUtf8(build::kPublicServer1Domain);
    const QByteArray domain1Hex = domain1.toLatin1().toHex().toUpper();
    const QByteArray domain2Hex = QByteArray(build::kPublicServer2Domain).toHex().toUpper();
    // The six writes that come first for every server kind: identity address 300, group number 500
    // in four bytes, heartbeat 30, and then 3, 5 and 10 from Text5, Text13 and Text12.
    const QString head = QStringLiteral("000D01=012C 000D03=000001F4 00080E=1E 00080D=03 00080B=05 00080C=0A ");
    struct Case {
        const char* option;
        const char* network;
        QString tail;
        int count;
    };
    // Domains go out behind a one-byte length. It is computed here because the public servers'
    // names come from the build settings and may change.
    const QString len1 = QStringLiteral("%1").arg(domain1.size(), 2, 16, QLatin1Char('0')).toUpper();
    const QString len2 =
        QStringLiteral("%1").arg(qstrlen(build::kPublicServer2Domain), 2, 16, QLatin1Char('0')).toUpper();
    // Public servers add six writes to the head, 12 in all; the own server adds three more for its
    // standby, 15 in all. The first public server's port follows the network, 10000 (2710) for TCP
    // and 20000 (4E20) for UDP. The second goes out as TCP with 0A0D even though UDP is chosen.
    // The own server's empty domain becomes one space, 0120.
    const Case cases[] = {
        {"Option3", "TCP",
         QStringLiteral("000813=00 000801=00 000805=00 000802=00000000 000803=2710 000804=") + len1 +
             QString::fromLatin1(domain1Hex),
         12},
        {"Option3", "UDP",
         QStringLiteral("000813=00 000801=01 000805=00 000802=00000000 000803=4E20 000804=") + len1 +
             QString::fromLatin1(domain1Hex),
         12},
        {"Option2", "UDP",
         QStringLiteral("000813=01 000801=00 000805=00 000802=00000000 000803=0A0D 000804=") + len2 +
             QString::fromLatin1(domain2Hex),
         12},
        {"Option1", "TCP",
         QStringLiteral("000813=00 000801=00 000805=01 000802=C0A8010A 000803=1F90 000804=0120 000806=0A000001 "
                        "000807=0050 000808=03616263"),
         15},
    };
    for (const Case& c : cases) {
        GprsChannelPage* page = open<GprsChannelPage>();
        box(page, "Text1")->setText(QStringLiteral("300"));
        box(page, "Text3")->setText(QStringLiteral("500"));
        box(page, "Text4")->setText(QStringLiteral("30"));
        box(page, "Text5")->setText(QStringLiteral("3"));
        box(page, "Text13")->setText(QStringLiteral("5"));
        box(page, "Text12")->setText(QStringLiteral("10"));
        child<QRadioButton>(page, c.option)->setChecked(true);
        choose(page, "Combo1", QLatin1String(c.network));
        choose(page, "Combo2", QStringLiteral("主备通道"));
        box(page, "Text7")->setText(QStringLiteral("192.168.1.10"));
        box(page, "Text6")->setText(QStringLiteral("8080"));
        box(page, "Text10")->setText(QString());
        box(page, "Text9")->setText(QStringLiteral("10.0.0.1"));
        box(page, "Text8")->setText(QStringLiteral("80"));
        box(page, "Text11")->setText(QStringLiteral("abc"));
        // A known address, so the end of each pass shows whether the set replaced it. The public
        // servers write 00000000 to the module, but that must not reach this slot.
        slot(slot::MainIp) = QStringLiteral("1.2.3.4");
        ASSERT_TRUE(page->makeWriteList()) << c.option;
        EXPECT_EQ(writes(page), head + c.tail) << c.option << " " << c.network;
        EXPECT_EQ(page->pendingWrites().size(), c.count);
        // The page shows the group number in decimal, 500, while the table keeps it as eight hex
        // digits.
        EXPECT_EQ(slot(slot::GroupNumber), QStringLiteral("000001F4"));
        EXPECT_EQ(slot(slot::IdentityAddress), QStringLiteral("300"));
        if (QLatin1String(c.option) == QLatin1String("Option1")) {
            // The space that stands for an empty domain is put into the box as well, so page and
            // module agree.
            EXPECT_EQ(box(page, "Text10")->text(), QStringLiteral(" "));
            EXPECT_EQ(slot(slot::ServerType), QStringLiteral("自建"));
            EXPECT_EQ(slot(slot::MainIp), QStringLiteral("192.168.1.10"));
        } else {
            // The public servers keep the own server's address in the table.
            EXPECT_EQ(slot(slot::MainIp), QStringLiteral("1.2.3.4"));
            // This also holds after the second public server's pass: its own domain went into the
            // bytes, while the table still has the first one's.
            EXPECT_EQ(slot(slot::MainDomain), domain1);
        }
    }
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SettingsPagesTest, GroupNumberOutOfRangeBecomesZeroWithItsMessage) {
    // One above the largest 32-bit number, one below zero, and one with 23 digits, too long even
    // for 64 bits. Unlike the other number fields, this one is corrected with a message and the
    // set goes on.
    for (const char* typed : {"4294967296", "-1", "99999999999999999999999"}) {
        prompts.shown.clear();
        GprsChannelPage* page = open<GprsChannelPage>();
        // The other required numbers get a valid value, so that a refusal of theirs cannot hide
        // the message under test.
        for (const char* n : {"Text1", "Text4", "Text5", "Text12", "Text13"})
            box(page, n)->setText(QStringLiteral("1"));
        box(page, "Text3")->setText(QLatin1String(typed));
        ASSERT_TRUE(page->makeWriteList()) << typed;
        EXPECT_EQ(prompts.texts(),
                  QStringList{QStringLiteral("数组的有效值应在0到4294967295之间！\n\r组号将被设置为0!")});
        EXPECT_EQ(box(page, "Text3")->text(), QStringLiteral("0"));
        EXPECT_TRUE(writes(page).contains(QStringLiteral("000D03=00000000"))) << typed;
    }
    GprsChannelPage* page = open<GprsChannelPage>();
    for (const char* n : {"Text1", "Text4", "Text5", "Text12", "Text13"}) box(page, n)->setText(QStringLiteral("1"));
    // The top of the range is still valid: it passes without a message and is stored as FFFFFFFF.
    box(page, "Text3")->setText(QStringLiteral("4294967295"));
    prompts.shown.clear();
    ASSERT_TRUE(page->makeWriteList());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(slot(slot::GroupNumber), QStringLiteral("FFFFFFFF"));
}

TEST_F(SettingsPagesTest, GprsPageVisibilityFollowsTheServerKind) {
    GprsChannelPage* page = open<GprsChannelPage>();
    QGroupBox* frame2 = child<QGroupBox>(page, "Frame2");
    const auto shown = [&](const char* name) { return !child<QWidget>(page, name)->isHidden(); };
    // As long as no server kind is chosen, neither the fields of a server nor the identity frame
    // show.
    EXPECT_FALSE(shown("Combo1"));
    EXPECT_FALSE(shown("Text7"));
    EXPECT_TRUE(frame2->isHidden());

    // A query with the second public server while connected (the line not released by a direct
    // entry): read-only address, identity frame.
    slot(slot::ServerType) = QStringLiteral("澄岚");
    slot(slot::IdentityAddress) = QStringLiteral("77");
    slot(slot::GroupNumber) = QStringLiteral("000001F4");
    page->refreshFromTable();
    EXPECT_TRUE(child<QRadioButton>(page, "Option2")->isChecked());
    // With this server the address cannot be typed over; it is changed through the identity frame,
    // which shows at the same time.
    EXPECT_TRUE(box(page, "Text1")->isReadOnly());
    // The table's hex text 000001F4 is shown in decimal.
    EXPECT_EQ(box(page, "Text3")->text(), QStringLiteral("500"));
    EXPECT_FALSE(shown("Combo1"));
    EXPECT_FALSE(frame2->isHidden());
    // The first public server leaves the frame; the own server hides it.
    child<QRadioButton>(page, "Option3")->setChecked(true);
    // The first public server lets the user pick the network but not the channel, so Combo1 shows
    // and Combo2 does not.
    EXPECT_TRUE(shown("Combo1"));
    EXPECT_FALSE(shown("Combo2"));
    EXPECT_FALSE(box(page, "Text1")->isReadOnly());
    EXPECT_FALSE(frame2->isHidden());
    child<QRadioButton>(page, "Option1")->setChecked(true);
    EXPECT_TRUE(shown("Text11"));
    EXPECT_TRUE(frame2->isHidden());

    // After direct entry, which releases the line, the frame stays hidden.
    GprsChannelPage* direct = open<GprsChannelPage>();
    session->line.release();  // what the main window's direct entry does
    direct->refreshFromTable();
    // The table still names the second public server, so the option is chosen as before; the
    // released line alone keeps the frame hidden.
    EXPECT_TRUE(child<QRadioButton>(direct, "Option2")->isChecked());
    EXPECT_TRUE(child<QGroupBox>(direct, "Frame2")->isHidden());
    // A group number that is no hex shows 0.
    slot(slot::GroupNumber) = QStringLiteral("zz");
    direct->refreshFromTable();
    EXPECT_EQ(box(direct, "Text3")->text(), QStringLiteral("0"));
}

// --- refused values -----------------------------------------------------------------------------

TEST_F(SettingsPagesTest, AValueThatCannotBeEncodedIsRefusedBeforeAnythingIsStoredOrSent) {
    attachPort();
    struct Case {
        // A function and not a ready page, so that each page is built after the loop has reset the
        // table.
        std::function<SettingsPage*()> page;
        const char* message;
    };
    const Case cases[] = {
        {[&] {
             SerialAddressPage* p = open<SerialAddressPage>();
             box(p, "Text4")->setText(QStringLiteral("65536"));
             return p;
         },
         "目标地址应在0到65535之间！"},
        {[&] {
             SerialAddressPage* p = open<SerialAddressPage>();
             // Typing 1 and then emptying the box leaves a real edit. Emptying a box that is
             // already empty changes nothing, so it would not be marked, and the loop expects a
             // mark.
             box(p, "Text4")->setText(QStringLiteral("1"));
             box(p, "Text4")->setText(QString());
             return p;
         },
         "目标地址应在0到65535之间！"},
        {[&] {
             SerialAddressPage* p = open<SerialAddressPage>();
             choose(p, "Combo1", QStringLiteral("GPRS透明智能"));
             box(p, "Text1")->setText(QStringLiteral("4"));
             // The neighbours are valid, so the message has to name the one field that is out of
             // range.
             box(p, "Text2")->setText(QStringLiteral("256"));
             box(p, "Text3")->setText(QStringLiteral("1"));
             return p;
         },
         "开始位置应在0到255之间！"},
        {[&] {
             SerialAddressPage* p = open<SerialAddressPage>();
             choose(p, "Combo1", QStringLiteral("短信透明传输"));
             // Ten digits, one short. The next case has the right length, eleven, but ends in a
             // letter.
             box(p, "Text5")->setText(QStringLiteral("1380000000"));
             return p;
         },
         "默认手机号应为11位数字！"},
        {[&] {
             SerialAddressPage* p = open<SerialAddressPage>();
             choose(p, "Combo1", QStringLiteral("短信透明传输"));
             box(p, "Text5")->setText(QStringLiteral("1380000000A"));
             return p;
         },
         "默认手机号应为11位数字！"},
        {[&] {
             SerialChannelPage* p = open<SerialChannelPage>();
             child<QRadioButton>(p, "Option2")->setChecked(true);
             box(p, "Text1")->setText(QStringLiteral("abc"));
             return p;
         },
         "被动地址应在0到65535之间！"},
        {[&] {
             SmsChannelPage* p = open<SmsChannelPage>();
             child<QCheckBox>(p, "Check1")->setChecked(true);
             box(p, "Text6")->setText(QStringLiteral("1"));
             box(p, "Text1")->setText(QStringLiteral("2"));
             // The G stands within the first four digits, which is what length 2 keeps, so the cut
             // does not remove it before the check.
             box(p, "Text2")->setText(QStringLiteral("4G2D"));
             return p;
         },
         "识别内容应为0、2、4、6或8位十六进制数字！"},
        {[&] {
             SmsChannelPage* p = open<SmsChannelPage>();
             child<QCheckBox>(p, "Check1")->setChecked(true);
             // Only a number above the range is brought down to 255; a text that is no number is
             // refused.
             box(p, "Text6")->setText(QStringLiteral("x"));
             box(p, "Text1")->setText(QStringLiteral("2"));
             return p;
         },
         "开始位置应在0到255之间！"},
        {[&] {
             GprsChannelPage* p = open<GprsChannelPage>();
             for (const char* n : {"Text1", "Text4", "Text5", "Text12"}) box(p, n)->setText(QStringLiteral("1"));
             // One above the largest value a single byte can hold.
             box(p, "Text13")->setText(QStringLiteral("256"));
             return p;
         },
         "注册失败次数应在0到255之间！"},
        {[&] {
             GprsChannelPage* p = open<GprsChannelPage>();
             for (const char* n : {"Text4", "Text5", "Text12", "Text13"}) box(p, n)->setText(QStringLiteral("1"));
             box(p, "Text1")->setText(QStringLiteral("70000"));
             return p;
         },
         "身份地址应在0到65535之间！"},
        {[&] {
             GprsChannelPage* p = open<GprsChannelPage>();
             // These fields belong to the own server's set and come first with valid values,
             // leaving the address with three parts as the only reason to refuse.
             for (const char* n : {"Text1", "Text4", "Text5", "Text12", "Text13", "Text6", "Text8"})
                 box(p, n)->setText(QStringLiteral("1"));
             child<QRadioButton>(p, "Option1")->setChecked(true);
             box(p, "Text7")->setText(QStringLiteral("192.168.1"));
             box(p, "Text9")->setText(QStringLiteral("1.1.1.1"));
             return p;
         },
         "主服务IP应为四段0到255之间的数字，如192.168.1.10！"},
        {[&] {
             GprsChannelPage* p = open<GprsChannelPage>();
             for (const char* n : {"Text1", "Text4", "Text5", "Text12", "Text13", "Text6", "Text8"})
                 box(p, n)->setText(QStringLiteral("1"));
             child<QRadioButton>(p, "Option1")->setChecked(true);
             box(p, "Text7")->setText(QStringLiteral("1.1.1.1"));
             box(p, "Text9")->setText(QStringLiteral("1.1.1.1"));
             // One character more than the 88 allowed.
             box(p, "Text10")->setText(QString(89, QLatin1Char('a')));
             return p;
         },
         "主域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！"},
    };
    for (const Case& c : cases) {
        prompts.shown.clear();
        session->state.paramText = RunState().paramText;
        SettingsPage* page = c.page();
        // A refused set must leave the typed texts as they are, so the user can correct them; they
        // are compared before and after the click.
        QList<QLineEdit*> boxes = page->findChildren<QLineEdit*>();
        QStringList before;
        for (QLineEdit* b : boxes) before << b->text();
        click(page, "Command3");
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(session->state.paramText, RunState().paramText) << c.message;
        // A rejected list leaves no entries behind, so nothing that runs later could send part of
        // it.
        EXPECT_TRUE(page->pendingWrites().isEmpty()) << c.message;
        clock.advance(50);  // the send timer's interval: a started set would send now
        EXPECT_TRUE(sent(20).isEmpty()) << c.message;
        QStringList after;
        for (QLineEdit* b : boxes) after << b->text();
        EXPECT_EQ(after, before) << c.message;
        // The edits are still unsaved, so they must stay marked.
        EXPECT_TRUE(page->anyMarked()) << c.message;
    }
    // Long enough for any delayed send or repeat to show itself.
    clock.advance(5000);
    EXPECT_TRUE(sent(100).isEmpty());
    // 88 characters is still one request.
    GprsChannelPage* p = open<GprsChannelPage>();
    for (const char* n : {"Text1", "Text4", "Text5", "Text12", "Text13", "Text6", "Text8"})
        box(p, n)->setText(QStringLiteral("1"));
    child<QRadioButton>(p, "Option1")->setChecked(true);
    box(p, "Text7")->setText(QStringLiteral("1.1.1.1"));
    box(p, "Text9")->setText(QStringLiteral("1.1.1.1"));
    box(p, "Text10")->setText(QString(88, QLatin1Char('a')));
    EXPECT_TRUE(p->makeWriteList());
    // The 88 characters plus the length byte make 89.
    EXPECT_EQ(EncodeValue(QStringLiteral("000804"), slot(slot::MainDomain)).value_or(QByteArray()).size(), 89);
}

// --- the pattern on the test clock ------------------------------------------------------------

TEST_F(SettingsPagesTest, SilentModuleGetsFourSendsThenTheFailedText) {
    attachPort();
    SerialChannelPage* page = open<SerialChannelPage>();
    click(page, "Command2");
    const QByteArray request = ReadRequest(QStringLiteral("000E00"));
    // Each time-out (1000 ms) re-arms the 50 ms send timer: sends at 50, 1100, 2150 and 3200 ms.
    clock.advance(49);
    EXPECT_TRUE(sent(50).isEmpty());
    for (int send = 0; send < 4; ++send) {
        if (send > 0) {
            // 1000 ms time-out plus 50 ms send timer, less one. The next single millisecond must
            // then release the repeat, which pins the moment exactly.
            clock.advance(1049);
            EXPECT_TRUE(sent(50).isEmpty()) << "send " << send;
        }
        clock.advance(1);
        EXPECT_EQ(sent(), request) << "send " << send;
        EXPECT_TRUE(prompts.shown.empty()) << "send " << send;
    }
    clock.advance(999);
    EXPECT_TRUE(prompts.shown.empty());
    clock.advance(1);
    // 49 + 1 for the first send, 3 x 1050 for the repeats and 1000 for the last time-out make
    // 4200. Waiting on the line does not move the clock.
    EXPECT_EQ(clock.now(), 4200);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("参数读取失败！")});
    clock.advance(5000);
    EXPECT_TRUE(sent(100).isEmpty());

    // A late reply resumes the query with the next parameter.
    reply(test::ReplyFrame("000E00", "020B"));
    EXPECT_EQ(slot(slot::SerialFormat), QStringLiteral("115200E,8,1"));
    clock.advance(50);
    EXPECT_EQ(sent(), ReadRequest(QStringLiteral("000E01")));
}

TEST_F(SettingsPagesTest, QueryRunsToItsDoneTextAndRefreshesThePage) {
    attachPort();
    BasicAppPage* page = open<BasicAppPage>();
    // An unsaved edit that the query has to discard, since the module will answer that this switch
    // is off.
    child<QCheckBox>(page, "Check1")->setChecked(true);
    EXPECT_TRUE(page->isMarked(child<QCheckBox>(page, "Check1")));
    click(page, "Command2");
    // The marks clear at once, before any reply.
    EXPECT_FALSE(page->anyMarked());
    for (const char* id : {"000F09", "000F0C", "000F0A", "000F0B"}) {
        clock.advance(50);
        const QByteArray request = sent();
        ASSERT_EQ(request, ReadRequest(QLatin1String(id)));
        // The answer is built from the request itself and gets one data byte: 1 for 000F0A, which
        // belongs to Check3, and 0 for the others.
        QByteArray answer = test::ReplyTo(request);
        answer.append(QLatin1String(id) == QLatin1String("000F0A") ? '\1' : '\0');
        reply(answer);
        // Nothing goes out again before the next request's pacing: the reply was taken.
        EXPECT_TRUE(sent(20).isEmpty()) << id;
    }
    // The last reply does not end the query by itself; the closing text comes with the next 50 ms
    // step.
    clock.advance(50);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("参数读取完成！")});
    EXPECT_FALSE(child<QCheckBox>(page, "Check1")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(page, "Check3")->isChecked());
    EXPECT_EQ(slot(slot::RemoteSms), QStringLiteral("开启"));
    EXPECT_FALSE(page->anyMarked());
}

// Each page asks its parameters in its own order, which is not always the order its fields are
// written in (the serial address page writes the address type before the length).
TEST_F(SettingsPagesTest, EveryPageQueriesItsParametersInItsQueryOrder) {
    attachPort();
    struct Case {
        std::function<SettingsPage*()> page;
        QStringList ids;
        const char* done;
    };
    // The lists do not depend on what a page shows at the moment. The serial address page asks for
    // all seven although its mode uses four, and the GPRS page asks for the standby values without
    // a server chosen. It also asks for 000D02, which its set does not write.
    const Case cases[] = {
        {[&] {
             SerialAddressPage* p = open<SerialAddressPage>();
             choose(p, "Combo1", QStringLiteral("GPRS透明智能"));
             return p;
         },
         {"000F02", "000F03", "000F04", "000F05", "000F06", "000F07", "000F08"},
         "参数查询完成！"},
        {[&] { return open<BasicAppPage>(); }, {"000F09", "000F0C", "000F0A", "000F0B"}, "参数读取完成！"},
        {[&] { return open<SerialChannelPage>(); }, {"000E00", "000E01", "000E02"}, "参数读取完成！"},
        {[&] { return open<SmsChannelPage>(); }, {"000451", "000452", "000453", "000454"}, "参数读取完成！"},
        {[&] { return open<GprsChannelPage>(); },
         {"000D01", "000D02", "000D03", "00080E", "00080D", "00080B", "00080C", "000813", "000801", "000805", "000802",
          "000803", "000804", "000806", "000807", "000808"},
         "参数读取完成！"},
    };
    for (const Case& c : cases) {
        SettingsPage* page = c.page();
        // Names the page in each failure, since the loop's lines are the same for all of them.
        SCOPED_TRACE(page->objectName().toStdString());
        prompts.shown.clear();
        click(page, "Command2");
        for (const QString& id : c.ids) {
            clock.advance(50);
            const QByteArray request = sent();
            ASSERT_EQ(request, ReadRequest(id)) << id.toStdString();
            // Six zero bytes are a whole value of every layout (an empty domain name included).
            reply(test::ReplyTo(request, "000000000000"));
        }
        clock.advance(50);
        // No request follows the last id, so the list is complete as well as in order.
        EXPECT_TRUE(sent(50).isEmpty());
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.done)});
    }
}

TEST_F(SettingsPagesTest, SetMovesOnOnlyWithTheAcknowledgementOfTheWriteItWaitsFor) {
    attachPort();
    SerialChannelPage* page = open<SerialChannelPage>();
    child<QRadioButton>(page, "Option1")->setChecked(true);
    click(page, "Command3");
    EXPECT_TRUE(session->state.paramChanged);
    clock.advance(50);
    // The page's initial choice, N,8,1 at 9600, encodes as 0006.
    const QByteArray first = WriteRequest(QStringLiteral("000E00"), QByteArray::fromHex("0006"));
    EXPECT_EQ(sent(), first);
    // An acknowledgement naming another parameter is not this write's: the write is repeated.
    reply(test::ReplyFrame("000F02"));
    clock.advance(50);
    // Had the wrong acknowledgement been taken, the next write would have gone out after these 50
    // ms.
    EXPECT_TRUE(sent(100).isEmpty());
    // The rest of the 1000 ms time-out and the 50 ms send timer: the same write must come again,
    // not the next one.
    clock.advance(1000);
    EXPECT_EQ(sent(), first);
    reply(test::ReplyFrame("000E00", "0006"));
    clock.advance(50);
    EXPECT_EQ(sent(), WriteRequest(QStringLiteral("000E01"), QByteArray::fromHex("00")));
    reply(test::ReplyFrame("000E01", "00"));
    clock.advance(50);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("参数设置完成！")});
}

TEST_F(SettingsPagesTest, SetOnAClosedPortStoresTheEditAndSendsNothing) {
    int saves = 0;
    // Counts the calls in place of a real save.
    session->saveCommand = [&] { ++saves; };
    BasicAppPage* page = open<BasicAppPage>();
    child<QCheckBox>(page, "Check4")->setChecked(true);
    click(page, "Command3");
    EXPECT_EQ(slot(slot::RemoteGprs), QStringLiteral("开启"));
    EXPECT_FALSE(page->anyMarked());
    EXPECT_EQ(saves, 0);  // no file is current
    // Once a file is current, the set on the closed port saves it, even without a new edit.
    session->state.paramFilePath = QStringLiteral("/tmp/x.KT83");
    click(page, "Command3");
    EXPECT_EQ(saves, 1);
    // No set was started on the closed port: query and set stay offered (a running set withholds
    // them), and no time-out ever reports one.
    EXPECT_TRUE(child<QPushButton>(page, "Command2")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(page, "Command3")->isEnabled());
    // More than the 4200 ms a set would need to use up its four sends and report a failure.
    clock.advance(10000);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_FALSE(session->state.paramChanged);
}

TEST_F(SettingsPagesTest, MarksArePaintedRedAndClearedAsState) {
    SerialAddressPage* page = open<SerialAddressPage>();
    QLineEdit* target = box(page, "Text4");
    // Taken before the edit, as the colour clearMarks has to bring back.
    const QColor plain = target->palette().color(QPalette::Text);
    target->setText(QStringLiteral("12"));
    EXPECT_TRUE(page->isMarked(target));
    EXPECT_EQ(target->palette().color(QPalette::Text), kRed);
    // In the mode shown on loading this list is hidden, yet a change still marks it.
    choose(page, "Combo2", QStringLiteral("BCD"));
    EXPECT_TRUE(page->isMarked(child<QComboBox>(page, "Combo2")));
    page->clearMarks();
    EXPECT_FALSE(page->anyMarked());
    EXPECT_EQ(target->palette().color(QPalette::Text), plain);

    // The serial channel's options mark themselves and clear each other.
    SerialChannelPage* serial = open<SerialChannelPage>();
    auto* active = child<QRadioButton>(serial, "Option1");
    auto* passive = child<QRadioButton>(serial, "Option2");
    passive->setChecked(true);
    EXPECT_TRUE(serial->isMarked(passive));
    active->setChecked(true);
    EXPECT_TRUE(serial->isMarked(active));
    // Only the chosen option stays marked, although the other one changed too when it was switched
    // off.
    EXPECT_FALSE(serial->isMarked(passive));
}

TEST_F(SettingsPagesTest, ComingBackToAPageReplacesUnsavedEdits) {
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    area.activateWindow();
    // Not made with open: the area becomes the parent of both pages and deletes them, so the
    // fixture must not own them as well.
    SerialAddressPage* page = new SerialAddressPage(*session);
    BasicAppPage* other = new BasicAppPage(*session);
    area.addSubWindow(page);
    area.addSubWindow(other);
    slot(slot::TargetAddress) = QStringLiteral("1234");
    page->show();
    other->show();
    area.setActiveSubWindow(page);
    // No refresh is called here: the text came from the table when the page was activated.
    EXPECT_EQ(box(page, "Text4")->text(), QStringLiteral("1234"));
    box(page, "Text4")->setText(QStringLiteral("99"));
    ASSERT_TRUE(page->isMarked(box(page, "Text4")));
    // A message box that deactivates the frame for a moment changes nothing.
    emit area.subWindowActivated(nullptr);
    emit page->aboutToActivate();
    EXPECT_EQ(box(page, "Text4")->text(), QStringLiteral("99"));
    area.setActiveSubWindow(other);
    area.setActiveSubWindow(page);
    // The other page was active in between, so the table's text replaces the 99 and the mark goes
    // with it.
    EXPECT_EQ(box(page, "Text4")->text(), QStringLiteral("1234"));
    EXPECT_FALSE(page->anyMarked());
    // Closing hides; the page and its state survive.
    page->close();
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(area.subWindowList().size(), 2);
}

TEST_F(SettingsPagesTest, QueryAndSetAreOfferedOnlyWhileNoSequenceRuns) {
    attachPort();
    SerialAddressPage* first = open<SerialAddressPage>();
    SmsChannelPage* second = open<SmsChannelPage>();
    // Query and set have to be enabled together. The second page never started anything, so its
    // state shows that the running sequence counts for all pages of the session.
    const auto offered = [&](SettingsPage* p) {
        return child<QPushButton>(p, "Command2")->isEnabled() && child<QPushButton>(p, "Command3")->isEnabled();
    };
    EXPECT_TRUE(offered(first));
    click(first, "Command2");
    EXPECT_FALSE(offered(first));
    EXPECT_FALSE(offered(second));
    // Command1 only shows a message and starts no sequence, so it stays available.
    EXPECT_TRUE(child<QPushButton>(second, "Command1")->isEnabled());
    // The module stays silent, so this is the full run of four sends up to the failure, after
    // which the buttons come back.
    clock.advance(4200);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("查询失败！")});
    EXPECT_TRUE(offered(first));
    EXPECT_TRUE(offered(second));
    click(second, "Command1");
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("功能未添加，请等待下一版本软件！"));
}

}  // namespace
}  // namespace kt83

namespace kt83 {
namespace {

// The identity-address change on the GPRS page, on the test clock with the test as the module.
class IdentityChangeTest : public SettingsPagesTest {
protected:
    // The order matters: the port needs the session made by the base SetUp, and the identity frame
    // appears only when the refresh finds the second public server in the table.
    void SetUp() override {
        SettingsPagesTest::SetUp();
        attachPort();
        page = open<GprsChannelPage>();  // on a line no direct entry released, as when connected
        slot(slot::ServerType) = QStringLiteral("澄岚");
        page->refreshFromTable();
        ASSERT_FALSE(page->identityFrame()->isHidden());
    }
    // The tests below use 160 for still in progress, 161 for the grant, 1 for sent and waiting, 2
    // for success and 3 for a conflict.
    void status(int code) { reply(test::StatusFrame(code)); }
    QString label() { return child<QLabel>(page, "Label15")->text(); }
    QPushButton* button(const char* name) { return child<QPushButton>(page, name); }
    // Drops the application's frame and the status query's, so the next sent call returns only
    // what the grant set off. prompts.inputAnswers must be filled before, because the grant opens
    // the input box while its status is handled.
    void applyAndGrant() {
        button("Command4")->click();
        sent();
        clock.advance(10000);
        sent();
        status(161);
    }

    GprsChannelPage* page = nullptr;
};

TEST_F(IdentityChangeTest, ApplicationSendsItsFrameThenQueriesTheStatusTenSecondsLater) {
    EXPECT_TRUE(label().startsWith(QStringLiteral("警告！必须先设置GPRS模块的中心站为北京澄岚服务器。")));
    EXPECT_TRUE(child<QPushButton>(page, "Command5")->isHidden());
    button("Command4")->click();
    EXPECT_EQ(sent(), test::WriteFrame("000D06"));
    EXPECT_EQ(label(), QStringLiteral("请稍等，正在为您申请修改身份地址中……"));
    // The frame stays locked until the follow-up query goes out, so no second application can be
    // clicked meanwhile.
    EXPECT_FALSE(page->identityFrame()->isEnabled());
    // One millisecond short of the ten seconds; the next one must send the query, unlock the frame
    // and clear the label.
    clock.advance(9999);
    EXPECT_TRUE(sent(50).isEmpty());
    clock.advance(1);
    EXPECT_EQ(sent(), test::ReadFrame("000D04"));
    EXPECT_TRUE(page->identityFrame()->isEnabled());
    EXPECT_EQ(label(), QString());
    clock.advance(20000);
    EXPECT_TRUE(sent(50).isEmpty());  // one query only
    status(160);
    EXPECT_EQ(label(), QStringLiteral("还在申请中！"));
    button("Command6")->click();
    EXPECT_EQ(sent(), test::ReadFrame("000D04"));
    status(1);
    EXPECT_EQ(label(), QStringLiteral("已经成功向服务器发送了指令，正在等待服务器响应中！"));
    status(7);
    // A code without a text of its own is shown as its number, and the label keeps the last known
    // state.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("7")});
    EXPECT_EQ(label(), QStringLiteral("已经成功向服务器发送了指令，正在等待服务器响应中！"));
}

TEST_F(IdentityChangeTest, TheFirstGrantAsksOnceForTheNewAddress) {
    prompts.inputAnswers = {QStringLiteral("300")};
    applyAndGrant();
    // Checked as an ASSERT because the next lines index into the list.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("请输入新的身份地址"));
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("新身份地址"));
    // 300 is 012C. The address goes out at once, without another click.
    EXPECT_EQ(sent(), test::WriteFrame("000D04", "012C"));
    EXPECT_EQ(label(), QStringLiteral("请稍等，正在修改身份地址中……"));
    EXPECT_EQ(page->identityChange().address(), 300);
    EXPECT_TRUE(page->identityChange().granted());
    clock.advance(10000);
    EXPECT_EQ(sent(), test::ReadFrame("000D04"));
    // The same code again, but with an address already chosen it neither asks nor sends anything.
    status(161);
    EXPECT_EQ(prompts.shown.size(), 1u);  // no second input box
    EXPECT_TRUE(sent(50).isEmpty());
    status(2);
    EXPECT_EQ(label(), QStringLiteral("修改身份地址成功！"));
}

TEST_F(IdentityChangeTest, AddressesOutsideTheRangeAreRefused) {
    // The address and the message are separate columns because abc and the empty text are dropped
    // without a message, while a number outside the range is named. Both ends of the range, 0 and
    // 65535, are accepted.
    const struct {
        const char* typed;
        const char* addressHex;  // the address set; nullptr: nothing sent
        bool message;
    } cases[] = {{"65536", nullptr, true}, {"-1", nullptr, true},   {"0", "0000", false},
                 {"65535", "FFFF", false}, {"abc", nullptr, false}, {"", nullptr, false}};
    for (const auto& c : cases) {
        prompts.shown.clear();
        prompts.inputAnswers = {QLatin1String(c.typed)};
        // All cases run on the same page. Each new application starts over, so the grant asks for
        // an address every time.
        applyAndGrant();
        EXPECT_EQ(prompts.count(QStringLiteral("您输入的身份地址应在0到65535之间")), c.message ? 1 : 0) << c.typed;
        if (c.addressHex) {
            EXPECT_EQ(sent(), test::WriteFrame("000D04", c.addressHex)) << c.typed;
            // Lets the follow-up query of this address go out now, so that its frame does not turn
            // up in the next case.
            clock.advance(10000);
            sent();
        } else {
            EXPECT_TRUE(sent(50).isEmpty()) << c.typed;
            EXPECT_EQ(label(), QStringLiteral("申请成功，可以修改身份地址了！")) << c.typed;
        }
    }
}

TEST_F(IdentityChangeTest, ConflictOffersTheForcedChangeOnlyAfterAGrant) {
    // The button is hidden at this point; the test shows it only to prove that it refuses without
    // a grant.
    button("Command5")->show();
    button("Command5")->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("请先申请修改身份地址！")});
    // Hidden again, so that finding it visible later can only be due to the conflict.
    button("Command5")->hide();
    prompts.shown.clear();
    prompts.inputAnswers = {QStringLiteral("300")};
    applyAndGrant();
    sent();
    clock.advance(10000);
    sent();
    status(3);
    EXPECT_EQ(label(), QStringLiteral("身份地址有冲突！"));
    EXPECT_FALSE(button("Command5")->isHidden());
    button("Command5")->click();
    // The forced change has its own parameter, 000D05, and reuses the address entered before
    // without asking again.
    EXPECT_EQ(sent(), test::WriteFrame("000D05", "012C"));
    // A new application withdraws the grant until the server answers again.
    button("Command4")->click();
    sent();
    clock.advance(10000);
    // Only the status query has gone out and no code has come back, so the grant is still
    // withdrawn when the button is pressed.
    sent();
    prompts.shown.clear();
    button("Command5")->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("请先申请修改身份地址！")});
    EXPECT_TRUE(sent(50).isEmpty());
}

// With the port closed nothing can go out and nothing is said about it; the follow-up query still
// clears the status line and gives the frame back.
TEST_F(SettingsPagesTest, IdentityChangeOnAClosedPortSaysNothingAndStillFollowsUp) {
    ASSERT_FALSE(session->port.isOpen());
    auto* page = open<GprsChannelPage>();
    auto* label = child<QLabel>(page, "Label15");
    child<QPushButton>(page, "Command4")->click();
    EXPECT_EQ(label->text(), QStringLiteral("请稍等，正在为您申请修改身份地址中……"));
    EXPECT_FALSE(page->identityFrame()->isEnabled());
    clock.advance(10000);
    EXPECT_EQ(label->text(), QString());
    EXPECT_TRUE(page->identityFrame()->isEnabled());
    // The button need not be visible for this: click works on a hidden button, though not on a
    // disabled one.
    child<QPushButton>(page, "Command5")->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("请先申请修改身份地址！")});
}

TEST_F(IdentityChangeTest, TheExchangeIsOfferedOnlyWhileNoSequenceRuns) {
    // A normal query of the page occupies the line, so neither the application nor the status
    // query may start in between.
    page->query();
    EXPECT_FALSE(button("Command4")->isEnabled());
    EXPECT_FALSE(button("Command6")->isEnabled());
    // The query fails after its four unanswered sends at 4200 ms, and the exchange is offered
    // again.
    clock.advance(4200);
    EXPECT_TRUE(button("Command4")->isEnabled());
}

}  // namespace
}  // namespace kt83
