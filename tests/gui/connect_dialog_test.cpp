#include "connect/connect_dialog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <functional>
#include <memory>

#include "lib/server.h"
#include "link/remembered_port.h"
#include "link/session.h"
#include "platform/port_claims.h"
#include "platform/port_watcher.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

const QString kAuto = QStringLiteral("自动识别");
const QString kSearching = QStringLiteral("正在连接，请等待……");
const QString kIdleTitle = QStringLiteral("连接KT83");
const QString kSearchFailed = QStringLiteral("自动识别失败，请核查是否有KT83连接？");
const QString kExitQuestion = QStringLiteral("是否退出程序？");
const QStringList kBauds = {"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200"};
const QStringList kFormats = {"N,8,1", "N,8,2", "O,8,1", "O,8,2", "E,8,1", "E,8,2"};
const QByteArray kProbe = test::ReadFrame("000000");

// The dialog on a ManualClock with one pseudo-terminal published as COM7.
class ConnectDialogTest : public ::testing::Test {
protected:
    // The pseudo-terminal comes first because the dialog reads the available ports while it is
    // being built.
    void SetUp() override {
        pty = std::make_unique<test::PtyPair>(7);
        ASSERT_TRUE(pty->ok());
        session = std::make_unique<Session>(prompts, &clock);
        dialog = std::make_unique<ConnectDialog>(*session);
    }

    template <typename T>
    T* child(const char* name) {
        return test::child<T>(dialog.get(), QLatin1String(name));
    }
    QComboBox* combo(const char* name) { return child<QComboBox>(name); }
    void choose(const char* comboName, const QString& text) {
        test::choose(dialog.get(), QLatin1String(comboName), text);
    }
    // Only starts the search. Nothing is opened or sent until the caller advances the clock by the
    // first 1000 ms.
    void search(const QString& port, const QString& baud, const QString& format) {
        choose("Combo1", port);
        choose("Combo2", baud);
        choose("Combo3", format);
        child<QPushButton>("Command1")->click();
    }
    // What the tool wrote to the line; the port writes from the event loop.
    QByteArray written() {
        // Polls for up to 1000 ms until the first bytes arrive, then reads once more for a tail
        // that came separately. If nothing was sent the result is empty, which fails a comparison
        // with the probe.
        QByteArray got;
        test::waitUntil(
            [&] {
                got += pty->read(10);
                return !got.isEmpty();
            },
            1000);
        return got + pty->read(20);
    }

    // Members are destroyed in reverse order, so the dialog goes before the session it refers to,
    // and the session before the prompts and clock it was given.
    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    ManualClock clock;
    std::unique_ptr<test::PtyPair> pty;
    std::unique_ptr<Session> session;
    std::unique_ptr<ConnectDialog> dialog;
};

// Builds the candidate list independently of the dialog, with formats changing fastest and ports
// slowest. The port number is padded to three digits and joined to the baud rate without a
// separator: COM7, 9600 and N,8,1 give "0079600,N,8,1". An entry without the COM prefix counts as
// port 0.
QStringList expectedCandidates(const QStringList& ports, const QStringList& bauds, const QStringList& formats) {
    QStringList out;
    for (const QString& p : ports) {
        const int number = p.startsWith(QLatin1String("COM")) ? p.mid(3).toInt() : 0;
        for (const QString& b : bauds) {
            for (const QString& f : formats) out << QString::asprintf("%03d", number) + b + "," + f;
        }
    }
    return out;
}

