// A text a parameter's row cannot write gets the same refusal, in the same words, from every
// command that could write it: the page that edits it, write-all, kt83ctl set and the station's
// profile check; and the wizard's refusal holds the row's reason under the wizard's own words.
// Nothing goes on the line.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <memory>

#include "link/port_discovery.h"
#include "link/session.h"
#include "pages/settings_page.h"
#include "pages/setup_wizard.h"
#include "platform/timer.h"
#include "protocol/registry.h"
#include "provision/profile.h"
#include "shell/main_window.h"
#include "support/module_line.h"
#include "support/program_run.h"
#include "support/pty_pair.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

using test::box;
using test::click;

constexpr int kComNumber = 11;

// A text the row refuses, of the kind a user types or a file holds.
QString RefusedText(const RegistryRow& row) {
    switch (row.kind) {
        case ValueKind::Decimal8:
            // Below the range: the SMS page brings a number above it down to its top, its own rule.
            return QStringLiteral("-1");
        case ValueKind::Decimal16:
            return QStringLiteral("70000");
        case ValueKind::DottedQuad:
            return QStringLiteral("10.0.0");
        case ValueKind::DomainName:
            return QStringLiteral("a中b");
        case ValueKind::Hex4:
            // The group number short of its eight digits; the content with a digit that is no hex
            // digit within the length the page cuts it to.
            return row.slot == slot::GroupNumber ? QStringLiteral("1F4") : QStringLiteral("12G4");
        case ValueKind::PhoneNumber:
            return QStringLiteral("1380013800");
        case ValueKind::SerialFormat:
            return QStringLiteral("009600N,8");
        default:
            return QStringLiteral("XYZ");
    }
}

// The application mode under which the pages and the wizard show a slot's address field.
QString ModeShowing(int slotNumber) {
    switch (slotNumber) {
        case slot::TargetAddress:
            return QStringLiteral("GPRS透明固定");
        case slot::PhoneNumber:
            return QStringLiteral("短信透明传输");
        default:
            return QStringLiteral("GPRS透明智能2");
    }
}

// A module with its own server, the SMS policy and the passive mode on: every field shown and
// every text one its row writes.
ParamTable GoodTable(int slotNumber) {
    ParamTable t = RunState().paramText;
    const std::pair<int, const char*> values[] = {
        {4, "开启"},      {5, "3"},         {6, "2"},         {7, "A1B2"},
        {10, "UDP"},      {11, "10.1.2.3"}, {12, "5000"},     {13, "kt83.example"},
        {14, "主备通道"}, {15, "10.1.2.4"}, {16, "5001"},     {17, "b.example"},
        {20, "3"},        {21, "10"},       {22, "4"},        {23, "60"},
        {28, "自建"},     {29, "300"},      {31, "000001F4"}, {35, "019200E,8,1"},
        {36, "开启"},     {37, "12"},       {39, "7"},        {40, "1"},
        {41, "4"},        {42, "10"},       {43, "BCD"},      {44, "13800138000"},
        {45, "开启"},     {46, "关闭"},     {47, "开启"},     {48, "关闭"},
    };
    for (const auto& [n, text] : values) t[n] = QString::fromUtf8(text);
    t[slot::AppMode] = ModeShowing(slotNumber);
    return t;
}

// Where the wizard edits a slot, and what it says for the refused text: its own words before the
// row's reason, its own narrower limits.
struct WizardField {
    int step;  // 2 or 3
    const char* box;
    const char* message;
};
const QMap<int, WizardField>& WizardFields() {
    static const QMap<int, WizardField> fields = {
        {slot::TargetAddress, {2, "Text4", "默认地址应在0到65535之间！"}},
        {slot::AddressLength, {2, "Text1", "地址长度应在1到255之间！"}},
        {slot::StartPosition, {2, "Text2", "开始位置应在1到255之间！"}},
        {slot::GroupMaximum, {2, "Text3", "组内最大数应在1到255之间！"}},
        // The wizard's own test of a phone number: eleven characters, the first a 1.
        {slot::PhoneNumber, {2, "Text5", "默认手机号为非法手机号！"}},
        {slot::IdentityAddress, {3, "Text1", "所填写的身份地址应在0到65535之间！"}},
        {slot::MainPort, {3, "Text3", "所填写的端口号应在1000到65535之间！"}},
        {slot::MainDomain, {3, "Text4", "主域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！"}},
        // Not here: the main address, which the wizard finds out only when its write is due
        // ("警告，输入的IP地址非法，退出设置地址！", after the writes before it), and the lists.
    };
    return fields;
}

class RowRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<Session>(prompts, &clock);
        BuildConnectTables(session->state, {});
        window = std::make_unique<MainWindow>(*session);
        window->setQuitAction([] {});
        window->show();
        line = std::make_unique<test::ModuleLine>(*session, clock, kComNumber);
        ASSERT_TRUE(line->ok());
    }
    void TearDown() override {
        window.reset();
        session.reset();
    }

    // The table as good, every page showing it without marks, no prompt yet.
    void reset(int slotNumber) {
        session->state.paramText = GoodTable(slotNumber);
        for (PageKind kind : kAllPages) window->showSettingsPage(kind)->refreshFromTable();
        prompts.shown.clear();
    }
    std::string shownTexts() const { return prompts.texts().join(QStringLiteral(" | ")).toStdString(); }
    // Nothing reached the module, also once the senders' timers had their turn.
    void expectNothingSent(const char* who) {
        clock.advance(100);
        EXPECT_TRUE(line->sent(50).isEmpty()) << who;
    }
    void expectRefused(const QString& refusal, int slotNumber, const char* who) {
        EXPECT_EQ(shownTexts(), refusal.toStdString()) << who;
        EXPECT_EQ(session->state.paramText, GoodTable(slotNumber)) << who;
        expectNothingSent(who);
    }

    // The line edit of the row's page that holds the slot's text, or nullptr.
    QLineEdit* pageBox(SettingsPage* page, int slotNumber) {
        for (const SlotBinding& b : page->bindings()) {
            if (b.slot == slotNumber) return qobject_cast<QLineEdit*>(b.control);
        }
        return nullptr;
    }

    void byPage(const RegistryRow& row, const QString& text, const QString& refusal) {
        SettingsPage* page = window->showSettingsPage(row.page);
        QLineEdit* edit = pageBox(page, row.slot);
        if (!edit) return;  // a list, a check box or the page's own rule: no text to type
        typedOnPage.insert(row.slot);
        edit->setText(text);
        page->set();
        expectRefused(refusal, row.slot, "page");
    }

    void byWriteAll(const RegistryRow& row, const QString& text, const QString& refusal) {
        session->state.paramText[row.slot] = text;
        ParamTable bad = session->state.paramText;
        window->findChild<QAction*>(QStringLiteral("sSetAll"))->trigger();
        EXPECT_EQ(shownTexts(), refusal.toStdString()) << "write-all";
        EXPECT_EQ(session->state.paramText, bad) << "write-all";
        expectNothingSent("write-all");
    }

    void byWizard(const RegistryRow& row, const QString& text) {
        const auto field = WizardFields().constFind(row.slot);
        if (field == WizardFields().constEnd()) return;
        ++wizardCases;
        const QString message = QString::fromUtf8(field->message);
        // Where the words are the wizard's, the reason is still the row's, under its limits.
        const EncodedValue refused = EncodeOrRefuse(row, text);
        ASSERT_FALSE(refused.bytes);
        SetupWizard& wizard = window->wizard();
        wizard.start();
        click(wizard.step1(), "Command1");
        if (field->step == 2) {
            box(wizard.step2(), field->box)->setText(text);
            click(wizard.step2(), "Command1");
        } else {
            click(wizard.step2(), "Command1");
            ASSERT_TRUE(prompts.shown.empty()) << prompts.texts().join(u'|').toStdString();
            box(wizard.step3(), field->box)->setText(text);
            click(wizard.step3(), "Command1");
        }
        expectRefused(message, row.slot, "wizard");
    }

    void byCtl(const RegistryRow& row, const QString& text, const QString& refusal) {
        const test::ProgramOutcome ctl = test::RunProgram(
            QStringLiteral(KT83CTL_PATH), {QStringLiteral("-p"), QStringLiteral("COM%1").arg(kComNumber),
                                           QStringLiteral("set"), QLatin1String(row.paramId), text});
        EXPECT_EQ(ctl.code, 1) << "kt83ctl";
        EXPECT_EQ(ctl.err.toStdString(), (refusal + QLatin1Char('\n')).toStdString()) << "kt83ctl";
        EXPECT_EQ(ctl.out.toStdString(), "") << "kt83ctl";
        expectNothingSent("kt83ctl");
    }

    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    ManualClock clock;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<test::ModuleLine> line;
    QSet<int> typedOnPage;
    int wizardCases = 0;
};

TEST_F(RowRefusalTest, EveryCallerGivesTheRowsRefusalAndSendsNothing) {
    for (const RegistryRow& row : Registry()) {
        if (!row.writable) continue;
        const QString text = RefusedText(row);
        SCOPED_TRACE(std::string(row.paramId) + " " + text.toStdString());
        const QString refusal = EncodeOrRefuse(row, text).refusal;
        ASSERT_FALSE(refusal.isEmpty());
        // It names the field as the pages caption it.
        EXPECT_TRUE(refusal.startsWith(FieldNameOf(row))) << refusal.toStdString();

        reset(row.slot);
        byPage(row, text, refusal);
        reset(row.slot);
        byWriteAll(row, text, refusal);
        reset(row.slot);
        byWizard(row, text);
        reset(row.slot);
        byCtl(row, text, refusal);

        // The station checks a profile's every value but the identity address, which its range
        // gives.
        ParamTable profile = GoodTable(row.slot);
        profile[row.slot] = text;
        const QStringList expected = row.slot == slot::IdentityAddress ? QStringList() : QStringList{refusal};
        EXPECT_EQ(provision::ProfileRefusals(profile), expected) << "station";
    }
    // Every field the wizard tests, and every text box of the pages, was among the rows.
    EXPECT_EQ(wizardCases, WizardFields().size());
    EXPECT_EQ(typedOnPage, (QSet<int>{slot::SmsStart,       slot::SmsLength,
                                      slot::SmsContent,     slot::MainIp,
                                      slot::MainPort,       slot::MainDomain,
                                      slot::StandbyIp,      slot::StandbyPort,
                                      slot::StandbyDomain,  slot::RegistrationFailures,
                                      slot::IntervalTime,   slot::FailureCount,
                                      slot::Heartbeat,      slot::IdentityAddress,
                                      slot::PassiveAddress, slot::TargetAddress,
                                      slot::StartPosition,  slot::AddressLength,
                                      slot::GroupMaximum,   slot::PhoneNumber}));
}

}  // namespace
}  // namespace kt83
