/*
 * Drives the main window's write-all and factory reset through their menu actions and checks the
 * frames, the stored texts, the prompts and the page marks that result. The fixture runs the tool
 * on a manual clock: a test advances the time, takes a frame off the line and answers it as the
 * module would, and that answer lets the next entry go out. Values come from a parameter table,
 * from a file opened through scripted dialogs, or from edits in page fields, which stay marked
 * until a write-all accepts them. Tests that attach no port cover the other path, where edits are
 * stored and nothing is sent.
 */
#include "pages/write_all.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "link/port_discovery.h"
#include "link/session.h"
#include "pages/overview_page.h"
#include "pages/settings_page.h"
#include "pages/setup_wizard.h"
#include "paramfile/param_file.h"
#include "paramfile/param_file_commands.h"
#include "platform/file_dialogs.h"
#include "platform/timer.h"
#include "protocol/frame.h"
#include "protocol/registry.h"
#include "shell/busy_prompt.h"
#include "shell/main_window.h"
#include "support/frames.h"
#include "support/module_line.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

using test::child;

// The identifiers in the order they must appear on the line. This list and the slot list below are
// read by the same index: entry 7 is 000804 and slot 13, which FullTable fills with "a.example". A
// change to one needs the same change in the other.
const char* const kWriteAllIds[kWriteAllCount] = {
    "000451", "000452", "000453", "000454", "000801", "000802", "000803", "000804", "000805", "000806", "000807",
    "000808", "00080B", "00080C", "00080D", "00080E", "000813", "000D01", "000D03", "000E00", "000E01", "000E02",
    "000F02", "000F03", "000F04", "000F05", "000F06", "000F07", "000F08", "000F09", "000F0A", "000F0B", "000F0C"};
const int kWriteAllSlots[kWriteAllCount] = {4,  5,  6,  7,  10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 28,
                                            29, 31, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48};

// Stands in for the file dialogs. Opening and saving draw on one queue, so answers must be queued
// in the order the dialogs will ask, and an empty queue answers with no file.
class OpenDialogs : public FileDialogs {
public:
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override { return next(); }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override { return next(); }
    std::deque<QString> answers;

private:
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        // Copied before the pop, which destroys the element the reference points to.
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
};

// A table every write-all entry can encode.
ParamTable FullTable() {
    // Starts from the texts of a new RunState, so slots missing from the list below keep their
    // initial text. Slot 31 holds its number as eight hex digits: "000001F4" is 500.
    ParamTable t = RunState().paramText;
    const std::pair<int, const char*> values[] = {{4, "开启"},
                                                  {5, "3"},
                                                  {6, "2"},
                                                  {7, "4E2D"},
                                                  {10, "UDP"},
                                                  {11, "10.0.0.1"},
                                                  {12, "5000"},
                                                  {13, "a.example"},
                                                  {14, "主备通道"},
                                                  {15, "10.0.0.2"},
                                                  {16, "5001"},
                                                  {17, "b.example"},
                                                  {20, "3"},
                                                  {21, "10"},
                                                  {22, "5"},
                                                  {23, "60"},
                                                  {28, "自建"},
                                                  {29, "300"},
                                                  {31, "000001F4"},
                                                  {35, "009600E,8,1"},
                                                  {36, "开启"},
                                                  {37, "17"},
                                                  {38, "GPRS透明智能"},
                                                  {39, "1234"},
                                                  {40, "1"},
                                                  {41, "4"},
                                                  {42, "10"},
                                                  {43, "BCD"},
                                                  {44, "13800000000"},
                                                  {45, "开启"},
                                                  {46, "关闭"},
                                                  {47, "开启"},
                                                  {48, "关闭"}};
    for (const auto& [slot, text] : values) t[slot] = QString::fromUtf8(text);
    return t;
}

