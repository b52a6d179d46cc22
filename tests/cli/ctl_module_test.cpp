// kt83ctl as a program against the simulated module on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "lib/server.h"
#include "link/port_discovery.h"
#include "link/remembered_port.h"
#include "paramfile/param_file.h"
#include "platform/serial_port.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/write_all_list.h"
#include "support/file_as_read.h"
#include "support/program_run.h"
#include "support/pty_pair.h"

namespace kt83::cli {
namespace {

using Outcome = test::ProgramOutcome;
using test::RunProgram;

// Runs the real kt83ctl binary as a child process, so a test judges exit code, standard output and
// standard error as a caller would see them. The input bytes become its standard input: the "y" or
// "n" that answers reset, or a whole parameter file for "write -".
Outcome RunCtl(const QStringList& args, const QByteArray& input = QByteArray()) {
    return RunProgram(QStringLiteral(KT83CTL_PATH), args, input);
}

// kt83ctl in a shell line ("ARGS | cat"); `timeout` ends a hang that would keep a pipe open.
Outcome RunInShell(const QString& ctlArgs, const QString& workingDir, const QString& before = QString()) {
    // The arguments go into the line unquoted, so a pipe or redirection in them is the shell's to
    // interpret. Without pipefail, "kt83ctl ... | cat" would report the status of cat and hide a
    // failed read. The text in before lands ahead of timeout, which lets a caller open a "{" group
    // there and close it in ctlArgs.
    const QString line =
        QStringLiteral("set -o pipefail; %1timeout 60 '%2' %3").arg(before, QStringLiteral(KT83CTL_PATH), ctlArgs);
    return RunProgram(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), line}, QByteArray(), workingDir);
}

using test::FileAsRead;

// Every settings text of a port's search, in search order.
QStringList SearchOrder() {
    // Format varies fastest: every format is tried at one rate before the next rate begins. The
    // tests rely on this order, in which 1200,N,8,1 comes first and 2400,N,8,2 is the eighth
    // entry.
    QStringList order;
    for (const QString& baud : BaudTexts()) {
        for (const QString& format : FormatTexts()) order << baud + ',' + format;
    }
    return order;
}

// The progress lines that name a device; other ports of the machine are searched too.
QStringList LinesAbout(const QString& err, const QString& device) {
    // The space after the device path makes the match end with the path: "/dev/pts/1 " does not
    // match a line about /dev/pts/12.
    QStringList lines;
    for (const QString& line : err.split('\n', Qt::SkipEmptyParts)) {
        if (line.contains(device + ' ')) lines << line;
    }
    return lines;
}

// Pins port, rate and format to those of startModule(115200, "N,8,1"), so the search has a single
// candidate and one probe precedes the command's own requests. The pinned options stand before the
// command, and the command may still bring options of its own such as -q.
QStringList Fixed(const QStringList& command) {
    return QStringList{"-p", "COM1", "-b", "115200", "-f", "N,8,1"} + command;
}

// Gives a test a simulated module, a temporary folder for its files and a private runtime
// directory. A test starts the module itself, because rate, format and stored values differ from
// case to case, and then compares what kt83ctl reports with what the module holds or has received.
class CtlModule : public ::testing::Test {
protected:
    // Starts the module as COM1, the port that Fixed() names. The values are raw bytes keyed by
    // six-digit parameter id, for example 000D01 with 01 2C. False means the module did not start,
    // so callers assert on the result before going on.
    bool startModule(int baud, const QString& format, QHash<QString, QByteArray> values = {}) {
        sim::Options o;
        o.com = 1;
        o.baud = baud;
        o.format = format;
        o.initialValues = std::move(values);
        return module.start(o);
    }
    // Writes the bytes untranslated, so CRLF line ends and GB2312 text reach kt83ctl as given. The
    // QFile closes when the function returns, which flushes the data before the child process
    // opens the path. Reusing a name truncates the earlier file, as the refusal cases do with
    // bad.KT83.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Declared ahead of the module, so it is constructed first and destroyed last: the module's
    // whole life lies inside this directory's.
    test::PrivateRuntimeDir runtime;
    QTemporaryDir files;
    sim::Server module;
};

// The expected version comes straight from the module's parameter 000000, so the test depends on
// no particular version text. The module sits at 2400,N,8,2, far enough down the search order to
// show several misses before the hit.
TEST_F(CtlModule, FindSearchesBaudAndFormatAndNamesPortDeviceSettingsVersion) {
    ASSERT_TRUE(startModule(2400, "N,8,2"));
    const QString version = QString::fromLatin1(module.value("000000"));
    const QString expected = QStringLiteral("COM1 %1 2400,N,8,2 %2\n").arg(module.devicePath(), version);

    const Outcome searched = RunCtl({"--fast", "find"});
    EXPECT_EQ(searched.code, 0) << searched.err.toStdString();
    EXPECT_EQ(searched.out, expected);
    // Off a terminal each candidate of the port is one line, in search order up to the answer.
    QStringList lines;
    // The eighth candidate is the module's own setting. A ninth line would mean the search went on
    // after the answer, and a missing one that a candidate was skipped.
    for (const QString& settings : SearchOrder().mid(0, 8))
        lines << QStringLiteral("搜索 COM1 %1 %2").arg(module.devicePath(), settings);
    EXPECT_EQ(LinesAbout(searched.err, module.devicePath()), lines);
    EXPECT_EQ(RunCtl({"-q", "--fast", "find"}).err, "");

    // A device path is the COM port that names it.
    const Outcome byDevice = RunCtl({"-p", module.devicePath(), "-b", "2400", "-f", "N,8,2", "find"});
    EXPECT_EQ(byDevice.code, 0) << byDevice.err.toStdString();
    EXPECT_EQ(byDevice.out, expected);
}

