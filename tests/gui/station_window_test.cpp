// The production station window against four simulated modules on pseudo-terminals, offscreen.
#include "station/station_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <set>

#include "connect/connect_dialog.h"
#include "lib/server.h"
#include "link/port_discovery.h"
#include "link/session.h"
#include "platform/port_claims.h"
#include "platform/port_map.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "provision/provision_record.h"
#include "provision/record_location.h"
#include "shell/main_window.h"
#include "station/cut_label.h"
#include "station/port_tile.h"
#include "support/file_as_read.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_file_dialogs.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

using station::PortTile;
using station::StationWindow;
using test::child;

constexpr int kRunMs = 60000;

QString text(const QObject* parent, const QString& name) {
    auto* label = child<QLabel>(parent, name);
    return label ? label->text() : QString();
}

class StationWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(files.isValid());
        QFile f(profile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Values a fresh module does not hold, so that a module that was not written shows.
        sim::Module fresh;
        f.write(test::FileAsRead(
            fresh, {{slot::Heartbeat, QStringLiteral("77")}, {slot::MainIp, QStringLiteral("192.168.7.9")}}));
    }

    void startModules(int count, const std::map<int, sim::Faults>& faults = {}) {
        for (int com = 1; com <= count; ++com) {
            sim::Options o;
            o.com = com;
            o.baud = 115200;
            o.format = QStringLiteral("N,8,1");
            if (faults.count(com)) o.faults = faults.at(com);
            modules[com] = std::make_unique<sim::Server>();
            ASSERT_TRUE(modules[com]->start(o)) << qPrintable(modules[com]->errorString());
        }
    }

    // The window as an operator fills it in: profile, range, record, ports, fixed line settings.
    void fillIn(const QStringList& ports, bool loop = false) {
        window = std::make_unique<StationWindow>(session, dialogs);
        fillIn(window.get(), ports, loop);
    }
    void fillIn(StationWindow* w, const QStringList& ports, bool loop) {
        w->refreshPorts();
        dialogs.answers.push_back(profile);
        test::click(w, QStringLiteral("profileButton"));
        child<QSpinBox>(w, QStringLiteral("firstSpin"))->setValue(1000);
        child<QSpinBox>(w, QStringLiteral("lastSpin"))->setValue(1999);
        QLineEdit* record = test::box(w, QStringLiteral("recordEdit"));
        record->setText(recordPath);
        emit record->editingFinished();
        // A record of its own for each test: the first run makes it.
        auto* create = child<QCheckBox>(w, QStringLiteral("createRecordCheck"));
        ASSERT_NE(create, nullptr);
        create->setChecked(true);
        test::box(w, QStringLiteral("stationEdit"))->setText(QStringLiteral("bench-W"));
        test::choose(w, QStringLiteral("baudCombo"), QStringLiteral("115200"));
        test::choose(w, QStringLiteral("formatCombo"), QStringLiteral("N,8,1"));
        child<QCheckBox>(w, QStringLiteral("loopCheck"))->setChecked(loop);
        for (const QString& port : ports) child<QCheckBox>(w, QStringLiteral("portCheck_") + port)->setChecked(true);
    }

    std::vector<provision::AttemptRow> recordRows() {
        provision::RecordLocation location;
        QString error;
        EXPECT_TRUE(provision::ParseRecordLocation(recordPath, location, error));
        auto record = provision::ProvisionRecord::open(location, provision::ProvisionRecord::Use::Report, error);
        EXPECT_NE(record, nullptr) << qPrintable(error);
        if (!record) return {};
        auto rows = record->report({}, error);
        EXPECT_TRUE(rows.has_value()) << qPrintable(error);
        return rows ? *rows : std::vector<provision::AttemptRow>{};
    }

    PortTile* tile(const QString& port) { return child<PortTile>(window.get(), QStringLiteral("tile_") + port); }

    static int addressIn(const sim::Server& module) {
        const QByteArray v = module.value(ParamIdOf(slot::IdentityAddress));
        return v.size() == 2 ? (quint8(v[0]) << 8 | quint8(v[1])) : -1;
    }

    test::PrivateRuntimeDir runtime;
    QTemporaryDir files;
    QString profile = files.filePath(QStringLiteral("site-A.KT83"));
    QString recordPath = files.filePath(QStringLiteral("record.db"));
    test::ScriptedPrompts prompts;
    test::ScriptedFileDialogs dialogs;
    Session session{prompts};
    std::map<int, std::unique_ptr<sim::Server>> modules;
    std::unique_ptr<StationWindow> window;
};

