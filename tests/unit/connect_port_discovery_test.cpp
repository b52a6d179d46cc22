#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "link/port_discovery.h"
#include "link/run_state.h"
#include "platform/port_map.h"
#include "support/pty_pair.h"

namespace kt83 {
namespace {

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
        bool ok = !c.ok;
        EXPECT_EQ(PortNumberOf(QString::fromLatin1(c.name), &ok), c.number);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(ConnectPortChoices, NamesPortsInAscendingNumberOrder) {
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
    const QVector<PortChoice> choices = PortChoices(QVector<ComPort>{});
    ASSERT_EQ(choices.size(), 1);
    EXPECT_TRUE(choices[0].name.isEmpty());
}

TEST(ConnectTables, MachineWithoutPorts) {
    RunState st;
    st.PortTryCount = 5;
    st.BaudTryCount = 9;
    st.FormatTryCount = 6;
    st.ParamChanged = true;
    BuildConnectTables(st, PortChoices(QVector<ComPort>{}));

    EXPECT_EQ(st.PortList, QStringList({QString(), QStringLiteral("自动识别")}));
    EXPECT_EQ(st.BaudList, QStringList({"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200",
                                        QStringLiteral("自动识别")}));
    EXPECT_EQ(st.FormatList,
              QStringList({"N,8,1", "N,8,2", "O,8,1", "O,8,2", "E,8,1", "E,8,2", QStringLiteral("自动识别")}));
    EXPECT_EQ(st.PortTryCount, 0);
    EXPECT_EQ(st.BaudTryCount, 0);
    EXPECT_EQ(st.FormatTryCount, 0);
    EXPECT_FALSE(st.ParamChanged);
    // The probe of the search is position 1 of the identifier list.
    ASSERT_GE(st.QueryIdList.size(), 38);
    EXPECT_EQ(st.QueryIdList[1], QStringLiteral("000000"));

    bool ok = true;
    PortNumberOf(st.PortList[0], &ok);
    EXPECT_FALSE(ok);
}

TEST(ConnectTables, PortListKeepsThePortsThenTheAutomaticEntry) {
    RunState st;
    BuildConnectTables(st, PortChoices({{2, QStringLiteral("/dev/ttyS1")}, {1, QStringLiteral("/dev/ttyS0")}}));
    EXPECT_EQ(st.PortList, QStringList({"COM1", "COM2", QStringLiteral("自动识别")}));
}

// Links of a private port map come out as COM names with their devices; real ports of the machine
// (if any) only take numbers the links left free.
TEST(ConnectEnumSerialPorts, ListsPortMapLinksWithTheirDevices) {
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
        EXPECT_GT(number, previous);
        previous = number;
        if (number == 7) {
            EXPECT_EQ(choices[i].device, com7.slavePath());
        } else if (number == 12) {
            EXPECT_EQ(choices[i].device, com12.slavePath());
        } else if (number == 9) {
            EXPECT_NE(choices[i].device, plain.fileName());
        }
    }
}

}  // namespace
}  // namespace kt83
