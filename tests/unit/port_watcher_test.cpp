#include "platform/port_watcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "platform/timer.h"

namespace kt83 {
namespace {

// A device folder and a port-map folder in a temporary folder stand in for /dev and the port map.
// inotify queues an event in the same system call that changes the folder, so handing the queue
// to the watcher takes a few turns of the event loop and no waiting; the burst's settle time runs
// on a ManualClock.
class PortWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(devices()));
        ASSERT_TRUE(QDir().mkpath(links()));
    }
    QString devices() const { return root.filePath(QStringLiteral("dev")); }
    QString links() const { return root.filePath(QStringLiteral("run/kt83/ports")); }
    QString device(const QString& name) const { return devices() + QLatin1Char('/') + name; }
    QString link(const QString& name) const { return links() + QLatin1Char('/') + name; }

    std::unique_ptr<PortWatcher> watch(const QStringList& deviceFolders, const QStringList& linkFolders) {
        auto watcher = std::make_unique<PortWatcher>(deviceFolders, linkFolders, nullptr, &clock);
        EXPECT_TRUE(watcher->start());
        return watcher;
    }
    static void touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    // Hands the queued events to the watcher, lets a burst settle and says how many changes were
    // reported.
    int changesAfterSettling(QSignalSpy& spy) {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        clock.advance(PortWatcher::kSettleMs);
        const int count = spy.count();
        spy.clear();
        return count;
    }

    QTemporaryDir root;
    ManualClock clock;
};

TEST_F(PortWatcherTest, SerialNodesAndComLinksCountOtherEntriesDoNot) {
    const auto watcher = watch({devices()}, {links()});
    QSignalSpy spy(watcher.get(), &PortWatcher::portsChanged);
    touch(device("ttyACM9"));
    ASSERT_TRUE(QFile::link(device("ttyACM9"), link("COM4")));
    touch(device("sda1"));
    touch(device("ttyUSB0"));
    struct Case {
        const char* what;
        std::function<void()> change;
        int changes;
    } cases[] = {
        {"an adapter's node comes", [&] { touch(device("ttyUSB1")); }, 1},
        {"an adapter's node goes", [&] { QFile::remove(device("ttyUSB1")); }, 1},
        {"a node renamed", [&] { QFile::rename(device("ttyUSB0"), device("ttyUSB2")); }, 1},
        {"a disk's node", [&] { touch(device("sdb")); }, 0},
        {"a port-map link comes", [&] { QFile::link(device("ttyUSB2"), link("COM12")); }, 1},
        {"a port-map link goes", [&] { QFile::remove(link("COM12")); }, 1},
        {"no COM link", [&] { QFile::link(device("ttyUSB2"), link("COM256")); }, 0},
        {"a file beside the links", [&] { touch(link("notes")); }, 0},
        {"a disk's mode", [&] { QFile::setPermissions(device("sda1"), QFile::ReadOwner); }, 0},
        {"the node a link names goes", [&] { QFile::remove(device("ttyACM9")); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(changesAfterSettling(spy), c.changes);
    }
}

// A pseudo-terminal's node is a number: it counts when a link names it, as the simulated module's
// link does, and only then.
TEST_F(PortWatcherTest, ANodeWithoutASerialNameCountsWhenALinkNamesIt) {
    touch(device("7"));
    touch(device("8"));
    ASSERT_TRUE(QFile::link(device("7"), link("COM3")));
    // A relative link names the same node.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../../dev/8"), link("COM6")));
    const auto watcher = watch({devices()}, {links()});
    QSignalSpy spy(watcher.get(), &PortWatcher::portsChanged);

    touch(device("9"));
    EXPECT_EQ(changesAfterSettling(spy), 0);
    QFile::remove(device("9"));
    EXPECT_EQ(changesAfterSettling(spy), 0);
    QFile::remove(device("7"));
    EXPECT_EQ(changesAfterSettling(spy), 1);
    touch(device("7"));
    EXPECT_EQ(changesAfterSettling(spy), 1);
    QFile::remove(device("8"));
    EXPECT_EQ(changesAfterSettling(spy), 1);
}

TEST_F(PortWatcherTest, ABurstIsOneChangeReportedWhenItHasSettled) {
    const auto watcher = watch({devices()}, {links()});
    QSignalSpy spy(watcher.get(), &PortWatcher::portsChanged);
    touch(device("ttyUSB0"));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    clock.advance(PortWatcher::kSettleMs - 1);
    touch(device("ttyUSB1"));
    ASSERT_TRUE(QFile::link(device("ttyUSB1"), link("COM2")));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    clock.advance(1);
    EXPECT_EQ(spy.count(), 1);
    // Nothing more happens without a change, however long it stays quiet.
    clock.advance(60 * 60 * 1000);
    EXPECT_EQ(changesAfterSettling(spy), 1);
    EXPECT_EQ(changesAfterSettling(spy), 0);
}

// The port map is made when the first link is published and may be removed: the watcher waits
// for it through the folders above it and counts its coming and going as a change.
TEST_F(PortWatcherTest, APortMapFolderThatComesLaterOrGoesIsFollowed) {
    const QString later = root.filePath(QStringLiteral("later/kt83/ports"));
    const auto watcher = watch({devices()}, {later});
    QSignalSpy spy(watcher.get(), &PortWatcher::portsChanged);

    touch(root.filePath(QStringLiteral("unrelated")));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("later/kt83"))));
    EXPECT_EQ(changesAfterSettling(spy), 0);
    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_EQ(changesAfterSettling(spy), 1);
    ASSERT_TRUE(QFile::link(device("ttyS0"), later + QStringLiteral("/COM1")));
    EXPECT_EQ(changesAfterSettling(spy), 1);

    ASSERT_TRUE(QDir(root.filePath(QStringLiteral("later"))).removeRecursively());
    EXPECT_EQ(changesAfterSettling(spy), 1);
    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_EQ(changesAfterSettling(spy), 1);
    ASSERT_TRUE(QFile::link(device("ttyS0"), later + QStringLiteral("/COM2")));
    EXPECT_EQ(changesAfterSettling(spy), 1);
}

TEST_F(PortWatcherTest, StoppedItReportsNothingAndStartsAgain) {
    const auto watcher = watch({devices()}, {links()});
    QSignalSpy spy(watcher.get(), &PortWatcher::portsChanged);
    watcher->stop();
    EXPECT_FALSE(watcher->isWatching());
    touch(device("ttyUSB0"));
    EXPECT_EQ(changesAfterSettling(spy), 0);

    EXPECT_TRUE(watcher->start());
    EXPECT_TRUE(watcher->isWatching());
    touch(device("ttyUSB1"));
    EXPECT_EQ(changesAfterSettling(spy), 1);
}

TEST(PortWatcherNames, SerialDevicesByName) {
    for (const char* name : {"ttyS0", "ttyUSB0", "ttyACM12", "ttyAMA0", "rfcomm0", "ircomm1"})
        EXPECT_TRUE(PortWatcher::isSerialDeviceName(QLatin1String(name))) << name;
    for (const char* name : {"tty", "sda", "null", "3", "COM1", "ptmx"})
        EXPECT_FALSE(PortWatcher::isSerialDeviceName(QLatin1String(name))) << name;
}

}  // namespace
}  // namespace kt83