// A round trip: the file read from the module is written back, and the stored bytes must come out
// the same. Any value that loses something on its way through the text form shows up as a
// difference.
TEST_F(CtlModule, ReadIntoAFolderThenWriteThatFileLeavesTheModuleUnchanged) {
    ASSERT_TRUE(startModule(115200, "N,8,1", {{"000D01", QByteArray::fromHex("012C")}}));
    const Outcome read = RunCtl(Fixed({"read", "-o", files.path(), "--json"}));
    ASSERT_EQ(read.code, 0) << read.err.toStdString();
    // With a folder as target, kt83ctl picks the file name itself; the hex digits in it are the
    // bytes 01 2C seeded into 000D01.
    const QString path = files.filePath("SN012C.KT83");
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(read.err.count('\n'), 37);  // one progress line per parameter
    EXPECT_TRUE(read.err.contains("37/37 000804 主域名="));

    const QJsonArray items = QJsonDocument::fromJson(read.out.toUtf8()).array();
    ASSERT_EQ(items.size(), 37);
    // The position in the array and the slot number are separate numberings: the 25th item carries
    // slot 37, the key the parameter has in the file.
    const QJsonObject passive = items[24].toObject();
    EXPECT_EQ(passive["slot"].toInt(), 37);
    EXPECT_EQ(passive["paramId"].toString(), "000E02");
    EXPECT_EQ(passive["caption"].toString(), "被动地址");
    // Takes just the low byte of the two-byte address, which is right as long as the module starts
    // with an address below 256: 00 0C gives 12. The cast to quint8 keeps a byte of 0x80 or more
    // from turning negative.
    EXPECT_EQ(passive["text"].toString(), QString::number(quint8(module.value("000E02")[1])));

    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.startsWith("[KT83]\r\n"));
    // Slot 29 shows the seeded 01 2C as a decimal number: 1 * 256 + 44 = 300.
    EXPECT_TRUE(text.contains("\r\n29=300\r\n"));

    QHash<QString, QByteArray> before;
    // The snapshot has to be taken before the write, since the module is the only place that holds
    // these values. Clearing the request log next drops the requests of the read, so that the
    // counts below belong to the write alone.
    for (const WriteAllRow& row : WriteAllRows()) before[row.paramId] = module.value(row.paramId);
    module.clearRequests();

    const Outcome write = RunCtl(Fixed({"-q", "write", path}));
    ASSERT_EQ(write.code, 0) << write.err.toStdString();
    EXPECT_EQ(write.err, "");
    int writes = 0;
    // Operation 1 is a write. The total catches writes beyond the expected rows, while the count
    // of one per row in the loop catches a row that was skipped or sent twice.
    for (const sim::ReceivedRequest& r : module.requests()) writes += r.operation == 1;
    EXPECT_EQ(writes, kWriteAllCount);
    for (const WriteAllRow& row : WriteAllRows()) {
        EXPECT_EQ(module.requestCount(row.paramId, 1), 1) << row.paramId;
        EXPECT_EQ(module.value(row.paramId).toHex(), before[row.paramId].toHex()) << row.paramId;
    }
}

// Checks both directions of the text conversion: set turns display text into bytes, which are
// compared in the module, and get turns them back into text.
TEST_F(CtlModule, SetThenGetShowsTheDisplayTexts) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    EXPECT_EQ(RunCtl(Fixed({"set", "000E02", "12"})).code, 0);
    // The id may be typed in lower case. The mode text is stored as its position in the list of
    // modes, counted from 0: GPRS大包传输 is the fourth entry, hence 03 below.
    EXPECT_EQ(RunCtl(Fixed({"set", "000f02", "GPRS大包传输"})).code, 0);
    // Addresses are two bytes with the high byte first, so 12 becomes 00 0C.
    EXPECT_EQ(module.value("000E02").toHex(), "000c");
    EXPECT_EQ(module.value("000F02").toHex(), "03");
    // What the GPRS page writes for the first public server, and an identification content of
    // length 0, are values kt83ctl set takes as the page and write-all do.
    ASSERT_TRUE(module.setValue("000813", QByteArray::fromHex("01")));
    // The module was set to 01 just before, so finding 00 afterwards proves that this command
    // wrote it.
    EXPECT_EQ(RunCtl(Fixed({"set", "000813", "KT83服务器"})).code, 0);
    EXPECT_EQ(module.value("000813").toHex(), "00");
    EXPECT_EQ(RunCtl(Fixed({"set", "000454", ""})).code, 0);
    EXPECT_EQ(module.value("000454").toHex(), "00000000");

    const Outcome got = RunCtl(Fixed({"get", "000E02", "000F02", "000E00"}));
    EXPECT_EQ(got.code, 0) << got.err.toStdString();
    // One line per parameter, in the order asked. The serial setting prints without a comma
    // between rate and format, unlike the "115200,N,8,1" used for connection settings.
    EXPECT_EQ(got.out, "12\nGPRS大包传输\n115200N,8,1\n");
}

// A file saved after the SMS page set a length of 0 holds no identification content: kt83ctl
// write sends the content without a data byte, and the module clears it.
TEST_F(CtlModule, WriteTakesAnEmptyIdentificationContent) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    // The content must start out non-zero, or the zeros at the end would say nothing about the
    // write.
    ASSERT_NE(module.value("000454").toHex(), "00000000");
    // Builds a file from the module's current values with the two given slots replaced, so length
    // and content are the only fields that depart from what a read would save.
    const QString path = file("length0.KT83", FileAsRead(module, {{slot::SmsLength, "0"}, {slot::SmsContent, ""}}));
    module.clearRequests();
    const Outcome write = RunCtl(Fixed({"-q", "write", path}));
    ASSERT_EQ(write.code, 0) << write.err.toStdString();
    // An empty content must still produce its own request. Leaving it out would keep the old bytes
    // in the module.
    EXPECT_EQ(module.requestCount("000454", 1), 1);
    EXPECT_EQ(module.value("000453").toHex(), "00");
    EXPECT_EQ(module.value("000454").toHex(), "00000000");
}

// Three runs: declined, confirmed, and unasked with --yes. Before the first and the last the
// address is set to a non-factory value, so its return to the factory value shows that a reset
// really took place.
TEST_F(CtlModule, ResetAsksUnlessYes) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    const QByteArray factory = module.factoryValue("000E02");
    const QByteArray changed = QByteArray::fromHex("0063");
    ASSERT_NE(factory, changed);
    // A reset is a write to parameter 000020. The log is not cleared in this test, so the count
    // runs on: 1 after the confirmed run, 2 after --yes.
    auto resets = [&] { return module.requestCount("000020", 1); };

    module.setValue("000E02", changed);
    const Outcome declined = RunCtl(Fixed({"reset"}), "n\n");
    EXPECT_EQ(declined.code, 1);
    EXPECT_TRUE(declined.err.contains("警告！是否需要将模块恢复出厂设置！")) << declined.err.toStdString();
    EXPECT_TRUE(declined.err.endsWith("已取消，未发送任何数据。\n")) << declined.err.toStdString();
    // It asks before the search, so a refusal leaves the line untouched.
    EXPECT_EQ(module.requestCount(), 0);
    EXPECT_EQ(module.value("000E02"), changed);

    const Outcome confirmed = RunCtl(Fixed({"reset"}), "y\n");
    EXPECT_EQ(confirmed.code, 0) << confirmed.err.toStdString();
    EXPECT_EQ(resets(), 1);
    EXPECT_EQ(module.value("000E02"), factory);

    module.setValue("000E02", changed);
    const Outcome unasked = RunCtl(Fixed({"reset", "--yes"}));
    EXPECT_EQ(unasked.code, 0);
    EXPECT_FALSE(unasked.err.contains("是否需要"));
    EXPECT_EQ(resets(), 2);
    EXPECT_EQ(module.value("000E02"), factory);
}

