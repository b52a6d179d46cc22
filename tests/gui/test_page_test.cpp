/*
 * Exercises the page that sends and receives user data, first against a byte line the test plays
 * by hand, then against a simulated module that answers by itself. In the first fixture the test
 * writes the mode and passive slots, builds the page, works its widgets by name and compares the
 * bytes that leave, the fields, the log and the prompts. Received bytes reach the page only once
 * it holds the line, which an accepted send or receive request brings about, so reception tests
 * begin with one. The second fixture sets module and slots to the same mode and waits for the
 * answer in real time. One further test drives the page from the main window's menu.
 */
#include "pages/test_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>

#include "lib/server.h"
#include "link/port_discovery.h"
#include "link/session.h"
#include "pages/monitor_page.h"
#include "platform/file_dialogs.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "shell/main_window.h"
#include "support/module_line.h"
#include "support/module_session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

// Both texts are compared character for character, including the doubled punctuation at their
// ends. They are expected as two separate prompts, in this order.
const QString kReminder1 = QStringLiteral("您修改了参数，需要给模块重新上电！。");
const QString kReminder2 = QStringLiteral("模块WEB红色灯亮后再点击确定，谢谢！。");

// Replaces the file dialogs so that no window opens and waits for a user. A test sets the path to
// be chosen beforehand and reads afterwards how often a save name was requested.
class SaveDialogs : public FileDialogs {
public:
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override {
        ++asked;
        return answer;
    }
    // Without a value it plays a cancelled dialog, which is also the starting state.
    std::optional<QString> answer;
    int asked = 0;
};

// The page on a session whose port is a pseudo-terminal played by the test: what a send produces
// is what the module side reads, what the module delivers passes the real serial link and the
// receive assembly, with the quiet time on the test clock.
class TestPageTest : public ::testing::Test {
protected:
    // The line is already built as a member, so its state is checked here, where a fatal assertion
    // keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(line.ok()); }
    // The page was built on the session and the dialogs, and QPointer does not own it, so it has
    // to go before those members are destroyed. Deleting it ahead of the area also takes it out of
    // the area's children. If a test has already destroyed the page, the pointer is null and the
    // delete does nothing.
    void TearDown() override {
        delete page.data();
        area.reset();
    }

    // The slots are written before the page is built because the layout follows the values found
    // at creation. A page from an earlier call is not deleted here, so tests that open in a loop
    // delete it at the end of each round.
    void open(const QString& mode, bool passive) {
        table()[slot::AppMode] = mode;
        table()[slot::PassiveMode] = passive ? kOn : kOff;
        page = new TestPage(session, &dialogs);
    }
    ParamTable& table() { return session.state.paramText; }

    template <class W>
    W* child(const QString& name) {
        return test::child<W>(page.data(), name);
    }
    QLineEdit* box(const char* name) { return test::box(page.data(), QLatin1String(name)); }
    QComboBox* list(const char* name) { return child<QComboBox>(QLatin1String(name)); }
    bool shown(const char* name) { return test::shown(page.data(), QLatin1String(name)); }
    void choose(const char* name, const QString& text) { test::choose(page.data(), QLatin1String(name), text); }
    // The radio buttons are named by group and index, for example Option1_2. Index 0 is HEX, 1 is
    // ANSI and 2 is Unicode; Option1 governs sending and Option2 receiving.
    void option(const char* group, int index) {
        child<QRadioButton>(QStringLiteral("%1_%2").arg(QLatin1String(group)).arg(index))->setChecked(true);
    }
    void send(const QString& data) {
        box("Text2")->setText(data);
        child<QPushButton>(QStringLiteral("Command1"))->click();
    }
    // A failed assertion leaves this helper but not the calling test, which goes on to its own
    // checks. The bytes are added to the message in hex.
    void deliver(const QByteArray& rx) { ASSERT_TRUE(line.reply(rx)) << rx.toHex().toStdString(); }
    // A send takes the line for the test page; the module side drains the frame.
    void takeLine() {
        // In the default HEX form this is a single zero byte, the least that counts as data, since
        // an empty frame would not take the line. Reading the frame here keeps it out of the next
        // tx(). The send leaves one line in the log.
        send(QStringLiteral("00"));
        ASSERT_FALSE(line.sent().isEmpty());
    }
    // Splitting an empty log still gives one empty entry, so tests for an empty log look at
    // logText() itself and not at the size of this list.
    QStringList logLines() const { return page->logText().split(QStringLiteral("\r\n")); }
    // What the module received since the last look.
    QString tx(int ms = 300) { return QString::fromLatin1(line.sent(ms).toHex(' ').toUpper()); }

    // Declaration order matters from here on: members are destroyed in reverse, so the line goes
    // before the session and clock it uses, and the session before its prompts and clock.
    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    ManualClock clock;
    Session session{prompts, &clock};
    test::ModuleLine line{session, clock, 7};
    SaveDialogs dialogs;
    // Becomes null by itself when the page is destroyed, which lets the closing test see the
    // deletion and keeps TearDown from deleting twice.
    QPointer<TestPage> page;
    // Stays null except in the reminder test, the one that needs the page to gain and lose
    // activation.
    std::unique_ptr<QMdiArea> area;
};

