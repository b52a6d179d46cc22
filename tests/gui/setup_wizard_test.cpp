/*
 * Drives the three-step setup wizard through its widgets and checks what it shows, stores in the
 * session's parameter table and sends to the module. Most tests run on a manual clock: they enter
 * data, click on, advance the clock, then read the frames from the line and answer them by hand,
 * so the interval before a send and the time-outs can be checked to the millisecond. A second
 * fixture runs the same finish in real time against a simulated module and compares the requests
 * it received. A finish checks its input first, then stores and queues the values, and sends the
 * next write after the last one is acknowledged. Tests that loop over cases keep one wizard and
 * session, so they clear the recorded prompts and rewrite the fields between cases.
 */
#include "pages/setup_wizard.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "lib/server.h"
#include "link/session.h"
#include "pages/serial_address_page.h"
#include "platform/timer.h"
#include "protocol/registry.h"
#include "support/frames.h"
#include "support/module_line.h"
#include "support/module_session.h"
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
using test::shown;

// What the user enters on step 2: the mode, the address type and the boxes by name.
struct Step2 {
    QString mode;
    QString type;
    // Boxes that are not listed here are entered as empty, so a case names just the ones it needs.
    std::vector<std::pair<const char*, QString>> boxes;
};
// What the user enters on step 3; option is "Option1" (own server) or "Option2".
struct Step3 {
    QString identity;
    const char* option;
    QString ip, port, domain;
};

// Empties all five boxes before filling the listed ones. Without that, a box left out of the case
// would still hold the text of the case before it, and the checks would run on stale input.
void enter(WizardModeStep* step, const Step2& s) {
    choose(step, "Combo1", s.mode);
    choose(step, "Combo2", s.type);
    for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5"}) box(step, name)->setText(QString());
    for (const auto& [name, text] : s.boxes) box(step, name)->setText(text);
}

// Writes all four boxes whichever option is chosen, so with "Option2" the server boxes are emptied
// although their rows are hidden. The option is clicked rather than set, so that it takes the same
// path as a user's click, including showing or hiding the rows.
void enter(WizardGprsStep* step, const Step3& s) {
    box(step, "Text1")->setText(s.identity);
    child<QRadioButton>(step, s.option)->click();
    box(step, "Text2")->setText(s.ip);
    box(step, "Text3")->setText(s.port);
    box(step, "Text4")->setText(s.domain);
}

// Text1 is the address length, Text2 the start position and Text3 the maximum in a group. In the
// write list they become 000F05=04, 000F04=01 and 000F06=0A, so the length goes out before the
// start although its identifier is higher.
const Step2 kSmart2 = {"GPRS透明智能2", "BCD", {{"Text1", "4"}, {"Text2", "1"}, {"Text3", "10"}}};
const Step3 kOwnServer = {"300", "Option1", "10.0.0.1", "5000", ""};
// This mode has no fields of its own, so it adds one write, 000F02=03. That makes it the short way
// to step 3 for tests that are not about the mode.
const Step2 kLargePackets = {"GPRS大包传输", "", {}};
const Step3 kPublicServer = {"300", "Option2", "", "", ""};

// The wizard in an MDI area on a session whose timers run on the test clock. The port stays
// closed unless a test attaches a pseudo-terminal.
class SetupWizardTest : public ::testing::Test {
protected:
    // The session gets the address of the manual clock, so its timers move only when a test calls
    // advance(). The area is built before the wizard because the wizard is given it.
    void SetUp() override {
        session = std::make_unique<Session>(prompts, &clock);
        area = std::make_unique<QMdiArea>();
        area->resize(900, 650);
        area->show();
        wizard = std::make_unique<SetupWizard>(*session, area.get());
    }
    // Undoes SetUp in reverse: the wizard was handed both the area and the session, so it goes
    // first and the session last.
    void TearDown() override {
        wizard.reset();
        area.reset();
        session.reset();
    }

    WizardWelcomeStep* step1() { return wizard->step1(); }
    WizardModeStep* step2() { return wizard->step2(); }
    WizardGprsStep* step3() { return wizard->step3(); }
    QMdiSubWindow* front() const { return area->currentSubWindow(); }
    // Returns a reference into the live table, so tests use it both to seed values and to read
    // what a finish stored. In a call such as slot(slot::MainIp) the inner name still finds the
    // scope with the constants, because name lookup before :: ignores functions.
    QString& slot(int n) { return session->state.paramText[n]; }

    // Steps 1 and 2 as the user goes through them; the step-2 check must pass.
    WizardGprsStep* reachStep3(const Step2& s) {
        wizard->start();
        click(step1(), "Command1");
        // The fields are entered after step 1 is left, because that click refreshes step 2 from
        // the table and would replace anything typed earlier.
        enter(step2(), s);
        click(step2(), "Command1");
        // EXPECT is used because the ASSERT macros need a function that returns void. The prompt
        // texts are printed with a failure, as they say which check refused the input.
        EXPECT_EQ(front(), step3()) << prompts.texts().join(QLatin1Char(' ')).toStdString();
        return step3();
    }
    // The writes the module receives with their data bytes, each acknowledged, until the tool
    // sends no more: "000F02=03 000D01=012C".
    QString writes() {
        QStringList out;
        for (;;) {
            // The 50 ms are the send timer's interval, so each turn lets one queued write go out.
            // The last turn, which finds no frame, matters too: it gives the sequence the tick in
            // which it reports completion and offers the finish button again, ready for the next
            // case.
            clock.advance(50);
            const QByteArray frame = line->nextFrame(100);
            // No frame, or one too short to hold the frame head, ends the collection.
            if (frame.size() < test::kFrameHeadSize) break;
            // This must be set before acknowledge() below, which builds its reply from it.
            lastSent_ = frame;
            out << test::ParamIdOf(frame) + QLatin1Char('=') +
                       QString::fromLatin1(test::ValueOf(frame).toHex().toUpper());
            acknowledge();
        }
        return out.join(QLatin1Char(' '));
    }

    void attachPort() {
        line = std::make_unique<test::ModuleLine>(*session, clock, 9);
        // A failed ASSERT here leaves attachPort() but not the test that called it; the test is
        // marked as failed and runs on.
        ASSERT_TRUE(line->ok());
    }
    // What the module received; the last frame is kept for acknowledge().
    QByteArray sent(int ms = 300) {
        const QByteArray bytes = line->sent(ms);
        // An empty read keeps the earlier request. A test can therefore check that the line is
        // silent and still acknowledge the last write afterwards, as a late reply would.
        if (!bytes.isEmpty()) lastSent_ = bytes;
        return bytes;
    }
    // The module's acknowledgement of the last request it received, with the quiet time passing
    // on the test clock.
    void acknowledge() {
        // There must have been a request to answer. A test in which nothing was sent has to build
        // its reply from a frame of its own.
        ASSERT_FALSE(lastSent_.isEmpty());
        ASSERT_TRUE(line->reply(test::ReplyTo(lastSent_)));
    }