// A file whose text does not say a value the module takes is refused whole: nothing goes on the
// line, not even the search, and the message names the field and says what it takes.
TEST_F(CtlModule, WriteRefusesAFileWithATextThatIsNoValue) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    const QByteArray asRead = FileAsRead(module, {});
    const QString keyMissing = QString::fromLatin1(asRead).remove(QRegularExpression("\\r\\n35=[^\\r]*"));
    QByteArray utf8 = "[KT83]\r\n";
    {
        RunState state;
        StoreParamSlots(state.paramText, asRead);
        state.paramText[slot::AppMode] = QStringLiteral("GPRS透明智能");
        for (int n = 0; n < kParamSlotCount; ++n)
            utf8 += QByteArray::number(n) + '=' + state.paramText[n].toUtf8() + "\r\n";
    }
    const QString serialRule = QStringLiteral("波特率应为六位波特率加格式，如009600N,8,1！");
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;  // the whole of stderr
    } cases[] = {
        {"serial setting missing", keyMissing.toLatin1(), serialRule},
        {"serial setting empty", FileAsRead(module, {{slot::SerialFormat, ""}}), serialRule},
        {"serial setting as the page writes it", FileAsRead(module, {{slot::SerialFormat, "009600,N,8,1"}}),
         serialRule},
        {"half a serial setting", FileAsRead(module, {{slot::SerialFormat, "009600"}}), serialRule},
        {"switch in English", FileAsRead(module, {{slot::PassiveMode, "on"}}),
         QStringLiteral("被动模式应为以下之一：开启、关闭！")},
        {"mode not in the list", FileAsRead(module, {{slot::AppMode, "GPRS-smart"}}),
         QStringLiteral("串口地址模式应为以下之一：GPRS透明回传、GPRS透明智能、GPRS格式传输、GPRS大包传输、"
                        "短信透明传输、短信格式传输、并存透明传输、并存格式传输、GPRS透明智能2、GPRS透明固定！")},
        {"address type in lower case", FileAsRead(module, {{slot::AddressType, "hex"}}),
         QStringLiteral("地址类型应为以下之一：ASC、HEX、BCD！")},
        {"thirteen hex digits", FileAsRead(module, {{slot::SmsContent, "4E2D6587A1B2C"}}),
         QStringLiteral("识别内容应为0、2、4、6或8位十六进制数字！")},
        {"group number short", FileAsRead(module, {{slot::GroupNumber, "1F4"}}),
         QStringLiteral("组号应为8位十六进制数字，如000001F4！")},
        {"IP address not dotted", FileAsRead(module, {{slot::StandbyIp, "10.0.0"}}),
         QStringLiteral("备服务IP应为四段0到255之间的数字，如192.168.1.10！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module.clearRequests();
        const Outcome r = RunCtl(Fixed({"write", file("bad.KT83", c.bytes)}));
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.message + '\n');
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(module.requestCount(), 0);
    }

    // Chinese texts saved as UTF-8: the first of them is refused, and the message says why.
    module.clearRequests();
    const Outcome r = RunCtl(Fixed({"write", file("utf8.KT83", utf8)}));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("安全策略使能应为以下之一：开启、关闭！"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("！\n参数文件似为UTF-8编码，应以GB2312编码保存！\n")))
        << r.err.toStdString();
    EXPECT_EQ(module.requestCount(), 0);
}

// A domain name goes out exactly as the file or the shell gives it, or not at all: bytes that do
// not decode, a character without one printable byte, or a control character are refused before
// anything is sent.
TEST_F(CtlModule, DomainNamesThatWouldNotGoOutAsTypedAreRefused) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    const QByteArray asRead = FileAsRead(module, {});
    const auto withKey = [&](int key, const QByteArray& raw) {
        QByteArray bytes = asRead;
        const QByteArray line = "\r\n" + QByteArray::number(key) + '=';
        const int start = bytes.indexOf(line) + line.size();
        return bytes.replace(start, bytes.indexOf('\r', start) - start, raw);
    };
    const QString mainRule = QStringLiteral("主域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！");
    const QString standbyRule = QStringLiteral("备域名应为不超过88个字母、数字或符号，不能含汉字或控制字符！");
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } badFiles[] = {
        {"not GB2312", withKey(13, "\xFF\xFE\xFD"), mainRule},
        {"an escape sequence",
         withKey(13,
                 "\x9B"
                 "31m.example"),
         mainRule},
        {"Chinese",
         withKey(13,
                 "a\xD6\xD0"
                 "b"),
         mainRule},
        {"SOH",
         withKey(13,
                 "a\x01"
                 "b"),
         mainRule},
        {"BEL", withKey(17, "bad\x07host"), standbyRule},
        {"ESC", withKey(17, "\x1B[31m"), standbyRule},
        {"DEL", withKey(17, "x\x7F"), standbyRule},
    };
    for (const auto& c : badFiles) {
        SCOPED_TRACE(c.name);
        module.clearRequests();
        const Outcome r = RunCtl(Fixed({"write", file("bad.KT83", c.bytes)}));
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.message + '\n');
        EXPECT_EQ(module.requestCount(), 0);
    }

    const std::pair<const char*, QString> arguments[] = {
        {"$'ab\\xffcd'", mainRule},  // not UTF-8
        {"$'bad\\x07host'", mainRule},
        {"'a中b'", mainRule},
    };
    for (const auto& [value, message] : arguments) {
        SCOPED_TRACE(value);
        module.clearRequests();
        const Outcome r = RunInShell(
            QStringLiteral("-p COM1 -b 115200 -f N,8,1 set 000804 %1").arg(QLatin1String(value)), files.path());
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, message + '\n');
        EXPECT_EQ(module.requestCount(), 0);
    }
    // What may be relied on: an empty domain name is written as its length byte alone.
    EXPECT_EQ(RunCtl(Fixed({"set", "000804", ""})).code, 0);
    EXPECT_EQ(module.value("000804").toHex(), "00");
    EXPECT_EQ(RunCtl(Fixed({"set", "000808", "a-b.example:1"})).code, 0);
    EXPECT_EQ(module.value("000808"), QByteArray("\x0D"
                                                 "a-b.example:1"));
}