TEST_F(ConnectDialogTest, LoadOffersTheTablesWithDefaultsAndTooltips) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("连接模块"));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog->size(), QSize(213, 193));
    EXPECT_EQ(child<QLabel>("Label1")->text(), QStringLiteral("串口号："));
    EXPECT_EQ(child<QLabel>("Label2")->text(), QStringLiteral("波特率："));
    EXPECT_EQ(child<QLabel>("Label3")->text(), QStringLiteral("格  式："));

    const RunState& st = session->state;
    QComboBox* ports = combo("Combo1");
    ASSERT_EQ(ports->count(), st.portList.size());
    for (int i = 0; i < ports->count(); ++i) EXPECT_EQ(ports->itemText(i), st.portList[i]);
    EXPECT_EQ(ports->itemText(ports->count() - 1), kAuto);
    const int com7 = ports->findText(QStringLiteral("COM7"));
    ASSERT_GE(com7, 0);
    EXPECT_EQ(ports->itemData(com7, Qt::ToolTipRole).toString(), pty->slavePath());

    EXPECT_EQ(ports->currentIndex(), 0);
    EXPECT_EQ(combo("Combo2")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(combo("Combo2")->count(), 10);
    EXPECT_EQ(combo("Combo3")->currentText(), QStringLiteral("N,8,1"));
    EXPECT_EQ(combo("Combo3")->count(), 7);

    // The dialog's documented timer and its interval; its pacing is checked by what goes out.
    EXPECT_EQ(dialog->searchTimer().interval(), 1000);
    EXPECT_EQ(dialog->findChild<Timer*>(QStringLiteral("Timer1")), &dialog->searchTimer());
    // Nothing is tried before a click.
    clock.advance(3000);
    EXPECT_FALSE(session->port.isOpen());
    EXPECT_TRUE(pty->read(50).isEmpty());
}

TEST_F(ConnectDialogTest, ListsStackAndButtonsSitSideBySideWithEnterStartingTheSearch) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* c1 = combo("Combo1");
    auto* c2 = combo("Combo2");
    auto* c3 = combo("Combo3");
    auto* connectButton = child<QPushButton>("Command1");
    auto* directButton = child<QPushButton>("Command2");
    EXPECT_LT(c1->y(), c2->y());
    EXPECT_LT(c2->y(), c3->y());
    EXPECT_GT(connectButton->y(), c3->y());
    EXPECT_EQ(connectButton->y(), directButton->y());
    EXPECT_LT(connectButton->x(), directButton->x());
    EXPECT_EQ(connectButton->text(), QStringLiteral("连接进入"));
    EXPECT_EQ(directButton->text(), QStringLiteral("直接进入"));
    EXPECT_TRUE(connectButton->isDefault());

    choose("Combo1", QStringLiteral("COM7"));
    c1->setFocus();
    QTest::keyClick(c1, Qt::Key_Return);
    EXPECT_EQ(dialog->windowTitle(), kSearching);
    EXPECT_EQ(dialog->candidates(), QStringList({"0079600,N,8,1"}));
    clock.advance(1000);
    EXPECT_EQ(written(), kProbe);
}