    test::PrivateRuntimeDir runtime;
    // The prompts and the clock are declared before the session that is given them, so they are
    // also destroyed after it.
    test::ScriptedPrompts prompts;
    ManualClock clock;
    std::unique_ptr<Session> session;
    std::unique_ptr<QMdiArea> area;
    std::unique_ptr<SetupWizard> wizard;
    std::unique_ptr<test::ModuleLine> line;
    QByteArray lastSent_;
};

// --- windows, captions, lists ---------------------------------------------------------------------

TEST_F(SetupWizardTest, StepsOpenMaximisedInFrontAndCloseByHiding) {
    wizard->start();
    // The count is taken before step 2 or step 3 is fetched. Windows join the area as they are
    // needed: at the end of this test there are three, although step 3 was fetched and never
    // brought to the front.
    ASSERT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(front(), step1());
    EXPECT_TRUE(step1()->isMaximized());
    EXPECT_EQ(step1()->windowTitle(), QStringLiteral("设置向导"));
    EXPECT_EQ(child<QGroupBox>(step1(), "Frame1")->title(), QStringLiteral("设置向导"));
    EXPECT_EQ(
        child<QLabel>(step1(), "Label1")->text(),
        QStringLiteral(
            "    本向导可设置模块所需的基本参数，请单击“下一步”继续。若要详细设置某项功能或参数，请点击相关菜单。"));
    EXPECT_EQ(child<QPushButton>(step1(), "Command1")->text(), QStringLiteral("下一步"));

    click(step1(), "Command1");
    EXPECT_EQ(front(), step2());
    EXPECT_TRUE(step2()->isMaximized());
    EXPECT_FALSE(step1()->isHidden());  // the step left stays open behind
    EXPECT_EQ(step2()->windowTitle(), QStringLiteral("设置向导——应用模式"));
    EXPECT_EQ(child<QGroupBox>(step2(), "Frame1")->title(), QStringLiteral("设置向导——应用模式"));
    const std::pair<const char*, QString> captions2[] = {
        {"Label1",
         QStringLiteral("    请在下框中选择模块工作的“串口地址解析的模式”，也就是选择KT83工作的信道类型的方式。")},
        {"Label2", QStringLiteral("串口地址解析的模式：")},
        {"Label3", QStringLiteral("地址类型：")},
        {"Label4", QStringLiteral("地址  长度：")},
        {"Label5", QStringLiteral("开始位置：")},
        {"Label6", QStringLiteral("组内最大数：")},
        {"Label7", QStringLiteral("目标地址：")},
        {"Label8", QStringLiteral("默认手机号：")},
    };
    for (const auto& [name, text] : captions2) EXPECT_EQ(child<QLabel>(step2(), name)->text(), text) << name;
    EXPECT_EQ(child<QPushButton>(step2(), "Command2")->text(), QStringLiteral("上一步"));
    EXPECT_EQ(child<QPushButton>(step2(), "Command1")->text(), QStringLiteral("下一步"));
    // Collects the entries in list order, so the comparisons below fix the order as well as the
    // wording. The order is not the code that is sent: "GPRS透明固定" is second in the list but is
    // written as 09, and "HEX" is first but is written as 01.
    const auto items = [&](const char* list) {
        QStringList out;
        auto* c = child<QComboBox>(step2(), list);
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    };
    EXPECT_EQ(items("Combo1"),
              (QStringList{"GPRS透明回传", "GPRS透明固定", "GPRS透明智能", "GPRS透明智能2", "GPRS格式传输",
                           "GPRS大包传输", "短信透明传输", "短信格式传输", "并存透明传输", "并存格式传输"}));
    EXPECT_EQ(items("Combo2"), (QStringList{"HEX", "ASC", "BCD"}));
    // The table is still empty here, so the refresh on entering step 2 leaves both lists without a
    // selection. With no mode selected, the five boxes and the type list stay hidden.
    EXPECT_EQ(child<QComboBox>(step2(), "Combo1")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(step2(), "Combo2")->currentIndex(), -1);
    EXPECT_EQ(box(step2(), "Text5")->maxLength(), 11);
    for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5"}) {
        EXPECT_EQ(box(step2(), name)->alignment(), Qt::AlignCenter) << name;
        EXPECT_FALSE(shown(step2(), name)) << name;
    }
    EXPECT_FALSE(shown(step2(), "Combo2"));
    EXPECT_TRUE(shown(step2(), "Combo1"));

    click(step2(), "Command2");
    EXPECT_EQ(front(), step1());
    EXPECT_FALSE(step2()->isHidden());

    // Step 3 before it is first shown: the child-window size, the server rows hidden.
    WizardGprsStep* s3 = step3();
    EXPECT_EQ(s3->size(), QSize(785, 500));
    EXPECT_EQ(s3->windowTitle(), QStringLiteral("设置向导——GPRS信道信息"));
    EXPECT_EQ(child<QGroupBox>(s3, "Frame1")->title(), QStringLiteral("设置向导——GPRS信道信息"));
    const std::pair<const char*, QString> captions3[] = {
        {"Label1", QStringLiteral("请在下框中填写模块在工程中的身份地址：")},
        {"Label2", QStringLiteral("服务器组建方式：")},
        {"Label3", QStringLiteral("请在下框中填写模块中心站服务器的网络参数：")},
        {"Label4", QStringLiteral("主服务IP：")},
        {"Label5", QStringLiteral("主端口：")},
        {"Label6", QStringLiteral("主 域 名：")},
    };
    for (const auto& [name, text] : captions3) EXPECT_EQ(child<QLabel>(s3, name)->text(), text) << name;
    EXPECT_EQ(child<QRadioButton>(s3, "Option1")->text(), QStringLiteral("自建服务器"));
    EXPECT_EQ(child<QRadioButton>(s3, "Option2")->text(), QStringLiteral("北京澄岚通信服务器"));
    EXPECT_EQ(child<QPushButton>(s3, "Command2")->text(), QStringLiteral("上一步"));
    EXPECT_EQ(child<QPushButton>(s3, "Command1")->text(), QStringLiteral("完成设置"));
    for (const char* name : {"Label4", "Label5", "Label6", "Text2", "Text3", "Text4"})
        EXPECT_FALSE(shown(s3, name)) << name;

    // Closing hides a step; it keeps its fields and its place in the area.
    choose(step2(), "Combo1", QStringLiteral("GPRS透明固定"));
    box(step2(), "Text4")->setText(QStringLiteral("77"));
    // The text must survive close(), so closing may hide the window but must not destroy or reset
    // it. The area still counts three windows afterwards.
    step2()->close();
    EXPECT_TRUE(step2()->isHidden());
    EXPECT_EQ(area->subWindowList().size(), 3);
    EXPECT_EQ(box(step2(), "Text4")->text(), QStringLiteral("77"));
    EXPECT_EQ(wizard->step2(), step2());
}