// Four ports at once: three modules are provisioned and show green with their own addresses; the
// fourth keeps another main server than it acknowledged and shows red, naming the parameter; the
// counters, the record's rows and its view say the same as the tiles.
TEST_F(StationWindowTest, FourPortsThreeGreenOneRedAndTheRecordMatchesTheTiles) {
    sim::Faults storesOther;
    storesOther.storeOther = {{QStringLiteral("000802"), QByteArray::fromHex("0A000001")}};
    startModules(4, {{4, storesOther}});
    fillIn({"COM1", "COM2", "COM3", "COM4"});
    EXPECT_TRUE(text(window.get(), "profileSummary").contains(QStringLiteral("192.168.7.9")));
    EXPECT_TRUE(text(window.get(), "profileSummary").contains(QStringLiteral("心跳：77")));
    EXPECT_EQ(text(window.get(), "rangeLeft"), QStringLiteral("下一个可用：1000，剩余 1000 个"));

    test::click(window.get(), QStringLiteral("startButton"));
    ASSERT_TRUE(window->running()) << qPrintable(prompts.texts().join('\n'));
    // Every port is the station's while it runs.
    for (int com = 1; com <= 4; ++com)
        EXPECT_EQ(session.claims.holderOf(modules[com]->devicePath()), station::kStationHolder);
    // The version the search found shows on each tile from then on, through 读取, 写入 and 读回.
    std::map<QString, std::map<QString, std::set<QString>>> versionsSeen;  // port -> step -> versions
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (int com = 1; com <= 4; ++com) {
                const QString port = QStringLiteral("COM%1").arg(com);
                if (PortTile* t = tile(port)) versionsSeen[port][text(t, "tileStep")].insert(text(t, "tileVersion"));
            }
            return !window->running();
        },
        kRunMs));
    EXPECT_TRUE(prompts.shown.empty()) << qPrintable(prompts.texts().join('\n'));
    for (int com = 1; com <= 4; ++com) {
        const QString port = QStringLiteral("COM%1").arg(com);
        const std::set<QString> version = {QString::fromLatin1(modules[com]->value("000000"))};
        for (const char* step : {"读取", "写入", "读回"}) {
            SCOPED_TRACE(qPrintable(port + ' ' + QString::fromUtf8(step)));
            EXPECT_EQ(versionsSeen[port][QString::fromUtf8(step)], version);
        }
    }

    std::set<QString> addresses;
    for (int com = 1; com <= 3; ++com) {
        PortTile* t = tile(QStringLiteral("COM%1").arg(com));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->look(), PortTile::Look::Done) << com;
        EXPECT_EQ(text(t, "tileStep"), QStringLiteral("完成"));
        EXPECT_EQ(text(t, "tileAddress"), QString::number(addressIn(*modules[com])));
        EXPECT_EQ(text(t, "tileVersion"), QString::fromLatin1(modules[com]->value("000000")));
        EXPECT_EQ(modules[com]->value("00080E").toHex(), "4d");  // heartbeat 77
        addresses.insert(text(t, "tileAddress"));
    }
    EXPECT_EQ(addresses.size(), 3u);
    PortTile* red = tile(QStringLiteral("COM4"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->look(), PortTile::Look::Failed);
    EXPECT_EQ(text(red, "tileStep"), QStringLiteral("失败"));
    const QString reason = text(red, "tileNote");
    EXPECT_TRUE(reason.contains(NamedParam(QStringLiteral("000802")))) << qPrintable(reason);
    EXPECT_TRUE(reason.contains(QStringLiteral("写入“192.168.7.9”（C0 A8 07 09），读回“10.0.0.1”（0A 00 00 01）")))
        << qPrintable(reason);

    EXPECT_EQ(text(window.get(), "doneCount"), QStringLiteral("完成：3"));
    EXPECT_EQ(text(window.get(), "failedCount"), QStringLiteral("失败：1"));
    // The failed module was written, so its address is spent too.
    EXPECT_EQ(text(window.get(), "leftCount"), QStringLiteral("剩余地址：996"));
    EXPECT_EQ(text(window.get(), "rangeLeft"), QStringLiteral("下一个可用：1004，剩余 996 个"));
    // The ports are free again.
    for (int com = 1; com <= 4; ++com) EXPECT_TRUE(session.claims.holderOf(modules[com]->devicePath()).isEmpty());

    const std::vector<provision::AttemptRow> rows = recordRows();
    ASSERT_EQ(rows.size(), 4u);
    for (const provision::AttemptRow& row : rows) {
        PortTile* t = tile(row.port);
        ASSERT_NE(t, nullptr) << qPrintable(row.port);
        EXPECT_EQ(row.station, QStringLiteral("bench-W"));
        ASSERT_TRUE(row.identityAddress.has_value());
        EXPECT_EQ(QString::number(*row.identityAddress), text(t, "tileAddress"));
        EXPECT_EQ(row.moduleVersion, text(t, "tileVersion"));
        EXPECT_EQ(row.result, t->look() == PortTile::Look::Done ? provision::kResultOk : provision::kResultFailed);
        if (row.result == provision::kResultFailed) {
            EXPECT_TRUE(reason.contains(row.reason)) << qPrintable(row.reason);
            EXPECT_EQ(row.failingParams, QStringList{QStringLiteral("000802")});
        }
    }

    // The record view shows the same rows, the reason of the failed one, and the charts count them.
    auto* tabs = child<QTabWidget>(window.get(), QStringLiteral("stationTabs"));
    tabs->setCurrentWidget(child<QWidget>(window.get(), QStringLiteral("recordView")));
    auto* table = child<QTableWidget>(window.get(), QStringLiteral("recordTable"));
    ASSERT_EQ(table->rowCount(), 4);
    int shownFailed = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        PortTile* t = tile(table->item(r, 2)->text());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(table->item(r, 4)->text(), text(t, "tileAddress"));
        if (table->item(r, 5)->text() == QStringLiteral("失败")) {
            ++shownFailed;
            EXPECT_EQ(table->item(r, 6)->text(), QStringLiteral("比较"));
            EXPECT_TRUE(reason.contains(table->item(r, 7)->text()));
        } else {
            EXPECT_EQ(table->item(r, 5)->text(), QStringLiteral("成功"));
        }
    }
    EXPECT_EQ(shownFailed, 1);
    const auto barTotals = [&](const char* chart) {
        std::map<QString, double> totals;
        auto* view = child<QChartView>(window.get(), QString::fromLatin1(chart));
        for (QAbstractSeries* s : view->chart()->series()) {
            for (QBarSet* set : static_cast<QBarSeries*>(s)->barSets()) {
                for (int i = 0; i < set->count(); ++i) totals[set->label()] += set->at(i);
            }
        }
        return totals;
    };
    EXPECT_EQ(barTotals("hourChart")[QStringLiteral("成功")], 3);
    EXPECT_EQ(barTotals("hourChart")[QStringLiteral("失败")], 1);
    EXPECT_EQ(barTotals("stepChart")[QStringLiteral("失败")], 1);

    // The export holds every row with every column, the failing parameter included.
    const QString csv = files.filePath(QStringLiteral("out.csv"));
    dialogs.answers.push_back(csv);
    test::click(window.get(), QStringLiteral("recordExportButton"));
    QFile exported(csv);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = exported.readAll().trimmed().split('\n');
    EXPECT_EQ(lines.size(), 5);
    EXPECT_EQ(prompts.texts().value(0), QStringLiteral("已导出 4 条记录到 %1").arg(csv));
    int failedLines = 0;
    for (const QByteArray& l : lines) failedLines += l.contains("000802") && l.contains("failed");
    EXPECT_EQ(failedLines, 1);
}