TEST_F(ConnectDialogTest, CandidatesRunPortsThenBaudsThenFormats) {
    const QStringList portList = session->state.portList;
    const QStringList allPorts = portList.mid(0, portList.size() - 1);
    struct Case {
        QString port, baud, format;
        QStringList expected;
    } cases[] = {
        {"COM7", kAuto, kAuto, expectedCandidates({"COM7"}, kBauds, kFormats)},
        {"COM7", "9600", "N,8,1", {"0079600,N,8,1"}},
        {"COM7", "115200", kAuto, expectedCandidates({"COM7"}, {"115200"}, kFormats)},
        {"COM7", kAuto, "E,8,2", expectedCandidates({"COM7"}, kBauds, {"E,8,2"})},
        {kAuto, "2400", "O,8,1", expectedCandidates(allPorts, {"2400"}, {"O,8,1"})},
        {kAuto, kAuto, kAuto, expectedCandidates(allPorts, kBauds, kFormats)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.port + " " + c.baud + " " + c.format).toStdString());
        // Each case from a fresh dialog, so that a case's first try leaves nothing to the next.
        dialog.reset();
        session = std::make_unique<Session>(prompts, &clock);
        dialog = std::make_unique<ConnectDialog>(*session);
        search(c.port, c.baud, c.format);
        EXPECT_EQ(dialog->candidates(), c.expected);
        EXPECT_EQ(int(session->state.portTryCount) * session->state.baudTryCount * session->state.formatTryCount,
                  c.expected.size());
        // Nothing is tried at the click.
        EXPECT_FALSE(session->port.isOpen());
        EXPECT_EQ(dialog->windowTitle(), kSearching);
        if (c.port == QLatin1String("COM7")) {
            // A second later the first candidate is tried: the probe reaches the line.
            clock.advance(1000);
            EXPECT_EQ(written(), kProbe);
            EXPECT_EQ(session->port.settingsText(), c.expected.first().mid(3));
        } else {
            // The first of all ports may be a real one on this machine, not to be opened by
            // a test: that Timer1 runs is all that is checked here.
            EXPECT_TRUE(dialog->searchTimer().isActive());
        }
    }
    // Spelled out once: 54 per port, bauds ascending, formats in their fixed order.
    search("COM7", kAuto, kAuto);
    const QStringList& list = dialog->candidates();
    ASSERT_EQ(list.size(), 54);
    EXPECT_EQ(list.mid(0, 7), QStringList({"0071200,N,8,1", "0071200,N,8,2", "0071200,O,8,1", "0071200,O,8,2",
                                           "0071200,E,8,1", "0071200,E,8,2", "0072400,N,8,1"}));
    EXPECT_EQ(list.last(), QStringLiteral("007115200,E,8,2"));
    EXPECT_TRUE(prompts.shown.empty());
}