// The main window on the test clock, no connect dialog; a pseudo-terminal as the module's line
// when a test attaches one.
class WriteAllTest : public ::testing::Test {
protected:
    // The session comes first because the window is built on a reference to it. The dialogs are
    // replaced before a test can trigger an action that would open a real one, and the quit action
    // does nothing, so the test process keeps running.
    void SetUp() override {
        session = std::make_unique<Session>(prompts, &clock);
        BuildConnectTables(session->state, {});
        window = std::make_unique<MainWindow>(*session);
        window->setFileDialogs(&dialogs);
        window->setQuitAction([] {});
        window->show();
    }
    // The window goes first, while the session it refers to still exists.
    void TearDown() override {
        window.reset();
        session.reset();
    }
    void attachPort() {
        line = std::make_unique<test::ModuleLine>(*session, clock, 11);
        ASSERT_TRUE(line->ok());
    }
    // This does not move the manual clock. Where a frame waits for the send timer, the test has to
    // advance the clock before asking for it.
    QByteArray sent(int ms = 300) { return line->sent(ms); }
    void reply(const QByteArray& bytes) { ASSERT_TRUE(line->reply(bytes)); }
    // Writes a parameter file holding the table and opens it as the user would.
    void openFile(const ParamTable& table) { openFileBytes(WithParamSlots(QByteArray(), table)); }
    // Writes the bytes as they are, so a test can also open a file in another encoding. A second
    // call in the same test overwrites the first file under the same name.
    void openFileBytes(const QByteArray& bytes) {
        path = dir.filePath(QStringLiteral("SN012C.KT83"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // The answer has to be queued before the trigger, since the dialog is asked while the
        // action runs.
        dialogs.answers.push_back(path);
        window->findChild<QAction*>(QStringLiteral("sOpenFile"))->trigger();
        ASSERT_EQ(session->state.paramFilePath, path);
    }
    // Shows the page as well as returning it. Tests that care whether a page is visible use the
    // window's settingsPage instead.
    SettingsPage* page(PageKind kind) { return window->showSettingsPage(kind); }
    // Goes through the action, as the user does. Triggering a disabled action does nothing, so a
    // call made while a sequence is running starts no second write-all.
    void writeAll() { window->findChild<QAction*>(QStringLiteral("sSetAll"))->trigger(); }
    // The module's acknowledgement of a write: its identifier and sub-code, reply code 03.
    static QByteArray ack(const QByteArray& frame) { return test::ReplyTo(frame); }
    // Takes the write frames off the line as the module, acknowledging each, until the tool sends
    // no more: (ParamId, value bytes) in the order they went out. Also kept for bytes().
    std::vector<std::pair<QString, QByteArray>> takeWrites() {
        std::vector<std::pair<QString, QByteArray>> out;
        for (;;) {
            // Ten milliseconds let the send timer fire once. Each acknowledgement below makes the
            // next entry due, so one pass of the loop handles one entry.
            clock.advance(10);
            const QByteArray frame = line->nextFrame(100);
            // Fewer bytes than a frame head mean that nothing more arrived within the wait, which
            // is how the end of the sequence is noticed.
            if (frame.size() < test::kFrameHeadSize) break;
            out.emplace_back(test::ParamIdOf(frame), test::ValueOf(frame));
            reply(ack(frame));
        }
        // Replaces the earlier record, so bytes() answers for the latest run and not for a mixture
        // of runs.
        written = out;
        return out;
    }
    // Write-all run to its end against a module that acknowledges every write.
    std::vector<std::pair<QString, QByteArray>> writeAllOnTheLine() {
        // The line is attached once and kept, so a test can run write-all several times on the
        // same port.
        if (!line) attachPort();
        writeAll();
        return takeWrites();
    }
    // The value bytes the module received for a ParamId in the last write-all on the line.
    QByteArray bytes(const char* id) const {
        for (const auto& [paramId, value] : written)
            if (paramId == QLatin1String(id)) return value;
        // Callers compare the hex form, and the hex of this text equals none of their expected
        // values, so a parameter that was not sent fails the comparison.
        return "<none>";
    }

    QTemporaryDir dir;
    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    OpenDialogs dialogs;
    // The clock and the prompts are declared before the session, which is constructed with both,
    // so they exist before it and outlast it.
    ManualClock clock;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<test::ModuleLine> line;
    std::vector<std::pair<QString, QByteArray>> written;
    QString path;
};

TEST_F(WriteAllTest, AfterOpeningAFileEveryPageIsRefreshedAndTheSlotTextsAreWrittenInOrder) {
    // Pages opened before the file, with their load defaults, do not count as edits.
    for (PageKind kind : kAllPages) page(kind);
    window->findChild<QAction*>(QStringLiteral("sSetWizard"))->trigger();
    ASSERT_NE(window->wizard().step1(), nullptr);
    EXPECT_TRUE(window->wizard().step1()->isMaximized());
    WizardModeStep* step2 = window->wizard().step2();
    WizardGprsStep* step3 = window->wizard().step3();
    const ParamTable table = FullTable();
    openFile(table);
    // The file refreshes both wizard steps too.
    EXPECT_EQ(child<QComboBox>(step2, "Combo1")->currentText(), QStringLiteral("GPRS透明智能"));
    EXPECT_EQ(child<QLineEdit>(step3, "Text1")->text(), QStringLiteral("300"));
    EXPECT_EQ(window->panelText(StatusPanel::Source), QStringLiteral("参数来源：文件 SN012C"));
    EXPECT_EQ(child<QLineEdit>(window->settingsPage(PageKind::Gprs), "Text7")->text(), QStringLiteral("10.0.0.1"));
    // The pages still carry no marks here, so what goes out must be the file's texts and not the
    // defaults the pages loaded earlier.
    const auto sentWrites = writeAllOnTheLine();
    ASSERT_EQ(sentWrites.size(), size_t(kWriteAllCount));
    for (int i = 0; i < kWriteAllCount; ++i) {
        const QString id = QLatin1String(kWriteAllIds[i]);
        EXPECT_EQ(sentWrites[i].first, id) << i;
        // The expected bytes come from the same encoder the tool can use, so this loop proves the
        // order and the choice of slot. Fixed byte values are checked in the tests below.
        EXPECT_EQ(sentWrites[i].second.toHex(), EncodeValue(id, table[kWriteAllSlots[i]]).value_or("<none>").toHex())
            << kWriteAllIds[i];
    }
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(WriteAllTest, WritesEachEntryOnTheWireAndHidesThePromptWhenDone) {
    attachPort();
    session->state.paramText = FullTable();
    writeAll();
    EXPECT_TRUE(session->state.paramChanged);
    ASSERT_NE(window->busyPrompt(), nullptr);
    // The prompt must be up as soon as the command returns, before the clock has moved and the
    // first frame has been taken.
    EXPECT_TRUE(window->busyPrompt()->isVisible());
    const auto sentWrites = takeWrites();
    ASSERT_EQ(sentWrites.size(), size_t(kWriteAllCount));
    for (int i = 0; i < kWriteAllCount; ++i) {
        const QString id = QLatin1String(kWriteAllIds[i]);
        EXPECT_EQ(sentWrites[i].first, id) << i;
        // The domain name is compared after the loop with bytes spelled out by hand instead of the
        // encoder's result: 09 for the length, then the nine characters of "a.example".
        if (id != QLatin1String("000804")) {
            EXPECT_EQ(sentWrites[i].second.toHex(),
                      EncodeValue(id, FullTable()[kWriteAllSlots[i]]).value_or("").toHex())
                << kWriteAllIds[i];
        }
    }
    EXPECT_FALSE(window->busyPrompt()->isVisible());
    EXPECT_TRUE(prompts.shown.empty());
    // The domain name goes out byte for byte as typed.
    EXPECT_EQ(bytes("000804").toHex(), QByteArray("09") + QByteArray("a.example").toHex());
}

TEST_F(WriteAllTest, MarkedFieldsAreTakenFromTheirPages) {
    session->state.paramText = FullTable();
    SettingsPage* gprs = page(PageKind::Gprs);
    SettingsPage* address = page(PageKind::SerialAddress);
    SettingsPage* serial = page(PageKind::SerialChannel);
    struct Case {
        std::function<void()> edit;
        const char* id;
        int slot;
        const char* slotText;
        const char* bytesHex;
    };
    // The cases run one after another on the same session, so earlier edits stay in the table and
    // each case checks just its own slot and bytes. "90" in Text4 must be stored as "90" and sent
    // as 5a. Text3 takes a decimal number but its slot holds hex, so "500" must become "000001F4",
    // not "500".
    const Case cases[] = {
        {[&] { child<QLineEdit>(gprs, "Text4")->setText(QStringLiteral("90")); }, "00080E", 23, "90", "5a"},
        {[&] { child<QLineEdit>(gprs, "Text5")->setText(QStringLiteral("7")); }, "00080D", 22, "7", "07"},
        {[&] { child<QComboBox>(address, "Combo1")->setCurrentText(QStringLiteral("GPRS格式传输")); }, "000F02", 38,
         "GPRS格式传输", "02"},
        {[&] { child<QComboBox>(address, "Combo1")->setCurrentText(QStringLiteral("GPRS大包传输")); }, "000F02", 38,
         "GPRS大包传输", "03"},
        {[&] { child<QComboBox>(address, "Combo1")->setCurrentText(QStringLiteral("GPRS透明固定")); }, "000F02", 38,
         "GPRS透明固定", "09"},
        {[&] { child<QRadioButton>(gprs, "Option1")->setChecked(true); }, "000813", 28, "自建", "00"},
        {[&] { child<QRadioButton>(gprs, "Option2")->setChecked(true); }, "000813", 28, "澄岚", "01"},
        {[&] { child<QLineEdit>(gprs, "Text3")->setText(QStringLiteral("500")); }, "000D03", 31, "000001F4",
         "000001f4"},
        // The serial page was shown but left unchanged: the slot's bytes, not its lists'.
        {[] {}, "000E00", 35, "009600E,8,1", "0206"},
    };
    for (const Case& c : cases) {
        prompts.shown.clear();
        c.edit();
        writeAllOnTheLine();
        EXPECT_EQ(session->state.paramText[c.slot], QString::fromUtf8(c.slotText)) << c.id;
        EXPECT_EQ(bytes(c.id).toHex(), QByteArray(c.bytesHex)) << c.id;
        EXPECT_TRUE(prompts.shown.empty()) << c.id;
        // A write-all that was accepted clears the marks on every page, so the next case starts
        // with its own edit as the only one.
        for (PageKind kind : kAllPages) EXPECT_FALSE(window->settingsPage(kind)->anyMarked());
    }
    // The first public server leaves the server kind as it was.
    child<QRadioButton>(gprs, "Option3")->setChecked(true);
    writeAll();
    // This text was left by the Option2 case. The frames are not taken off the line here, because
    // the edits are already in the table when the command returns.
    EXPECT_EQ(session->state.paramText[slot::ServerType], QStringLiteral("澄岚"));
    EXPECT_EQ(child<QComboBox>(serial, "Combo2")->currentText(), QStringLiteral("9600"));
}

TEST_F(WriteAllTest, GroupNumberOutOfRangeBecomesZeroWithItsMessage) {
    session->state.paramText = FullTable();
    SettingsPage* gprs = page(PageKind::Gprs);
    // One more than 4294967295, the largest value of 32 bits. Unlike the fields in the next test,
    // this one does not stop the command: it is replaced by 0 in the box and in the slot, and the
    // write-all goes on with the zero.
    child<QLineEdit>(gprs, "Text3")->setText(QStringLiteral("4294967296"));
    writeAllOnTheLine();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("数组的有效值应在0到4294967295之间！\n\r组号将被设置为0!")});
    EXPECT_EQ(child<QLineEdit>(gprs, "Text3")->text(), QStringLiteral("0"));
    EXPECT_EQ(session->state.paramText[slot::GroupNumber], QStringLiteral("00000000"));
    EXPECT_EQ(bytes("000D03").toHex(), QByteArray("00000000"));
}

TEST_F(WriteAllTest, AFieldThatCannotBeEncodedIsRefusedAndNothingChanges) {
    attachPort();
    const ParamTable table = FullTable();
    session->state.paramText = table;
    SettingsPage* gprs = page(PageKind::Gprs);
    const struct {
        const char* control;
        const char* text;
        const char* message;
    } cases[] = {
        {"Text6", "70000", "主端口应在0到65535之间！"},
        {"Text7", "10.0.0", "主服务IP应为四段0到255之间的数字，如192.168.1.10！"},
        {"Text13", "x", "注册失败次数应在0到255之间！"},
        {"Text10", "a中b", "主域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！"},
    };
    for (const auto& c : cases) {
        prompts.shown.clear();
        session->state.paramText = table;
        auto* box = child<QLineEdit>(gprs, c.control);
        // Setting a text that a box already holds signals no change. Going through "1" first makes
        // sure that the text under test arrives as an edit and marks the box.
        box->setText(QStringLiteral("1"));
        box->setText(QLatin1String(c.text));
        writeAll();
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)}) << c.control;
        // The whole table is compared, so a refusal that had already stored some other field would
        // show up as well. The mark has to stay, because the edit is still waiting to be written.
        EXPECT_EQ(session->state.paramText, table) << c.control;
        EXPECT_TRUE(gprs->isMarked(box)) << c.control;
        // Ten times the delay of the send timer, so a write-all that had started after all would
        // have sent its first frame by now.
        clock.advance(100);
        EXPECT_TRUE(sent(50).isEmpty()) << c.control;
        box->setText(table[11]);  // leave a good value behind for the next case
        // Without this the box would stay marked and the next case's write-all would take it up
        // too.
        gprs->clearMarks();
    }
    // An IP text from the file that is not a dotted address is refused too.
    ParamTable bad = table;
    // This text sits in the table and in no edited field. With the port open, unmarked entries are
    // checked too, since all of them are about to be sent.
    bad[15] = QStringLiteral("none");
    session->state.paramText = bad;
    prompts.shown.clear();
    writeAll();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("备服务IP应为四段0到255之间的数字，如192.168.1.10！")});

    // An empty domain name is one the module takes: no refusal, write-all starts.
    session->state.paramText = table;
    prompts.shown.clear();
    auto* domain = child<QLineEdit>(gprs, "Text10");
    domain->setText(QString());
    // Without the mark, write-all would use the slot's "a.example", and the check for an empty
    // name would test nothing.
    ASSERT_TRUE(gprs->isMarked(domain));
    writeAll();
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_EQ(takeWrites().size(), size_t(kWriteAllCount));
    // An empty name is sent as a length of zero with nothing after it.
    EXPECT_EQ(bytes("000804").toHex(), QByteArray("00"));
}