// Runs the deletions a close with WA_DeleteOnClose leaves for the event loop.
void destroyLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A log line: head, the time of day in parentheses, the full-width colon, the frame.
QRegularExpression LogLine(const char* head, const QString& frame) {
    // The anchors make the pattern cover the whole text, so a second line or stray bytes after the
    // frame fail the match. The hour may have one or two digits. Both arguments go in with a
    // single arg() call, so neither can be taken for a place marker of the other.
    return QRegularExpression(QStringLiteral("^%1\\(\\d{1,2}:\\d{2}:\\d{2}\\)：%2$")
                                  .arg(QString::fromUtf8(head), QRegularExpression::escape(frame)));
}

TEST_F(TestPageTest, ControlsAndDefaults) {
    open(QStringLiteral("GPRS大包传输"), true);
    EXPECT_EQ(page->windowTitle(), QStringLiteral("测试界面"));
    EXPECT_TRUE(page->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(page->size(), QSize(785, 500));
    const struct {
        const char* name;
        const char* caption;
    } frames[] = {{"Frame4", "数据显示区（HEX）"}, {"Frame2", "数据发送"}, {"Frame3", "数据接收"}};
    for (const auto& f : frames)
        EXPECT_EQ(child<QGroupBox>(QLatin1String(f.name))->title(), QString::fromUtf8(f.caption)) << f.name;
    const struct {
        const char* name;
        const char* caption;
    } labels[] = {{"Label1", "被动地址："}, {"Label6", "被动地址："}, {"Label5", "身份地址："},
                  {"Label4", "身份地址："}, {"Label2", "手机号："},   {"Label3", "手机号："}};
    for (const auto& l : labels)
        EXPECT_EQ(child<QLabel>(QLatin1String(l.name))->text(), QString::fromUtf8(l.caption)) << l.name;
    EXPECT_EQ(child<QPushButton>(QStringLiteral("Command1"))->text(), QStringLiteral("发送数据"));
    EXPECT_EQ(child<QPushButton>(QStringLiteral("Command3"))->text(), QStringLiteral("接收数据"));
    for (const char* group : {"Option1", "Option2"}) {
        const char* captions[] = {"HEX", "ANSI", "Unicode"};
        for (int i = 0; i < 3; ++i) {
            auto* o = child<QRadioButton>(QStringLiteral("%1_%2").arg(QLatin1String(group)).arg(i));
            EXPECT_EQ(o->text(), QLatin1String(captions[i]));
            EXPECT_EQ(o->isChecked(), i == 0) << group << i;
        }
    }
    // The option groups are separate: choosing a receive form leaves the send form.
    option("Option2", 1);
    EXPECT_TRUE(child<QRadioButton>(QStringLiteral("Option1_0"))->isChecked());

    const struct {
        const char* name;
        const char* text;
        // A value of -1 means that the limit is not checked for that box.
        int maxLength;
        bool readOnly;
    } boxes[] = {{"Text8", "1", 5, false}, {"Text6", "1", 5, false}, {"Text4", "", 11, false}, {"Text9", "1", 5, false},
                 {"Text7", "1", 5, false}, {"Text5", "", -1, true},  {"Text2", "", -1, false}, {"Text3", "", -1, true}};
    for (const auto& b : boxes) {
        QLineEdit* e = box(b.name);
        EXPECT_EQ(e->text(), QLatin1String(b.text)) << b.name;
        if (b.maxLength > 0) {
            EXPECT_EQ(e->maxLength(), b.maxLength) << b.name;
        }
        EXPECT_EQ(e->isReadOnly(), b.readOnly) << b.name;
    }
    // The mask leaves only the horizontal centre bit, so whatever vertical alignment is set does
    // not matter.
    for (const char* centred : {"Text8", "Text6", "Text4", "Text9", "Text7", "Text5"})
        EXPECT_EQ(box(centred)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter) << centred;
    auto* log = child<QPlainTextEdit>(QStringLiteral("Text1"));
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_TRUE(log->toPlainText().isEmpty());
}

// Lists, phone and identity fields of both areas as the mode at creation lays them out.
struct LayoutCase {
    const char* mode;
    QStringList kinds;
    // Expected visibility for both areas at once: lists stands for Combo1 and Combo2, phone for
    // Label2, Text4, Label3 and Text5, identity for Label5, Text6, Label4 and Text7.
    bool lists, phone, identity;
};

TEST_F(TestPageTest, LayoutByModeAndPassiveMode) {
    const QStringList sms = {QStringLiteral("短信格式7位"), QStringLiteral("短信格式8位")};
    // The last row has an empty mode text: the lists get no entries, yet lists, phone and identity
    // fields are all shown. Transparent modes show none of them.
    const LayoutCase cases[] = {
        {"GPRS透明回传", {}, false, false, false},
        {"GPRS透明固定", {}, false, false, false},
        {"GPRS透明智能", {}, false, false, false},
        {"GPRS透明智能2", {}, false, false, false},
        {"短信透明传输", {}, false, false, false},
        {"GPRS大包传输", {}, false, false, true},
        {"GPRS格式传输", {}, false, false, true},
        {"短信格式传输", sms, true, true, false},
        {"并存透明传输", QStringList{QStringLiteral("GPRS透传")} + sms, true, false, false},
        {"并存格式传输", QStringList{QStringLiteral("GPRS格式")} + sms, true, false, true},
        {"", {}, true, true, true},
    };
    for (const LayoutCase& c : cases) {
        // The passive address fields depend on this flag alone, so each mode is laid out with both
        // values.
        for (bool passive : {false, true}) {
            open(QString::fromUtf8(c.mode), passive);
            const std::string what = std::string(c.mode) + (passive ? " passive" : " active");
            for (const char* name : {"Combo1", "Combo2"}) {
                QComboBox* l = list(name);
                QStringList entries;
                for (int i = 0; i < l->count(); ++i) entries << l->itemText(i);
                EXPECT_EQ(entries, c.kinds) << what << name;
                // An empty combo box reports -1 as its index; a filled one is expected to start on
                // its first entry.
                EXPECT_EQ(l->currentIndex(), c.kinds.isEmpty() ? -1 : 0) << what << name;
                EXPECT_EQ(shown(name), c.lists) << what << name;
            }
            for (const char* name : {"Label2", "Text4", "Label3", "Text5"})
                EXPECT_EQ(shown(name), c.phone) << what << name;
            for (const char* name : {"Label5", "Text6", "Label4", "Text7"})
                EXPECT_EQ(shown(name), c.identity) << what << name;
            for (const char* name : {"Label1", "Text8", "Label6", "Text9"})
                EXPECT_EQ(shown(name), passive) << what << name;
            delete page.data();
        }
    }
}

TEST_F(TestPageTest, ListClicksShowTheKindsFields) {
    open(QStringLiteral("并存格式传输"), false);
    const struct {
        const char* list;
        const char* phone[2];
        const char* identity[2];
    } areas[] = {{"Combo1", {"Label2", "Text4"}, {"Label5", "Text6"}},
                 {"Combo2", {"Label3", "Text5"}, {"Label4", "Text7"}}};
    for (const auto& a : areas) {
        // The list starts on GPRS格式, its first entry, so choosing the SMS kind first makes each of
        // the two choices a real change of index.
        choose(a.list, QStringLiteral("短信格式8位"));
        for (const char* n : a.phone) EXPECT_TRUE(shown(n)) << n;
        for (const char* n : a.identity) EXPECT_FALSE(shown(n)) << n;
        choose(a.list, QStringLiteral("GPRS格式"));
        for (const char* n : a.phone) EXPECT_FALSE(shown(n)) << n;
        for (const char* n : a.identity) EXPECT_TRUE(shown(n)) << n;
    }
    // The other area is left as it was.
    EXPECT_FALSE(shown("Text4"));
    EXPECT_TRUE(shown("Text6"));
}

TEST_F(TestPageTest, SendsTheEnvelopeAndLogsTheFrameOnTop) {
    open(QStringLiteral("GPRS大包传输"), false);
    send(QStringLiteral("31 32 33"));
    // After D7 01 come the identity address in two bytes, high byte first, and the data length in
    // two bytes. Text6 still holds its default 1, giving 00 01, and three data bytes give 00 03.
    EXPECT_EQ(tx(), QStringLiteral("D7 01 00 01 00 03 31 32 33"));
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(LogLine("发送", QStringLiteral("D7 01 00 01 00 03 31 32 33")).match(logLines()[0]).hasMatch())
        << logLines()[0].toStdString();
    // The send took the line from the search's state: what the module sends now is user data.
    deliver(QByteArray::fromHex("D70100010001AA"));
    EXPECT_EQ(box("Text3")->text(), QStringLiteral("AA"));
    ASSERT_EQ(logLines().size(), 2);
    EXPECT_TRUE(logLines()[0].endsWith(QStringLiteral("：D7 01 00 01 00 01 AA")));

    // Slots 36 and 38 are read at the moment of the send; the layout stays.
    table()[slot::PassiveMode] = kOn;
    // The field is hidden because the page was opened in active mode, but its text is still used
    // once the slot says passive.
    box("Text8")->setText(QStringLiteral("2"));
    send(QStringLiteral("313233"));
    // The passive head goes in front of the D7 frame: 24, the address 2 from Text8 as 00 02, then
    // 57 and a count. That count is 00 03, the three bytes typed by the user, although nine bytes
    // of D7 frame follow it.
    EXPECT_EQ(tx(), QStringLiteral("24 00 02 57 00 03 D7 01 00 01 00 03 31 32 33"));
    EXPECT_FALSE(shown("Text8"));
    table()[slot::PassiveMode] = kOff;
    table()[slot::AppMode] = QStringLiteral("GPRS格式传输");
    option("Option1", 1);
    send(QStringLiteral("A中"));
    // The format mode's head carries the length in four bytes instead of two. In ANSI form the
    // Chinese character takes two bytes, D6 D0, so together with the letter the length is 3.
    EXPECT_EQ(tx(), QStringLiteral("D8 01 00 01 00 00 00 03 41 D6 D0"));
    option("Option1", 2);
    send(QStringLiteral("A中"));
    // In Unicode form each character takes two bytes with the high byte first: 00 41 and 4E 2D,
    // hence length 4.
    EXPECT_EQ(tx(), QStringLiteral("D8 01 00 01 00 00 00 04 00 41 4E 2D"));

    const QStringList lines = logLines();
    // Four sends and one reception have been logged, the newest at index 0 and the first send at
    // index 4.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("：D8 01 00 01 00 00 00 04 00 41 4E 2D")));
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("：D7 01 00 01 00 03 31 32 33")));
    // The widget separates its lines with a bare line feed, while logText() uses carriage return
    // and line feed; otherwise the two must agree.
    EXPECT_EQ(child<QPlainTextEdit>(QStringLiteral("Text1"))->toPlainText(), lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(TestPageTest, SmsKindsTakeThePhoneNumber) {
    open(QStringLiteral("短信格式传输"), false);
    box("Text4")->setText(QStringLiteral("13912345678"));
    // The list starts on the 7-bit kind, so taking the 8-bit kind first makes both choices actual
    // changes.
    choose("Combo1", QStringLiteral("短信格式8位"));
    send(QStringLiteral("41"));
    // The eleven digits are padded with a leading zero to twelve and packed two to a byte:
    // 13912345678 becomes 01 39 12 34 56 78. The data length 00 01 follows. The two SMS kinds
    // differ only in the first byte, D8 for 8-bit and D9 for 7-bit.
    EXPECT_EQ(tx(), QStringLiteral("D8 01 01 39 12 34 56 78 00 01 41"));
    choose("Combo1", QStringLiteral("短信格式7位"));
    send(QStringLiteral("41"));
    EXPECT_EQ(tx(), QStringLiteral("D9 01 01 39 12 34 56 78 00 01 41"));
}

// A refused send shows its message, sends nothing and logs nothing.
TEST_F(TestPageTest, RefusedSends) {
    const struct {
        const char* what;
        const char* mode;
        bool passive;
        const char* field;
        const char* value;
        int form;
        QString data;
        QString message;
    } cases[] = {
        {"bad hex", "GPRS透明智能", false, "Text8", "1", 0, QStringLiteral("31 3G"),
         QStringLiteral("发送数据处理失败！")},
        {"empty Unicode", "GPRS透明智能", false, "Text8", "1", 2, QString(), QStringLiteral("发送数据转换失败！")},
        {"too much hex", "GPRS透明智能", false, "Text8", "1", 0, QString(60004, QLatin1Char('1')),
         QStringLiteral("发送数据转换失败！")},
        {"frame past the buffer", "GPRS大包传输", false, "Text8", "1", 0, QString(59992, QLatin1Char('1')),
         QStringLiteral("发送数据转换失败！")},
        {"phone of 10 characters", "短信格式传输", false, "Text4", "1391234567", 0, QStringLiteral("41"),
         QStringLiteral("手机号长度不足！")},
        {"phone not hex", "短信格式传输", false, "Text4", "1391234567x", 0, QStringLiteral("41"),
         QStringLiteral("发送数据失败！")},
        {"passive address too big", "GPRS透明智能", true, "Text8", "65536", 0, QStringLiteral("41"),
         QStringLiteral("发送数据失败！")},
        {"identity address empty", "GPRS大包传输", false, "Text6", "", 0, QStringLiteral("41"),
         QStringLiteral("发送数据失败！")},
    };
    for (const auto& c : cases) {
        open(QString::fromUtf8(c.mode), c.passive);
        // The prompts outlive the page, so they are cleared to let each case expect exactly one
        // message.
        prompts.shown.clear();
        box(c.field)->setText(QLatin1String(c.value));
        option("Option1", c.form);
        send(c.data);
        EXPECT_EQ(prompts.texts(), QStringList{c.message}) << c.what;
        EXPECT_EQ(tx(50), QString()) << c.what;
        EXPECT_TRUE(page->logText().isEmpty()) << c.what;
        // Nor did it take the line: the module's bytes do not reach the page as user data.
        deliver(QByteArray::fromHex("D70100010001AA"));
        EXPECT_TRUE(box("Text3")->text().isEmpty()) << c.what;
        EXPECT_TRUE(page->logText().isEmpty()) << c.what;
        delete page.data();
    }
}

TEST_F(TestPageTest, EmptyFrameIsIgnoredSilently) {
    open(QStringLiteral("GPRS透明回传"), false);
    // With the HEX form and a mode that adds no head, empty input makes a frame of zero bytes.
    // That is passed over without a prompt, unlike empty input in Unicode form, which is refused
    // with a message.
    send(QString());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(tx(50), QString());
    EXPECT_TRUE(page->logText().isEmpty());
    // The line was not taken either, so this byte must not show up as user data.
    deliver(QByteArray::fromHex("41"));
    EXPECT_TRUE(box("Text3")->text().isEmpty());
}

// Frames longer than a configuration request still go out whole and without a message.
TEST_F(TestPageTest, LongFrameIsNotRefusedByTheSender) {
    open(QStringLiteral("GPRS透明回传"), false);
    send(QString(2000, QLatin1Char('a')));
    // Two digits make one byte, so 2000 letters give 1000 bytes of AA, and this mode puts no head
    // before them. Comparing in hex keeps a failure readable.
    EXPECT_EQ(line.sent().toHex(), QByteArray(1000, char(0xAA)).toHex());
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(TestPageTest, ReceiveRequestOnlyInPassiveMode) {
    open(QStringLiteral("GPRS透明智能"), false);
    // In active mode the button neither sends nor takes the line, so the passive frame delivered
    // next stays off the page.
    child<QPushButton>(QStringLiteral("Command3"))->click();
    EXPECT_EQ(tx(50), QString());
    deliver(QByteArray::fromHex("24000700014A"));
    EXPECT_TRUE(box("Text3")->text().isEmpty());

    // The button reads the slot when it is clicked; the page is not rebuilt, and Text9 is used
    // although it is hidden.
    table()[slot::PassiveMode] = kOn;
    box("Text9")->setText(QStringLiteral("7"));
    child<QPushButton>(QStringLiteral("Command3"))->click();
    // The request is 24, the address from Text9 in two bytes, and 52. Unlike a send it leaves no
    // line in the log.
    EXPECT_EQ(tx(), QStringLiteral("24 00 07 52"));
    EXPECT_TRUE(page->logText().isEmpty());
    // The request took the line: the held data reaches the page.
    deliver(QByteArray::fromHex("24000700014A"));
    EXPECT_EQ(box("Text3")->text(), QStringLiteral("4A"));

    box("Text9")->setText(QStringLiteral("x"));
    child<QPushButton>(QStringLiteral("Command3"))->click();
    // Text that is no number is refused. The list holds just this one message, so the earlier
    // clicks, including the one ignored in active mode, prompted nothing.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("发送数据失败！")});
}

TEST_F(TestPageTest, ReceptionsFillTheReceiveFields) {
    open(QStringLiteral("GPRS透明智能"), true);
    box("Text9")->setText(QStringLiteral("1"));
    child<QPushButton>(QStringLiteral("Command3"))->click();  // the receive request takes the line
    ASSERT_EQ(tx(), QStringLiteral("24 00 01 52"));
    // After 24 come the address 00 07, the length 00 02 and the data. The address differs from the
    // 1 typed into Text9 above, so the 7 read next can only come from the reception.
    deliver(QByteArray::fromHex("24000700024142"));
    EXPECT_EQ(box("Text9")->text(), QStringLiteral("7"));
    EXPECT_EQ(box("Text3")->text(), QStringLiteral("41 42"));
    EXPECT_TRUE(LogLine("接收", QStringLiteral("24 00 07 00 02 41 42")).match(page->logText()).hasMatch())
        << page->logText().toStdString();
    option("Option2", 1);
    deliver(QByteArray::fromHex("24000700024142"));
    EXPECT_EQ(box("Text3")->text(), QStringLiteral("AB"));
    option("Option2", 2);
    // Three bytes cannot be split into two-byte characters, which is why the Unicode form falls
    // back to digits here.
    deliver(QByteArray::fromHex("2400070003414243"));
    EXPECT_EQ(box("Text3")->text(), QStringLiteral("414243"));  // odd count: plain hex digits
    // Each reception stands alone: the longer third one shows none of the second's bytes.
    EXPECT_EQ(logLines().size(), 3);
}

TEST_F(TestPageTest, SmsReceptionSelectsTheKindAndShowsThePhone) {
    open(QStringLiteral("短信格式传输"), false);
    // A complete phone number is needed before takeLine(): with fewer than eleven characters the
    // send would be refused and the line not taken. It also differs from the number delivered
    // below, so the two fields cannot be confused.
    box("Text4")->setText(QStringLiteral("13900000000"));
    takeLine();
    ASSERT_EQ(list("Combo2")->currentText(), QStringLiteral("短信格式7位"));
    // The first byte D8 selects the 8-bit entry. The six phone bytes 01 39 12 34 56 78 lose their
    // leading zero and give the eleven digits checked in Text5.
    deliver(QByteArray::fromHex("D80101391234567800024142"));
    EXPECT_EQ(list("Combo2")->currentText(), QStringLiteral("短信格式8位"));
    EXPECT_TRUE(shown("Text5"));
    EXPECT_EQ(box("Text5")->text(), QStringLiteral("13912345678"));
    EXPECT_EQ(box("Text3")->text(), QStringLiteral("41 42"));
}

TEST_F(TestPageTest, MixedFormatReceptionSwitchesTheReceiveArea) {
    open(QStringLiteral("并存格式传输"), false);
    takeLine();
    deliver(QByteArray::fromHex("D90101391234567800014A"));
    EXPECT_EQ(list("Combo2")->currentText(), QStringLiteral("短信格式7位"));
    EXPECT_TRUE(shown("Text5"));
    EXPECT_FALSE(shown("Text7"));
    // The D7 head turns the receive area back from SMS to GPRS, swapping the phone field for the
    // identity field. The address 01 2C is 256 + 44 = 300.
    deliver(QByteArray::fromHex("D701012C00014A"));
    EXPECT_EQ(list("Combo2")->currentText(), QStringLiteral("GPRS格式"));
    EXPECT_FALSE(shown("Text5"));
    EXPECT_TRUE(shown("Text7"));
    EXPECT_EQ(box("Text7")->text(), QStringLiteral("300"));
    // The send area is not touched by receptions.
    EXPECT_EQ(list("Combo1")->currentText(), QStringLiteral("GPRS格式"));
}

TEST_F(TestPageTest, LengthPastTheReceptionShowsNoStaleBytes) {
    open(QStringLiteral("GPRS大包传输"), false);
    takeLine();
    // Sixteen bytes of Z, matching the stated length 00 10, leave recognisable content behind for
    // the next reception to be checked against.
    deliver(QByteArray::fromHex("D70100010010") + QByteArray(16, 'Z'));
    // The head claims sixteen bytes again, but only three follow. The page must show those three
    // and no 5A from before; the address 00 02 is still taken.
    deliver(QByteArray::fromHex("D70100020010414243"));
    EXPECT_EQ(box("Text3")->text(), QStringLiteral("41 42 43"));
    EXPECT_EQ(box("Text7")->text(), QStringLiteral("2"));
}

TEST_F(TestPageTest, LogStaysShortNewestOnTopAndDoubleClickClears) {
    open(QStringLiteral("GPRS透明智能"), false);
    takeLine();
    // Forty bytes make 119 characters of spaced hex, over 130 with head and time, so 200
    // receptions would pass 26000 characters if nothing were dropped. The limit is checked after
    // each one because the cut has to happen as lines arrive.
    for (int i = 0; i < 200; ++i) {
        deliver(QByteArray(40, char(i)));
        ASSERT_LE(page->logText().size(), 10000);
    }
    // 199 = C7 was the last reception.
    EXPECT_TRUE(logLines().first().endsWith(QStringLiteral("：") + SpacedHex(QByteArray(40, char(199)))));
    // Trimming must keep a good part of the recent log; clearing it all on overflow could pass the
    // upper limit but not this one.
    EXPECT_GE(page->logText().size(), 6000);

    auto* log = child<QPlainTextEdit>(QStringLiteral("Text1"));
    // A text widget with scroll bars gets its mouse events through the viewport, so the double
    // click is aimed there.
    QTest::mouseDClick(log->viewport(), Qt::LeftButton);
    EXPECT_TRUE(page->logText().isEmpty());
    EXPECT_TRUE(log->toPlainText().isEmpty());
}

TEST_F(TestPageTest, SavesTheLogAsUtf8Text) {
    open(QStringLiteral("GPRS透明智能"), false);
    send(QStringLiteral("42"));
    ASSERT_EQ(tx(), QStringLiteral("42"));
    deliver(QByteArray::fromHex("41"));
    QTemporaryDir dir;
    // The file name has characters outside ASCII, so the path handling is tested along with the
    // content.
    dialogs.answer = dir.filePath(QStringLiteral("记录.txt"));
    page->findChild<QAction*>(QStringLiteral("saveLog"))->trigger();
    EXPECT_EQ(dialogs.asked, 1);
    QFile file(*dialogs.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // The file must equal the log byte for byte, with its carriage return and line feed pairs
    // unchanged.
    EXPECT_EQ(saved, page->logText().toUtf8());
    EXPECT_EQ(QString::fromUtf8(saved).split(QStringLiteral("\r\n")).size(), 2);

    dialogs.answer.reset();  // cancelled: nothing written, nothing said
    // A cancel and a failed write both return false; only the failed write prompts, as the single
    // message at the end confirms.
    EXPECT_FALSE(page->saveLog());
    dialogs.answer = dir.filePath(QStringLiteral("no/such/folder/x.txt"));
    EXPECT_FALSE(page->saveLog());
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("文件保存失败！")});
}

TEST_F(TestPageTest, PowerCycleReminderOnceAfterAChange) {
    // The reminder comes when the page becomes the active window of an MDI area, so this test
    // needs an area that is shown.
    area = std::make_unique<QMdiArea>();
    area->show();
    session.state.paramChanged = true;
    open(QStringLiteral("GPRS透明智能"), false);
    // A second window is there to take the activation away, since the page has to lose it before
    // it can gain it again.
    auto* other = area->addSubWindow(new QWidget);
    area->addSubWindow(page);
    page->show();
    other->show();
    area->setActiveSubWindow(page);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].text, kReminder1);
    EXPECT_EQ(prompts.shown[1].text, kReminder2);
    for (const auto& s : prompts.shown) EXPECT_EQ(s.title, QStringLiteral("温馨提示"));
    // The page clears the flag once it has reminded, and for that reason the next activation stays
    // quiet.
    EXPECT_FALSE(session.state.paramChanged);

    area->setActiveSubWindow(other);
    area->setActiveSubWindow(page);
    EXPECT_EQ(prompts.shown.size(), 2u);
    // A later write to the module reminds again.
    session.state.paramChanged = true;
    // Setting the flag does not prompt by itself; the page is already active and must be left and
    // entered again.
    area->setActiveSubWindow(other);
    area->setActiveSubWindow(page);
    EXPECT_EQ(prompts.shown.size(), 4u);
}