// A value damaged on the line is a valid reply: only --verify, which takes a value when two
// replies carry the same bytes, tells it from the module's.
TEST_F(CtlModule, VerifyTakesAValueOnlyWhenTwoRepliesAgree) {
    ASSERT_TRUE(startModule(115200, "N,8,1", {{"000803", QByteArray::fromHex("1F91")}}));
    module.damageValue("000803", 1);
    const Outcome plain = RunCtl(Fixed({"get", "000803"}));
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(plain.out, "8080\n");  // what one read takes for 8081

    module.damageValue("000803", 1);
    module.clearRequests();
    const Outcome verified = RunCtl(Fixed({"get", "--verify", "000803", "000E02"}));
    EXPECT_EQ(verified.code, 0) << verified.err.toStdString();
    EXPECT_EQ(verified.out, "8081\n1\n");
    EXPECT_EQ(module.requestedIds(), (QStringList{"000000", "000803", "000803", "000803", "000E02", "000E02"}));

    // No two alike in four asks: the read fails naming the parameter, and prints nothing.
    module.damageValue("000803", -1);
    const Outcome never = RunCtl(Fixed({"get", "--verify", "000E02", "000803"}));
    EXPECT_EQ(never.code, 3);
    EXPECT_EQ(never.out, "");
    EXPECT_TRUE(never.err.endsWith(QStringLiteral("查询失败！\n参数000803（主端口）读了4次，没有两次的值相同！\n")))
        << never.err.toStdString();

    // The whole read, each value confirmed, into a file.
    module.damageValue("000803", 1);
    const QString path = files.filePath("verified.KT83");
    const Outcome read = RunCtl(Fixed({"read", "--verify", "-o", path}));
    ASSERT_EQ(read.code, 0) << read.err.toStdString();
    EXPECT_TRUE(read.err.contains("37/37 000804 主域名=")) << read.err.toStdString();
    RunState state;
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    StoreParamSlots(state.paramText, saved.readAll());
    EXPECT_EQ(state.paramText[slot::MainPort], QStringLiteral("8081"));
}

// A write acknowledged is not a value kept: with --verify, set and write read every written value
// back, and one the module did not keep exits 3 naming it with both values, as the station does.
TEST_F(CtlModule, SetAndWriteVerifyReadEveryWrittenValueBack) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    const auto writesThenReads = [this](const QStringList& ids) {
        for (const QString& id : ids) {
            if (module.requestCount(id, 1) != 1 || module.requestCount(id, 2) != 1) return false;
        }
        return true;
    };
    module.clearRequests();
    const Outcome good = RunCtl(Fixed({"set", "--verify", "000E02", "12"}));
    EXPECT_EQ(good.code, 0) << good.err.toStdString();
    EXPECT_EQ(module.requestedIds(), (QStringList{"000000", "000E02", "000E02"}));
    EXPECT_TRUE(writesThenReads({"000E02"}));
    EXPECT_EQ(good.err, QStringLiteral("1/1 000E02 被动地址=12\n1/1 000E02 被动地址=12\n"));
    // Without it nothing is read back.
    module.clearRequests();
    EXPECT_EQ(RunCtl(Fixed({"-q", "set", "000E02", "13"})).code, 0);
    EXPECT_EQ(module.requestedIds(), (QStringList{"000000", "000E02"}));

    // The switch reads "开启" either way: the bytes tell.
    sim::Faults faults;
    faults.storeOther = {{"000E01", QByteArray::fromHex("63")}};
    module.setFaults(faults);
    const Outcome kept = RunCtl(Fixed({"-q", "set", "--verify", "000E01", "开启"}));
    EXPECT_EQ(kept.code, 3);
    EXPECT_EQ(kept.err, QStringLiteral("设置失败！\n000E01（被动模式）写入“开启”（01），读回“开启”（63）\n"));
    EXPECT_EQ(module.value("000E01").toHex(), "63");
    EXPECT_EQ(RunCtl(Fixed({"-q", "set", "000E01", "开启"})).code, 0);  // acknowledged, so done

    // A whole file: every written parameter read back once, the one not kept named.
    faults.storeOther = {{"000E02", QByteArray::fromHex("0063")}};
    module.setFaults(faults);
    const QString path = file("verify.KT83", FileAsRead(module, {{slot::PassiveAddress, "12"}}));
    QStringList written;
    for (const WriteAllRow& row : WriteAllRows()) written << row.paramId;
    module.clearRequests();
    const Outcome file = RunCtl(Fixed({"-q", "write", "--verify", path}));
    EXPECT_EQ(file.code, 3);
    EXPECT_EQ(file.err, QStringLiteral("设置失败！\n000E02（被动地址）写入“12”（00 0C），读回“99”（00 63）\n"));
    EXPECT_TRUE(writesThenReads(written));

    module.setFaults({});
    module.clearRequests();
    const Outcome fine = RunCtl(Fixed({"-q", "write", "--verify", path}));
    EXPECT_EQ(fine.code, 0) << fine.err.toStdString();
    EXPECT_EQ(fine.err, "");
    EXPECT_TRUE(writesThenReads(written));
}