// The wizard is not started here: the fields must follow the selection in Combo1 even while step 2
// has never been opened.
TEST_F(SetupWizardTest, Step2ShowsTheFieldsOfTheSelectedMode) {
    const std::vector<const char*> target = {"Label7", "Text4"};
    const std::vector<const char*> smart = {"Label3", "Combo2", "Label4", "Text1",
                                            "Label5", "Text2",  "Label6", "Text3"};
    const std::vector<const char*> phone = {"Label8", "Text5"};
    // Covers the ten modes of the list: three use the target address, two the smart-mode fields,
    // one the phone number and four nothing. A mode added to the list needs a row here too.
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"GPRS透明回传", target}, {"GPRS透明固定", target}, {"并存透明传输", target}, {"GPRS透明智能", smart},
        {"GPRS透明智能2", smart}, {"短信透明传输", phone},  {"GPRS格式传输", {}},     {"GPRS大包传输", {}},
        {"短信格式传输", {}},     {"并存格式传输", {}},
    };
    const char* all[] = {"Label3", "Label4", "Label5", "Label6", "Label7", "Label8",
                         "Combo2", "Text1",  "Text2",  "Text3",  "Text4",  "Text5"};
    for (const auto& [mode, expected] : cases) {
        choose(step2(), "Combo1", QString::fromUtf8(mode));
        // Goes through all twelve widgets for each mode, not just the expected ones, so a field
        // left visible by the mode before it is caught.
        for (const char* name : all) {
            // qstrcmp compares the characters. Comparing the const char pointers themselves would
            // depend on whether equal literals share one address.
            const bool want = std::find_if(expected.begin(), expected.end(),
                                           [&](const char* e) { return qstrcmp(e, name) == 0; }) != expected.end();
            EXPECT_EQ(shown(step2(), name), want) << mode << " " << name;
        }
        EXPECT_TRUE(shown(step2(), "Label2"));
    }
}

// --- the checks ----------------------------------------------------------------------------------

TEST_F(SetupWizardTest, Step2TestsItsFieldsInOrderAndPassesAtEachBoundary) {
    // The lower limit of the target address depends on the mode: 0 is accepted for "GPRS透明回传" but
    // refused for "并存透明传输", which starts at 1. Empty text, "12a" and "-1" get the same range
    // message as a number that is too large.
    const QString target0 = QStringLiteral("默认地址应在0到65535之间！");
    const QString target1 = QStringLiteral("默认地址应在1到65535之间！");
    const QString phone = QStringLiteral("默认手机号为非法手机号！");
    const QString length = QStringLiteral("地址长度应在1到255之间！");
    const QString start = QStringLiteral("开始位置应在1到255之间！");
    const QString group = QStringLiteral("组内最大数应在1到255之间！");
    // An empty message means that the check must pass. Where several fields are wrong, the
    // expected text shows which is tested first: 255, 0, 0 reports the start position and not the
    // group maximum.
    const std::pair<Step2, QString> cases[] = {
        {{"", "", {{"Text4", "1"}}}, QStringLiteral("您未选择串口地址解析的模式！")},
        {{"GPRS透明固定", "", {{"Text4", "70000"}}}, target0},
        {{"GPRS透明固定", "", {{"Text4", "65535"}}}, {}},
        {{"GPRS透明回传", "", {{"Text4", "65536"}}}, target0},
        {{"GPRS透明回传", "", {{"Text4", "0"}}}, {}},
        {{"GPRS透明回传", "", {{"Text4", ""}}}, target0},
        {{"GPRS透明回传", "", {{"Text4", "12a"}}}, target0},
        {{"GPRS透明回传", "", {{"Text4", "-1"}}}, target0},
        {{"并存透明传输", "", {{"Text4", "0"}}}, target1},
        {{"并存透明传输", "", {{"Text4", "1"}}}, {}},
        {{"并存透明传输", "", {{"Text4", "65536"}}}, target1},
        {{"短信透明传输", "", {{"Text5", "13800138000"}}}, {}},
        {{"短信透明传输", "", {{"Text5", "23800138000"}}}, phone},
        {{"短信透明传输", "", {{"Text5", "1380013800"}}}, phone},
        {{"短信透明传输", "", {}}, phone},
        // The type is tested before the numbers.
        {{"GPRS透明智能2", "", {{"Text1", "0"}, {"Text2", "0"}, {"Text3", "0"}}}, QStringLiteral("您未选择地址类型！")},
        {{"GPRS透明智能2", "BCD", {{"Text1", "0"}, {"Text2", "0"}, {"Text3", "0"}}}, length},
        {{"GPRS透明智能2", "BCD", {{"Text1", "256"}, {"Text2", "1"}, {"Text3", "1"}}}, length},
        {{"GPRS透明智能", "HEX", {{"Text1", "255"}, {"Text2", "0"}, {"Text3", "0"}}}, start},
        {{"GPRS透明智能", "HEX", {{"Text1", "1"}, {"Text2", "256"}, {"Text3", "1"}}}, start},
        {{"GPRS透明智能", "ASC", {{"Text1", "1"}, {"Text2", "1"}, {"Text3", "256"}}}, group},
        {{"GPRS透明智能", "ASC", {{"Text1", "1"}, {"Text2", "1"}, {"Text3", "x"}}}, group},
        {{"GPRS透明智能2", "BCD", {{"Text1", "1"}, {"Text2", "1"}, {"Text3", "1"}}}, {}},
        {{"GPRS透明智能2", "HEX", {{"Text1", "255"}, {"Text2", "255"}, {"Text3", "255"}}}, {}},
        // Boxes the mode does not use are not tested.
        {{"GPRS大包传输", "", {{"Text4", "abc"}, {"Text5", "9"}, {"Text1", "0"}}}, {}},
        {{"并存格式传输", "", {{"Text4", "99999"}}}, {}},
    };
    wizard->start();
    click(step1(), "Command1");
    for (const auto& [entered, message] : cases) {
        const std::string what = (entered.mode + QLatin1Char(' ') + message).toStdString();
        // texts() returns everything recorded so far, so prompts of an earlier case would spoil
        // the comparison.
        prompts.shown.clear();
        enter(step2(), entered);
        click(step2(), "Command1");
        if (message.isEmpty()) {
            EXPECT_TRUE(prompts.shown.empty()) << what << prompts.texts().join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(front(), step3()) << what;
            // A passed check leads on to step 3, so the test goes back for the next case. A
            // refused one has never left step 2, which is why the expectation below holds for both
            // branches.
            click(step3(), "Command2");
        } else {
            EXPECT_EQ(prompts.texts(), QStringList{message}) << what;
        }
        EXPECT_EQ(front(), step2()) << what;
    }
}