TEST_F(TestPageTest, ClosingDestroysThePageAndItsReceiveHook) {
    open(QStringLiteral("GPRS透明智能"), false);
    // The page has to hold the line before it is closed, otherwise the delivery at the end would
    // not have been meant for it anyway.
    takeLine();
    page->show();
    page->close();
    // Closing only posts the deletion, so without this the page would still exist at the next
    // check.
    destroyLater();
    ASSERT_TRUE(page.isNull());
    deliver(QByteArray::fromHex("4142"));  // no page left to call
    EXPECT_TRUE(prompts.shown.empty());
}

// The menu item shows the page maximised; after a close it builds a fresh one.
TEST(TestPageMenu, OpensMaximisedAndAnewAfterClose) {
    test::ScriptedPrompts prompts;
    ManualClock clock;
    Session session(prompts, &clock);
    MainWindow window(session);
    window.show();
    // The slot is set before the menu item is triggered because the page lays itself out when it
    // is built.
    session.state.paramText[slot::AppMode] = QStringLiteral("GPRS透明智能");
    QAction* item = window.findChild<QAction*>(QStringLiteral("sTest"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    QPointer<TestPage> first = window.findChild<TestPage*>();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isMaximized());
    EXPECT_EQ(window.mdiArea()->activeSubWindow(), first.data());
    // The typed text marks this page. With the page still open, the second trigger must not add
    // another one; after the close, an empty field proves that the next page is new.
    first->findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("typed"));
    item->trigger();
    EXPECT_EQ(window.findChildren<TestPage*>().size(), 1);

    // Created anew with its defaults and the layout of the slots as they are now.
    session.state.paramText[slot::AppMode] = QStringLiteral("GPRS大包传输");
    // The previous mode hides the identity field and the one just set shows it, so a visible Text6
    // below shows that the layout was taken afresh.
    first->close();
    destroyLater();
    ASSERT_TRUE(first.isNull());
    item->trigger();
    TestPage* second = window.findChild<TestPage*>();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->findChild<QLineEdit*>(QStringLiteral("Text2"))->text().isEmpty());
    EXPECT_FALSE(second->findChild<QLineEdit*>(QStringLiteral("Text6"))->isHidden());
    EXPECT_TRUE(second->isMaximized());
}

