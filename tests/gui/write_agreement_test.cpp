// The same values reach the module as the same texts and bytes, whichever command writes them: a
// page's set, the wizard's finish and write-all (kt83ctl's write and set use write-all's lists).
#include <gtest/gtest.h>

#include <QMap>
#include <QMdiArea>
#include <QPushButton>
#include <memory>

#include "link/port_discovery.h"
#include "link/session.h"
#include "pages/page_factory.h"
#include "pages/settings_page.h"
#include "pages/setup_wizard.h"
#include "protocol/registry.h"
#include "protocol/write_all_list.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

using Bytes = QMap<QString, QByteArray>;

// Every write of a list: its text, then the bytes of its request's value.
Bytes Queued(const WriteList& writes) {
    // The map is keyed by identifier, so the order of the writes is lost and two lists are
    // compared by content alone. An identifier that occurs twice would keep its last entry,
    // because insert replaces.
    Bytes out;
    for (int i = 0; i < writes.size(); ++i) {
        const QString& id = writes.paramIds[i];
        const QString& text = writes.texts[i];
        out.insert(id, text.toUtf8() + " = " + EncodeValue(id, text).value_or("<none>").toHex());
    }
    return out;
}

// A module in "GPRS透明智能2" with its own server: every field a page shows has a value.
ParamTable Values(const QString& mode) {
    ParamTable t;
    const std::pair<int, const char*> values[] = {
        {4, "开启"},         {5, "3"},         {6, "2"},     {7, "A1B2"},
        {10, "UDP"},         {11, "10.1.2.3"}, {12, "5000"}, {13, "kt83.example"},
        {14, "主备通道"},    {15, "10.1.2.4"}, {16, "5001"}, {17, "b.example"},
        {20, "3"},           {21, "10"},       {22, "4"},    {23, "60"},
        {25, "关闭"},        {28, "自建"},     {29, "300"},  {31, "000001F4"},
        {35, "019200E,8,1"}, {36, "开启"},     {37, "12"},   {39, "7"},
        {40, "1"},           {41, "4"},        {42, "10"},   {43, "BCD"},
        {44, "13800138000"}, {45, "开启"},     {46, "关闭"}, {47, "开启"},
        {48, "关闭"},
    };
    for (const auto& [slot, text] : values) t[slot] = QString::fromUtf8(text);
    // The mode is the one value the tests vary, so slot 38 is left out of the list above and comes
    // from the caller.
    t[38] = mode;
    return t;
}

class WriteAgreementTest : public ::testing::Test {
protected:
    void SetUp() override { BuildConnectTables(session.state, {}); }
    // Besides returning the expected writes, this leaves the table in the session's state.
    Bytes writeAll(const ParamTable& table) {
        session.state.paramText = table;
        return Queued(WriteAllEntries(table));
    }
    // Every write in got has the bytes write-all sends for the same parameter.
    static void expectAgrees(const Bytes& got, const Bytes& all, const char* who) {
        // An empty map would pass the loop below without one comparison. The check runs one way:
        // identifiers found only in all are accepted, since a page writes just its own share.
        ASSERT_FALSE(got.isEmpty()) << who;
        for (auto it = got.begin(); it != got.end(); ++it) {
            ASSERT_TRUE(all.contains(it.key())) << who << " " << it.key().toStdString();
            EXPECT_EQ(it.value().toStdString(), all[it.key()].toStdString()) << who << " " << it.key().toStdString();
        }
    }

    // Members are built in this order and destroyed in reverse, so the prompts outlive the session
    // that is constructed on them.
    test::ScriptedPrompts prompts;
    Session session{prompts};
};

TEST_F(WriteAgreementTest, PageSetsWriteWhatWriteAllWrites) {
    for (const char* mode : {"GPRS透明智能2", "GPRS透明固定", "短信透明传输"}) {
        SCOPED_TRACE(mode);
        const ParamTable table = Values(QString::fromUtf8(mode));
        const Bytes all = writeAll(table);
        for (PageKind kind : kAllPages) {
            // The table is put back for each page, so that whatever the page before left in the
            // state cannot colour this one. The page then loads it, and makeWriteList builds the
            // list from the page's fields.
            session.state.paramText = table;
            std::unique_ptr<SettingsPage> page(CreateSettingsPage(kind, session));
            page->refreshFromTable();
            ASSERT_TRUE(page->makeWriteList()) << prompts.texts().join(u'|').toStdString();
            expectAgrees(Queued(page->pendingWrites()), all, page->objectName().toUtf8().constData());
        }
    }
    EXPECT_TRUE(prompts.shown.empty()) << prompts.texts().join(u'|').toStdString();
}

TEST_F(WriteAgreementTest, TheWizardsFinishWritesWhatWriteAllWrites) {
    for (const char* mode : {"GPRS透明智能2", "GPRS透明固定", "短信透明传输"}) {
        SCOPED_TRACE(mode);
        const ParamTable table = Values(QString::fromUtf8(mode));
        const Bytes all = writeAll(table);
        session.state.paramText = table;
        // Declared before the wizard that is given its address, so it is destroyed after it.
        QMdiArea area;
        SetupWizard wizard(session, &area);
        wizard.start();
        // The three clicks must follow the order of the steps. The third finishes the wizard, and
        // its writes are then read from step three.
        wizard.step1()->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        wizard.step2()->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        wizard.step3()->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        ASSERT_TRUE(prompts.shown.empty()) << prompts.texts().join(u'|').toStdString();
        const Bytes finish = Queued(wizard.step3()->pendingWrites());
        expectAgrees(finish, all, "wizard");
        // expectAgrees would accept a list that left these out, so the mode (slot 38) and the
        // server kind (slot 28) are asked for by name.
        EXPECT_TRUE(finish.contains(QStringLiteral("000F02")));
        EXPECT_TRUE(finish.contains(QStringLiteral("000813")));
    }
}

}  // namespace
}  // namespace kt83
