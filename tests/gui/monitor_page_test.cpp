/*
 * Checks the communication monitor from end to end and its row store in isolation. The fixture
 * tests let a page query a simulated module through one session while the monitor on that same
 * session records the traffic, then compare its tab-separated lines, row colours, clipboard text
 * and saved log with what was exchanged. The split-reply test replaces the module with a bare
 * pseudo-terminal so that it can choose where a reply is cut. The last test feeds frames straight
 * into the log model, with no session or port. The monitor has to be shown before traffic starts,
 * because a closed one records nothing.
 */
#include "pages/monitor_page.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "lib/server.h"
#include "link/port_discovery.h"
#include "link/session.h"
#include "pages/frame_log_model.h"
#include "pages/serial_address_page.h"
#include "platform/file_dialogs.h"
#include "protocol/frame.h"
#include "support/frames.h"
#include "support/module_session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

// Stands in for the real file dialogs so that saving runs without a user. Opening yields no name;
// saving yields whatever path the test stored in answer beforehand.
class SaveDialogs : public FileDialogs {
public:
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override { return answer; }
    std::optional<QString> answer;
};

// The columns of a shown row.
QStringList columns(const QString& line) { return line.split(QLatin1Char('\t')); }

// The monitor on a session talking to the simulated module over a real pseudo-terminal.
class MonitorSimTest : public ::testing::Test {
protected:
    // The module must be running before the session opens its port, and the monitor is shown
    // before the page exists, so the page's first request is already recorded. A failed ASSERT
    // here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(module.start(sim::Options{})) << module.errorString().toStdString();
        session = std::make_unique<Session>(prompts);
        BuildConnectTables(session->state, {});
        ASSERT_TRUE(test::OpenSessionOn(*session, module));
        monitor = std::make_unique<MonitorPage>(*session, &dialogs);
        monitor->show();
        page = std::make_unique<SerialAddressPage>(*session);
    }
    // Both pages were built on a reference to the session, so they go first, then the session, and
    // the module at the other end of the line stops last.
    void TearDown() override {
        page.reset();
        monitor.reset();
        session.reset();
        module.stop();
    }
    // Runs the page's query to its closing message and lets the monitor show the last frames.
    QString query() {
        // The wait below ends as soon as any prompt exists, so a message left from an earlier
        // query would end it at once and return the wrong text.
        prompts.shown.clear();
        test::click(page.get(), QStringLiteral("Command2"));
        test::waitUntil([&] { return !prompts.shown.empty(); }, 20000);
        // The monitor adds rows in delayed batches. Waiting 100 ms beyond the flush delay lets the
        // last reply appear before a test reads the lines.
        test::pump(FrameLogModel::kFlushDelayMs + 100);
        // A query that shows no message within 20 seconds returns an empty string, which fails the
        // comparison with kQueryDone instead of reading back() of an empty list.
        return prompts.shown.empty() ? QString() : prompts.shown.back().text;
    }
    QTableView* table() { return test::child<QTableView>(monitor.get(), QStringLiteral("monitorTable")); }

    // Members are destroyed in reverse order, so the runtime directory, prompts and dialogs
    // declared first outlive the session and pages that use them.
    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    SaveDialogs dialogs;
    sim::Server module;
    std::unique_ptr<Session> session;
    std::unique_ptr<MonitorPage> monitor;
    std::unique_ptr<SerialAddressPage> page;
};

const QString kQueryDone = QStringLiteral("参数查询完成！");
// The complete 12-byte request for parameter 000F02, in the spaced upper-case hex that the monitor
// displays. The page asks for this parameter first.
const QString kAppModeRequest = QStringLiteral("4F 3F 2F 1F 5F 6F 00 04 00 0F 02 02");