// The last connection shows in the lists when its port is still there, and leads the search
// whenever the lists allow it; the rest keep their order.
TEST_F(ConnectDialogTest, TheRememberedConnectionIsShownAndTriedFirst) {
    ASSERT_TRUE(RememberedPortStore::save({pty->slavePath(), 7, "115200", "E,8,2"}));
    dialog = std::make_unique<ConnectDialog>(*session);
    EXPECT_EQ(combo("Combo1")->currentText(), QStringLiteral("COM7"));
    EXPECT_EQ(combo("Combo2")->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(combo("Combo3")->currentText(), QStringLiteral("E,8,2"));

    const QString remembered = QStringLiteral("007115200,E,8,2");
    const QStringList allPorts = session->state.portList.mid(0, session->state.portList.size() - 1);
    const auto first = [&](QStringList usual) {
        usual.removeAll(remembered);
        return QStringList{remembered} + usual;
    };
    struct Case {
        QString port, baud, format;
        QStringList expected;
    } cases[] = {
        {"COM7", "115200", "E,8,2", {remembered}},
        {"COM7", kAuto, kAuto, first(expectedCandidates({"COM7"}, kBauds, kFormats))},
        {kAuto, kAuto, kAuto, first(expectedCandidates(allPorts, kBauds, kFormats))},
        {"COM7", "115200", kAuto, first(expectedCandidates({"COM7"}, {"115200"}, kFormats))},
        {"COM7", "9600", kAuto, expectedCandidates({"COM7"}, {"9600"}, kFormats)},
        {"COM7", kAuto, "N,8,1", expectedCandidates({"COM7"}, kBauds, {"N,8,1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.port + " " + c.baud + " " + c.format).toStdString());
        search(c.port, c.baud, c.format);
        EXPECT_EQ(dialog->candidates(), c.expected);
        EXPECT_EQ(int(session->state.portTryCount) * session->state.baudTryCount * session->state.formatTryCount,
                  c.expected.size());
    }
}

// Its port gone, the first port is offered with the baud rate and format that last worked; as
// nothing on the first port is known to have answered, no candidate is moved to the front.
TEST_F(ConnectDialogTest, ARememberedPortThatVanishedLeavesItsBaudAndFormatOnTheFirstPort) {
    // The saved number is 7, the same as the fixture's port, but the device path differs. The
    // search on COM7 below must therefore keep its usual order: a matching number alone does not
    // make it the remembered port.
    ASSERT_TRUE(RememberedPortStore::save({"/dev/pts/kt83-gone", 7, "115200", "E,8,2"}));
    dialog = std::make_unique<ConnectDialog>(*session);
    EXPECT_EQ(combo("Combo1")->currentIndex(), 0);
    EXPECT_EQ(combo("Combo2")->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(combo("Combo3")->currentText(), QStringLiteral("E,8,2"));

    child<QPushButton>("Command1")->click();
    EXPECT_EQ(dialog->candidates(), expectedCandidates({combo("Combo1")->itemText(0)}, {"115200"}, {"E,8,2"}));
    search("COM7", kAuto, kAuto);
    EXPECT_EQ(dialog->candidates(), expectedCandidates({"COM7"}, kBauds, kFormats));
}

// While the dialog is shown its port list follows pseudo-terminals and the simulated module's link
// as they come and go, keeping the chosen port while it is there.
TEST_F(ConnectDialogTest, ThePortListFollowsPortsComingAndGoingAndKeepsTheChoice) {
    QComboBox* ports = combo("Combo1");
    const auto listed = [&](const QString& name) { return ports->findText(name) >= 0; };
    const auto tooltipOf = [&](const QString& name) {
        return ports->itemData(ports->findText(name), Qt::ToolTipRole).toString();
    };
    // The watcher hands over a settled burst on the test's clock.
    const auto settlesTo = [&](const std::function<bool()>& listShows) {
        return test::waitUntil([&] {
            clock.advance(PortWatcher::kSettleMs);
            return listShows();
        });
    };
    const auto listIsTheTable = [&] {
        QStringList items;
        for (int i = 0; i < ports->count(); ++i) items << ports->itemText(i);
        EXPECT_EQ(items, session->state.portList);
        EXPECT_EQ(items.last(), kAuto);
    };
    dialog->show();
    choose("Combo1", QStringLiteral("COM7"));

    auto com8 = std::make_unique<test::PtyPair>(8);
    ASSERT_TRUE(com8->ok());
    ASSERT_TRUE(settlesTo([&] { return listed(QStringLiteral("COM8")); }));
    EXPECT_EQ(tooltipOf(QStringLiteral("COM8")), com8->slavePath());
    EXPECT_EQ(ports->currentText(), QStringLiteral("COM7"));
    listIsTheTable();

    sim::Server module;
    sim::Options options;
    options.com = 9;
    ASSERT_TRUE(module.start(options)) << module.errorString().toStdString();
    ASSERT_TRUE(settlesTo([&] { return listed(QStringLiteral("COM9")); }));
    EXPECT_EQ(tooltipOf(QStringLiteral("COM9")), module.devicePath());
    module.stop();
    ASSERT_TRUE(settlesTo([&] { return !listed(QStringLiteral("COM9")); }));
    // A pseudo-terminal that closes leaves its link behind, naming nothing.
    com8->vanish();
    ASSERT_TRUE(settlesTo([&] { return !listed(QStringLiteral("COM8")); }));
    EXPECT_EQ(ports->currentText(), QStringLiteral("COM7"));
    listIsTheTable();

    // The chosen port goes: the first entry is chosen, as at load.
    pty.reset();
    ASSERT_TRUE(settlesTo([&] { return !listed(QStringLiteral("COM7")); }));
    EXPECT_EQ(ports->currentIndex(), 0);
    listIsTheTable();

    // "自动识别" stays chosen, and a search tries the ports listed now.
    choose("Combo1", kAuto);
    test::PtyPair com10(10);
    ASSERT_TRUE(settlesTo([&] { return listed(QStringLiteral("COM10")); }));
    EXPECT_EQ(ports->currentText(), kAuto);
    search(kAuto, "9600", "N,8,1");
    const QStringList now = session->state.portList.mid(0, session->state.portList.size() - 1);
    EXPECT_TRUE(dialog->candidates().contains(QStringLiteral("0109600,N,8,1")));
    EXPECT_EQ(dialog->candidates(), expectedCandidates(now, {"9600"}, {"N,8,1"}));
}

// Hidden, the dialog watches nothing; shown again, it lists what came meanwhile at once.
TEST_F(ConnectDialogTest, ShownAgainItListsThePortsThatCameWhileHidden) {
    dialog->show();
    dialog->hide();
    test::PtyPair com11(11);
    ASSERT_TRUE(com11.ok());
    EXPECT_EQ(combo("Combo1")->findText(QStringLiteral("COM11")), -1);
    dialog->show();
    EXPECT_GE(combo("Combo1")->findText(QStringLiteral("COM11")), 0);
    EXPECT_EQ(combo("Combo1")->count(), session->state.portList.size());
}

TEST_F(ConnectDialogTest, OneCandidateProbesAfterOneSecondAndFailsAfterTwo) {
    search("COM7", "9600", "N,8,1");
    clock.advance(999);
    EXPECT_FALSE(session->port.isOpen());
    EXPECT_TRUE(pty->read(50).isEmpty());

    clock.advance(1);
    ASSERT_TRUE(session->port.isOpen());
    EXPECT_EQ(session->port.portNumber(), 7);
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(session->link.quietTime(), 100);
    EXPECT_EQ(written(), kProbe);

    clock.advance(999);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(dialog->windowTitle(), kSearching);

    clock.advance(1);
    EXPECT_EQ(prompts.texts(), QStringList({kSearchFailed}));
    EXPECT_EQ(dialog->windowTitle(), kIdleTitle);
    // The port stays as the last candidate left it, so a late answer can still connect (the next
    // test answers it).
    EXPECT_TRUE(session->port.isOpen());

    // The search is over: nothing more is sent or said.
    clock.advance(10000);
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(pty->read(50).isEmpty());
}

// The module answers only after the failure message: the line still awaits the probe on the port
// the last candidate opened, and the answer completes the connection.
TEST_F(ConnectDialogTest, ALateAnswerAfterTheFailureStillConnects) {
    int connects = 0;
    // What the main window does for the dialog on the connect signal.
    QObject::connect(&session->dispatcher, &Dispatcher::connected, dialog.get(), [&] {
        dialog->connectSucceeded();
        ++connects;
    });
    search("COM7", "9600", "N,8,1");
    clock.advance(1000);
    EXPECT_EQ(written(), kProbe);
    clock.advance(1000);
    ASSERT_EQ(prompts.texts(), QStringList({kSearchFailed}));
    EXPECT_EQ(dialog->windowTitle(), kIdleTitle);

    pty->write(QByteArray::fromHex("4F3F2F1F5F6F00040000000356312E30"));
    ASSERT_TRUE(test::waitUntil([&] {
        clock.advance(1);
        return connects > 0;
    }));
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(session->state.paramChanged);
    EXPECT_TRUE(session->port.isOpen());
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(dialog->windowTitle(), kIdleTitle);
    // Nothing more is tried or said.
    clock.advance(5000);
    EXPECT_EQ(prompts.texts(), QStringList({kSearchFailed}));
    EXPECT_TRUE(pty->read(50).isEmpty());
}

// One port of the search is held by another part of the program: the others are tried, and after
// the failure the held one is named with its holder.
TEST_F(ConnectDialogTest, AHeldPortAmongOthersIsNamedAfterTheFailure) {
    test::PtyPair com8(8);
    ASSERT_TRUE(com8.ok());
    dialog = std::make_unique<ConnectDialog>(*session);
    const QString holder = QStringLiteral("生产工位");
    ASSERT_TRUE(session->claims.claim(com8.slavePath(), holder));

    search(kAuto, "9600", "N,8,1");
    const int tries = dialog->candidates().size();
    ASSERT_GE(tries, 2);
    ASSERT_TRUE(dialog->candidates().contains(QStringLiteral("0079600,N,8,1")));
    QByteArray probed;
    for (int i = 0; i < tries; ++i) {
        clock.advance(1000);
        // Read while the candidate's port is open: the next one closes it.
        if (session->port.isOpen() && session->port.portNumber() == 7) probed = written();
        EXPECT_FALSE(session->port.isOpen() && session->port.portNumber() == 8);
    }
    EXPECT_TRUE(prompts.shown.empty());
    clock.advance(1000);
    const QStringList texts = prompts.texts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), kSearchFailed);
    EXPECT_EQ(texts.last(), PortHeldText(QStringLiteral("COM8"), holder));
    // The free port was probed; the held one was never opened.
    EXPECT_EQ(probed, kProbe);
    EXPECT_TRUE(com8.read(50).isEmpty());
}

TEST_F(ConnectDialogTest, EachCandidateOpensWithItsSettingsAndQuietTime) {
    // The quiet time depends on the baud rate: 300 ms at 1200, 200 ms at 2400 and 100 ms for the
    // two faster rates tried here.
    struct Case {
        QString baud, format;
        int quietMs;
    } cases[] = {
        {"1200", "N,8,1", 300},
        {"2400", "O,8,2", 200},
        {"4800", "N,8,2", 100},
        {"115200", "E,8,2", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud.toStdString());
        search("COM7", c.baud, c.format);
        clock.advance(1000);
        ASSERT_TRUE(session->port.isOpen());
        EXPECT_EQ(session->port.settingsText(), c.baud + "," + c.format);
        EXPECT_EQ(session->link.quietTime(), c.quietMs);
        // Reading the probe also empties the line, so that these bytes cannot be taken for the
        // next case's probe.
        EXPECT_EQ(written(), kProbe);
    }
}

TEST_F(ConnectDialogTest, CandidateWhosePortCannotOpenCountsAsTried) {
    // Listed at load, gone by the time the search tries it.
    auto gone = std::make_unique<test::PtyPair>(9);
    dialog = std::make_unique<ConnectDialog>(*session);
    gone.reset();

    search("COM9", kAuto, "N,8,1");
    // Each tick takes up the next candidate, whose settings the port takes even when it cannot open.
    clock.advance(1000);
    EXPECT_FALSE(session->port.isOpen());
    EXPECT_EQ(session->port.portNumber(), 9);
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("1200,N,8,1"));
    clock.advance(1000);
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("2400,N,8,1"));
    clock.advance(7999);
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("115200,N,8,1"));
    EXPECT_TRUE(prompts.shown.empty());
    clock.advance(1);
    EXPECT_EQ(prompts.texts(), QStringList({kSearchFailed}));
}