TEST_F(SetupWizardTest, FinishRefusesBeforeAnythingIsStoredOrSent) {
    // The port is open so that silence means something: on a closed port nothing would be sent
    // even if a refused finish had gone on.
    attachPort();
    int saves = 0;
    session->saveCommand = [&] { ++saves; };
    // A finish saves when a file is current, so a path is set to make a wrongly started save show
    // up in the counter.
    session->state.paramFilePath = QStringLiteral("/tmp/unused.KT83");
    const QString identity = QStringLiteral("所填写的身份地址应在0到65535之间！");
    const QString ip = QStringLiteral("所填写的主IP地址不应为空！");
    const QString port = QStringLiteral("所填写的端口号应在1000到65535之间！");
    const QString domain = QStringLiteral("所填写的主域名不应为空！");
    const std::pair<Step3, QString> cases[] = {
        {{"", "Option1", "10.0.0.1", "5000", ""}, identity},
        {{"65536", "Option1", "10.0.0.1", "5000", ""}, identity},
        {{"abc", "Option2", "", "", ""}, identity},
        {{"70000", "Option2", "", "", ""}, identity},
        {{"300", "Option1", "", "999", ""}, ip},  // the address before the port
        {{"300", "Option1", "10.0.0.1", "999", ""}, port},
        {{"300", "Option1", "10.0.0.1", "65536", ""}, port},
        {{"300", "Option1", "10.0.0.1", "", ""}, port},
        {{"300", "Option1", "0.0.0.0", "999", ""}, port},  // the port before the domain
        {{"300", "Option1", "0.0.0.0", "5000", ""}, domain},
        {{"300", "Option1", "1.1.1.1", "5000", QString(89, QLatin1Char('a'))},
         QStringLiteral("主域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！")},
    };
    WizardGprsStep* s3 = reachStep3(kLargePackets);
    // A copy of the whole table. Comparing against it after each refusal shows that no field was
    // stored before a later one failed.
    const auto before = session->state.paramText;
    for (const auto& [entered, message] : cases) {
        prompts.shown.clear();
        enter(s3, entered);
        click(s3, "Command1");
        EXPECT_EQ(prompts.texts(), QStringList{message})
            << entered.identity.toStdString() << " " << entered.port.toStdString();
        EXPECT_EQ(session->state.paramText, before) << message.toStdString();
        clock.advance(50);  // the send timer's interval: a started sequence would send now
        EXPECT_TRUE(sent(20).isEmpty()) << message.toStdString();
        EXPECT_EQ(front(), s3);
    }
    // Step 2 changed after its check (step 3 is also reachable through the window menu).
    prompts.shown.clear();
    enter(s3, kOwnServer);
    // Step 3 is valid here and step 2 is not, because this mode's target address starts at 1. The
    // finish must therefore run the step-2 check again, and its message is the one expected.
    enter(step2(), {"并存透明传输", "", {{"Text4", "0"}}});
    click(s3, "Command1");
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("默认地址应在1到65535之间！")});
    EXPECT_EQ(session->state.paramText, before);

    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(session->state.paramChanged);
    // Longer than the 2200 ms in which an unanswered write is sent four times and given up, so a
    // sequence that had started would have shown itself by now.
    clock.advance(3000);
    EXPECT_TRUE(sent(100).isEmpty());
    // No sequence took the line: the acknowledgement of the wizard's first write starts nothing.
    const auto shown = prompts.shown.size();
    // Nothing was received in this test, so acknowledge() has no request to answer and the reply
    // is built from a hand-made frame.
    ASSERT_TRUE(line->reply(test::ReplyTo(test::WriteFrame("000F02", "03"))));
    clock.advance(50);
    EXPECT_TRUE(sent(100).isEmpty());
    EXPECT_EQ(prompts.shown.size(), shown);
}

TEST_F(SetupWizardTest, FinishAcceptsTheBoundaryValuesAndStoresThem) {
    // The accepting side of the limits: identity 0 and 65535, port 1000 and 65535, and a domain of
    // 88 characters, one fewer than the length refused in the test above.
    const Step3 cases[] = {
        {"0", "Option1", "10.0.0.1", "1000", ""},
        {"65535", "Option1", "10.0.0.1", "65535", ""},
        {"1", "Option1", "0.0.0.0", "5000", "a"},
        {"2", "Option1", "1.1.1.1", "5000", QString(88, QLatin1Char('d'))},
        {"3", "Option1", "not an address", "5000", ""},  // found out only when its write is due
        {"4", "Option2", "", "", ""},                    // no own server: address and port untested
    };
    // The port is closed in this test, so a finish ends once its values are stored. No sequence
    // runs that would withhold the button from the next case.
    WizardGprsStep* s3 = reachStep3(kLargePackets);
    for (const Step3& entered : cases) {
        prompts.shown.clear();
        enter(s3, entered);
        click(s3, "Command1");
        EXPECT_TRUE(prompts.shown.empty()) << entered.identity.toStdString();
        EXPECT_EQ(slot(slot::IdentityAddress), entered.identity);
        if (QLatin1String(entered.option) == QLatin1String("Option1")) {
            EXPECT_EQ(slot(slot::ServerType), QStringLiteral("自建"));
            EXPECT_EQ(slot(slot::MainIp), entered.ip);
            EXPECT_EQ(slot(slot::MainPort), entered.port);
            EXPECT_EQ(slot(slot::MainDomain), entered.domain);
        } else {
            // The address found here is the one stored by the case before, since the cases share
            // one session. The empty boxes entered with "Option2" must not overwrite it.
            EXPECT_EQ(slot(slot::ServerType), QStringLiteral("澄岚"));
            EXPECT_EQ(slot(slot::MainIp), QStringLiteral("not an address"));  // kept from before
        }
    }
}