TEST_F(WriteAllTest, FileTextsThatCannotBeWrittenAreRefusedBeforeAnythingIsSent) {
    attachPort();
    const ParamTable good = FullTable();
    ParamTable utf8Read = good;  // what a UTF-8 file reads as: not the texts that were meant
    const struct {
        const char* name;
        int slot;
        QString text;
        QString message;
    } cases[] = {
        {"serial setting empty", 35, QString(), QStringLiteral("波特率应为六位波特率加格式，如009600N,8,1！")},
        {"serial setting as the page writes it", 35, QStringLiteral("009600,N,8,1"),
         QStringLiteral("波特率应为六位波特率加格式，如009600N,8,1！")},
        {"switch in English", 36, QStringLiteral("on"), QStringLiteral("被动模式应为以下之一：开启、关闭！")},
        {"mode not in the list", 38, QStringLiteral("GPRS-smart"),
         QStringLiteral("串口地址模式应为以下之一：GPRS透明回传、GPRS透明智能、GPRS格式传输、GPRS大包传输、"
                        "短信透明传输、短信格式传输、并存透明传输、并存格式传输、GPRS透明智能2、GPRS透明固定！")},
        {"thirteen hex digits", 7, QStringLiteral("4E2D6587A1B2C"),
         QStringLiteral("识别内容应为0、2、4、6或8位十六进制数字！")},
    };
    for (const auto& c : cases) {
        // Each pass spoils one slot of an otherwise good table, so exactly one message is
        // expected. The table goes through a real file, which also shows that opening accepts such
        // texts and that the refusal comes from write-all.
        SCOPED_TRACE(c.name);
        ParamTable bad = good;
        bad[c.slot] = c.text;
        openFile(bad);
        prompts.shown.clear();
        writeAll();
        EXPECT_EQ(prompts.texts(), QStringList{c.message});
        // The refused text stays in the table as it was read; write-all does not correct it.
        EXPECT_EQ(session->state.paramText, bad);
        clock.advance(100);
        EXPECT_TRUE(sent(50).isEmpty());
    }

    // Chinese texts saved as UTF-8 by another editor: the refusal says how the file was saved.
    QByteArray utf8 = "[KT83]\r\n";
    // Built by hand, one "number=text" line for each slot, so that the Chinese texts are stored as
    // UTF-8 bytes. The file that write-all saves holds them in GB2312.
    for (int n = 0; n < kParamSlotCount; ++n) utf8 += QByteArray::number(n) + '=' + good[n].toUtf8() + "\r\n";
    openFileBytes(utf8);
    prompts.shown.clear();
    writeAll();
    // Stops the test before the indexing below if there was no prompt.
    ASSERT_EQ(prompts.shown.size(), 1u);
    // Slot 4 belongs to the first entry and its text is Chinese, so it is the first to be misread
    // and the one the message names. The note on the encoding follows after a line break.
    EXPECT_TRUE(prompts.shown[0].text.startsWith(QStringLiteral("安全策略使能应为以下之一：开启、关闭！")))
        << prompts.shown[0].text.toStdString();
    EXPECT_TRUE(prompts.shown[0].text.endsWith(QStringLiteral("！\n参数文件似为UTF-8编码，应以GB2312编码保存！")))
        << prompts.shown[0].text.toStdString();
    clock.advance(100);
    EXPECT_TRUE(sent(50).isEmpty());
}

