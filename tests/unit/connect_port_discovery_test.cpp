/*
 * Checks how serial ports become the names, devices and lists a user can choose from when
 * connecting. Numbered devices go through PortChoices, the resulting choices fill the port, baud
 * and format lists in RunState, and ChoiceToKeep carries a selection from one set of choices to
 * the next. Nearly all tests hand in made-up ports; the last one enumerates the machine's own,
 * with pseudo-terminals published in a private port map.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "link/port_discovery.h"
#include "platform/port_map.h"
#include "protocol/run_state.h"
#include "support/pty_pair.h"

namespace kt83 {
namespace {

// A bare number counts as a port too, while a name without digits gives 0 with ok false.
TEST(ConnectPortNumberOf, TakesTheNumberAfterTheLastCom) {
    struct Case {
        const char* name;
        bool ok;
        int number;
    } cases[] = {
        {"COM3", true, 3}, {"COM12", true, 12}, {"COM255", true, 255}, {"COMCOM7", true, 7},
        {"", false, 0},    {"COM", false, 0},   {"COMX", false, 0},    {"3", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected result, so a call that leaves ok untouched fails.
        bool ok = !c.ok;
        EXPECT_EQ(PortNumberOf(QString::fromLatin1(c.name), &ok), c.number);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(ConnectPortChoices, NamesPortsInAscendingNumberOrder) {
    // Given out of order on purpose. Sorted as text, COM10 and COM12 would come before COM3.
    const QVector<PortChoice> choices = PortChoices(
        {{12, QStringLiteral("/dev/ttyUSB0")}, {3, QStringLiteral("/dev/ttyS0")}, {10, QStringLiteral("/dev/pts/4")}});
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].name, QStringLiteral("COM3"));
    EXPECT_EQ(choices[0].device, QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(choices[1].name, QStringLiteral("COM10"));
    EXPECT_EQ(choices[2].name, QStringLiteral("COM12"));
    EXPECT_EQ(choices[2].device, QStringLiteral("/dev/ttyUSB0"));
}

TEST(ConnectPortChoices, NoPortGivesOneEmptyEntry) {
    // The typed empty list matters: PortChoices() without an argument looks at the ports of the
    // machine.
    const QVector<PortChoice> choices = PortChoices(QVector<ComPort>{});
    ASSERT_EQ(choices.size(), 1);
    EXPECT_TRUE(choices[0].name.isEmpty());
}

TEST(ConnectTables, MachineWithoutPorts) {
    RunState st;
    // Values that differ from a fresh state, so the zeros and the false checked below can only
    // come from BuildConnectTables.
    st.portTryCount = 5;
    st.baudTryCount = 9;
    st.formatTryCount = 6;
    st.paramChanged = true;
    BuildConnectTables(st, PortChoices(QVector<ComPort>{}));

    EXPECT_EQ(st.portList, QStringList({QString(), QStringLiteral("自动识别")}));
    EXPECT_EQ(st.baudList, QStringList({"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200",
                                        QStringLiteral("自动识别")}));
    EXPECT_EQ(st.formatList,
              QStringList({"N,8,1", "N,8,2", "O,8,1", "O,8,2", "E,8,1", "E,8,2", QStringLiteral("自动识别")}));
    EXPECT_EQ(st.portTryCount, 0);
    EXPECT_EQ(st.baudTryCount, 0);
    EXPECT_EQ(st.formatTryCount, 0);
    EXPECT_FALSE(st.paramChanged);
    // Slot 25 is the one slot with a value from the start.
    EXPECT_EQ(st.paramText[25], QStringLiteral("关闭"));

    // The empty entry must not pass for a port, so PortNumberOf has to clear a flag that starts
    // true.
    bool ok = true;
    PortNumberOf(st.portList[0], &ok);
    EXPECT_FALSE(ok);
}

TEST(ConnectTables, PortListKeepsThePortsThenTheAutomaticEntry) {
    RunState st;
    BuildConnectTables(st, PortChoices({{2, QStringLiteral("/dev/ttyS1")}, {1, QStringLiteral("/dev/ttyS0")}}));
    EXPECT_EQ(st.portList, QStringList({"COM1", "COM2", QStringLiteral("自动识别")}));
}

// When the port list changes under the dialog, the chosen port stays chosen as long as its device
// is listed, under its new number if a lower port went.
TEST(ConnectPortList, KeepsTheChosenDeviceAcrossAChange) {
    const QString kAuto = QStringLiteral("自动识别");
    const QVector<PortChoice> three =
        PortChoices({{1, "/dev/ttyS0"}, {2, "/dev/ttyUSB0"}, {3, "/dev/ttyUSB1"}, {7, "/dev/pts/4"}});
    // Without ttyUSB0, ttyUSB1 moves down from COM3 to COM2, while COM7 keeps its number.
    const QVector<PortChoice> usb0Unplugged = PortChoices({{1, "/dev/ttyS0"}, {2, "/dev/ttyUSB1"}, {7, "/dev/pts/4"}});
    const QVector<PortChoice> none = PortChoices(QVector<ComPort>{});
    // The selected name leads to a device in before, and that device to its name in after: COM3 is
    // ttyUSB1, now COM2. COM2 was ttyUSB0, which is gone, so the first entry, COM1, is taken; with
    // no ports left that first entry is the empty one.
    struct Case {
        const char* what;
        QVector<PortChoice> before;
        QString selected;
        QVector<PortChoice> after;
        QString kept;
    } cases[] = {
        {"still there", three, "COM7", usb0Unplugged, "COM7"},
        {"renumbered", three, "COM3", usb0Unplugged, "COM2"},
        {"its number now names another device", three, "COM2", usb0Unplugged, "COM1"},
        {"the automatic entry", three, kAuto, usb0Unplugged, kAuto},
        {"the last port gone", usb0Unplugged, "COM2", none, ""},
        {"the first port comes", none, "", three, "COM1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChoiceToKeep(c.before, c.selected, c.after), c.kept);
    }

    // The table changes with the list; the try-counts of a search under way stay.
    RunState st;
    BuildConnectTables(st, three);
    // Set after BuildConnectTables, which resets the count to 0.
    st.portTryCount = 4;
    SetPortTable(st, usb0Unplugged);
    EXPECT_EQ(st.portList, QStringList({"COM1", "COM2", "COM7", kAuto}));
    EXPECT_EQ(st.portTryCount, 4);
    SetPortTable(st, none);
    EXPECT_EQ(st.portList, QStringList({"", kAuto}));
}

// Links of a private port map come out as COM names with their devices; real ports of the machine
// (if any) only take numbers the links left free.
TEST(ConnectEnumSerialPorts, ListsPortMapLinksWithTheirDevices) {
    // Must come before the pairs, which publish their links in the port map under this folder.
    // Being declared first, it is also destroyed last.
    test::PrivateRuntimeDir runtime;
    test::PtyPair com7(7);
    test::PtyPair com12(12);
    ASSERT_TRUE(com7.ok() && com12.ok());
    // A link to something that is no character device is not a port.
    QFile plain(PortMapDir() + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QFile::link(plain.fileName(), PortMapDir() + QStringLiteral("/COM9")));

    const QStringList names = EnumSerialPorts();
    const QVector<PortChoice> choices = PortChoices();
    // The two calls enumerate separately; equal sizes let the loop index both lists with i.
    ASSERT_EQ(names.size(), choices.size());
    EXPECT_TRUE(names.contains(QStringLiteral("COM7")));
    EXPECT_TRUE(names.contains(QStringLiteral("COM12")));
    int previous = 0;
    for (int i = 0; i < choices.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(choices[i].name, names[i]);
        bool ok = false;
        const int number = PortNumberOf(names[i], &ok);
        ASSERT_TRUE(ok);
        // Strictly ascending from 0, so no number is below 1 or listed twice.
        EXPECT_GT(number, previous);
        previous = number;
        if (number == 7) {
            EXPECT_EQ(choices[i].device, com7.slavePath());
        } else if (number == 12) {
            EXPECT_EQ(choices[i].device, com12.slavePath());
        } else if (number == 9) {
            // COM9 may still appear, as a real port can take the number; only the plain file must
            // not be its device.
            EXPECT_NE(choices[i].device, plain.fileName());
        }
    }
}

}  // namespace
}  // namespace kt83