// --- the write list ------------------------------------------------------------------------------

TEST_F(SetupWizardTest, FinishQueuesTheModeFirstAndTheServerLast) {
    attachPort();
    struct Case {
        Step2 step2;
        Step3 step3;
        const char* writes;
    };
    // The order is the mode, the mode's own values, the identity, the server kind and, for an own
    // server, its address, port and domain. Numbers go out in the width of their parameter: target
    // address 256 is 0100, length 4 is 04. The eleven digits 12345678901 get a leading zero and
    // are packed two to a byte as 012345678901. The domain "ab.c" is its length 04 followed by its
    // characters 61622E63.
    const Case cases[] = {
        {kSmart2, kOwnServer,
         "000F02=08 000F07=02 000F05=04 000F04=01 000F06=0A 000D01=012C 000813=00 000802=0A000001 000803=1388 "
         "000804=00"},
        {kLargePackets, kPublicServer, "000F02=03 000D01=012C 000813=01"},
        {{"GPRS透明固定", "", {{"Text4", "256"}}},
         {"65535", "Option2", "", "", ""},
         "000F02=09 000F03=0100 000D01=FFFF 000813=01"},
        {{"GPRS透明回传", "", {{"Text4", "0"}}},
         {"0", "Option2", "", "", ""},
         "000F02=00 000F03=0000 000D01=0000 000813=01"},
        {{"并存透明传输", "", {{"Text4", "65535"}}}, kPublicServer, "000F02=06 000F03=FFFF 000D01=012C 000813=01"},
        {{"GPRS透明智能", "ASC", {{"Text1", "255"}, {"Text2", "2"}, {"Text3", "3"}}},
         kPublicServer,
         "000F02=01 000F07=00 000F05=FF 000F04=02 000F06=03 000D01=012C 000813=01"},
        {{"GPRS透明智能", "HEX", {{"Text1", "1"}, {"Text2", "1"}, {"Text3", "1"}}},
         kPublicServer,
         "000F02=01 000F07=01 000F05=01 000F04=01 000F06=01 000D01=012C 000813=01"},
        {{"短信透明传输", "", {{"Text5", "12345678901"}}},
         kPublicServer,
         "000F02=04 000F08=012345678901 000D01=012C 000813=01"},
        {{"短信格式传输", "", {}}, kPublicServer, "000F02=05 000D01=012C 000813=01"},
        {{"并存格式传输", "", {}}, kPublicServer, "000F02=07 000D01=012C 000813=01"},
        {{"GPRS格式传输", "", {}},
         {"1", "Option1", "192.168.1.10", "1000", "ab.c"},
         "000F02=02 000D01=0001 000813=00 000802=C0A8010A 000803=03E8 000804=0461622E63"},
    };
    // Step 3 is reached once. After that the cases change step 2 while step 3 is in front, which
    // works because the finish reads the current fields of both steps.
    WizardGprsStep* s3 = reachStep3(kLargePackets);
    for (const Case& c : cases) {
        prompts.shown.clear();
        // Starts each case from a fresh table, so the values checked below cannot come from an
        // earlier case.
        session->state.paramText = RunState().paramText;
        // Marks slots whose use depends on the mode. A slot that still reads "kept" after a finish
        // was left alone, which the target address shows below for the smart mode.
        for (int s = 39; s <= 44; ++s) slot(s) = QStringLiteral("kept");
        enter(step2(), c.step2);
        enter(s3, c.step3);
        click(s3, "Command1");
        // The click itself must not prompt. The completion text follows later, while writes()
        // acknowledges the frames and lets the sequence end.
        EXPECT_TRUE(prompts.shown.empty()) << c.writes;
        EXPECT_EQ(writes(), QLatin1String(c.writes));
        EXPECT_EQ(slot(slot::AppMode), c.step2.mode);
        EXPECT_EQ(slot(slot::IdentityAddress), c.step3.identity);
    }
    // The display texts of the smart mode, and the value text of the type is the type itself.
    enter(step2(), kSmart2);
    enter(s3, kOwnServer);
    click(s3, "Command1");
    const QStringList smartWrites = writes().split(QLatin1Char(' '));
    // Guards the access to the second entry below.
    ASSERT_GE(smartWrites.size(), 2);
    // The address type goes second, as its value text "BCD" encodes.
    const QString typeId = ParamIdOf(slot::AddressType);
    EXPECT_EQ(smartWrites[1],
              typeId + QLatin1Char('=') +
                  QString::fromLatin1(EncodeValue(typeId, QStringLiteral("BCD")).value_or("??").toHex().toUpper()));
    EXPECT_EQ(slot(slot::AddressType), QStringLiteral("BCD"));
    EXPECT_EQ(slot(slot::AddressLength), QStringLiteral("4"));
    EXPECT_EQ(slot(slot::StartPosition), QStringLiteral("1"));
    EXPECT_EQ(slot(slot::GroupMaximum), QStringLiteral("10"));
    EXPECT_EQ(slot(slot::TargetAddress), QStringLiteral("kept"));  // the mode writes no target address
    EXPECT_EQ(slot(slot::ServerType), QStringLiteral("自建"));
    EXPECT_EQ(slot(slot::MainIp), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(slot(slot::MainPort), QStringLiteral("5000"));
    EXPECT_EQ(slot(slot::MainDomain), QString());
}

TEST_F(SetupWizardTest, APhoneNumberThatCannotBePackedStopsTheListWhereItStands) {
    attachPort();
    int saves = 0;
    session->saveCommand = [&] { ++saves; };
    session->state.paramFilePath = QStringLiteral("/tmp/unused.KT83");
    // This text gets past step 2: it has eleven characters and begins with 1, and the trailing x
    // is not noticed there. It fails only when the finish has to encode it.
    WizardGprsStep* s3 = reachStep3({"短信透明传输", "", {{"Text5", "1380013800x"}}});
    enter(s3, kOwnServer);
    slot(slot::PhoneNumber) = QStringLiteral("kept");
    click(s3, "Command1");
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("所填写数据出错了！")});
    // The mode came before the number in the list, so it is stored and sent. The phone number and
    // everything after it are neither stored nor sent, which is why the identity below is still
    // empty.
    EXPECT_EQ(writes(), QStringLiteral("000F02=04"));
    EXPECT_EQ(slot(slot::AppMode), QStringLiteral("短信透明传输"));
    EXPECT_EQ(slot(slot::PhoneNumber), QStringLiteral("kept"));
    EXPECT_EQ(slot(slot::IdentityAddress), QString());
    // The file is saved once even though the list was cut short.
    EXPECT_EQ(saves, 1);
}