TEST_F(WriteAllTest, PagesThatWriteAllCreatesStayHidden) {
    // After a full read, with only the overview open.
    attachPort();
    session->state.paramText = FullTable();
    window->showOverview();
    QApplication::setActiveWindow(window.get());
    // The first round has write-all create the pages; the second finds them already there. They
    // must stay hidden in both.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        writeAll();
        for (int i = 0; i < kWriteAllCount; ++i) {
            clock.advance(10);
            const QByteArray frame = sent();
            ASSERT_FALSE(frame.isEmpty()) << i;
            reply(ack(frame));
        }
        // One more step after the last acknowledgement lets the sequence find that nothing is left
        // and take the prompt down.
        clock.advance(10);
        EXPECT_FALSE(window->busyPrompt()->isVisible());
        EXPECT_TRUE(prompts.shown.empty());
        // The desktop gives the frame back its focus when the prompt goes.
        QApplication::setActiveWindow(window.get());
        // Delivers the pending activation events, so that a page wrongly brought up by them would
        // be visible to the checks below.
        QCoreApplication::processEvents();
        for (PageKind kind : kAllPages) {
            SettingsPage* created = window->settingsPage(kind);
            ASSERT_NE(created, nullptr);
            EXPECT_FALSE(created->isVisible()) << created->objectName().toStdString();
        }
        EXPECT_EQ(window->mdiArea()->activeSubWindow(), static_cast<QMdiSubWindow*>(window->overviewPage()));
        // Where the area turns when the frame gets the focus back without an active window.
        EXPECT_EQ(window->mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder).last(),
                  static_cast<QMdiSubWindow*>(window->overviewPage()));
    }
    // The page commands still show them.
    window->findChild<QAction*>(QStringLiteral("sBasic"))->trigger();
    EXPECT_TRUE(window->settingsPage(PageKind::Basic)->isVisible());
}