TEST_F(CtlModule, ExitCodesAndMessages) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    const QString refused = file("refused.KT83", FileAsRead(module, {{slot::PassiveAddress, "70000"}}));
    const QString notParams = file("notes.txt", "shopping list\r\nmilk\r\n");

    struct Case {
        const char* name;
        QStringList args;
        int code;
        QString message;  // the first line of stderr starts with it
        bool nothingSent;
        QByteArray input;
        QString silentId;  // a parameter the module does not answer; it must be sent four times
        int lines;         // lines on stderr: one clear line, and the pointer to --help after bad usage
        QString detail;    // the line after it, when there is one
    };
    const QString partial = files.filePath("partial.KT83");
    const Case cases[] = {
        {"unknown command", {"frob"}, 1, "未知命令：frob", true, {}, {}, 2, {}},
        {"bad baud", {"-b", "1234", "find"}, 1, "波特率无效：1234", true, {}, {}, 2, {}},
        {"unknown ParamId", Fixed({"get", "000E02", "000E0X"}), 1, "参数编号无效：000E0X", true, {}, {}, 1, {}},
        {"value out of range", Fixed({"set", "000E02", "70000"}), 1, "被动地址应在0到65535之间！", true, {}, {}, 1, {}},
        {"value not in the list",
         Fixed({"set", "000F07", "DEC"}),
         1,
         "地址类型应为以下之一：ASC、HEX、BCD！",
         true,
         {},
         {},
         1,
         {}},
        {"negative value", Fixed({"set", "000803", "-1"}), 1, "主端口应在0到65535之间！", true, {}, {}, 1, {}},
        {"group number short",
         Fixed({"set", "000D03", "500"}),
         1,
         "组号应为8位十六进制数字，如000001F4！",
         true,
         {},
         {},
         1,
         {}},
        {"read-only parameter",
         Fixed({"set", "000D02", "1"}),
         1,
         "参数000D02只能查询，不能设置！",
         true,
         {},
         {},
         1,
         {}},
        {"file value refused", Fixed({"write", refused}), 1, "被动地址应在0到65535之间！", true, {}, {}, 1, {}},
        {"no such COM port", {"-p", "COM9", "find"}, 1, "串口不存在：COM9", true, {}, {}, 1, {}},
        {"no such device", {"-p", "/dev/ttyKT83none", "find"}, 1, "串口不存在：/dev/ttyKT83none", true, {}, {}, 1, {}},
        {"reset not confirmed", Fixed({"reset"}), 1, "警告！是否需要将模块恢复出厂设置！", true, "\n", {}, 1, {}},
        {"no module on these settings",
         {"-p", "COM1", "-b", "9600", "-f", "N,8,1", "find"},
         2,
         "自动识别失败，请核查是否有KT83连接？",
         false,
         {},
         {},
         1,
         {}},
        {"module stops answering a read",
         Fixed({"-q", "get", "000E02", "000D02"}),
         3,
         "查询失败！",
         false,
         {},
         "000D02",
         2,
         "参数000D02（内码）没有应答！"},
        {"module stops answering a full read",
         Fixed({"-q", "read", "-o", partial}),
         3,
         "查询失败！",
         false,
         {},
         "000D02",
         2,
         "参数000D02（内码）没有应答！"},
        {"module stops answering a write",
         Fixed({"-q", "set", "000E02", "5"}),
         3,
         "设置失败！",
         false,
         {},
         "000E02",
         2,
         "参数000E02（被动地址）没有确认写入！"},
        {"file missing", Fixed({"write", files.filePath("none.KT83")}), 4, "所打开文件不存在！", true, {}, {}, 1, {}},
        // Arguments and paths are repeated at a readable length.
        {"long unknown command",
         {QString(300, 'x')},
         1,
         "未知命令：" + QString(199, 'x') + QChar(0x2026) + '\n',
         true,
         {},
         {},
         2,
         {}},
        {"long missing path",
         Fixed({"write", "/nonexistent/" + QString(300, 'y')}),
         4,
         "所打开文件不存在！（/nonexistent/" + QString(186, 'y') + QChar(0x2026) + "）\n",
         true,
         {},
         {},
         1,
         {}},
        {"not a parameter file", Fixed({"write", notParams}), 4, "不是参数文件：" + notParams, true, {}, {}, 1, {}},
        {"output folder missing",
         Fixed({"read", "-o", files.filePath("no/SN1.KT83")}),
         4,
         "文件夹不存在：",
         true,
         {},
         {},
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module.setSilentIds(c.silentId.isEmpty() ? QSet<QString>{} : QSet<QString>{c.silentId});
        module.clearRequests();
        const Outcome r = RunCtl(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.message)) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
        if (c.nothingSent) {
            EXPECT_EQ(module.requestCount(), 0);
        }
        if (!c.silentId.isEmpty()) {
            EXPECT_EQ(module.requestCount(c.silentId), 4);
        }
        EXPECT_EQ(r.err.count('\n'), c.lines) << r.err.toStdString();
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(r.err.section('\n', 1, 1), c.detail);
        }
    }
    module.setSilentIds({});
    EXPECT_FALSE(QFile::exists(files.filePath("no")));
    EXPECT_FALSE(QFile::exists(partial));
}

// Ports are searched side by side: each port's candidates in search order, every port's first
// candidate before anyone waits, and the port that answers wins.
TEST_F(CtlModule, PortsAreSearchedSideBySideEachInSearchOrder) {
    // Two modules: COM1 at 9600, which the search limited to 19200 cannot reach, and COM2 at
    // 19200,N,8,2, which answers the second candidate. The first port in order is thus the wrong
    // one, and the search has to get past it without waiting for it to finish.
    sim::Server other;
    sim::Options o;
    o.com = 1;
    o.baud = 9600;
    ASSERT_TRUE(other.start(o));
    sim::Options wanted;
    wanted.com = 2;
    wanted.baud = 19200;
    wanted.format = "N,8,2";
    ASSERT_TRUE(module.start(wanted));

    const Outcome r = RunCtl({"-b", "19200", "find"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("COM2 %1 19200,N,8,2 ").arg(module.devicePath())))
        << r.out.toStdString();
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    // The first two lines show the side-by-side start: both ports begin with N,8,1 before either
    // moves on to N,8,2. A search going port by port would put COM1's second candidate on the
    // second line.
    EXPECT_EQ(lines[0], QStringLiteral("搜索 COM1 %1 19200,N,8,1").arg(other.devicePath()));
    EXPECT_EQ(lines[1], QStringLiteral("搜索 COM2 %1 19200,N,8,1").arg(module.devicePath()));
    // One second per candidate: the answer on the second candidate ends the other port's search
    // as well, before its third.
    EXPECT_EQ(LinesAbout(r.err, other.devicePath()),
              QStringList({QStringLiteral("搜索 COM1 %1 19200,N,8,1").arg(other.devicePath()),
                           QStringLiteral("搜索 COM1 %1 19200,N,8,2").arg(other.devicePath())}));
    EXPECT_EQ(LinesAbout(r.err, module.devicePath()),
              QStringList({QStringLiteral("搜索 COM2 %1 19200,N,8,1").arg(module.devicePath()),
                           QStringLiteral("搜索 COM2 %1 19200,N,8,2").arg(module.devicePath())}));
    // The probes went out at 19200 while this module listens at 9600, so it recognised none of
    // them as a request.
    EXPECT_EQ(other.requestCount(), 0);
}

