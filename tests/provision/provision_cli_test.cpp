// kt83ctl provision as a program: what it refuses before anything is touched, and the report.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "lib/module.h"
#include "paramfile/param_file.h"
#include "postgres_server.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "provision/provision_record.h"
#include "record_backends.h"
#include "support/file_as_read.h"
#include "support/program_run.h"
#include "support/pty_pair.h"

namespace kt83::provision {
namespace {

using Outcome = kt83::test::ProgramOutcome;

Outcome RunCtl(const QStringList& args, const QStringList& prefix = {}, const QString& program = KT83CTL_PATH) {
    const QStringList command = prefix + QStringList{program} + args;
    return kt83::test::RunProgram(command.first(), command.mid(1));
}

// A parameter file as a read of a factory-fresh module gives it, with some slots changed.
QString WriteProfile(const QString& path, const QHash<int, QString>& changed = {}) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kt83::test::FileAsRead(sim::Module(), changed));
    return path;
}

class ProvisionCli : public testing::Test {
protected:
    QString file(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    // By default a device that is there, so that the run gets as far as its record; nothing here
    // opens it.
    QStringList runArgs(const QString& db, const QString& ports = QStringLiteral("/dev/null")) const {
        return {QStringLiteral("provision"), profile_, QStringLiteral("--identity"), QStringLiteral("1000-1999"),
                QStringLiteral("-p"),        ports,    QStringLiteral("--db"),       db};
    }
    QTemporaryDir dir_;
    QString profile_ = WriteProfile(dir_.filePath(QStringLiteral("site-A.KT83")));
};

TEST_F(ProvisionCli, TheWholeProfileIsCheckedBeforeTheRecordIsOpened) {
    // The identity address of the profile is not checked: every module gets its own.
    profile_ = WriteProfile(file("bad.KT83"), {{slot::StandbyPort, QStringLiteral("70000")},
                                               {slot::Heartbeat, QStringLiteral("300")},
                                               {slot::IdentityAddress, QStringLiteral("abc")}});
    const Outcome r = RunCtl(runArgs(file("record.db")));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("备端口应在0到65535之间！"))) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("心跳时间应在0到255之间！"))) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains(QStringLiteral("abc"))) << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(file("record.db")));

    // A domain name that would not go out as typed: bytes that are not GB2312, a control character.
    QByteArray bytes = kt83::test::FileAsRead(sim::Module(), {{slot::StandbyDomain, QStringLiteral("bad-host")}});
    bytes.replace("17=bad-host", "17=bad\x07host");
    const QString key13 = QStringLiteral("\r\n13=");
    const int at = bytes.indexOf(key13.toLatin1()) + key13.size();
    bytes.replace(at, bytes.indexOf('\r', at) - at, "\xFF\xFE\xFD");
    QFile domains(file("domains.KT83"));
    ASSERT_TRUE(domains.open(QIODevice::WriteOnly));
    domains.write(bytes);
    domains.close();
    profile_ = domains.fileName();
    const Outcome refused = RunCtl(runArgs(file("record.db")));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, QStringLiteral("主域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！\n"
                                          "备域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！\n"));
    EXPECT_FALSE(QFile::exists(file("record.db")));

    const Outcome missing =
        RunCtl(QStringList{QStringLiteral("provision"), file("none.KT83"), QStringLiteral("--identity"),
                           QStringLiteral("1-2"), QStringLiteral("-p"), QStringLiteral("COM1")});
    EXPECT_EQ(missing.code, 4);
}