// --- through the pseudo-terminal against the simulated module ---------------------------------

class TestPageSimTest : public ::testing::Test {
protected:
    // The module must be running before a session can be opened on it, and the tables are built
    // before the opening. The session gets no manual clock here, so the tests wait in real time.
    void SetUp() override {
        ASSERT_TRUE(module.start(sim::Options{})) << module.errorString().toStdString();
        session = std::make_unique<Session>(prompts);
        BuildConnectTables(session->state, {});
        ASSERT_TRUE(test::OpenSessionOn(*session, module));
    }
    // Taken down in the reverse order of building: the page refers to the session, and the session
    // is connected to the module.
    void TearDown() override {
        delete page.data();
        session.reset();
        module.stop();
    }
    // The module and the tool's slots in the same mode, then a fresh page.
    void open(int modeCode, bool passive) {
        // Module and page have to agree on mode and passive setting, or the module would expect a
        // different envelope from the one the page builds. Each value is stored in the module as a
        // single byte; the page's slot gets the text found at the same index.
        module.setValue(QStringLiteral("000F02"), QByteArray(1, char(modeCode)));
        module.setValue(QStringLiteral("000E01"), QByteArray(1, char(passive ? 1 : 0)));
        session->state.paramText[slot::AppMode] = AppModeTexts().value(modeCode);
        session->state.paramText[slot::PassiveMode] = passive ? kOn : kOff;
        page = new TestPage(*session);
    }
    QLineEdit* box(const char* name) { return test::box(page.data(), QLatin1String(name)); }
    void click(const char* name) { test::click(page.data(), QLatin1String(name)); }
    // Compares the whole field, so it returns at once if the text is already there. Each exchange
    // therefore starts from a page whose Text3 is empty.
    bool waitForData(const QString& text) {
        return test::waitUntil([&] { return box("Text3")->text() == text; }, 5000);
    }

    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    sim::Server module;
    std::unique_ptr<Session> session;
    QPointer<TestPage> page;
};

