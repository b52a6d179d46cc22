// The kt83sim program: first line, link, answers, orderly end on SIGTERM.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "platform/port_map.h"
#include "pty_client.h"
#include "support/frames.h"

namespace kt83::sim {
namespace {

// The path is relative to the test program, so the tests do not depend on the working directory;
// the simulator is expected one folder above.
QString ProgramPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../kt83sim"); }

class SimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp() keeps the test body from running, so a build without the simulator
        // does not count as a failure.
        if (!QFileInfo(ProgramPath()).isExecutable()) GTEST_SKIP() << "kt83sim not built next to the tests";
    }
};

TEST_F(SimProgram, PrintsItsLineAnswersAndCleansUpOnSigterm) {
    QProcess sim;
    sim.start(ProgramPath(), {"--com", "42", "--baud", "4800", "--format", "E,8,2", "--set", "000F02=03"});
    ASSERT_TRUE(sim.waitForStarted(2000));
    ASSERT_TRUE(sim.waitForReadyRead(2000));
    const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
    // The printed line has to match from end to end. The captured device path is needed below to
    // check where the link points.
    const auto m = QRegularExpression(QStringLiteral("^COM42 (/dev/pts/\\d+) 4800,E,8,2$")).match(line);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(line);
    const QString link = PortMapDir() + QStringLiteral("/COM42");
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), m.captured(1));

    test::PtyClient client;
    // Opens the port through the link and not through the device, as a user of COM42 would.
    ASSERT_TRUE(client.open(link, 4800, 2));
    ASSERT_TRUE(client.write(test::Read("000F02")));
    // A reply with a one-byte value has 12 + 1 = 13 bytes, and the 03 comes from the --set
    // argument.
    EXPECT_EQ(client.readCount(13, 1000), test::ReplyFrame("000F02", "03"));
    client.close();

    sim.terminate();  // SIGTERM
    ASSERT_TRUE(sim.waitForFinished(2000));
    // A process killed by the signal would be reported as a crash, so a normal exit with code 0
    // proves that the program handled SIGTERM itself.
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    // Asks for the link itself, since an existence check would follow it to its target.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST_F(SimProgram, HelpAndBadArguments) {
    QProcess help;
    help.start(ProgramPath(), {"--help"});
    ASSERT_TRUE(help.waitForFinished(2000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().contains("--vanish-after"));

    QProcess bad;
    bad.start(ProgramPath(), {"--baud", "1234"});
    ASSERT_TRUE(bad.waitForFinished(2000));
    EXPECT_EQ(bad.exitCode(), 2);
    // The message must name the refused value, not merely fail.
    EXPECT_TRUE(bad.readAllStandardError().contains("1234"));
}

}  // namespace
}  // namespace kt83::sim