TEST_F(ProvisionCli, BadOptionsAreRefusedWithNothingOpened) {
    const QString db = file("record.db");
    const QStringList bad[] = {
        {"provision", profile_, "-p", "COM1", "--db", db},                                  // no range
        {"provision", profile_, "--identity", "1000-70000", "-p", "COM1", "--db", db},      // not an address
        {"provision", profile_, "--identity", "1000-1999", "--db", db},                     // no ports
        {"provision", profile_, "--identity", "1000-1999", "-p", "COM9-COM1", "--db", db},  // backwards
        {"provision", profile_, "--identity", "1000-1999", "-p", "COM1", "--db", "mysql://h/d"},
        {"provision", profile_, "--identity", "1-2", "-p", "COM1", "--csv", "--db", db},  // report option
        {"provision", "--report", profile_, "--db", db},
        {"provision", "--report", "--identity", "1-2", "--db", db},
        {"provision", "--report", "--csv", "--json", "--db", db},
        {"provision", "--report", "--since", "yesterday", "--db", db},
        {"provision", "--report", "--result", "done", "--db", db},
        {"provision", "--report", "--create-record", "--db", db},  // a report never makes one
        {"provision", profile_, "--identity", "1-2", "-p", "COM1", "--create-record=yes", "--db", db},
        {"read", "--identity", "1-2"},
        // A station name is a name: 64 characters at most.
        {"provision", profile_, "--identity", "1-2", "-p", "/dev/null", "--station", QString(65, 's'), "--db", db},
        {"provision", "--report", "--station", QString(65, 's'), "--db", db},
        // An empty value is refused, not taken as not given.
        {"provision", "--report", "--since", "", "--db", db},
        {"provision", profile_, "--identity", "1-2", "-p", "/dev/null", "-b", "", "--db", db},
        {"read", "--create-record"},
    };
    for (const QStringList& args : bad) {
        const Outcome r = RunCtl(args);
        EXPECT_EQ(r.code, 1) << qPrintable(args.join(' '));
        EXPECT_FALSE(r.err.trimmed().isEmpty()) << qPrintable(args.join(' '));
    }
    EXPECT_FALSE(QFile::exists(db));
    const Outcome named = RunCtl({"provision", "--report", "--station", QString(65, 's'), "--db", db});
    EXPECT_EQ(named.err, QStringLiteral("--station 过长：站名最多 64 个字符，这里有 65 个\n"));
    // 64 characters pass; the record named is not there, which is said next.
    const Outcome fits = RunCtl({"provision", "--report", "--station", QString(64, 's'), "--db", db});
    EXPECT_EQ(fits.code, 5) << qPrintable(fits.err);
    EXPECT_FALSE(fits.err.contains(QStringLiteral("--station"))) << qPrintable(fits.err);
}

TEST_F(ProvisionCli, ARecordThatCannotBeUsedStopsWithAMessage) {
    const QString damaged = file("damaged.db");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    const struct {
        QString db;
        const char* says;
    } cases[] = {
        {damaged, "damaged.db"},
        {QStringLiteral("postgresql:///provision?host=/nonexistent/socket"), "无法连接"},
    };
    for (const auto& c : cases) {
        Outcome r = RunCtl(runArgs(c.db));
        EXPECT_EQ(r.code, 5) << qPrintable(c.db);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains(QStringLiteral("尚不能"))) << qPrintable(r.err);
        r = RunCtl({QStringLiteral("provision"), QStringLiteral("--report"), QStringLiteral("--db"), c.db});
        EXPECT_EQ(r.code, 5) << qPrintable(c.db);
    }
}

TEST_F(ProvisionCli, ANewerRecordIsRefused) {
    const QString db = file("newer.db");
    RecordLocation l;
    QString error;
    ASSERT_TRUE(ParseRecordLocation(db, l, error));
    l.createIfMissing = true;
    ASSERT_TRUE(ProvisionRecord::open(l, ProvisionRecord::Use::Run, error)) << qPrintable(error);
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raise"));
        raw.setDatabaseName(db);
        ASSERT_TRUE(raw.open());
        QSqlQuery(raw).exec(QStringLiteral("UPDATE kt83_schema SET version = 99"));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raise"));
    for (const QStringList& args : {runArgs(db), QStringList{QStringLiteral("provision"), QStringLiteral("--report"),
                                                             QStringLiteral("--db"), db}}) {
        const Outcome r = RunCtl(args);
        EXPECT_EQ(r.code, 5);
        EXPECT_TRUE(r.err.contains(QStringLiteral("格式版本为 99"))) << qPrintable(r.err);
    }
}