TEST_F(TestPageSimTest, BigPacketComesBackWithItsIdentityAddress) {
    open(3, false);  // GPRS大包传输
    // 258 is 01 02 in hex; its two bytes differ, so a swapped byte order would be noticed.
    box("Text6")->setText(QStringLiteral("258"));
    // The default is cleared so that the address found here later must come from the answer.
    box("Text7")->setText(QString());
    box("Text2")->setText(QStringLiteral("31 32 33"));
    click("Command1");
    ASSERT_TRUE(waitForData(QStringLiteral("31 32 33"))) << page->logText().toStdString();
    EXPECT_EQ(box("Text7")->text(), QStringLiteral("258"));
    // The module has taken the envelope off: what it kept is the three data bytes 31 32 33, the
    // text 123.
    EXPECT_EQ(module.userData(), QVector<QByteArray>{QByteArray("123")});
    const QStringList lines = page->logText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("接收(")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("：D7 01 01 02 00 03 31 32 33")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("发送(")));
    EXPECT_TRUE(prompts.shown.empty());
}

// The user data goes through the monitor as the raw frames on the line, both ways.
TEST_F(TestPageSimTest, TheExchangeShowsInTheMonitorAsRawFrames) {
    // The monitor is built before the send so that it is there for both directions of the
    // exchange.
    MonitorPage monitor(*session, nullptr);
    monitor.show();
    open(3, false);  // GPRS大包传输
    box("Text6")->setText(QStringLiteral("258"));
    box("Text7")->setText(QString());
    box("Text2")->setText(QStringLiteral("31 32 33"));
    click("Command1");
    ASSERT_TRUE(waitForData(QStringLiteral("31 32 33")));
    const QString frame = QStringLiteral("D7 01 01 02 00 03 31 32 33");
    QStringList directions;
    ASSERT_TRUE(test::waitUntil([&] {
        // The condition runs again on each poll, so the list has to start empty or the same lines
        // would be counted repeatedly.
        directions.clear();
        for (const QString& line : monitor.shownLines()) {
            const QStringList columns = line.split(QLatin1Char('\t'));
            // The columns are separated by tabs, with the direction at index 1 and the frame at
            // index 2. value() gives an empty string for a missing column, so shorter lines are
            // simply passed over.
            if (columns.value(2) == frame) directions << columns.value(1);
        }
        return directions.size() == 2;
    })) << monitor.shownLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(directions, (QStringList{QStringLiteral("发"), QStringLiteral("收")}));
}