TEST_F(MonitorSimTest, APageQueryShowsEachRequestAndItsDecodedReply) {
    // Fixes the stored value so that the decoded text expected in the reply row below is known.
    ASSERT_TRUE(module.setValue(QStringLiteral("000F02"), QByteArray::fromHex("08")));
    ASSERT_EQ(query(), kQueryDone);
    const QStringList lines = monitor->shownLines();
    // One request and one reply for each parameter the module was asked.
    ASSERT_EQ(lines.size(), 2 * module.requestCount()) << lines.join('\n').toStdString();
    ASSERT_GE(lines.size(), 2);

    // A line has eight columns: time, direction, bytes, parameter id, parameter name, kind of
    // frame, decoded value and remark. Splitting keeps empty fields, so a request with neither
    // value nor remark still gives eight.
    const QStringList sent = columns(lines[0]);
    ASSERT_EQ(sent.size(), 8);
    EXPECT_EQ(sent.mid(1), (QStringList{QStringLiteral("发"), kAppModeRequest, QStringLiteral("000F02"),
                                        QStringLiteral("串口地址模式"), QStringLiteral("读"), QString(), QString()}));
    const QStringList reply = columns(lines[1]);
    ASSERT_EQ(reply.size(), 8);
    EXPECT_EQ(reply[1], QStringLiteral("收"));
    // Only the first eleven bytes are compared, since what follows them differs between a reply
    // and the request.
    EXPECT_TRUE(reply[2].startsWith(QStringLiteral("4F 3F 2F 1F 5F 6F 00 04 00 0F 02"))) << reply[2].toStdString();
    EXPECT_EQ(reply.mid(3), (QStringList{QStringLiteral("000F02"), QStringLiteral("串口地址模式"),
                                         QStringLiteral("应答"), QStringLiteral("GPRS透明智能2"), QString()}));
    // Times since the port was opened, never going back.
    EXPECT_LE(sent[0].toLongLong(), reply[0].toLongLong());
    EXPECT_GE(sent[0].toLongLong(), 0);
    // Nothing in the exchange was invalid, so nothing is painted as such.
    EXPECT_FALSE(table()->model()->index(1, 0).data(Qt::BackgroundRole).isValid());
}

TEST_F(MonitorSimTest, InvalidReceptionsShowTheirReasonInTheirOwnColour) {
    // Asked for the address type, the module answers with the start position: a stray reply.
    module.setMisreply(QStringLiteral("000F07"), QStringLiteral("000F05"), false);
    // The closing message is not checked here: with one parameter answered wrongly, this test
    // needs only the rows that the query leaves behind.
    query();
    // A reply while nobody waits for one.
    session->line.release();
    // With the line released, this request goes out without anyone registered for its answer, so
    // the module's reply arrives unexpected.
    session->link.sendFrame(ReadRequest(QStringLiteral("000F02")));
    ASSERT_TRUE(test::waitUntil([&] { return monitor->shownLines().last().contains(QStringLiteral("忽略")); }, 3000));

    QStringList stray;
    int strayRow = -1;
    const QStringList lines = monitor->shownLines();
    for (int i = 0; i < lines.size(); ++i) {
        // Stray replies are picked by their remark in column 7. Their number is left open; one is
        // enough, and the first one's row is kept for the colour check.
        if (columns(lines[i])[7] != QStringLiteral("不是所等的应答，丢弃")) continue;
        stray << lines[i];
        if (strayRow < 0) strayRow = i;
    }
    ASSERT_FALSE(stray.isEmpty()) << lines.join('\n').toStdString();
    for (const QString& line : stray) {
        EXPECT_EQ(columns(line)[1], QStringLiteral("收"));
        EXPECT_EQ(columns(line)[3], QStringLiteral("000F05"));
        EXPECT_EQ(columns(line)[6], QString());  // a stray value reaches no slot, nor the monitor's value
    }
    EXPECT_EQ(columns(lines.last()).mid(3), (QStringList{QStringLiteral("000F02"), QStringLiteral("串口地址模式"),
                                                         QString(), QString(), QStringLiteral("无人等待，忽略")}));

    const QAbstractItemModel* model = table()->model();
    const QVariant strayColour = model->index(strayRow, 0).data(Qt::BackgroundRole);
    ASSERT_TRUE(strayColour.isValid());
    // A default brush also has a colour, so a valid brush alone would not show that the row is
    // marked differently.
    EXPECT_NE(strayColour.value<QBrush>().color(), QBrush().color());
    // Row 0 is an ordinary request and stays unpainted, which shows that the colour belongs to the
    // invalid row and not to the whole table.
    EXPECT_FALSE(model->index(0, 0).data(Qt::BackgroundRole).isValid());
}