// The port is never attached here. The values are stored all the same, while the changed flag,
// which a finish on an open port sets, stays clear.
TEST_F(SetupWizardTest, FinishOnAClosedPortStoresAndSavesButSendsNothing) {
    int saves = 0;
    session->saveCommand = [&] { ++saves; };
    WizardGprsStep* s3 = reachStep3(kSmart2);
    enter(s3, kOwnServer);
    click(s3, "Command1");
    EXPECT_EQ(saves, 0);  // no file is current
    EXPECT_EQ(slot(slot::AppMode), QStringLiteral("GPRS透明智能2"));
    // The first click had no current file and saved nothing; the same click with a path set saves
    // once.
    session->state.paramFilePath = QStringLiteral("/tmp/unused.KT83");
    click(s3, "Command1");
    EXPECT_EQ(saves, 1);
    // No finish was started on the closed port: it stays offered (a running one withholds it),
    // and no time-out ever reports one.
    EXPECT_TRUE(child<QPushButton>(s3, "Command1")->isEnabled());
    // Well past the 2200 ms after which an unanswered sequence would have reported its failure.
    clock.advance(10000);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_FALSE(session->state.paramChanged);
    EXPECT_TRUE(child<QPushButton>(s3, "Command1")->isEnabled());
}

// --- the steps' refresh --------------------------------------------------------------------------

TEST_F(SetupWizardTest, ShowDataFillsTheStepsFromTheTable) {
    // The numeric values differ from slot to slot, so two boxes that were swapped would be
    // noticed. The boxes do not follow the order of these numbers: Text1 shows the length 41 and
    // Text2 the start position 40.
    slot(slot::AppMode) = QStringLiteral("GPRS透明智能");
    slot(slot::AddressType) = QStringLiteral("ASC");
    slot(slot::TargetAddress) = QStringLiteral("39");
    slot(slot::StartPosition) = QStringLiteral("40");
    slot(slot::AddressLength) = QStringLiteral("41");
    slot(slot::GroupMaximum) = QStringLiteral("42");
    slot(slot::PhoneNumber) = QStringLiteral("13900000000");
    slot(slot::IdentityAddress) = QStringLiteral("29");
    slot(slot::ServerType) = QStringLiteral("自建");
    slot(slot::MainIp) = QStringLiteral("1.2.3.4");
    slot(slot::MainPort) = QStringLiteral("1212");
    slot(slot::MainDomain) = QStringLiteral("d.example");

    // Step 1's "下一步" refreshes step 2 and replaces what was typed there.
    wizard->start();
    click(step1(), "Command1");
    WizardModeStep* s2 = step2();
    EXPECT_EQ(child<QComboBox>(s2, "Combo1")->currentText(), QStringLiteral("GPRS透明智能"));
    EXPECT_EQ(child<QComboBox>(s2, "Combo2")->currentText(), QStringLiteral("ASC"));
    EXPECT_TRUE(shown(s2, "Text1"));
    // The target address box is filled although this mode hides it: the refresh loads all boxes,
    // and the mode decides merely which are visible.
    EXPECT_FALSE(shown(s2, "Text4"));
    const std::pair<const char*, const char*> boxes[] = {
        {"Text1", "41"}, {"Text2", "40"}, {"Text3", "42"}, {"Text4", "39"}, {"Text5", "13900000000"}};
    for (const auto& [name, text] : boxes) EXPECT_EQ(box(s2, name)->text(), QLatin1String(text)) << name;
    // Typed and then left by going back. Going forward again must bring back the table's 41,
    // because entering step 2 from step 1 reloads it.
    box(s2, "Text1")->setText(QStringLiteral("7"));
    click(s2, "Command2");
    click(step1(), "Command1");
    EXPECT_EQ(box(s2, "Text1")->text(), QStringLiteral("41"));

    // Step 2's "下一步" refreshes step 3.
    click(s2, "Command1");
    WizardGprsStep* s3 = step3();
    EXPECT_EQ(box(s3, "Text1")->text(), QStringLiteral("29"));
    EXPECT_TRUE(child<QRadioButton>(s3, "Option1")->isChecked());
    EXPECT_EQ(box(s3, "Text2")->text(), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(box(s3, "Text3")->text(), QStringLiteral("1212"));
    EXPECT_EQ(box(s3, "Text4")->text(), QStringLiteral("d.example"));
    for (const char* name : {"Label4", "Label5", "Label6", "Text2", "Text3", "Text4"})
        EXPECT_TRUE(shown(s3, name)) << name;

    // The file-open refresh: texts the lists do not hold, or no text, keep the selection; the
    // second public server selects its option, hides the server rows and leaves their boxes.
    slot(slot::AppMode) = QStringLiteral("no such mode");
    slot(slot::AddressType) = QString();
    slot(slot::AddressLength) = QStringLiteral("5");
    slot(slot::ServerType) = QStringLiteral("澄岚");
    slot(slot::IdentityAddress) = QStringLiteral("30");
    slot(slot::MainIp) = QStringLiteral("9.9.9.9");
    wizard->refresh();
    EXPECT_EQ(child<QComboBox>(s2, "Combo1")->currentText(), QStringLiteral("GPRS透明智能"));
    EXPECT_EQ(child<QComboBox>(s2, "Combo2")->currentText(), QStringLiteral("ASC"));
    EXPECT_EQ(box(s2, "Text1")->text(), QStringLiteral("5"));
    EXPECT_EQ(box(s3, "Text1")->text(), QStringLiteral("30"));
    EXPECT_TRUE(child<QRadioButton>(s3, "Option2")->isChecked());
    EXPECT_EQ(box(s3, "Text2")->text(), QStringLiteral("1.2.3.4"));
    for (const char* name : {"Label4", "Label5", "Label6", "Text2", "Text3", "Text4"})
        EXPECT_FALSE(shown(s3, name)) << name;

    // The options show and hide the rows when clicked.
    child<QRadioButton>(s3, "Option1")->click();
    EXPECT_TRUE(shown(s3, "Text4"));
    child<QRadioButton>(s3, "Option2")->click();
    EXPECT_FALSE(shown(s3, "Label6"));

    // Any other server kind, also none read yet, is the own server with the table's values.
    slot(slot::ServerType) = QString();
    wizard->refresh();
    EXPECT_TRUE(child<QRadioButton>(s3, "Option1")->isChecked());
    EXPECT_EQ(box(s3, "Text2")->text(), QStringLiteral("9.9.9.9"));
    EXPECT_TRUE(shown(s3, "Label4"));
    // Going back from step 3 shows step 2 again without refreshing it.
    box(s2, "Text2")->setText(QStringLiteral("typed"));
    click(s3, "Command2");
    EXPECT_EQ(front(), s2);
    EXPECT_EQ(box(s2, "Text2")->text(), QStringLiteral("typed"));
}

// --- the sequence on the test clock --------------------------------------------------------------

TEST_F(SetupWizardTest, SilentModuleGetsFourSendsOfAWriteThenTheFailedText) {
    attachPort();
    WizardGprsStep* s3 = reachStep3(kLargePackets);
    enter(s3, kPublicServer);
    auto* finish = child<QPushButton>(s3, "Command1");
    click(s3, "Command1");
    EXPECT_TRUE(session->state.paramChanged);
    // The button is withheld while the sequence runs, so a second click cannot start another one
    // in the middle of it.
    EXPECT_FALSE(finish->isEnabled());
    const QByteArray request = test::WriteFrame("000F02", "03");
    // Each time-out (500 ms) re-arms the 50 ms send timer: sends at 50, 600, 1150 and 1700 ms.
    clock.advance(49);
    EXPECT_TRUE(sent(50).isEmpty());
    for (int send = 0; send < 4; ++send) {
        if (send > 0) {
            // From one send to the next are 550 ms, the 500 ms time-out plus the 50 ms send
            // interval. Stopping at 549 shows that the repeat does not come early, and the single
            // millisecond below triggers it.
            clock.advance(549);
            EXPECT_TRUE(sent(50).isEmpty()) << "send " << send;
        }
        clock.advance(1);
        EXPECT_EQ(sent().toHex(), request.toHex()) << "send " << send;
        EXPECT_TRUE(prompts.shown.empty()) << "send " << send;
    }
    // The fourth send was at 1700 ms. Its time-out ends at 2200 ms, and one millisecond earlier
    // there must be no message yet.
    clock.advance(499);
    EXPECT_TRUE(prompts.shown.empty());
    clock.advance(1);
    EXPECT_EQ(clock.now(), 2200);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("设置失败！")});
    EXPECT_TRUE(finish->isEnabled());
    clock.advance(5000);
    EXPECT_TRUE(sent(100).isEmpty());

    // The line stays the wizard's: a late acknowledgement resumes with the next write, and the rest runs.
    acknowledge();
    // The acknowledgement arms the send timer and does not send at once; the next write needs
    // another 50 ms on the clock.
    EXPECT_TRUE(sent(20).isEmpty());
    EXPECT_FALSE(finish->isEnabled());
    clock.advance(50);
    EXPECT_EQ(sent().toHex(), test::WriteFrame("000D01", "012C").toHex());
    acknowledge();
    clock.advance(50);
    EXPECT_EQ(sent().toHex(), test::WriteFrame("000813", "01").toHex());
    acknowledge();
    clock.advance(50);
    // The failure text is still first in the list, so the last entry is compared.
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("参数设置完成！"));
    EXPECT_TRUE(finish->isEnabled());
}