// A record named in the window that is not there is not made unasked: 开始 refuses, naming it and
// saying how to make one, and the range label says so too, with nothing made and nothing sent.
// Ticked, "新建记录" makes it on 开始 (the label meanwhile shows the whole range without making
// anything); the tick is a one-off, gone once the record is there and never remembered.
TEST_F(StationWindowTest, ARecordNamedThatIsNotThereIsMadeOnlyWhenTicked) {
    startModules(1);
    fillIn({"COM1"});
    recordPath = files.filePath(QStringLiteral("typo/record.db"));
    QLineEdit* record = test::box(window.get(), QStringLiteral("recordEdit"));
    record->setText(recordPath);
    emit record->editingFinished();
    auto* create = child<QCheckBox>(window.get(), QStringLiteral("createRecordCheck"));
    EXPECT_EQ(create->text(), QStringLiteral("新建记录"));
    create->setChecked(false);
    const QString refusal =
        QStringLiteral("记录数据库 %1：不存在（未新建）；要新建记录请勾选“新建记录”").arg(recordPath);
    EXPECT_EQ(text(window.get(), "rangeLeft"), refusal);

    test::click(window.get(), QStringLiteral("startButton"));
    EXPECT_FALSE(window->running());
    EXPECT_EQ(prompts.texts(), QStringList{refusal});
    EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("typo"))));
    EXPECT_EQ(modules[1]->requestCount(), 0);

    create->setChecked(true);
    EXPECT_EQ(text(window.get(), "rangeLeft"), QStringLiteral("下一个可用：1000，剩余 1000 个"));
    EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("typo"))));
    test::click(window.get(), QStringLiteral("startButton"));
    ASSERT_TRUE(window->running()) << qPrintable(prompts.texts().join('\n'));
    EXPECT_FALSE(create->isChecked());
    ASSERT_TRUE(test::waitUntil([&] { return !window->running(); }, kRunMs));
    ASSERT_EQ(recordRows().size(), 1u);
    EXPECT_EQ(text(window.get(), "rangeLeft"), QStringLiteral("下一个可用：1001，剩余 999 个"));

    StationWindow again(session, dialogs);
    EXPECT_EQ(test::box(&again, QStringLiteral("recordEdit"))->text(), recordPath);
    EXPECT_FALSE(child<QCheckBox>(&again, QStringLiteral("createRecordCheck"))->isChecked());
    EXPECT_EQ(text(&again, "rangeLeft"), QStringLiteral("下一个可用：1001，剩余 999 个"));
}