TEST_F(ProvisionCli, AReadOnlyRecordStopsBeforeAnything) {
    // Root writes any file, so the program runs as an unprivileged user then.
    const QStringList as = test::Unprivileged();
    QTemporaryDir shared(QStringLiteral("/tmp/kt83-ro-XXXXXX"));
    const QString db = shared.filePath(QStringLiteral("record.db"));
    RecordLocation l;
    QString error;
    ASSERT_TRUE(ParseRecordLocation(db, l, error));
    l.createIfMissing = true;
    {
        auto rec = ProvisionRecord::open(l, ProvisionRecord::Use::Run, error);
        ASSERT_TRUE(rec) << qPrintable(error);
    }
    const QString profile = shared.filePath(QStringLiteral("site.KT83"));
    ASSERT_TRUE(QFile::copy(profile_, profile));
    // The build tree may lie where that user cannot reach; the program needs only system libraries.
    const QString program = shared.filePath(QStringLiteral("kt83ctl"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT83CTL_PATH), program));
    QFile::setPermissions(profile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(db, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther);
    QStringList args = runArgs(db);
    args[1] = profile;
    const Outcome r = RunCtl(args, as, program);
    EXPECT_EQ(r.code, 5) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(db)) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("readonly"))) << qPrintable(r.err);
    QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A port name that is not there is refused as the other commands refuse it, before the record
// or any port is touched.
TEST_F(ProvisionCli, APortThatDoesNotExistIsRefusedBeforeAnything) {
    const QString db = file("record.db");
    kt83::test::PrivateRuntimeDir runtime;
    kt83::test::PtyPair com1(1);
    ASSERT_TRUE(com1.ok());
    const struct {
        QString ports;
        QString says;
    } cases[] = {
        // Far above the machine's own serial ports, which may be listed beside the test's.
        {QStringLiteral("COM1,COM247"), QStringLiteral("串口不存在：COM247")},
        {QStringLiteral("COM1,COM246-COM247"), QStringLiteral("串口不存在：COM246 COM247")},
        {file("no-such-tty"), QStringLiteral("串口不存在：") + file("no-such-tty")},
        {dir_.path(), QStringLiteral("串口不存在：") + dir_.path()},
    };
    for (const auto& c : cases) {
        const Outcome r = RunCtl(runArgs(db, c.ports));
        EXPECT_EQ(r.code, 1) << qPrintable(c.ports);
        EXPECT_EQ(r.err.trimmed(), c.says);
        EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
    }
    EXPECT_FALSE(QFile::exists(db));
    EXPECT_TRUE(com1.read(200).isEmpty());  // nothing was sent on the port that is there
}

TEST_F(ProvisionCli, NoModuleOnAnyPortIsNoModuleFound) {
    const QString db = file("record.db");
    kt83::test::PrivateRuntimeDir runtime;
    kt83::test::PtyPair com1(1), com2(2);  // ports where nothing answers
    ASSERT_TRUE(com1.ok() && com2.ok());
    const QStringList settings = {"--no-remember", "--fast", "-b", "115200", "-f", "N,8,1", "--create-record"};
    // Repeated port options add up, as a list in one of them does.
    for (const QStringList& args :
         {runArgs(db, "COM1-COM2") + settings, runArgs(db, "COM1") + QStringList{"-p", "COM2"} + settings}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = RunCtl(args);
        EXPECT_EQ(r.code, 2) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QStringLiteral("COM1 未找到模块"))) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QStringLiteral("COM2 未找到模块"))) << qPrintable(r.err);
        // Both ports are in the summary, saying so.
        EXPECT_EQ(r.out.count(QStringLiteral(" none ")), 2) << qPrintable(r.out);
        EXPECT_EQ(r.out.count(QStringLiteral("未找到模块")), 2) << qPrintable(r.out);
    }
    // The record was made ready, and holds nothing.
    const Outcome report = RunCtl({QStringLiteral("provision"), QStringLiteral("--report"), QStringLiteral("--json"),
                                   QStringLiteral("--db"), db});
    EXPECT_EQ(report.code, 0) << qPrintable(report.err);
    EXPECT_EQ(QJsonDocument::fromJson(report.out.toUtf8()).array().size(), 0);
}