TEST_F(SetupWizardTest, AnAddressThatIsNotDottedEndsTheSequenceWhenItsWriteIsDue) {
    attachPort();
    WizardGprsStep* s3 = reachStep3(kLargePackets);
    enter(s3, {"300", "Option1", "10.0.0", "5000", "x"});
    click(s3, "Command1");
    // The finish does not test whether the address is dotted. "10.0.0" is accepted and stored, and
    // is refused only when its turn to be sent comes.
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(slot(slot::MainIp), QStringLiteral("10.0.0"));
    const std::pair<const char*, const char*> acknowledged[] = {{"000F02", "03"}, {"000D01", "012C"}, {"000813", "00"}};
    for (const auto& [id, data] : acknowledged) {
        clock.advance(50);
        EXPECT_EQ(sent().toHex(), test::WriteFrame(id, data).toHex()) << id;
        acknowledge();
    }
    // The tick in which the address would go out. The warning takes its place, and the port and
    // the domain queued behind it are dropped with it.
    clock.advance(50);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("警告，输入的IP地址非法，退出设置地址！")});
    EXPECT_TRUE(sent(100).isEmpty());
    EXPECT_TRUE(child<QPushButton>(s3, "Command1")->isEnabled());
    clock.advance(5000);
    EXPECT_TRUE(sent(100).isEmpty());
    EXPECT_EQ(prompts.shown.size(), 1u);
    // Nothing is outstanding: a second acknowledgement of the last write moves nothing on, so
    // nothing after the refused address is written.
    acknowledge();
    clock.advance(50);
    EXPECT_TRUE(sent(100).isEmpty());
}

TEST_F(SetupWizardTest, FinishIsOfferedOnlyWhileNoOtherSequenceRuns) {
    // Shares the session with the wizard, so its query occupies the same line. As a local object
    // it is destroyed before TearDown releases the session.
    auto page = std::make_unique<SerialAddressPage>(*session);
    WizardGprsStep* s3 = reachStep3(kLargePackets);
    enter(s3, kPublicServer);
    auto* finish = child<QPushButton>(s3, "Command1");
    EXPECT_TRUE(finish->isEnabled());
    attachPort();
    click(page.get(), "Command2");  // the page's query, to a module that stays silent
    EXPECT_FALSE(finish->isEnabled());
    // A known empty value to compare with: a finish that ran in spite of the disabled button would
    // store 300 here.
    slot(slot::IdentityAddress) = QString();
    click(s3, "Command1");
    EXPECT_EQ(slot(slot::IdentityAddress), QString());  // a disabled button does nothing
    clock.advance(4200);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("查询失败！")});
    // The module got the query's first read four times and nothing of the finish.
    const QByteArray reads = sent();
    ASSERT_GE(reads.size(), test::kFrameHeadSize);
    // A read request consists of the frame head alone, so the first kFrameHeadSize bytes are one
    // whole request. The block must be exactly that request four times over, which leaves no room
    // for a write from the finish.
    const QByteArray request = reads.left(test::kFrameHeadSize);
    EXPECT_EQ(request.toHex(), test::ReadFrame(test::ParamIdOf(request).toLatin1()).toHex());
    EXPECT_EQ(reads.toHex(), request.repeated(4).toHex());
    EXPECT_TRUE(finish->isEnabled());
    // The query has failed and released the line, so the same click now goes through and stores
    // the identity.
    click(s3, "Command1");
    EXPECT_EQ(slot(slot::IdentityAddress), QStringLiteral("300"));
}

// --- against the simulated module ----------------------------------------------------------------