TEST_F(WriteAllTest, ClosedPortChecksOnlyTheMarkedFieldsAndStoresTheEdits) {
    // As after 直接进入 without a file: the slots are empty, nothing can be sent.
    window->showOverview();
    // Two marked fields on an otherwise empty table. If all slots were checked here, as they are
    // on an open port, the empty serial setting in slot 35 alone would bring a refusal.
    SettingsPage* gprs = page(PageKind::Gprs);
    child<QLineEdit>(gprs, "Text1")->setText(QStringLiteral("301"));
    child<QLineEdit>(gprs, "Text4")->setText(QStringLiteral("90"));
    writeAll();
    EXPECT_TRUE(prompts.shown.empty()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(session->state.paramText[slot::IdentityAddress], QStringLiteral("301"));
    EXPECT_EQ(session->state.paramText[slot::Heartbeat], QStringLiteral("90"));
    // The unmarked fields of the page are not copied into the table, so this slot stays empty.
    EXPECT_EQ(session->state.paramText[slot::SmsStart], QString());
    EXPECT_FALSE(gprs->anyMarked());
    // The overview is shown again so that it displays the text just stored from the other page.
    window->showOverview();
    EXPECT_EQ(child<QLineEdit>(window->overviewPage(), "Text23")->text(), QStringLiteral("301"));
    // No write-all was started on the closed port: it stays offered (a running one withholds it),
    // and no time-out ever reports one.
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("sSetAll"))->isEnabled());
    // Far longer than a write-all needs to give up on a silent module, which takes 2040 ms in the
    // test with four sends.
    clock.advance(10000);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.texts().join('|').toStdString();

    // A marked text that cannot be encoded is still refused, and nothing is stored.
    gprs = page(PageKind::Gprs);
    // The value has to fit in one byte, so 300 is refused. The 90 stored by the first half must
    // survive, and the mark must stay.
    child<QLineEdit>(gprs, "Text4")->setText(QStringLiteral("300"));
    writeAll();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("心跳时间应在0到255之间！")});
    EXPECT_EQ(session->state.paramText[slot::Heartbeat], QStringLiteral("90"));
    EXPECT_TRUE(gprs->anyMarked());
}