// The range label follows the boxes as they change, by arrow key or typing, not only on Return.
TEST_F(StationWindowTest, TheRangeLabelFollowsEveryChangeOfEitherBox) {
    fillIn({});
    window->show();
    auto* first = child<QSpinBox>(window.get(), QStringLiteral("firstSpin"));
    auto* last = child<QSpinBox>(window.get(), QStringLiteral("lastSpin"));
    ASSERT_EQ(text(window.get(), "rangeLeft"), QStringLiteral("下一个可用：1000，剩余 1000 个"));
    QTest::keyClick(last, Qt::Key_Up);
    EXPECT_EQ(last->value(), 2000);
    EXPECT_EQ(text(window.get(), "rangeLeft"), QStringLiteral("下一个可用：1000，剩余 1001 个"));
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(text(window.get(), "rangeLeft"), QStringLiteral("下一个可用：999，剩余 1002 个"));
    last->selectAll();
    QTest::keyClicks(last, QStringLiteral("3200"));
    EXPECT_EQ(last->value(), 3200);
    EXPECT_EQ(text(window.get(), "rangeLeft"), QStringLiteral("下一个可用：999，剩余 2202 个"));
    first->setValue(3300);  // backwards
    EXPECT_FALSE(text(window.get(), "rangeLeft").contains(QStringLiteral("剩余")))
        << qPrintable(text(window.get(), "rangeLeft"));
}