TEST_F(TestPageSimTest, PassiveReceiveRequestFetchesTheHeldData) {
    open(3, true);
    // The module's own passive address is set to 7, and both address fields must name it: Text8
    // for the data sent, Text9 for the request that fetches it.
    module.setValue(QStringLiteral("000E02"), QByteArray::fromHex("0007"));
    box("Text8")->setText(QStringLiteral("7"));
    box("Text9")->setText(QStringLiteral("7"));
    box("Text2")->setText(QStringLiteral("41 42"));
    click("Command1");
    test::pump(400);  // held by the module: nothing comes back on its own
    EXPECT_TRUE(box("Text3")->text().isEmpty());
    // The empty receive field does not mean the send was lost: the module has it and waits to be
    // asked.
    EXPECT_EQ(module.userData().size(), 1);

    click("Command3");
    ASSERT_TRUE(waitForData(QStringLiteral("41 42"))) << page->logText().toStdString();
    EXPECT_EQ(box("Text9")->text(), QStringLiteral("7"));
    EXPECT_EQ(box("Text7")->text(), QStringLiteral("1"));
    EXPECT_TRUE(page->logText().startsWith(QStringLiteral("接收(")));
    // In this direction the length after the address counts the whole inner frame: 00 08 is the
    // six bytes of the D7 head plus two data bytes.
    EXPECT_TRUE(page->logText()
                    .section(QStringLiteral("\r\n"), 0, 0)
                    .endsWith(QStringLiteral("：24 00 07 00 08 D7 01 00 01 00 02 41 42")));
}