// A record path with a typo, or a database that holds no record, is not taken for a new record:
// a run stops (exit 5) naming it and saying how to make one, before any port is opened, and
// leaves nothing behind; a report says the same. --create-record makes it; from then on it is
// used without being asked again.
TEST_F(ProvisionCli, ARecordNamedThatIsNotThereIsMadeOnlyWhenAsked) {
    kt83::test::PrivateRuntimeDir runtime;
    kt83::test::PtyPair com1(1);  // a port where nothing answers
    ASSERT_TRUE(com1.ok());
    test::FreshRecord emptyDatabase(test::Backend::Postgresql);
    ASSERT_FALSE(emptyDatabase.db().isEmpty()) << qPrintable(emptyDatabase.error());
    const struct {
        QString db;
        QString says;
    } cases[] = {
        {file("nonexistent/dir/x.db"),
         QStringLiteral("记录数据库 %1：不存在（未新建）").arg(file("nonexistent/dir/x.db"))},
        {emptyDatabase.db(), QStringLiteral("：没有配置记录的数据表（未新建）")},
    };
    const QStringList search = {"--no-remember", "--fast", "-b", "115200", "-f", "N,8,1"};
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.db));
        Outcome r = RunCtl(runArgs(c.db, "COM1") + search);
        EXPECT_EQ(r.code, 5) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.says)) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QStringLiteral("要新建记录请加 --create-record"))) << qPrintable(r.err);
        EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
        EXPECT_TRUE(com1.read(200).isEmpty());  // no port was opened
        r = RunCtl({"provision", "--report", "--db", c.db});
        EXPECT_EQ(r.code, 5) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.says)) << qPrintable(r.err);
    }
    EXPECT_FALSE(QFile::exists(file("nonexistent")));

    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.db));
        Outcome r = RunCtl(runArgs(c.db, "COM1") + search + QStringList{"--create-record"});
        EXPECT_EQ(r.code, 2) << qPrintable(r.err);  // made, then no module answered
        r = RunCtl(runArgs(c.db, "COM1") + search);
        EXPECT_EQ(r.code, 2) << qPrintable(r.err);
        r = RunCtl({"provision", "--report", "--json", "--db", c.db});
        EXPECT_EQ(r.code, 0) << qPrintable(r.err);
        EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 0) << qPrintable(r.out);
    }
    EXPECT_TRUE(QFile::exists(file("nonexistent/dir/x.db")));
}

// provision --help is the command's own help, port options included, wherever it stands.
TEST_F(ProvisionCli, ProvisionHelpIsItsOwn) {
    for (const QStringList& args : {QStringList{"provision", "--help"}, QStringList{"-b", "9600", "provision", "-h"},
                                    QStringList{"--help", "provision", "--report"}}) {
        const Outcome r = RunCtl(args);
        EXPECT_EQ(r.code, 0) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.out.startsWith("Usage: kt83ctl [PORT OPTIONS] provision PROFILE")) << qPrintable(r.out);
        for (const char* option :
             {"--identity", "--loop", "--station", "--db", "--create-record", "--report", "--since", "--result",
              "-b, --baud", "-f, --format", "--fast", "--no-remember", "interrupted"})
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(option))) << option;
        // Not the other commands'.
        EXPECT_FALSE(r.out.contains("reset [--yes]")) << qPrintable(r.out);
    }
    const Outcome whole = RunCtl({"--help"});
    EXPECT_TRUE(whole.out.contains("reset [--yes]"));
    EXPECT_TRUE(whole.out.contains("provision PROFILE"));
}