// A long text (a database error of a remembered PostgreSQL record without its password) is cut in
// the range label with the whole text as its tooltip: the station stays inside the main window.
TEST_F(StationWindowTest, ALongErrorNeverWidensTheWindowBeyondTheMainWindow) {
    const QString socketDir = files.filePath(QStringLiteral("no-server-here-") + QString(60, QLatin1Char('x')));
    {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kt83"), QStringLiteral("kt83"));
        s.setValue(QStringLiteral("station/record"),
                   QStringLiteral("postgresql://kt83@/kt83_provision?host=") + socketDir);
    }
    MainWindow frame(session);
    frame.startupTimer().stop();
    frame.setFileDialogs(&dialogs);
    frame.show();
    frame.findChild<QAction*>(QStringLiteral("Toolbar2Button7"))->trigger();
    StationWindow* station = frame.stationWindow();
    ASSERT_NE(station, nullptr);
    test::pump(50);
    auto* label = child<QLabel>(station, QStringLiteral("rangeLeft"));
    const QString full = label->toolTip();
    EXPECT_TRUE(full.startsWith(QStringLiteral("无法读取记录：记录数据库 postgresql://kt83@"))) << qPrintable(full);
    EXPECT_TRUE(full.contains(socketDir)) << qPrintable(full);
    EXPECT_GT(full.size(), 150);
    EXPECT_EQ(label->text(), full);
    const QString shown = static_cast<station::CutLabel*>(label)->shownText();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << qPrintable(shown);
    EXPECT_LT(shown.size(), full.size());
    const QRect area = frame.mdiArea()->viewport()->rect();
    EXPECT_LE(station->frameGeometry().width(), area.width());
    EXPECT_LE(station->frameGeometry().height(), area.height());
    EXPECT_LE(label->mapTo(station, QPoint(label->width(), 0)).x(), station->width());
    EXPECT_LE(frame.width(), 1000);  // the main window did not grow instead
}

// 停止 in the middle: the modules in hand are finished and recorded, no new one is taken, and
// no row is left in progress.
TEST_F(StationWindowTest, StopWhileRunningFinishesTheModulesInHandAndLeavesNoRowInProgress) {
    startModules(4);
    fillIn({"COM1", "COM2", "COM3", "COM4"}, /*loop=*/true);
    test::click(window.get(), QStringLiteral("startButton"));
    ASSERT_TRUE(window->running());
    ASSERT_TRUE(test::waitUntil([&] { return text(tile("COM1"), "tileStep") == QStringLiteral("写入"); }, kRunMs));
    const int inHand = window->modulesInHand();
    EXPECT_GT(inHand, 0);
    test::click(window.get(), QStringLiteral("stopButton"));
    EXPECT_EQ(text(window.get(), "statusLabel"), QStringLiteral("停止中：手中的模块完成后结束"));
    ASSERT_TRUE(test::waitUntil([&] { return !window->running(); }, kRunMs));

    const std::vector<provision::AttemptRow> rows = recordRows();
    EXPECT_EQ(int(rows.size()), inHand);
    for (const provision::AttemptRow& row : rows) {
        EXPECT_NE(row.result, provision::kResultInProgress) << qPrintable(row.port);
        EXPECT_EQ(row.result, provision::kResultOk) << qPrintable(row.port + ' ' + row.reason);
        EXPECT_EQ(tile(row.port)->look(), PortTile::Look::Done);
    }
    // Each port gave one module: none was taken after the stop.
    for (int com = 1; com <= 4; ++com) EXPECT_LE(modules[com]->requestCount(QStringLiteral("000D01"), 1), 1);
    EXPECT_TRUE(child<QWidget>(window.get(), QStringLiteral("startButton"))->isEnabled());
}

