/*
 * Checks how a folder of COM links and a list of device paths merge into one numbered port list,
 * and how a serial settings text is parsed. Each PortMapTest case runs on links built afresh in a
 * temporary folder, so one that changes the folder's mode or adds a link does not affect the next.
 * The SerialSettings cases touch no files: they parse into a struct passed by reference and look
 * at both the returned result and what is left in the struct.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "platform/port_map.h"
#include "platform/serial_port.h"

namespace kt83 {
namespace {

// A private port-map folder: COM3 names a character device, COM5 a regular file, and a few names
// that are no COM links.
class PortMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("COM3")));
        QFile plain(path("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        ASSERT_TRUE(QFile::link(path("plain"), path("COM5")));
        // These three point to a real character device, so only their names can keep them out of
        // the list.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("COMX")));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("COM256")));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("COM07")));
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // Keeps the order of the ports, so comparing the result also checks the sorting by number.
    static QVector<std::pair<int, QString>> Listed(const QVector<ComPort>& ports) {
        QVector<std::pair<int, QString>> out;
        for (const ComPort& p : ports) out.push_back({p.number, p.device});
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(PortMapTest, LinksClaimTheirNumbersAndDevicesTakeTheLowestFree) {
    const QVector<QString> devices = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"),
                                      QStringLiteral("/dev/ttyACM0")};
    // The COM3 link takes 3 first. The devices then fill the gaps in their given order: 1, 2 and,
    // as 3 is taken, 4. COM5 claims nothing because its target is a regular file.
    const QVector<std::pair<int, QString>> expected = {{1, QStringLiteral("/dev/ttyS0")},
                                                       {2, QStringLiteral("/dev/ttyUSB0")},
                                                       {3, QStringLiteral("/dev/null")},
                                                       {4, QStringLiteral("/dev/ttyACM0")}};
    EXPECT_EQ(Listed(ComPorts(dir.path(), devices)), expected);
}

TEST_F(PortMapTest, DeviceNamedByALinkIsListedOnce) {
    // /dev/null comes first in the device list but already has number 3 through its link, so it
    // uses up no free number and /dev/ttyS0 gets 1.
    const QVector<std::pair<int, QString>> expected = {{1, QStringLiteral("/dev/ttyS0")},
                                                       {3, QStringLiteral("/dev/null")}};
    EXPECT_EQ(Listed(ComPorts(dir.path(), {QStringLiteral("/dev/null"), QStringLiteral("/dev/ttyS0")})), expected);
}

TEST_F(PortMapTest, FolderWritableByOthersIsIgnored) {
    // One write bit for the group, then one for others. The owner keeps full access, so the links
    // stay readable and COM3 drops out because of the mode alone. A failure prints the mode in
    // decimal: 464 or 450.
    for (mode_t mode : {0720, 0702}) {
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), mode), 0);
        EXPECT_FALSE(PortMapDirTrusted(dir.path())) << mode;
        const QVector<std::pair<int, QString>> expected = {{1, QStringLiteral("/dev/ttyS0")}};
        EXPECT_EQ(Listed(ComPorts(dir.path(), {QStringLiteral("/dev/ttyS0")})), expected) << mode;
    }
    chmod(QFile::encodeName(dir.path()).constData(), 0700);
}

// One number's link, looked up alone, is what the whole folder's list says of that number.
TEST_F(PortMapTest, ALinkLookedUpAloneAgreesWithTheList) {
    ASSERT_TRUE(QFile::link(path("absent"), path("COM9")));  // dangling
    const QVector<ComPort> listed = LinkedPorts(dir.path());
    ASSERT_EQ(listed.size(), 1);
    // The range runs past both ends and includes 7 and 256, where COM07 and COM256 exist but must
    // not be found.
    for (int number = -1; number <= 300; ++number) {
        SCOPED_TRACE(number);
        const auto alone = LinkedPort(dir.path(), number);
        const auto inList =
            std::find_if(listed.begin(), listed.end(), [&](const ComPort& p) { return p.number == number; });
        // Must be fatal: on a mismatch, inList could be the end iterator that is dereferenced
        // below.
        ASSERT_EQ(alone.has_value(), inList != listed.end());
        if (alone) {
            EXPECT_EQ(alone->device, inList->device);
        }
    }
}

TEST_F(PortMapTest, MissingFolderListsOnlyRealDevices) {
    const QVector<std::pair<int, QString>> expected = {{1, QStringLiteral("/dev/ttyS0")}};
    EXPECT_EQ(Listed(ComPorts(path("absent"), {QStringLiteral("/dev/ttyS0")})), expected);
}

TEST(SerialSettings, ParsesUsableTexts) {
    SerialSettings s;
    ASSERT_TRUE(ParseSerialSettings(QStringLiteral("115200,E,8,2"), s));
    EXPECT_EQ(s.baud, 115200);
    EXPECT_EQ(s.parity, QSerialPort::EvenParity);
    EXPECT_EQ(s.dataBits, QSerialPort::Data8);
    EXPECT_EQ(s.stopBits, QSerialPort::TwoStop);

    // Reuses the filled struct, so parity and stop bits must be overwritten, not just left at a
    // default.
    ASSERT_TRUE(ParseSerialSettings(QStringLiteral("1200,O,8,1"), s));
    EXPECT_EQ(s.baud, 1200);
    EXPECT_EQ(s.parity, QSerialPort::OddParity);
    EXPECT_EQ(s.stopBits, QSerialPort::OneStop);
}

TEST(SerialSettings, RefusesBadTextsAndKeepsTheOldValue) {
    for (const char* text : {"", "9600", "9600,N,8", "9600,N,8,1,1", "abc,N,8,1", "0,N,8,1", "-9600,N,8,1",
                             "9600,X,8,1", "9600,N,9,1", "9600,N,x,1", "9600,N,8,3", "9600,,8,1"}) {
        SerialSettings s;
        // No text contains 4800, so a partial write would show: "9600,N,8,3" fails only at its
        // last field, after a usable baud rate.
        s.baud = 4800;
        EXPECT_FALSE(ParseSerialSettings(QLatin1String(text), s)) << text;
        EXPECT_EQ(s.baud, 4800) << text;
    }
}

}  // namespace
}  // namespace kt83