// A reply that arrives in two pieces, split inside its marker or after its eleventh byte: the
// first piece is the right beginning of a frame, shown as incomplete; the rest has no head.
TEST(MonitorLineTest, TheFirstPieceOfASplitReplyIsIncompleteWhereverTheSplitFalls) {
    test::PrivateRuntimeDir runtime;
    // The test holds the far end of this line and plays the module itself, which lets it write a
    // reply in two parts.
    test::PtyPair line(7);
    ASSERT_TRUE(line.ok());
    test::ScriptedPrompts prompts;
    Session session(prompts);
    BuildConnectTables(session.state, {});
    ASSERT_TRUE(test::OpenSessionOn(session, line.comNumber()));
    SaveDialogs dialogs;
    MonitorPage monitor(session, &dialogs);
    monitor.show();
    SerialAddressPage page(session);
    test::click(&page, QStringLiteral("Command2"));

    const QByteArray reply = test::ReplyFrame("000F02", "08");
    // Requests share the list with receptions, so only received rows are kept; the pieces can then
    // be counted however often the page asks.
    const auto received = [&] {
        QStringList rows;
        for (const QString& l : monitor.shownLines()) {
            if (columns(l)[1] == QStringLiteral("收")) rows << l;
        }
        return rows;
    };
    int pieces = 0;
    // Each round adds two received rows. The split at 6 is checked in rows 0 and 1, the split at
    // 11 in rows 2 and 3, hence the indexes pieces - 2 and pieces - 1.
    for (const int split : {6, 11}) {
        SCOPED_TRACE(split);
        QByteArray asked;  // the page asks (again); its timers run on the event loop
        // A request may arrive in several reads, so bytes are collected until the 12 of a full
        // request are there. Answering earlier could put the reply ahead of the end of the
        // request.
        test::waitUntil([&] { return (asked += line.read(1, 20)).size() >= 12; }, 3000);
        ASSERT_EQ(asked.toHex(), test::ReadFrame("000F02").toHex());
        line.write(reply.left(split));
        test::pump(300);  // longer than the quiet time: two receptions
        line.write(reply.mid(split));
        pieces += 2;
        ASSERT_TRUE(test::waitUntil([&] { return received().size() >= pieces; }, 3000));
        const QStringList first = columns(received()[pieces - 2]), rest = columns(received()[pieces - 1]);
        EXPECT_EQ(first[2], QString::fromLatin1(reply.left(split).toHex(' ').toUpper()));
        EXPECT_EQ(first[7], QStringLiteral("数据不完整"));
        EXPECT_EQ(rest[7], QStringLiteral("帧头不符"));
    }
}