// "校验读取": the read step takes a value only when two replies agree; a module whose value never
// comes back the same twice fails in the read, naming the parameter, and gets no address. Kept
// with the window's other choices.
TEST_F(StationWindowTest, VerifiedReadTakesOnlyValuesTwoRepliesAgreeOn) {
    sim::Faults onceDamaged;
    onceDamaged.damageValue = {{QStringLiteral("000803"), 1}};
    sim::Faults alwaysDamaged;
    alwaysDamaged.damageValue = {{QStringLiteral("000803"), -1}};
    startModules(2, {{1, onceDamaged}, {2, alwaysDamaged}});
    fillIn({"COM1", "COM2"});
    auto* verify = child<QCheckBox>(window.get(), QStringLiteral("verifyCheck"));
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(verify->text(), QStringLiteral("校验读取"));
    verify->setChecked(true);
    test::click(window.get(), QStringLiteral("startButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !window->running(); }, kRunMs));

    EXPECT_EQ(tile(QStringLiteral("COM1"))->look(), PortTile::Look::Done);
    EXPECT_EQ(tile(QStringLiteral("COM2"))->look(), PortTile::Look::Failed);
    EXPECT_EQ(text(tile(QStringLiteral("COM2")), "tileNote"),
              QStringLiteral("失败于读取：读取时参数000803（主端口）读了4次，没有两次的值相同"));
    // Two differed and a third agreed; then the read-back's one.
    EXPECT_EQ(modules[1]->requestCount(QStringLiteral("000803"), 2), 4);
    EXPECT_EQ(modules[2]->requestCount(QStringLiteral("000D01"), 1), 0);  // no write, no address

    window.reset();
    auto again = std::make_unique<StationWindow>(session, dialogs);
    EXPECT_TRUE(child<QCheckBox>(again.get(), QStringLiteral("verifyCheck"))->isChecked());
}

// "快速" runs the ports on the fast line: a module that needs 50 ms between requests makes it fall
// back to the standard pace once (its one request that came too soon is ignored, none after),
// and is provisioned all the same. The choice is remembered.
TEST_F(StationWindowTest, FastFallsBackOnceForAModuleThatNeedsAGapAndIsRemembered) {
    sim::Faults needsGap;
    needsGap.minGapMs = 50;
    startModules(1, {{1, needsGap}});
    fillIn({"COM1"});
    auto* fast = child<QCheckBox>(window.get(), QStringLiteral("fastCheck"));
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->text(), QStringLiteral("快速"));
    EXPECT_FALSE(fast->isChecked());
    fast->setChecked(true);
    test::click(window.get(), QStringLiteral("startButton"));
    // The tile says so while the module is in hand.
    EXPECT_TRUE(test::waitUntil(
        [&] { return text(tile(QStringLiteral("COM1")), "tileNote") == QStringLiteral("模块应答较慢，改用标准节奏"); },
        kRunMs));
    ASSERT_TRUE(test::waitUntil([&] { return !window->running(); }, kRunMs));

    EXPECT_EQ(tile(QStringLiteral("COM1"))->look(), PortTile::Look::Done) << qPrintable(text(tile("COM1"), "tileNote"));
    EXPECT_EQ(addressIn(*modules[1]), 1000);
    EXPECT_EQ(modules[1]->value(QStringLiteral("00080E")).toHex(), "4d");  // heartbeat 77
    int ignored = 0;
    for (const sim::ReceivedRequest& r : modules[1]->requests()) ignored += r.ignored;
    EXPECT_EQ(ignored, 1);
    const std::vector<provision::AttemptRow> rows = recordRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, provision::kResultOk);
    EXPECT_EQ(rows[0].identityAddress, std::optional<int>(1000));

    window.reset();
    auto again = std::make_unique<StationWindow>(session, dialogs);
    EXPECT_TRUE(child<QCheckBox>(again.get(), QStringLiteral("fastCheck"))->isChecked());
}

// While the station holds a port, the connect dialog does not take it and says why; once the
// station has stopped, the same search connects. A port the main window holds is refused by the
// station in turn.
TEST_F(StationWindowTest, APortHeldByTheStationIsRefusedByTheConnectDialog) {
    startModules(2);
    fillIn({"COM2"}, /*loop=*/true);
    test::click(window.get(), QStringLiteral("startButton"));
    ASSERT_TRUE(window->running());
    ASSERT_TRUE(test::waitUntil([&] { return tile("COM2")->look() == PortTile::Look::Done; }, kRunMs));

    ConnectDialog dialog(session);
    int connects = 0;
    QObject::connect(&session.dispatcher, &Dispatcher::connected, &dialog, [&] { ++connects; });
    test::choose(&dialog, QStringLiteral("Combo1"), QStringLiteral("COM2"));
    test::choose(&dialog, QStringLiteral("Combo2"), QStringLiteral("115200"));
    test::choose(&dialog, QStringLiteral("Combo3"), QStringLiteral("N,8,1"));
    test::click(&dialog, QStringLiteral("Command1"));
    EXPECT_EQ(prompts.texts(), QStringList{PortHeldText(QStringLiteral("COM2"), station::kStationHolder)});
    // Real time here: a search that ran anyway would try its first port a second later.
    test::pump(1300);
    EXPECT_FALSE(session.port.isOpen());
    EXPECT_EQ(connects, 0);

    window->close();  // nothing in hand: no question
    ASSERT_TRUE(test::waitUntil([&] { return !window->running(); }, kRunMs));
    EXPECT_EQ(prompts.shown.size(), 1u);
    test::click(&dialog, QStringLiteral("Command1"));
    ASSERT_TRUE(test::waitUntil([&] { return connects > 0; }, 5000));
    EXPECT_EQ(session.port.portNumber(), 2);

    // Now the main window holds COM2: the station does not take it.
    child<QCheckBox>(window.get(), QStringLiteral("portCheck_COM1"))->setChecked(true);
    test::click(window.get(), QStringLiteral("startButton"));
    EXPECT_FALSE(window->running());
    EXPECT_EQ(prompts.texts().last(), PortHeldText(QStringLiteral("COM2"), QStringLiteral("主窗口")));
    EXPECT_EQ(modules[1]->requestCount(QStringLiteral("000000"), 2), 0);
}