TEST_F(ConnectDialogTest, EmptyPortEntryTriesPortZeroAndFails) {
    // What a machine without ports shows: the empty entry first.
    QComboBox* ports = combo("Combo1");
    // On a machine with real ports the empty entry is added by hand, so the case is covered there
    // too.
    if (!ports->itemText(0).isEmpty()) ports->insertItem(0, QString());
    ports->setCurrentIndex(0);

    child<QPushButton>("Command1")->click();
    EXPECT_EQ(dialog->candidates(), QStringList({"0009600,N,8,1"}));
    clock.advance(1000);
    EXPECT_FALSE(session->port.isOpen());
    // Port 0 leads to no device. The failed open still uses up the candidate, and the next tick
    // ends the search.
    EXPECT_EQ(session->port.lastOpenError(), SerialPort::OpenError::NoSuchPort);
    clock.advance(1000);
    EXPECT_EQ(prompts.texts(), QStringList({kSearchFailed}));
}

TEST_F(ConnectDialogTest, CloseBoxAsksAndCancelKeepsTheSearchRunning) {
    QSignalSpy exitSpy(dialog.get(), &ConnectDialog::exitRequested);
    dialog->show();
    search("COM7", kAuto, "N,8,1");
    clock.advance(1000);
    EXPECT_EQ(written(), kProbe);

    prompts.confirmAnswers = {Prompts::Answer::Cancel};
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(prompts.texts(), QStringList({kExitQuestion}));
    EXPECT_EQ(exitSpy.count(), 0);
    // The search goes on with its next candidate.
    clock.advance(1000);
    ASSERT_TRUE(session->port.isOpen());
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("2400,N,8,1"));
    EXPECT_EQ(written(), kProbe);

    // Escape is the same question.
    prompts.confirmAnswers = {Prompts::Answer::Cancel};
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(prompts.count(kExitQuestion), 2);

    prompts.confirmAnswers = {Prompts::Answer::Ok};
    dialog->close();
    EXPECT_EQ(prompts.count(kExitQuestion), 3);
    EXPECT_EQ(exitSpy.count(), 1);
}