// A read into an ordinary file supplies the reference bytes; the piped and redirected runs must
// then deliver exactly the same, with no progress text mixed in.
TEST_F(CtlModule, ReadToStandardOutputOrAPipeNeverReadsTheTarget) {
    ASSERT_TRUE(startModule(115200, "N,8,1", {{"000D01", QByteArray::fromHex("012C")}}));
    const QString path = files.filePath("SN012C.KT83");
    ASSERT_EQ(RunCtl(Fixed({"-q", "read", "-o", path})).code, 0);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    ASSERT_TRUE(text.startsWith("[KT83]\r\n"));

    // Joined with spaces and left unquoted, which works because none of these options contains a
    // space or a character special to the shell.
    const QString fixed = Fixed({}).join(' ');
    for (const QString& target : {QStringLiteral("-"), QStringLiteral("/dev/stdout")}) {
        SCOPED_TRACE(target.toStdString());
        const Outcome piped = RunInShell(fixed + " read -o " + target + " | cat", files.path());
        EXPECT_EQ(piped.code, 0) << piped.err.toStdString();
        EXPECT_EQ(piped.outBytes, text);
    }
    // The shell ran in this folder, so a "-" taken for a file name would have left a file here.
    EXPECT_FALSE(QFile::exists(files.filePath("-")));

    // Standard output sent to a file is written in its place, not replaced by a new file.
    const Outcome redirected =
        RunInShell(fixed + " read -o /dev/stdout; echo end; } > out.txt", files.path(), "{ echo start; ");
    // The status of the group is that of its last echo, so a failed read would not show here but
    // in the comparison of the file's content below.
    EXPECT_EQ(redirected.code, 0) << redirected.err.toStdString();
    QFile out(files.filePath("out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Truncating out.txt would lose "start", and putting a new file in its place would lose both
    // echoes, which go to the file the shell opened.
    EXPECT_EQ(out.readAll(), "start\n" + text + "end\n");

    // Both would go to standard output.
    const Outcome mixed =
        RunProgram(QStringLiteral(KT83CTL_PATH), Fixed({"read", "-o", "-", "--json"}), {}, files.path());
    EXPECT_EQ(mixed.code, 1);
    EXPECT_EQ(mixed.out, "");
    EXPECT_FALSE(QFile::exists(files.filePath("-")));
}

TEST_F(CtlModule, WriteDashTakesTheFileFromStandardInput) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    // The mode must differ from 03 beforehand, so that 03 afterwards can only come from the file.
    ASSERT_NE(module.value("000F02").toHex(), "03");
    // GB2312 text passes untranslated.
    const QByteArray file = FileAsRead(module, {{slot::PassiveAddress, "77"}, {slot::AppMode, "GPRS大包传输"}});
    const Outcome r = RunCtl(Fixed({"-q", "write", "-"}), file);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // 77 is 0x4D, stored as 00 4D.
    EXPECT_EQ(module.value("000E02").toHex(), "004d");
    EXPECT_EQ(module.value("000F02").toHex(), "03");

    // No input is passed here, so standard input is empty. That counts as a file that is not a
    // parameter file, named "-" in the message.
    const Outcome empty = RunCtl(Fixed({"-q", "write", "-"}));
    EXPECT_EQ(empty.code, 4);
    EXPECT_EQ(empty.err, "不是参数文件：-\n");
}

// A parameter file is about a kilobyte. An endless source or a huge file is refused as a file
// error naming it, quickly and without growing memory, and nothing reaches the module.
TEST_F(CtlModule, AnEndlessOrHugeFileIsRefusedAndNothingIsSent) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    const QByteArray valid = FileAsRead(module, {{slot::PassiveAddress, "77"}});
    const QString huge = file("huge.KT83", valid + QByteArray(1024 * 1024 + 1 - valid.size(), ';'));
    const QString tooLarge = QStringLiteral("（文件过大：参数文件不超过 1 MiB");
    const QString fixed = Fixed({}).join(' ');
    const struct {
        const char* name;
        Outcome run;
        QString named;
    } cases[] = {
        {"endless device", RunCtl(Fixed({"write", "/dev/zero"})), "/dev/zero"},
        {"one valid section in a file beyond the bound", RunCtl(Fixed({"write", huge})), huge},
        {"endless standard input", RunInShell(fixed + " write -", files.path(), "yes | "), "-"},
        {"standard input beyond the bound", RunCtl(Fixed({"write", "-"}), valid + QByteArray(1024 * 1024, ';')), "-"},
        {"endless profile",
         RunCtl({"provision", "/dev/zero", "--identity", "1-2", "-p", "COM1", "--db", files.filePath("r.db")}),
         "/dev/zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run.code, 4) << c.run.err.toStdString();
        EXPECT_TRUE(c.run.err.startsWith(QStringLiteral("文件打开失败：") + c.named + tooLarge))
            << c.run.err.toStdString();
    }
    EXPECT_EQ(module.requestCount(), 0);
    EXPECT_FALSE(QFile::exists(files.filePath("r.db")));

    // The same section alone is written.
    const Outcome small = RunCtl(Fixed({"-q", "write", file("small.KT83", valid)}));
    EXPECT_EQ(small.code, 0) << small.err.toStdString();
    EXPECT_EQ(module.value("000E02").toHex(), "004d");
}

// With port, baud rate and format given, a late answer to the probe is not the end: the probe is
// asked again a second later, as every other request is.
TEST_F(CtlModule, AFixedCandidatesProbeIsAskedAgainWhenItsAnswerIsLate) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    module.setLateReply("000000", 1300);
    const Outcome r = RunCtl(Fixed({"--no-remember", "find"}));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("COM1 %1 115200,N,8,1 ").arg(module.devicePath())))
        << r.out.toStdString();
    EXPECT_EQ(module.requestCount("000000"), 2);
}

TEST_F(CtlModule, APortLostMidCommandIsSaidFirst) {
    struct Case {
        const char* name;
        QStringList command;
        QString failure;
        int answered = 1;  // the probe, then the line goes
    };
    const Case cases[] = {
        {"read", {"-q", "read"}, "查询失败！"},
        {"write", {"-q", "set", "000E02", "5"}, "设置失败！"},
        // Lost under the read-back: the write was acknowledged, its value is not known.
        {"verified write", {"-q", "set", "--verify", "000E02", "5"}, "设置失败！", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Server vanishing;
        sim::Options o;
        o.com = 1;
        o.baud = 115200;
        o.faults.vanishAfter = c.answered;
        ASSERT_TRUE(vanishing.start(o));
        const Outcome r = RunCtl(Fixed(c.command));
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, QStringLiteral("串口连接已断开，请检查连接线后重新启动程序！\n%1\n").arg(c.failure));
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(vanishing.vanished());
    }
}

// A reply that is not the awaited parameter's must not pass for it.
TEST_F(CtlModule, AReadNeverPrintsAParameterItDidNotGet) {
    ASSERT_TRUE(startModule(115200, "N,8,1", {{"000E02", QByteArray::fromHex("0063")}}));
    module.setStrayStatusFor("000E02");
    const Outcome r = RunCtl(Fixed({"-q", "get", "000E01", "000E02"}));
    // Two endings are acceptable: the right value after all, or a refusal with code 3. In the
    // first, the line break before 99 makes it a whole line, so 199 would not pass. In the second,
    // standard output stays empty, though 000E01 came first in the request.
    if (r.code == 0) {
        EXPECT_TRUE(r.out.endsWith("\n99\n")) << r.out.toStdString();
    } else {
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.err.contains("参数000E02（被动地址）没有读到！")) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
    }
}

// An identity status the tool has no status line for is said as its number on stderr; the read
// asks again and prints the value it was asked for.
TEST_F(CtlModule, AnIdentityStatusWithoutAStatusLineIsSaidAsItsNumber) {
    ASSERT_TRUE(startModule(115200, "N,8,1", {{"000E02", QByteArray::fromHex("0063")}}));
    module.setStrayStatusFor("000E02");
    const Outcome r = RunCtl(Fixed({"-q", "get", "000E02"}));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "255\n");
    EXPECT_EQ(r.out, "99\n");
}

