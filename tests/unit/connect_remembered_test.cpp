/*
 * Checks that the last connection is remembered and tried first the next time. One group of tests
 * works on values alone: a RememberedPort is matched against the current ports to give a candidate
 * text, which is then moved to the front of the usual search order. The other group saves and
 * loads through RememberedPortStore's file, including damaged and unreadable ones.
 * KeepsTheLastConnection expects nothing stored at its start, so it needs a configuration folder
 * without an earlier test's file.
 */
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "link/port_discovery.h"
#include "link/remembered_port.h"
#include "protocol/run_state.h"

namespace kt83 {
namespace {

const QVector<ComPort> kPorts = {{1, QStringLiteral("/dev/ttyS0")}, {2, QStringLiteral("/dev/ttyUSB0")}};
const RememberedPort kOnUsb{QStringLiteral("/dev/ttyUSB0"), 2, QStringLiteral("115200"), QStringLiteral("E,8,2")};

// The remembered candidate leads whenever the three lists allow it; the others follow in the
// usual order, and a choice that excludes it leaves the usual order untouched.
TEST(ConnectRemembered, FirstWhenTheListsAllowItThenTheUsualOrderWithoutIt) {
    RunState st;
    BuildConnectTables(st, PortChoices(kPorts));
    struct Case {
        const char* port;
        const char* baud;
        const char* format;
        bool allowed;
    } cases[] = {
        {"自动识别", "自动识别", "自动识别", true}, {"COM2", "自动识别", "自动识别", true},
        {"自动识别", "115200", "自动识别", true},   {"自动识别", "自动识别", "E,8,2", true},
        {"COM2", "115200", "E,8,2", true},          {"COM1", "自动识别", "自动识别", false},
        {"自动识别", "9600", "自动识别", false},    {"COM2", "115200", "N,8,1", false},
    };
    const QString remembered = RememberedCandidate(kOnUsb, kPorts);
    // A candidate is the port number in three digits, then directly the baud rate and the format:
    // 2, 115200 and E,8,2 give 002115200,E,8,2.
    ASSERT_EQ(remembered, QStringLiteral("002115200,E,8,2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.baud + " " + c.format);
        const QStringList usual = BuildCandidateList(ValuesToTry(QString::fromUtf8(c.port), st.portList),
                                                     ValuesToTry(QString::fromUtf8(c.baud), st.baudList),
                                                     ValuesToTry(QString::fromUtf8(c.format), st.formatList));
        const QStringList ordered = WithRememberedFirst(usual, remembered);
        // With COM1 chosen, for example, the usual list holds no candidate starting with 002, so
        // there is nothing to move.
        if (!c.allowed) {
            EXPECT_EQ(ordered, usual);
            continue;
        }
        QStringList rest = usual;
        // Exactly one removal shows that the candidate was already in the usual list; it is moved
        // to the front, not added a second time.
        ASSERT_EQ(rest.removeAll(remembered), 1);
        EXPECT_EQ(ordered, QStringList{remembered} + rest);
    }
    // Nothing remembered: the usual order.
    const QStringList all = BuildCandidateList({"COM1"}, BaudTexts(), FormatTexts());
    EXPECT_EQ(WithRememberedFirst(all, QString()), all);
}

// The device path is what is looked up, and the number comes from the current list. An empty text
// means no candidate, which WithRememberedFirst answers with the usual order.
TEST(ConnectRemembered, FollowsItsDeviceToTheCurrentNumberAndIsGoneWithIt) {
    // The port map gave the adapter another number: the device decides.
    EXPECT_EQ(RememberedCandidate(kOnUsb, {{1, "/dev/ttyS0"}, {7, "/dev/ttyUSB0"}}), "007115200,E,8,2");
    // Unplugged: its old number now belongs to another device, which is not what was remembered.
    EXPECT_EQ(RememberedCandidate(kOnUsb, {{1, "/dev/ttyS0"}, {2, "/dev/ttyUSB1"}}), "");
    EXPECT_EQ(RememberedCandidate(std::nullopt, kPorts), "");
}

// Works on the file at the store's own path: writeFile plants raw bytes there, and expectLoads
// compares what the store reads back.
class RememberedStore : public ::testing::Test {
protected:
    void writeFile(const QByteArray& bytes) {
        const QString path = RememberedPortStore::filePath();
        // A test may write before any save has created the folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static void expectLoads(const RememberedPort& expected) {
        const std::optional<RememberedPort> loaded = RememberedPortStore::load();
        // A failed ASSERT leaves only this helper, in time to keep the empty optional from being
        // dereferenced; the calling test goes on.
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->device, expected.device);
        EXPECT_EQ(loaded->number, expected.number);
        EXPECT_EQ(loaded->settingsText(), expected.settingsText());
    }
};

TEST_F(RememberedStore, KeepsTheLastConnection) {
    EXPECT_FALSE(RememberedPortStore::load().has_value());
    ASSERT_TRUE(RememberedPortStore::save(kOnUsb));
    expectLoads(kOnUsb);
    const RememberedPort other{QStringLiteral("/dev/ttyS0"), 1, QStringLiteral("9600"), QStringLiteral("N,8,1")};
    ASSERT_TRUE(RememberedPortStore::save(other));
    expectLoads(other);
}

TEST_F(RememberedStore, ADamagedFileIsIgnoredAndRewrittenAtTheNextSave) {
    // The first entry needs its explicit length because it begins with a zero byte, where a plain
    // C string would end.
    const QByteArray damaged[] = {
        QByteArray("\x00\xff\xfe[connection\x01=\x02\n\xff", 15),
        "[connection]\ndevice=/dev/ttyUSB0\nport=2\nbaud=1234\nformat=\"E,8,2\"\n",  // a rate no list has
        "[connection]\ndevice=/dev/ttyUSB0\nport=x\nbaud=115200\nformat=\"E,8,2\"\n",
        "[connection]\ndevice=ttyUSB0\nport=2\nbaud=115200\nformat=\"E,8,2\"\n",  // no device path
        "[connection]\ndevice=/dev/ttyUSB0\nport=2\nbaud=115200\nformat=\"E,7,2\"\n",
        "[connection]\ndevice=/dev/ttyUSB0\nport=2\nbaud=115200\n",  // cut short
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(bytes);
        EXPECT_FALSE(RememberedPortStore::load().has_value());
        // Saving over the damaged file must leave nothing of it behind that would spoil the next
        // load.
        ASSERT_TRUE(RememberedPortStore::save(kOnUsb));
        expectLoads(kOnUsb);
    }
}

// Root reads any file: this thread then works on files as an ordinary user (its file-system
// uid), in a configuration folder that user owns, and is root again afterwards.
class FileAccessAsUser {
public:
    static constexpr uid_t kNobody = 65534;
    explicit FileAccessAsUser(const QString& configDir) {
        // An ordinary user is already bound by file permissions, so nothing is switched and
        // ready() holds.
        if (geteuid() != 0) return;
        for (const QString& dir : {configDir, configDir + QStringLiteral("/kt83")}) {
            QDir().mkpath(dir);
            // The group stays as it is (-1). Only folders that really changed owner are noted, so
            // ready() notices a failure and the destructor hands back just those.
            if (chown(QFile::encodeName(dir).constData(), kNobody, static_cast<gid_t>(-1)) == 0) owned_ << dir;
        }
        // Comes after the chown calls, which need root: on Linux, leaving file-system uid 0 also
        // drops the thread's privileges over files.
        setfsuid(kNobody);
        switched_ = true;
    }
    ~FileAccessAsUser() {
        if (!switched_) return;
        // Root's file privileges must be back before the folders can be returned to root.
        setfsuid(0);
        for (const QString& dir : owned_) (void)!chown(QFile::encodeName(dir).constData(), 0, static_cast<gid_t>(-1));
    }
    FileAccessAsUser(const FileAccessAsUser&) = delete;
    FileAccessAsUser& operator=(const FileAccessAsUser&) = delete;
    bool ready() const { return !switched_ || owned_.size() == 2; }

private:
    QStringList owned_;
    bool switched_ = false;
};

TEST_F(RememberedStore, AnUnreadableFileIsIgnoredAndReplaced) {
    // Two steps up from the file: first to its own folder, then to the configuration folder. The
    // object precedes the first save, so that the file is created as the ordinary user.
    const FileAccessAsUser user(QFileInfo(QFileInfo(RememberedPortStore::filePath()).absolutePath()).absolutePath());
    ASSERT_TRUE(user.ready());
    ASSERT_TRUE(RememberedPortStore::save(kOnUsb));
    const QString path = RememberedPortStore::filePath();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    ASSERT_FALSE(QFile(path).open(QIODevice::ReadOnly)) << "the file must really be unreadable";
    EXPECT_FALSE(RememberedPortStore::load().has_value());
    const RememberedPort other{QStringLiteral("/dev/ttyS0"), 1, QStringLiteral("9600"), QStringLiteral("N,8,1")};
    // Replacing a file takes write permission on its folder, which the user still has, not on the
    // file itself.
    ASSERT_TRUE(RememberedPortStore::save(other));
    expectLoads(other);
}

TEST(ConnectRemembered, OnlyAListedPortWithSettingsTheListsOfferIsRemembered) {
    // The settings text is parted after the first comma only, as the format has commas of its own.
    const auto usb = RememberedPortStore::fromConnection(2, "/dev/ttyUSB0", "115200,E,8,2");
    ASSERT_TRUE(usb.has_value());
    EXPECT_EQ(usb->baud, "115200");
    EXPECT_EQ(usb->format, "E,8,2");
    // A device path given without a COM number is port 0.
    EXPECT_FALSE(RememberedPortStore::fromConnection(0, "/dev/pts/9", "9600,N,8,1").has_value());
    // Refused for want of a format; the next one lacks the device path by which a remembered port
    // is found again.
    EXPECT_FALSE(RememberedPortStore::fromConnection(2, "/dev/ttyUSB0", "9600").has_value());
    EXPECT_FALSE(RememberedPortStore::fromConnection(2, "", "9600,N,8,1").has_value());
}

}  // namespace
}  // namespace kt83