TEST_F(ConnectDialogTest, DirectEntryGoesIdleHidesAndLeavesThePortAlone) {
    dialog->show();
    search("COM7", kAuto, kAuto);
    clock.advance(1000);
    ASSERT_TRUE(session->port.isOpen());
    EXPECT_EQ(written(), kProbe);

    bool hiddenAtSignal = false;
    int entries = 0;
    int connects = 0;
    QObject::connect(dialog.get(), &ConnectDialog::directEntry, [&] {
        ++entries;
        hiddenAtSignal = !dialog->isVisible();
    });
    QObject::connect(&session->dispatcher, &Dispatcher::connected, dialog.get(), [&] { ++connects; });
    child<QPushButton>("Command2")->click();
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(hiddenAtSignal);
    EXPECT_TRUE(session->port.isOpen());

    // The line no longer awaits the probe: the module's answer, arriving now, connects nothing.
    pty->write(QByteArray::fromHex("4F3F2F1F5F6F00040000000356312E30"));
    test::pump(50);
    clock.advance(400);  // past the quiet time of 1200 baud, where the search was left
    test::pump(10);
    EXPECT_EQ(connects, 0);

    // The abandoned search does not carry on behind the main window.
    clock.advance(60000);
    EXPECT_TRUE(session->port.isOpen());
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("1200,N,8,1"));
    EXPECT_TRUE(pty->read(50).isEmpty());
    EXPECT_TRUE(prompts.shown.empty());
}