TEST_F(CtlModule, APortHeldByAnotherProgramIsNamed) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    SerialPort other;
    other.setPortNumber(1);
    ASSERT_TRUE(other.setSettingsText("115200,N,8,1"));
    // The port is held by this test process until the test ends, while kt83ctl runs as another
    // process, so the hold has to be visible between processes.
    ASSERT_TRUE(other.open());
    const Outcome r = RunCtl(Fixed({"find"}));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, QStringLiteral("串口已被占用：%1\n").arg(module.devicePath()));
    EXPECT_EQ(module.requestCount(), 0);

    // A search says the same, not that permission is missing. It also tries the machine's own
    // serial ports, which a test running beside this one may hold for a moment: those may be
    // named too.
    const Outcome searched = RunCtl({"-q", "-b", "115200", "-f", "N,8,1", "find"});
    EXPECT_EQ(searched.code, 2);
    EXPECT_TRUE(searched.err.startsWith(QStringLiteral("自动识别失败，请核查是否有KT83连接？\n")))
        << qPrintable(searched.err);
    EXPECT_TRUE(searched.err.contains(QStringLiteral("串口已被占用：%1\n").arg(module.devicePath())))
        << qPrintable(searched.err);
    EXPECT_FALSE(searched.err.contains(QStringLiteral("没有权限"))) << qPrintable(searched.err);
    EXPECT_EQ(module.requestCount(), 0);
}

// What kt83ctl keeps between runs.
// Each call lists the ports as they are then: a module's link and a pseudo-terminal that come or
// go between two calls show at the next one.
TEST_F(CtlModule, PortsListsWhatIsThereAtEachCall) {
    // Returns the line of one port from a fresh listing, or an empty string if it is not listed.
    // The tab after the name keeps COM4 from matching COM41. The exit code is checked with EXPECT
    // because ASSERT needs a function returning void.
    const auto lineOf = [](const QString& port) {
        const Outcome listed = RunCtl({"ports"});
        EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
        for (const QString& line : listed.out.split('\n')) {
            if (line.startsWith(port + '\t')) return line;
        }
        return QString();
    };
    // Both numbers must be unused at the start, or the lines found later could belong to some
    // other port.
    EXPECT_EQ(lineOf("COM41"), "");
    EXPECT_EQ(lineOf("COM42"), "");

    sim::Options o;
    o.com = 41;
    ASSERT_TRUE(module.start(o)) << module.errorString().toStdString();
    EXPECT_TRUE(lineOf("COM41").startsWith(QStringLiteral("COM41\t%1\tlink\t").arg(module.devicePath())));
    test::PtyPair com42(42);
    ASSERT_TRUE(com42.ok());
    EXPECT_TRUE(lineOf("COM42").startsWith(QStringLiteral("COM42\t%1\tlink\t").arg(com42.slavePath())));

    // Its node gone, the link left behind names no port.
    com42.vanish();
    EXPECT_EQ(lineOf("COM42"), "");
    module.stop();
    EXPECT_EQ(lineOf("COM41"), "");
}