// Values from arguments, files and the record reach the terminal with their control characters
// written out (\x1b), never raw: an escape sequence in a value cannot steer the terminal.
TEST_F(ProvisionCli, ControlCharactersInValuesAreEscaped) {
    const QString esc = QStringLiteral("\x1b[2J\x1b]0;owned\x07");
    const QString shown = QStringLiteral("\\x1b[2J\\x1b]0;owned\\x07");
    const QString db = file("record.db");
    const struct {
        QStringList args;
        int code;
    } cases[] = {
        {{"provision", profile_, "--identity", "1-2", "-p", "COM1", "--bogus" + esc}, 1},
        {{"provision", file("none") + esc + ".KT83", "--identity", "1-2", "-p", "COM1"}, 4},
        {{"provision", "--report", "--since", "x" + esc, "--db", db}, 1},
        {{"provision", profile_, "--identity", "1-2", "-p", "/dev/tty" + esc, "--db", db}, 1},
        {{"get", "000000", "-b", "9600" + esc}, 1},
    };
    for (const auto& c : cases) {
        const Outcome r = RunCtl(c.args);
        EXPECT_EQ(r.code, c.code) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains(QChar(0x1b)) || r.err.contains(QChar(0x07))) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.err.contains(shown)) << qPrintable(r.err);
    }

    // A station name in the record: one line of the table, escaped.
    RecordLocation l;
    QString error;
    ASSERT_TRUE(ParseRecordLocation(db, l, error));
    l.createIfMissing = true;
    {
        auto rec = ProvisionRecord::open(l, ProvisionRecord::Use::Run, error);
        ASSERT_TRUE(rec) << qPrintable(error);
        ASSERT_TRUE(
            rec->beginAttempt({"bench" + esc + "\nfake line", "COM1", "/dev/ttyUSB0", "a.KT83", "ab", ""}, error));
    }
    const Outcome r = RunCtl({"provision", "--report", "--db", db});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_FALSE(r.out.contains(QChar(0x1b))) << qPrintable(r.out);
    EXPECT_EQ(r.out.count('\n'), 2) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains("bench" + shown + "\\x0afake line")) << qPrintable(r.out);
}

TEST_F(ProvisionCli, ReportThroughTheProgram) {
    const QString db = file("record.db");
    RecordLocation l;
    QString error;
    ASSERT_TRUE(ParseRecordLocation(db, l, error));
    l.createIfMissing = true;
    {
        auto rec = ProvisionRecord::open(l, ProvisionRecord::Use::Run, error);
        ASSERT_TRUE(rec) << qPrintable(error);
        const qint64 a = *rec->beginAttempt({"bench-1", "COM1", "/dev/ttyUSB0", "site-A.KT83", "ab", ""}, error);
        ASSERT_EQ(rec->takeAddress(a, {1000, 1999}).address, 1000);
        ASSERT_TRUE(rec->finish(a, true, Step::Done, QString(), {}, QStringLiteral("{}"), 1500, QString(), error));
        const qint64 b = *rec->beginAttempt({"bench-2", "COM2", "/dev/ttyUSB1", "site-A.KT83", "ab", ""}, error);
        ASSERT_TRUE(rec->finish(b, false, Step::Write, QStringLiteral("参数000D02没有确认写入"),
                                {QStringLiteral("000D02")}, QString(), 800, QString(), error));
    }
    Outcome r = RunCtl({"provision", "--report", "--csv", "--station", "bench-2", "--db", db});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    const QStringList lines = r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << qPrintable(r.out);
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",bench-2,COM2,/dev/ttyUSB1,"))) << qPrintable(lines[1]);
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",failed,write,参数000D02没有确认写入,000D02,800,")))
        << qPrintable(lines[1]);

    r = RunCtl({"provision", "--report", "--json", "--result", "ok", "--since", "1h", "--db", db});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1) << qPrintable(r.out);
    EXPECT_EQ(rows[0].toObject()[QStringLiteral("identity_address")].toInt(), 1000);

    r = RunCtl({"provision", "--report", "--since", "2099-01-01", "--db", db});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1) << qPrintable(r.out);  // the header alone
}

}  // namespace
}  // namespace kt83::provision