// An adapter plugged in shows as a port to tick without a restart, and one pulled out goes; the
// ports the operator ticked stay ticked. Ports are told by their device: a real serial port may
// take the number a vanished link leaves.
TEST_F(StationWindowTest, ThePortListFollowsAdaptersPluggedInOrOut) {
    startModules(1);
    window = std::make_unique<StationWindow>(session, dialogs);
    const auto checkOf = [&](const QString& device) -> QCheckBox* {
        for (QCheckBox* c : window->findChildren<QCheckBox*>()) {
            if (c->objectName().startsWith(QLatin1String("portCheck_")) && c->toolTip() == device) return c;
        }
        return nullptr;
    };
    const QString moduleDevice = modules[1]->devicePath();
    ASSERT_NE(checkOf(moduleDevice), nullptr);
    checkOf(moduleDevice)->setChecked(true);

    auto com6 = std::make_unique<test::PtyPair>(6);
    ASSERT_TRUE(com6->ok());
    ASSERT_TRUE(test::waitUntil([&] { return checkOf(com6->slavePath()) != nullptr; }));
    EXPECT_EQ(checkOf(com6->slavePath())->text(), QStringLiteral("COM6"));
    EXPECT_TRUE(checkOf(moduleDevice)->isChecked());
    EXPECT_FALSE(checkOf(com6->slavePath())->isChecked());

    modules[1]->stop();
    ASSERT_TRUE(test::waitUntil([&] { return checkOf(moduleDevice) == nullptr; }));
    ASSERT_NE(checkOf(com6->slavePath()), nullptr);
}

// Closing the window with modules in hand asks first; Cancel leaves the run as it was, OK stops it
// the way 停止 does.
TEST_F(StationWindowTest, ClosingWithModulesInHandAsksFirst) {
    startModules(1);
    fillIn({"COM1"});
    test::click(window.get(), QStringLiteral("startButton"));
    ASSERT_TRUE(test::waitUntil([&] { return window->modulesInHand() > 0; }, kRunMs));
    prompts.confirmAnswers = {Prompts::Answer::Cancel};
    window->show();
    window->close();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, test::ScriptedPrompts::Shown::Confirm);
    EXPECT_TRUE(window->running());
    EXPECT_TRUE(window->isVisible());
    window->close();  // OK
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return !window->running(); }, kRunMs));
    const std::vector<provision::AttemptRow> rows = recordRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, provision::kResultOk);
}