TEST_F(WriteAllTest, ClosedPortSavesTheFileClearsTheMarksAndSendsNothing) {
    openFile(FullTable());
    SettingsPage* basic = page(PageKind::Basic);
    // Slot 48 is off in the opened file, so checking the box is a real edit and leaves a mark.
    child<QCheckBox>(basic, "Check2")->setChecked(true);
    ASSERT_TRUE(basic->anyMarked());
    writeAll();
    EXPECT_FALSE(basic->anyMarked());
    EXPECT_EQ(session->state.paramText[slot::EchoTest], QStringLiteral("开启"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read back from disk, this shows that the edit reached the file and not just the table.
    EXPECT_TRUE(f.readAll().contains("48=\xBF\xAA\xC6\xF4\r\n"));  // 开启 in GB2312
    // No write-all was started on the closed port: it stays offered (a running one withholds it),
    // and no time-out ever reports one.
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("sSetAll"))->isEnabled());
    // The prompt may not have been created at all on this path, so a null pointer is accepted as
    // well as a hidden one.
    EXPECT_TRUE(window->busyPrompt() == nullptr || !window->busyPrompt()->isVisible());
    clock.advance(10000);
    EXPECT_TRUE(prompts.shown.empty());
    // With a port open the same command sets this flag; here nothing was sent to the module.
    EXPECT_FALSE(session->state.paramChanged);
}

