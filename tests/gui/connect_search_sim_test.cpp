#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <memory>

#include "connect/connect_dialog.h"
#include "lib/server.h"
#include "link/remembered_port.h"
#include "link/session.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"
#include "support/widget_helpers.h"

namespace kt83 {
namespace {

// The search on real time, through a real pseudo-terminal, against the simulated module.
class ConnectSearchSimTest : public ::testing::Test {
protected:
    void startModule(int baud, const QString& format) {
        sim::Options options;
        options.baud = baud;
        options.format = format;
        ASSERT_TRUE(server.start(options)) << server.errorString().toStdString();
        session = std::make_unique<Session>(prompts);
        dialog = std::make_unique<ConnectDialog>(*session);
        // What the main window does for the dialog on the connect signal.
        QObject::connect(&session->dispatcher, &Dispatcher::connected, dialog.get(), [this] {
            dialog->connectSucceeded();
            ++connects;
        });
    }
    void search(const QString& baud, const QString& format) {
        // The port number is asked of the running server, since the options set above leave it
        // open.
        test::choose(dialog.get(), QStringLiteral("Combo1"), QStringLiteral("COM%1").arg(server.comNumber()));
        test::choose(dialog.get(), QStringLiteral("Combo2"), baud);
        test::choose(dialog.get(), QStringLiteral("Combo3"), format);
        test::click(dialog.get(), QStringLiteral("Command1"));
    }

    test::PrivateRuntimeDir runtime;
    test::ScriptedPrompts prompts;
    sim::Server server;
    std::unique_ptr<Session> session;
    std::unique_ptr<ConnectDialog> dialog;
    int connects = 0;
};

TEST_F(ConnectSearchSimTest, FixedChoiceConnectsOnTheFirstCandidate) {
    // A damaged configuration neither stops the dialog nor survives the connection.
    QDir().mkpath(QFileInfo(RememberedPortStore::filePath()).absolutePath());
    QFile damaged(RememberedPortStore::filePath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("\xff\x00[connection\x01", 15));
    damaged.close();
    startModule(9600, QStringLiteral("N,8,1"));
    search(QStringLiteral("9600"), QStringLiteral("N,8,1"));
    ASSERT_TRUE(test::waitUntil([&] { return connects > 0; }, 6000));

    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(session->state.paramChanged);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("连接KT83"));
    EXPECT_TRUE(session->port.isOpen());
    EXPECT_EQ(session->port.portNumber(), server.comNumber());
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(server.requestedIds(), QStringList({"000000"}));
    EXPECT_EQ(server.requestCount(QStringLiteral("000000"), 2), 1);
    EXPECT_TRUE(prompts.shown.empty());
    // The search ended with the answer: a second later the module has been asked nothing more.
    test::pump(1200);
    EXPECT_EQ(server.requestCount(QStringLiteral("000000"), 2), 1);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("9600,N,8,1"));
    // The connection is remembered for the next start.
    const std::optional<RememberedPort> kept = RememberedPortStore::load();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->device, server.devicePath());
    EXPECT_EQ(kept->number, server.comNumber());
    EXPECT_EQ(kept->settingsText(), QStringLiteral("9600,N,8,1"));
}

TEST_F(ConnectSearchSimTest, ModuleAt2400IsFoundWithTheBaudOnAutomaticAndKeeps200msQuietTime) {
    startModule(2400, QStringLiteral("N,8,1"));
    search(QStringLiteral("自动识别"), QStringLiteral("N,8,1"));
    ASSERT_TRUE(test::waitUntil([&] { return connects > 0; }, 6000));

    // 1200 went unanswered; 2400 is the second candidate.
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("2400,N,8,1"));
    EXPECT_EQ(session->link.quietTime(), 200);
    test::pump(1200);
    EXPECT_EQ(session->link.quietTime(), 200);
    // No third candidate: the port keeps the settings that answered.
    EXPECT_TRUE(session->port.isOpen());
    EXPECT_EQ(session->port.settingsText(), QStringLiteral("2400,N,8,1"));
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace
}  // namespace kt83