// A path that refuses to open for lack of permission: the port's own device made unreadable, or,
// for root (who may open anything), a read-only kernel attribute that the kernel refuses even to root.
QString deniedDevice(const QString& ptyDevice) {
    // Permission bits do not hold root back, so removing them is only useful for other users. An
    // empty result means no refusing path could be arranged, and the caller then skips its test.
    if (geteuid() != 0) {
        return QFile::setPermissions(ptyDevice, QFileDevice::Permissions()) ? ptyDevice : QString();
    }
    const QByteArray attribute = "/sys/devices/system/cpu/possible";
    // The flags keep this trial open from blocking or from taking over a controlling terminal.
    const int fd = ::open(attribute.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    // Only a refusal for lack of permission will do. Another error, such as a missing file, would
    // be reported by the port as a different kind of failure.
    return errno == EACCES ? QString::fromLatin1(attribute) : QString();
}

TEST_F(ConnectDialogTest, RefusedPortIsNamedWithHowToGetAccessAfterTheFailure) {
    const QString device = deniedDevice(pty->slavePath());
    if (device.isEmpty()) GTEST_SKIP() << "no device here refuses this user for lack of permission";
    if (device != pty->slavePath()) session->port.setDeviceResolver([device](int) { return device; });

    search("COM7", "9600", kAuto);
    clock.advance(1000);
    EXPECT_FALSE(session->port.isOpen());
    EXPECT_EQ(session->port.lastOpenError(), SerialPort::OpenError::AccessDenied);
    clock.advance(5000);
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("9600,E,8,2"));
    EXPECT_TRUE(prompts.shown.empty());

    clock.advance(1000);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].text, kSearchFailed);
    const QString help = prompts.shown[1].text;
    EXPECT_EQ(help.count(device), 1) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("dialout")));
    EXPECT_TRUE(help.contains(QStringLiteral("重新登录")));
}

}  // namespace
}  // namespace kt83