TEST_F(WriteAllTest, SilentModuleGetsFourSendsThenSetFailed) {
    attachPort();
    session->state.paramText = FullTable();
    writeAll();
    // The first entry is the switch in slot 4, whose "开启" is sent as 01. The repeats must equal
    // this frame exactly.
    const QByteArray first = WriteRequest(QStringLiteral("000451"), QByteArray::fromHex("01"));
    // Each 500 ms time-out re-arms the 10 ms send timer: sends at 10, 520, 1030 and 1540 ms.
    for (int send = 0; send < 4; ++send) {
        clock.advance(send == 0 ? 10 : 510);
        EXPECT_EQ(sent(), first) << send;
    }
    // The fourth send was at 1540 ms, so its time-out falls at 2040 ms. Stopping at 2039 ms shows
    // that the message does not come early.
    clock.advance(499);
    EXPECT_TRUE(prompts.shown.empty());
    clock.advance(1);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("设置失败！")});
    EXPECT_FALSE(window->busyPrompt()->isVisible());
    // A late acknowledgement resumes with the next entry.
    reply(test::ReplyFrame("000451"));
    clock.advance(10);
    // The failure message does not reset the position in the list, so the run goes on with the
    // second entry, whose "3" is sent as 03, and does not start over.
    EXPECT_EQ(sent(), WriteRequest(QStringLiteral("000452"), QByteArray::fromHex("03")));
}

TEST_F(WriteAllTest, FactoryResetAsksThenSendsExactlyOneFrame) {
    // No port is open yet, so the command warns at once and does not ask for confirmation.
    window->findChild<QAction*>(QStringLiteral("mReSet"))->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("警告，未打开串口！")});
    attachPort();
    prompts.shown.clear();
    // Used up in order: the first reset is cancelled, the second confirmed.
    prompts.confirmAnswers = {Prompts::Answer::Cancel, Prompts::Answer::Ok};
    window->findChild<QAction*>(QStringLiteral("mReSet"))->trigger();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("是否需要将模块恢复出厂设置！"));
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("警告！"));
    // After the cancel nothing may be on the line, and the parameters must not count as changed.
    EXPECT_TRUE(sent(100).isEmpty());
    EXPECT_FALSE(session->state.paramChanged);
    window->findChild<QAction*>(QStringLiteral("mReSet"))->trigger();
    EXPECT_EQ(sent(), test::WriteFrame("000020"));
    EXPECT_TRUE(session->state.paramChanged);
    // No acknowledgement is given. Unlike the entries of write-all, the reset is not repeated and
    // reports no failure, so the two prompts are the two questions.
    clock.advance(5000);
    EXPECT_TRUE(sent(100).isEmpty());
    EXPECT_EQ(prompts.shown.size(), 2u);
}