// The finish through the real serial code to the simulated module on a pseudo-terminal, in
// real time: the frames it receives and the values it stores.
class SetupWizardSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The module has to be running before the session can be opened on it. A failed ASSERT in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(module.start(sim::Options{})) << module.errorString().toStdString();
        // No clock is passed, so the timers run in real time and the tests have to wait for
        // results instead of advancing.
        session = std::make_unique<Session>(prompts);
        ASSERT_TRUE(test::OpenSessionOn(*session, module));
        area = std::make_unique<QMdiArea>();
        area->show();
        wizard = std::make_unique<SetupWizard>(*session, area.get());
    }
    void TearDown() override {
        wizard.reset();
        area.reset();
        session.reset();
        // The module is stopped last, after the session that talks to it is gone.
        module.stop();
    }

    // Goes through the three steps and waits for the finish's closing message.
    QString finish(const Step2& s2, const Step3& s3) {
        wizard->start();
        click(wizard->step1(), "Command1");
        enter(wizard->step2(), s2);
        click(wizard->step2(), "Command1");
        enter(wizard->step3(), s3);
        // Cleared directly before the finish, so that requests() holds the writes of this finish
        // and nothing from before it.
        module.clearRequests();
        click(wizard->step3(), "Command1");
        // Waits for the first prompt, so the list must be empty on entry. If none comes in time,
        // the empty result fails the caller's comparison instead of blocking the test.
        test::waitUntil([&] { return !prompts.shown.empty(); }, 20000);
        return prompts.shown.empty() ? QString() : prompts.shown.back().text;
    }
    void expectWrites(const std::vector<std::pair<const char*, const char*>>& writes) {
        const QVector<sim::ReceivedRequest> got = module.requests();
        // The equal count is a precondition of the loop below, which indexes both lists with the
        // same i.
        ASSERT_EQ(got.size(), static_cast<int>(writes.size()));
        for (size_t i = 0; i < writes.size(); ++i) {
            const auto& [id, data] = writes[i];
            EXPECT_EQ(got[i].frame.toHex(), test::WriteFrame(id, data).toHex()) << i;
            // toHex() gives lower-case digits, so the expected text is lowered to match. Besides
            // the frame, the value the module has stored is checked, which shows that the write
            // took effect.
            EXPECT_EQ(module.value(QLatin1String(id)).toHex(), QByteArray(data).toLower()) << id;
        }
    }

    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    sim::Server module;
    std::unique_ptr<Session> session;
    std::unique_ptr<QMdiArea> area;
    std::unique_ptr<SetupWizard> wizard;
};

TEST_F(SetupWizardSimTest, SmartModeWithAnOwnServerWritesTenValuesModeFirst) {
    EXPECT_EQ(finish(kSmart2, kOwnServer), QStringLiteral("参数设置完成！"));
    expectWrites({{"000F02", "08"},
                  {"000F07", "02"},
                  {"000F05", "04"},
                  {"000F04", "01"},
                  {"000F06", "0A"},
                  {"000D01", "012C"},
                  {"000813", "00"},
                  {"000802", "0A000001"},
                  {"000803", "1388"},
                  {"000804", "00"}});
    EXPECT_EQ(prompts.shown.size(), 1u);
    // The line still belongs to the wizard after the completion text; finishing does not hand it
    // back.
    EXPECT_EQ(session->line.wire().linkState, LinkState::Wizard);
    EXPECT_TRUE(session->state.paramChanged);
}

// Replies that do not belong to the write they follow: the finish repeats the write it waits on,
// and is done only when every write was acknowledged.
TEST_F(SetupWizardSimTest, FinishIsDoneOnlyWhenEveryWriteWasAcknowledged) {
    struct Case {
        const char* name;
        sim::Faults faults;
        bool completes;
    };
    sim::Faults damaged, other, late;
    // Both faults answer the write of 000F05 under the identifier 000F04, which is the next
    // parameter in the list. Accepting such a reply would pass over a write that was never
    // confirmed.
    damaged.misreplyFor = other.misreplyFor = QStringLiteral("000F05");
    damaged.misreplyAs = other.misreplyAs = QStringLiteral("000F04");
    other.misreplyValue = true;
    late.lateFor = QStringLiteral("000F05");
    // The pause at the end of each case is 1600 ms to outlast this delay.
    late.lateMs = 1500;
    // With 000F04 unanswered, a late reply to 000F05 is the only thing that could be mistaken for
    // its acknowledgement. The finish must send 000F04 four times, give up and never reach 000F06.
    late.silentIds = {QStringLiteral("000F04")};
    const Case cases[] = {{"damaged identifier", damaged, true},
                          {"another parameter's reply", other, true},
                          {"late duplicate, next unanswered", late, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the module's values so that those checked below were written in this case.
        module.resetToFactory();
        module.setFaults(c.faults);
        // Needed before finish(), which returns as soon as any prompt is recorded. A leftover
        // message would end the wait at once and be taken for this case's result.
        prompts.shown.clear();
        const QString done = finish(kSmart2, kOwnServer);
        if (c.completes) {
            EXPECT_EQ(done, QStringLiteral("参数设置完成！"));
            EXPECT_EQ(module.value(QStringLiteral("000F05")).toHex(), "04");
            EXPECT_EQ(module.value(QStringLiteral("000F04")).toHex(), "01");
            // 000804 is the last write of the list, so its value shows that the sequence ran to
            // the end after the repeat.
            EXPECT_EQ(module.value(QStringLiteral("000804")).toHex(), "00");
            // The first send and one repeat: the wrong reply did not count, and the next one was
            // accepted.
            EXPECT_EQ(module.requestCount(QStringLiteral("000F05"), 1), 2);
        } else {
            EXPECT_EQ(done, QStringLiteral("设置失败！"));
            EXPECT_EQ(module.requestCount(QStringLiteral("000F04"), 1), 4);
            EXPECT_EQ(module.requestCount(QStringLiteral("000F06"), 1), 0);
        }
        EXPECT_EQ(prompts.shown.size(), 1u);
        test::pump(1600);  // let a late reply pass before the next case
    }
}

// With the public server the list ends at the server kind, 000813=01. No address, port or domain
// follows, so three writes are the whole finish.
TEST_F(SetupWizardSimTest, LargePacketsWithThePublicServerWritesThreeValues) {
    EXPECT_EQ(finish(kLargePackets, kPublicServer), QStringLiteral("参数设置完成！"));
    expectWrites({{"000F02", "03"}, {"000D01", "012C"}, {"000813", "01"}});
    EXPECT_EQ(prompts.shown.size(), 1u);
}

}  // namespace
}  // namespace kt83