// Adds access to the file in which kt83ctl remembers its last connection. The test process reads
// and writes it through RememberedPortStore while kt83ctl does so as a child process, so both must
// arrive at the same path.
class CtlRemembers : public CtlModule {
protected:
    // A missing file gives an empty result, the same as an empty file; a test that compares before
    // and after should therefore save something first.
    static QByteArray config() {
        QFile f(RememberedPortStore::filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the folder as well, since it need not exist before a first connection is saved. A
    // failed assertion leaves this function only; the calling test carries on.
    static void writeConfig(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(RememberedPortStore::filePath()).absolutePath());
        QFile f(RememberedPortStore::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

// The first run finds the module by a full search and stores the connection; the later runs start
// from that. The module's setting is the eighth in the usual order, so a single search line in the
// second run shows that the stored one was used.
TEST_F(CtlRemembers, AFoundConnectionIsTriedFirstNextTime) {
    ASSERT_TRUE(startModule(2400, "N,8,2"));
    ASSERT_EQ(RunCtl({"-q", "--fast", "find"}).code, 0);
    const std::optional<RememberedPort> kept = RememberedPortStore::load();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->device, module.devicePath());
    EXPECT_EQ(kept->number, 1);
    EXPECT_EQ(kept->settingsText(), "2400,N,8,2");

    // One second per candidate, yet the first one answers.
    const Outcome again = RunCtl({"find"});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith(QStringLiteral("COM1 %1 2400,N,8,2 ").arg(module.devicePath())));
    EXPECT_EQ(LinesAbout(again.err, module.devicePath()),
              QStringList{QStringLiteral("搜索 COM1 %1 2400,N,8,2").arg(module.devicePath())});

    // Options that exclude it leave the usual order.
    const Outcome excluded = RunCtl({"--fast", "-b", "1200", "find"});
    EXPECT_EQ(excluded.code, 2);
    // value(0) yields an empty string when there are no lines, so a silent search fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(LinesAbout(excluded.err, module.devicePath()).value(0),
              QStringLiteral("搜索 COM1 %1 1200,N,8,1").arg(module.devicePath()));
    // The failed search at 1200 leaves the stored connection as it was.
    EXPECT_EQ(RememberedPortStore::load()->settingsText(), "2400,N,8,2");

    const Outcome ports = RunCtl({"ports"});
    EXPECT_EQ(ports.code, 0);
    EXPECT_TRUE(
        ports.out.contains(QStringLiteral("COM1\t%1\tlink\tfree\tremembered 2400,N,8,2\n").arg(module.devicePath())))
        << ports.out.toStdString();
}

TEST_F(CtlRemembers, NoRememberNeitherTriesNorUpdatesIt) {
    ASSERT_TRUE(startModule(2400, "N,8,2"));
    // The right port with the wrong rate: if kt83ctl tried it, the first search line would name
    // 9600, and if it saved its find, the file would change to 2400,N,8,2. The two checks below
    // cover one case each.
    ASSERT_TRUE(RememberedPortStore::save({module.devicePath(), 1, "9600", "N,8,1"}));
    const QByteArray before = config();
    const Outcome r = RunCtl({"--no-remember", "--fast", "find"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(LinesAbout(r.err, module.devicePath()).value(0),
              QStringLiteral("搜索 COM1 %1 1200,N,8,1").arg(module.devicePath()));
    EXPECT_EQ(config(), before);
}

TEST_F(CtlRemembers, AVanishedPortOrADamagedFileIsIgnoredAndReplacedByTheNextConnection) {
    ASSERT_TRUE(startModule(2400, "N,8,1"));
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"vanished port", "[connection]\ndevice=/dev/pts/kt83-gone\nport=1\nbaud=2400\nformat=\"N,8,1\"\n"},
        {"damaged file", QByteArray("\xff\x00[conn\x01"
                                    "ection\n=\xfe",
                                    16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.bytes);
        const Outcome r = RunCtl({"--fast", "find"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // The search starts at the head of the usual order, so neither kind of bad entry
        // contributed a candidate or stopped the command.
        EXPECT_EQ(LinesAbout(r.err, module.devicePath()).value(0),
                  QStringLiteral("搜索 COM1 %1 1200,N,8,1").arg(module.devicePath()));
        const std::optional<RememberedPort> kept = RememberedPortStore::load();
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->device, module.devicePath());
        EXPECT_EQ(kept->settingsText(), "2400,N,8,1");
    }
    // The port list names a remembered port that is gone, apart from the list.
    writeConfig(cases[0].bytes);
    const Outcome ports = RunCtl({"ports"});
    EXPECT_EQ(ports.code, 0);
    EXPECT_FALSE(ports.out.contains("remembered"));
    // Standard output stays a plain list of ports that are present; the missing one is mentioned
    // on standard error, and the exit code is still 0.
    EXPECT_EQ(ports.err, "记住的串口已不在：COM1 /dev/pts/kt83-gone 2400,N,8,1\n");
}

TEST_F(CtlRemembers, PortsAndFindAnswerInJson) {
    ASSERT_TRUE(startModule(115200, "N,8,1"));
    // This find also stores the connection that the listing below reports as remembered, so it has
    // to run first, and before the port is held.
    const Outcome found = RunCtl(Fixed({"--json", "find"}));
    ASSERT_EQ(found.code, 0) << found.err.toStdString();
    const QJsonObject f = QJsonDocument::fromJson(found.outBytes).object();
    EXPECT_EQ(f["port"].toString(), "COM1");
    EXPECT_EQ(f["device"].toString(), module.devicePath());
    EXPECT_EQ(f["settings"].toString(), "115200,N,8,1");
    EXPECT_EQ(f["version"].toString(), QString::fromLatin1(module.value("000000")));

    // A port another program holds is named so.
    SerialPort holder;
    holder.setPortNumber(1);
    ASSERT_TRUE(holder.setSettingsText("115200,N,8,1"));
    ASSERT_TRUE(holder.open());
    const Outcome ports = RunCtl({"ports", "--json"});
    ASSERT_EQ(ports.code, 0) << ports.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(ports.outBytes).object();
    QJsonObject com1;
    for (const QJsonValue& v : root["ports"].toArray()) {
        // Picks COM1 by its number, as the machine's own ports may appear in the list too. If it
        // is absent the object stays empty and the checks below fail.
        if (v.toObject()["number"].toInt() == 1) com1 = v.toObject();
    }
    EXPECT_EQ(com1["port"].toString(), "COM1");
    EXPECT_EQ(com1["device"].toString(), module.devicePath());
    EXPECT_EQ(com1["kind"].toString(), "link");
    EXPECT_EQ(com1["access"].toString(), "held");
    EXPECT_EQ(com1["remembered"].toString(), "115200,N,8,1");
    EXPECT_EQ(root["remembered"].toObject()["present"].toBool(), true);
    // The single request is find's probe. It asks for parameter 000000, the version, so find needs
    // no second request to print it.
    EXPECT_EQ(module.requestCount(), 1);  // the listing sends nothing
}

}  // namespace
}  // namespace kt83::cli

namespace kt83::cli {
namespace {

// The frames of a trace: its lines with the eight tab-separated columns.
QList<QStringList> TraceRows(const QString& text) {
    // Splitting at tabs keeps empty fields, so a row whose last columns are empty still counts
    // eight. Lines with another number of columns are dropped, which filters out ordinary messages
    // that share standard error with the trace.
    QList<QStringList> rows;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QStringList columns = line.split('\t');
        if (columns.size() == 8) rows << columns;
    }
    return rows;
}

TEST_F(CtlModule, TraceShowsEveryFrameOnStderrOrInAFile) {
    // 08 is GPRS透明智能2, the ninth in the list of modes counted from 0, so the trace has a display
    // text to show for the answer.
    ASSERT_TRUE(startModule(115200, "N,8,1", {{"000F02", QByteArray::fromHex("08")}}));
    const Outcome got = RunCtl(Fixed({"--trace", "-q", "get", "000F02"}));
    ASSERT_EQ(got.code, 0) << got.err.toStdString();
    EXPECT_EQ(got.out, "GPRS透明智能2\n");
    const QList<QStringList> rows = TraceRows(got.err);
    // The probe and its answer, then the read and its answer.
    ASSERT_EQ(rows.size(), 4) << got.err.toStdString();
    // Column 0 is left out here and checked separately below. In the frame the parameter id stands
    // just before the last byte, which is 02 for a read: 00 00 00 02 is the probe, 00 0F 02 02 the
    // read of 000F02.
    EXPECT_EQ(rows[0].mid(1, 3), (QStringList{"发", "4F 3F 2F 1F 5F 6F 00 04 00 00 00 02", "000000"}));
    EXPECT_EQ(rows[1][1], "收");
    EXPECT_EQ(rows[2].mid(1),
              (QStringList{"发", "4F 3F 2F 1F 5F 6F 00 04 00 0F 02 02", "000F02", "串口地址模式", "读", "", ""}));
    EXPECT_EQ(rows[3][1], "收");
    EXPECT_TRUE(rows[3][2].startsWith("4F 3F 2F 1F 5F 6F 00 04 00 0F 02"));
    EXPECT_EQ(rows[3].mid(3), (QStringList{"000F02", "串口地址模式", "应答", "GPRS透明智能2", ""}));
    // The first column is a time that may repeat but not run backwards, so the rows stand in the
    // order in which the frames passed.
    for (int i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1][0].toLongLong(), rows[i][0].toLongLong());

    // Into a file: the same rows there, none on stderr.
    const QString path = files.filePath("get.trace");
    const Outcome filed = RunCtl(Fixed({"-q", "--trace", path, "get", "000F02"}));
    ASSERT_EQ(filed.code, 0) << filed.err.toStdString();
    EXPECT_EQ(filed.err, "");
    QFile trace(path);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QList<QStringList> filedRows = TraceRows(QString::fromUtf8(trace.readAll()));
    ASSERT_EQ(filedRows.size(), rows.size());
    // The first column is skipped because the two runs took place at different times; everything
    // else must agree.
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(filedRows[i].mid(1), rows[i].mid(1));

    // A trace that cannot be written stops the command before anything is sent.
    module.clearRequests();
    // The folder "none" does not exist, so the trace file cannot be opened. The empty request log
    // below shows that this is found out before even the probe goes out.
    const Outcome refused = RunCtl(Fixed({"--trace", files.filePath("none/get.trace"), "get", "000F02"}));
    EXPECT_EQ(refused.code, 4);
    EXPECT_TRUE(refused.err.startsWith("无法写入跟踪文件：")) << refused.err.toStdString();
    EXPECT_EQ(module.requestCount(), 0);
}

}  // namespace
}  // namespace kt83::cli