// Seen: a module that acknowledged the reset right after a page's set made the window show the
// set's "参数设置完成！" a second time.
TEST_F(WriteAllTest, TheResetsAcknowledgementIsNotTakenForTheLastSetsReply) {
    // A page's set is run to its end first: two writes, each acknowledged, then the message. This
    // leaves a finished set whose last reply could be confused with the reset's.
    attachPort();
    SettingsPage* serial = page(PageKind::SerialChannel);
    child<QRadioButton>(serial, "Option1")->setChecked(true);
    child<QPushButton>(serial, "Command3")->click();
    clock.advance(50);
    EXPECT_EQ(sent(), WriteRequest(QStringLiteral("000E00"), QByteArray::fromHex("0006")));
    reply(test::ReplyFrame("000E00", "0006"));
    clock.advance(50);
    EXPECT_EQ(sent(), WriteRequest(QStringLiteral("000E01"), QByteArray::fromHex("00")));
    reply(test::ReplyFrame("000E01", "00"));
    clock.advance(50);
    ASSERT_EQ(prompts.texts(), QStringList{QStringLiteral("参数设置完成！")});

    prompts.confirmAnswers = {Prompts::Answer::Ok};
    window->findChild<QAction*>(QStringLiteral("mReSet"))->trigger();
    EXPECT_EQ(sent(), test::WriteFrame("000020"));
    reply(test::ReplyFrame("000020"));
    // A late duplicate of the set's last acknowledgement does not count either.
    reply(test::ReplyFrame("000E01", "00"));
    // Long enough for a delayed reaction to either reply. The completion message must still be
    // there once, followed by the question about the reset.
    clock.advance(2000);
    EXPECT_EQ(prompts.texts(),
              (QStringList{QStringLiteral("参数设置完成！"), QStringLiteral("是否需要将模块恢复出厂设置！")}));
    EXPECT_TRUE(sent(100).isEmpty());
}

// Ctrl+A in a text box selects its text, as everywhere on the desktop (writing every parameter by
// accident would be far worse); elsewhere it is write-all.
TEST_F(WriteAllTest, CtrlAInATextBoxSelectsItsTextInsteadOfWritingAll) {
    SettingsPage* gprs = page(PageKind::Gprs);
    window->activateWindow();
    // Key focus and shortcuts depend on the active window, so it is set here without waiting for
    // the desktop.
    QApplication::setActiveWindow(window.get());
    // Counts how often the action fires. No port is attached in this test, so the one time it does
    // fire sends nothing.
    QSignalSpy writeAll(window->findChild<QAction*>(QStringLiteral("sSetAll")), &QAction::triggered);
    auto* edit = gprs->findChild<QLineEdit*>(QStringLiteral("Text3"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("5000"));
    edit->setFocus();
    // Clears a selection that could already exist, so the selected text checked below can only
    // come from the key.
    edit->deselect();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("5000"));
    EXPECT_EQ(writeAll.count(), 0);

    // With the focus on the page itself no text box takes the key, and the shortcut reaches the
    // action.
    gprs->setFocus();
    QTest::keyClick(gprs, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(writeAll.count(), 1);
}

TEST_F(WriteAllTest, WriteAllAndResetAreOfferedOnlyWhileNoSequenceRuns) {
    attachPort();
    QAction* setAll = window->findChild<QAction*>(QStringLiteral("sSetAll"));
    QAction* reset = window->findChild<QAction*>(QStringLiteral("mReSet"));
    SettingsPage* basic = page(PageKind::Basic);
    // A page's read counts as a running sequence too, so both actions are withheld from the moment
    // it starts.
    basic->query();
    EXPECT_FALSE(setAll->isEnabled());
    EXPECT_FALSE(reset->isEnabled());
    // The module stays silent, so the read gives up within this time and reports it. A failed
    // sequence must offer the actions again, just as a finished one would.
    clock.advance(4200);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("读取失败！")});
    EXPECT_TRUE(setAll->isEnabled());
    EXPECT_TRUE(reset->isEnabled());
    // And the pages' buttons while write-all runs.
    session->state.paramText = FullTable();
    // This works because the actions are enabled again. The run is left unfinished on purpose, so
    // that the page's button is checked in the middle of it.
    writeAll();
    EXPECT_FALSE(child<QPushButton>(basic, "Command3")->isEnabled());
}

}  // namespace
}  // namespace kt83