TEST_F(MonitorSimTest, FiltersByParamIdAndDirectionCopiesAndSaves) {
    ASSERT_EQ(query(), kQueryDone);
    const QStringList all = monitor->shownLines();
    // Typed in lower case on purpose: the filter has to match 000F07 regardless of case. It leaves
    // two rows, the request and its reply.
    test::box(monitor.get(), QStringLiteral("monitorParamFilter"))->setText(QStringLiteral("000f07"));
    QStringList only = monitor->shownLines();
    ASSERT_EQ(only.size(), 2);
    for (const QString& line : only) EXPECT_EQ(columns(line)[3], QStringLiteral("000F07"));
    // Both filters apply together, so of the two rows for this parameter only the reply remains.
    test::choose(monitor.get(), QStringLiteral("monitorDirection"), QStringLiteral("收"));
    only = monitor->shownLines();
    ASSERT_EQ(only.size(), 1);
    EXPECT_EQ(columns(only[0])[1], QStringLiteral("收"));
    test::choose(monitor.get(), QStringLiteral("monitorDirection"), QStringLiteral("全部"));
    test::box(monitor.get(), QStringLiteral("monitorParamFilter"))->clear();
    // Filtering only hides rows; with both filters lifted the full list is back unchanged.
    EXPECT_EQ(monitor->shownLines(), all);

    // The selected rows, oldest first, as tab-separated lines.
    table()->selectRow(2);
    // Row 0 is added after row 2, so the copied text below proves that the order follows the table
    // and not the order of selection.
    table()->selectionModel()->select(table()->model()->index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    test::click(monitor.get(), QStringLiteral("monitorCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), all[0] + '\n' + all[2] + '\n');

    // The log: UTF-8, one line per row shown.
    QTemporaryDir dir;
    // The non-ASCII file name also checks that the chosen path reaches the file system intact.
    dialogs.answer = dir.filePath(QStringLiteral("通信.txt"));
    test::click(monitor.get(), QStringLiteral("monitorSave"));
    QFile saved(*dialogs.answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_EQ(QString::fromUtf8(bytes), all.join('\n') + '\n');
    EXPECT_TRUE(bytes.contains(QStringLiteral("\t发\t").toUtf8() + kAppModeRequest.toUtf8() +
                               QStringLiteral("\t000F02\t串口地址模式\t读\t\t\n").toUtf8()));
    EXPECT_TRUE(prompts.shown.size() == 1);  // only the query's closing message

    // A log that cannot be written says so.
    dialogs.answer = dir.filePath(QStringLiteral("没有/通信.txt"));
    // The subdirectory in this path was never created, so the file cannot be opened. Calling
    // saveLog() directly gives access to its result as well as the message.
    EXPECT_FALSE(monitor->saveLog());
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().text, QStringLiteral("文件保存失败！"));
}

TEST_F(MonitorSimTest, PausedOrClosedItTakesNothingAndClearEmptiesIt) {
    ASSERT_EQ(query(), kQueryDone);
    test::click(monitor.get(), QStringLiteral("monitorClear"));
    EXPECT_TRUE(monitor->shownLines().isEmpty());

    test::click(monitor.get(), QStringLiteral("monitorPause"));
    ASSERT_EQ(query(), kQueryDone);
    EXPECT_TRUE(monitor->shownLines().isEmpty());
    // The second click resumes recording, so in the next query being closed is the only reason for
    // the list to stay empty.
    test::click(monitor.get(), QStringLiteral("monitorPause"));
    monitor->close();
    ASSERT_EQ(query(), kQueryDone);
    EXPECT_TRUE(monitor->shownLines().isEmpty());

    monitor->show();
    ASSERT_EQ(query(), kQueryDone);
    // The query covers seven parameters with a request and a reply each, 14 rows. More would mean
    // that frames from the paused or closed periods had been kept and added later.
    EXPECT_EQ(monitor->shownLines().size(), 2 * 7);
}

// The ring: the newest 10 000 rows, oldest first, however the frames arrive.
TEST(FrameLog, KeepsTheNewestTenThousandRowsInOrder) {
    FrameLogModel log;
    ASSERT_EQ(log.capacity(), 10000);
    // Runs on across batches and through clear(), so every numbered frame is unique and its
    // expected row can be calculated.
    qint64 next = 0;
    const auto feed = [&](int n) {
        for (int i = 0; i < n; ++i) {
            TappedFrame frame;
            frame.ms = next++;
            frame.direction = FrameDirection::Received;
            frame.owner = LinkState::Console;
            // The bytes spell out the frame's own number, so a row that paired one frame's time
            // with another's data would be caught.
            frame.bytes = QByteArray::number(frame.ms);
            log.frameSeen(frame);
        }
        // Makes the batch visible at once, since no event loop runs here to wait out the flush
        // delay.
        log.flush();
    };
    // Totals run 6000, 9999, 10000, 12500, 24500 and 24507: below capacity, one short, exactly
    // full, wrapped, a single batch larger than the whole ring, and a small step after that.
    for (int batch : {6000, 3999, 1, 2500, 12000, 7}) {
        feed(batch);
        const int expected = static_cast<int>(std::min<qint64>(next, 10000));
        ASSERT_EQ(log.rowCount(), expected) << "after " << next;
        for (int row = 0; row < expected; ++row) {
            // The oldest row kept is next - expected. After 12500 frames, for example, row 0 holds
            // 2500 and row 9999 holds 12499.
            const qint64 ms = next - expected + row;
            ASSERT_EQ(log.frameRow(row).ms, ms) << "row " << row << " after " << next;
            ASSERT_EQ(log.index(row, FrameLogModel::Frame).data().toString(), HexText(QByteArray::number(ms)));
        }
    }
    log.clear();
    EXPECT_EQ(log.rowCount(), 0);
    feed(3);
    // Numbering continued after clear(), so the first of the three new rows is 24507, and the
    // emptied ring starts again at row 0.
    EXPECT_EQ(log.frameRow(0).ms, next - 3);

    // A long reception shows its head in the list; the copied and logged line keeps every byte.
    TappedFrame data;
    data.direction = FrameDirection::Received;
    data.owner = LinkState::Console;
    data.bytes = QByteArray(1000, '\x5A');
    log.frameSeen(data);
    log.flush();
    const int last = log.rowCount() - 1;
    // The list shows the first 64 of the 1000 bytes followed by the total length.
    EXPECT_EQ(log.index(last, FrameLogModel::Frame).data().toString(),
              HexText(data.bytes.left(64)) + QStringLiteral(" …（共1000字节）"));
    EXPECT_EQ(columns(TraceLine(log.frameRow(last)))[2], HexText(data.bytes));
}

}  // namespace
}  // namespace kt83