// Every envelope the page builds is one the module takes, and what it sends back the page
// unwraps again: the round trip in each mode, active and passive.
TEST_F(TestPageSimTest, EveryModeRoundTrip) {
    // The index is the mode code. Modes with several kinds in their list appear more than once,
    // and each kind named here is an SMS kind, which the checks below rely on.
    const struct {
        int mode;
        const char* kind;  // nullptr: the list's first entry
    } cases[] = {{0, nullptr},       {1, nullptr},       {2, nullptr}, {3, nullptr},       {4, nullptr},
                 {5, "短信格式7位"}, {5, "短信格式8位"}, {6, nullptr}, {6, "短信格式8位"}, {7, nullptr},
                 {7, "短信格式7位"}, {8, nullptr},       {9, nullptr}};
    for (const auto& c : cases) {
        for (bool passive : {false, true}) {
            open(c.mode, passive);
            const std::string what = AppModeTexts().value(c.mode).toStdString() + (c.kind ? c.kind : "") +
                                     (passive ? " passive" : " active");
            auto* kinds = page->findChild<QComboBox*>(QStringLiteral("Combo1"));
            if (c.kind) kinds->setCurrentIndex(kinds->findText(QString::fromUtf8(c.kind)));
            // Phone and identity are filled in for every mode; the page picks what its envelope
            // needs. 4660 is 12 34 in hex, two different bytes.
            box("Text4")->setText(QStringLiteral("13912345678"));
            box("Text6")->setText(QStringLiteral("4660"));
            box("Text2")->setText(QStringLiteral("0A 0B 0C"));
            click("Command1");
            // In passive mode the module holds the data, so a request has to follow the send
            // before anything comes back.
            if (passive) click("Command3");
            EXPECT_TRUE(waitForData(QStringLiteral("0A 0B 0C"))) << what << ": " << page->logText().toStdString();
            const bool phone = c.kind != nullptr;
            // Modes 2, 3 and 7 carry an identity address, but mode 7 does so only with its first
            // entry; with an SMS kind it carries the phone number instead.
            const bool identity = !phone && (c.mode == 2 || c.mode == 3 || c.mode == 7);
            if (phone) {
                EXPECT_EQ(box("Text5")->text(), QStringLiteral("13912345678")) << what;
                EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("Combo2"))->currentText(),
                          QString::fromUtf8(c.kind))
                    << what;
            }
            if (identity) {
                EXPECT_EQ(box("Text7")->text(), QStringLiteral("4660")) << what;
            }
            EXPECT_TRUE(prompts.shown.empty()) << what;
            // The next round needs a new page, both for the layout of its mode and because old
            // text in Text3 would satisfy the wait at once.
            delete page.data();
        }
    }
}

}  // namespace
}  // namespace kt83
