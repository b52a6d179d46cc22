// What the provision command takes from its options, before anything is opened.
#include <gtest/gtest.h>

#include <QDir>

#include "provision/identity_range.h"
#include "provision/port_list.h"
#include "provision/record_location.h"
#include "provision/report.h"

namespace kt83::provision {
namespace {

TEST(ProvisionParse, IdentityRange) {
    struct Case {
        const char* text;
        int first;  // -1: refused
        int last;
    };
    const Case cases[] = {
        {"1000-1999", 1000, 1999},
        {"0-65535", 0, 65535},
        {"42", 42, 42},
        {" 7 - 9 ", 7, 9},
        {"1000-65536", -1, 0},
        {"-5", -1, 0},
        {"9-1", -1, 0},
        {"1-2-3", -1, 0},
        {"", -1, 0},
        {"0x10-0x20", -1, 0},
        {"1e3-2e3", -1, 0},
        {"+1-5", -1, 0},
    };
    for (const Case& c : cases) {
        IdentityRange r;
        QString error;
        const bool ok = ParseIdentityRange(QString::fromUtf8(c.text), r, error);
        EXPECT_EQ(ok, c.first >= 0) << c.text;
        if (c.first >= 0 && ok) {
            EXPECT_EQ(r.first, c.first) << c.text;
            EXPECT_EQ(r.last, c.last) << c.text;
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.text;
        }
    }
    // The refusal of an end the module cannot take says what the field takes.
    IdentityRange r;
    QString error;
    ASSERT_FALSE(ParseIdentityRange(QStringLiteral("1000-70000"), r, error));
    EXPECT_EQ(error, QStringLiteral("--identity 70000：身份地址应在0到65535之间！"));
}

TEST(ProvisionParse, portList) {
    QStringList ports;
    QString error;
    ASSERT_TRUE(ParsePortList(QStringLiteral("COM1-COM4"), ports, error));
    EXPECT_EQ(ports, (QStringList{"COM1", "COM2", "COM3", "COM4"}));
    ASSERT_TRUE(ParsePortList(QStringLiteral("com3,COM1-2,/dev/ttyUSB0,COM3"), ports, error));
    EXPECT_EQ(ports, (QStringList{"COM3", "COM1", "COM2", "/dev/ttyUSB0"}));
    for (const char* bad : {"COM0", "COM8-COM1", "COM1-COM256", "ttyS0", "COM1,,COM2", ""}) {
        EXPECT_FALSE(ParsePortList(QString::fromUtf8(bad), ports, error)) << bad;
    }
}

TEST(ProvisionParse, RecordLocation) {
    RecordLocation l;
    QString error;
    qputenv("XDG_DATA_HOME", "/srv/data");
    ASSERT_TRUE(ParseRecordLocation(QString(), l, error));
    EXPECT_EQ(l.kind, RecordLocation::Kind::Sqlite);
    EXPECT_EQ(l.sqlitePath, QStringLiteral("/srv/data/kt83/provision.db"));
    qputenv("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(DefaultRecordPath(), QDir::homePath() + QStringLiteral("/.local/share/kt83/provision.db"));
    qunsetenv("XDG_DATA_HOME");

    ASSERT_TRUE(ParseRecordLocation(QStringLiteral("postgresql://bench:s3cret@db.example:6543/provision"), l, error));
    EXPECT_EQ(l.kind, RecordLocation::Kind::Postgresql);
    EXPECT_EQ(l.user, QStringLiteral("bench"));
    EXPECT_EQ(l.password, QStringLiteral("s3cret"));
    EXPECT_EQ(l.host, QStringLiteral("db.example"));
    EXPECT_EQ(l.port, 6543);
    EXPECT_EQ(l.database, QStringLiteral("provision"));
    EXPECT_FALSE(l.display.contains(QStringLiteral("s3cret")));

    ASSERT_TRUE(ParseRecordLocation(QStringLiteral("postgresql:///provision?host=/tmp/sock&user=bench"), l, error));
    EXPECT_EQ(l.host, QStringLiteral("/tmp/sock"));
    EXPECT_EQ(l.user, QStringLiteral("bench"));
    EXPECT_EQ(l.port, -1);

    ASSERT_TRUE(ParseRecordLocation(QStringLiteral("sqlite:/var/lib/kt83.db"), l, error));
    EXPECT_EQ(l.sqlitePath, QStringLiteral("/var/lib/kt83.db"));

    for (const char* bad :
         {"postgresql://db.example/", "postgresql://h/a/b", "mysql://h/db", "sqlite:", "postgresql:///db?port=x"}) {
        EXPECT_FALSE(ParseRecordLocation(QString::fromUtf8(bad), l, error)) << bad;
    }
}

TEST(ProvisionParse, SinceAndResult) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T12:00:00Z"), Qt::ISODate);
    QDateTime since;
    QString error;
    ASSERT_TRUE(ParseSince(QStringLiteral("24h"), now, since, error));
    EXPECT_EQ(since, now.addDays(-1));
    ASSERT_TRUE(ParseSince(QStringLiteral("30m"), now, since, error));
    EXPECT_EQ(since, now.addSecs(-1800));
    ASSERT_TRUE(ParseSince(QStringLiteral("2026-12-15T08:00:00+08:00"), now, since, error));
    EXPECT_EQ(since, QDateTime::fromString(QStringLiteral("2026-12-15T00:00:00Z"), Qt::ISODate));
    ASSERT_TRUE(ParseSince(QStringLiteral("2026-12-14"), now, since, error));
    EXPECT_EQ(since, QDate(2026, 12, 14).startOfDay().toUTC());
    EXPECT_FALSE(ParseSince(QStringLiteral("yesterday"), now, since, error));
    // Every field in its range, the hour as much as the day.
    for (const char* bad : {"2026-12-15T25:00", "2026-12-15T08:60", "2026-12-15Tnoon", "2026-12-15T08:00:61",
                            "2026-02-30", "2026-02-30T08:00", ""}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_FALSE(ParseSince(QString::fromUtf8(bad), now, since, error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("--since 无效："))) << qPrintable(error);
    }
    ASSERT_TRUE(ParseSince(QStringLiteral("2026-12-15T23:59:59"), now, since, error));
    EXPECT_EQ(since, QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59)).toUTC());
    // A value repeated in a message is cut to a readable length.
    EXPECT_FALSE(ParseSince(QString(500, QLatin1Char('x')), now, since, error));
    EXPECT_TRUE(error.contains(QString(199, QLatin1Char('x')) + QChar(0x2026) + QStringLiteral("（")))
        << qPrintable(error);

    QString result;
    ASSERT_TRUE(ParseResultFilter(QStringLiteral("in-progress"), result, error));
    EXPECT_EQ(result, kResultInProgress);
    ASSERT_TRUE(ParseResultFilter(QStringLiteral("FAILED"), result, error));
    EXPECT_EQ(result, kResultFailed);
    EXPECT_FALSE(ParseResultFilter(QStringLiteral("done"), result, error));
}

}  // namespace
}  // namespace kt83::provision