// A PostgreSQL address is remembered for the next start, its password never: typed into the
// address it moves to its own field, and the settings file holds no trace of it.
TEST_F(StationWindowTest, TheRecordAddressIsRememberedWithoutItsPassword) {
    startModules(1);
    fillIn({"COM1"});
    QLineEdit* record = test::box(window.get(), QStringLiteral("recordEdit"));
    record->setText(QStringLiteral("postgresql://kt83:s3cret-pw@/kt83_provision?host=") + files.filePath("no-server"));
    test::click(window.get(), QStringLiteral("startButton"));
    EXPECT_FALSE(window->running());
    ASSERT_EQ(prompts.shown.size(), 1u);  // the record could not be opened
    EXPECT_FALSE(record->text().contains(QStringLiteral("s3cret-pw"))) << qPrintable(record->text());
    EXPECT_EQ(test::box(window.get(), QStringLiteral("recordPassword"))->text(), QStringLiteral("s3cret-pw"));

    bool found = false;
    for (const QFileInfo& f :
         QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).entryInfoList(QDir::Files | QDir::NoDotAndDotDot) +
             QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + "/kt83").entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("s3cret-pw")) << qPrintable(f.filePath());
        found = found || bytes.contains("kt83_provision");
    }
    EXPECT_TRUE(found) << "the address was not remembered";

    // A new window (the next start of the program) comes back with the address and the choices.
    StationWindow again(session, dialogs);
    EXPECT_EQ(test::box(&again, QStringLiteral("recordEdit"))->text(), record->text());
    EXPECT_TRUE(test::box(&again, QStringLiteral("recordPassword"))->text().isEmpty());
    EXPECT_EQ(test::box(&again, QStringLiteral("profileEdit"))->text(), QStringLiteral("site-A.KT83"));
    EXPECT_TRUE(child<QCheckBox>(&again, QStringLiteral("portCheck_COM1"))->isChecked());
    EXPECT_EQ(child<QComboBox>(&again, QStringLiteral("baudCombo"))->currentText(), QStringLiteral("115200"));
}

// The program's end with modules in the station's hands asks first, by closing the frame and by
// 退出 alike; Cancel leaves the run going, OK ends the program.
// The profile is read as kt83ctl reads it: a file beyond a parameter file's bound is refused with a
// message naming it, and the profile chosen before stays. The station name has the record's limit.
TEST_F(StationWindowTest, AHugeProfileIsRefusedAndTheStationNameIsLimited) {
    fillIn({});
    const QString huge = files.filePath(QStringLiteral("huge.KT83"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[KT83]\r\n1=x\r\n" + QByteArray(1024 * 1024, ';'));
    }
    for (const QString& refused : {huge, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(refused.toStdString());
        prompts.shown.clear();
        dialogs.answers.push_back(refused);
        test::click(window.get(), QStringLiteral("profileButton"));
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_TRUE(
            prompts.shown[0].text.startsWith(QStringLiteral("文件打开失败：") + refused + QStringLiteral("（文件过大")))
            << prompts.shown[0].text.toStdString();
        EXPECT_EQ(test::box(window.get(), QStringLiteral("profileEdit"))->text(), QStringLiteral("site-A.KT83"));
    }

    QLineEdit* name = test::box(window.get(), QStringLiteral("stationEdit"));
    EXPECT_EQ(name->maxLength(), 64);
}

TEST_F(StationWindowTest, EndingTheProgramWithModulesInHandAsksFirst) {
    startModules(1);
    MainWindow frame(session);
    frame.startupTimer().stop();
    frame.setFileDialogs(&dialogs);
    int quits = 0;
    frame.setQuitAction([&] { ++quits; });
    frame.show();
    frame.findChild<QAction*>(QStringLiteral("Toolbar2Button7"))->trigger();
    StationWindow* station = frame.stationWindow();
    ASSERT_NE(station, nullptr);
    EXPECT_FALSE(station->isHidden());
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), station);
    fillIn(station, {"COM1"}, false);
    test::click(station, QStringLiteral("startButton"));
    ASSERT_TRUE(test::waitUntil([&] { return station->modulesInHand() > 0; }, kRunMs));

    const QString question = QStringLiteral("批量配置还有 1 个模块正在配置，退出将中断它们。确定退出吗？");
    prompts.confirmAnswers = {Prompts::Answer::Cancel, Prompts::Answer::Cancel};
    frame.close();
    frame.findChild<QAction*>(QStringLiteral("sExit"))->trigger();
    EXPECT_EQ(prompts.texts(), (QStringList{question, question}));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(station->running());

    frame.findChild<QAction*>(QStringLiteral("sExit"))->trigger();  // OK
    EXPECT_EQ(quits, 1);
    // Stopped for the test's own cleanliness: the program would have ended here.
    test::click(station, QStringLiteral("stopButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !station->running(); }, kRunMs));
}

}  // namespace
}  // namespace kt83
