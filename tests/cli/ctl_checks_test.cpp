// kt83ctl's argument parsing and the value checks of set: everything decided before a port opens.
#include <gtest/gtest.h>

#include <QFile>

#include "cli/ctl_commands.h"
#include "cli/ctl_options.h"
#include "cli/ctl_values.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"

namespace kt83::cli {
namespace {

TEST(CtlArgs, CommandsOptionsAndUsageErrors) {
    struct Case {
        QStringList args;
        bool ok;
        Command command;
        QString error;  // part of the message for a refused line
    };
    const Case cases[] = {
        {{"find"}, true, Command::Find, {}},
        {{"-p", "COM3", "-b", "9600", "-f", "n,8,1", "--fast", "find"}, true, Command::Find, {}},
        {{"read", "-o", "/tmp", "--json"}, true, Command::Read, {}},
        {{"--port=/dev/ttyUSB0", "write", "a.KT83"}, true, Command::Write, {}},
        {{"get", "000E01", "000E02"}, true, Command::Get, {}},
        {{"set", "000E02", "12"}, true, Command::Set, {}},
        {{"reset", "--yes"}, true, Command::Reset, {}},
        {{"set", "--", "000E02", "-1"}, true, Command::Set, {}},
        // A negative number is a value, not an option.
        {{"set", "000803", "-1"}, true, Command::Set, {}},
        {{"-q", "set", "000E02", "-12"}, true, Command::Set, {}},
        {{"set", "000803", "-x"}, false, Command::None, "未知选项：-x"},
        {{}, false, Command::None, "缺少命令"},
        {{"frob"}, false, Command::None, "未知命令：frob"},
        {{"--frob", "find"}, false, Command::None, "未知选项：--frob"},
        {{"find", "-p"}, false, Command::None, "选项 -p 需要一个值"},
        {{"-b", "1234", "find"}, false, Command::None, "波特率无效：1234"},
        {{"-f", "N,7,1", "find"}, false, Command::None, "格式无效：N,7,1"},
        {{"write"}, false, Command::None, "write 需要一个参数文件"},
        {{"get"}, false, Command::None, "get 需要至少一个参数编号"},
        {{"set", "000E02"}, false, Command::None, "set 需要参数编号和一个值"},
        {{"find", "extra"}, false, Command::None, "多余的参数"},
        {{"write", "-o", "x", "a.KT83"}, false, Command::None, "命令 write 没有选项 -o"},
        {{"find", "--yes"}, false, Command::None, "命令 find 没有选项 --yes"},
        {{"--fast=1", "find"}, false, Command::None, "选项 --fast 不带值"},
        {{"ports"}, true, Command::Ports, {}},
        {{"ports", "--json"}, true, Command::Ports, {}},
        {{"--json", "find", "--no-remember"}, true, Command::Find, {}},
        {{"ports", "COM1"}, false, Command::None, "多余的参数"},
        {{"set", "000E02", "12", "--json"}, false, Command::None, "命令 set 没有选项 --json"},
        {{"--no-remember=1", "find"}, false, Command::None, "选项 --no-remember 不带值"},
        // --verify: a verified read on read and get, a read-back after the writes on set and write.
        {{"set", "--verify", "000E02", "12"}, true, Command::Set, {}},
        {{"write", "a.KT83", "--verify"}, true, Command::Write, {}},
        {{"find", "--verify"}, false, Command::None, "命令 find 没有选项 --verify"},
        {{"reset", "--yes", "--verify"}, false, Command::None, "命令 reset 没有选项 --verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CtlOptions o;
        QString error;
        ASSERT_EQ(ParseCtlArgs(c.args, o, error), c.ok) << error.toStdString();
        if (c.ok) {
            EXPECT_EQ(o.command, c.command);
        } else {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        }
    }

    CtlOptions o;
    QString error;
    ASSERT_TRUE(ParseCtlArgs({"-p", "COM3", "-f", "e,8,2", "-q", "set", "--", "000E02", "-1"}, o, error));
    EXPECT_EQ(o.port, "COM3");
    EXPECT_EQ(o.format, "E,8,2");
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.args, QStringList({"000E02", "-1"}));

    ASSERT_TRUE(ParseCtlArgs({"set", "000803", "-1"}, o, error));
    EXPECT_EQ(o.args, QStringList({"000803", "-1"}));
}

// --quiet-time tunes the fast line: a number of milliseconds from 1 to 300, and only with --fast.
TEST(CtlArgs, QuietTimeIsTakenOnlyWithFastAndInRange) {
    const struct {
        QStringList args;
        QString error;  // the whole message; empty: accepted
        int quietTimeMs;
    } cases[] = {
        {{"--quiet-time", "20", "find"}, "--quiet-time 只与 --fast 同用", 0},
        {{"read", "--quiet-time=20", "-o", "a.KT83"}, "--quiet-time 只与 --fast 同用", 0},
        {{"--fast", "--quiet-time", "0", "find"}, "--quiet-time 应为1到300之间的毫秒数：0", 0},
        {{"--fast", "--quiet-time", "301", "find"}, "--quiet-time 应为1到300之间的毫秒数：301", 0},
        {{"--fast", "--quiet-time", "x", "find"}, "--quiet-time 应为1到300之间的毫秒数：x", 0},
        {{"--fast", "--quiet-time", "-5", "find"}, "--quiet-time 应为1到300之间的毫秒数：-5", 0},
        {{"--fast", "--quiet-time", "20", "find"}, {}, 20},
        {{"--quiet-time=1", "get", "000E02", "--fast"}, {}, 1},
        {{"--fast", "--quiet-time", "300", "read", "-o", "a.KT83"}, {}, 300},
        {{"--fast", "find"}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CtlOptions o;
        QString error;
        EXPECT_EQ(ParseCtlArgs(c.args, o, error), c.error.isEmpty());
        EXPECT_EQ(error, c.error);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(o.fast);
            EXPECT_EQ(o.quietTimeMs, c.quietTimeMs);
        }
    }
}

// An option given twice is never silently replaced: provision's ports add up, every other
// single-valued option is refused naming it, and an empty value is refused, not taken as none.
TEST(CtlArgs, RepeatedAndEmptyOptionsAreRefusedOrAddUp) {
    const QStringList provision = {"provision", "site.KT83", "--identity", "1-9"};
    const struct {
        QStringList args;
        QString error;  // empty: accepted
    } cases[] = {
        {{"-p", "COM1", "-p", "COM2", "find"}, "选项 -p 只能给一次"},
        {{"--port=COM1", "write", "a.KT83", "-p", "COM1"}, "选项 -p 只能给一次"},
        {{"-b", "9600", "--baud", "9600", "find"}, "选项 -b 只能给一次"},
        {{"-f", "N,8,1", "-f", "E,8,1", "find"}, "选项 -f 只能给一次"},
        {{"read", "-o", "a.KT83", "--output", "b.KT83"}, "选项 -o 只能给一次"},
        {provision + QStringList{"-p", "COM1", "--identity", "5-6"}, "选项 --identity 只能给一次"},
        {provision + QStringList{"-p", "COM1", "--station", "a", "--station", "b"}, "选项 --station 只能给一次"},
        {provision + QStringList{"-p", "COM1", "--db", "a.db", "--db=b.db"}, "选项 --db 只能给一次"},
        {{"provision", "--report", "--since", "1d", "--since", "2d"}, "选项 --since 只能给一次"},
        {{"provision", "--report", "--result", "ok", "--result", "failed"}, "选项 --result 只能给一次"},
        {{"--trace=a.txt", "--trace=b.txt", "find"}, "选项 --trace 只能给一次"},
        {{"-b", "", "find"}, "选项 -b 的值不能为空"},
        {{"--format=", "find"}, "选项 --format 的值不能为空"},
        {{"-p", "", "find"}, "选项 -p 的值不能为空"},
        {{"read", "-o", ""}, "选项 -o 的值不能为空"},
        {{"provision", "--report", "--since", ""}, "选项 --since 的值不能为空"},
        {{"provision", "--report", "--result="}, "选项 --result 的值不能为空"},
        {provision + QStringList{"-p", "COM1", "--station", ""}, "选项 --station 的值不能为空"},
        // Flags mean the same however often they are given.
        {{"-q", "-q", "--fast", "--fast", "find"}, {}},
        {provision + QStringList{"-p", "COM1", "-p", "COM2,COM3", "--port=/dev/ttyUSB0"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CtlOptions o;
        QString error;
        EXPECT_EQ(ParseCtlArgs(c.args, o, error), c.error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    }
    CtlOptions o;
    QString error;
    ASSERT_TRUE(ParseCtlArgs(provision + QStringList{"-p", "COM1", "-p", "COM2,COM3", "--port=COM1-COM2"}, o, error));
    EXPECT_EQ(o.port, "COM1,COM2,COM3,COM1-COM2");
}

// --trace takes a file only where it cannot be the command or an option; provision needs a folder.
TEST(CtlArgs, TraceTakesAnOptionalFile) {
    struct Case {
        QStringList args;
        QString target;  // the file or folder; the error's text for a refused line
        bool ok = true;
    };
    const Case cases[] = {
        {{"--trace", "find"}, ""},
        {{"find", "--trace"}, ""},
        {{"--trace", "t.txt", "find"}, "t.txt"},
        {{"read", "--trace", "t.txt"}, "t.txt"},
        {{"--trace=get", "get", "000E02"}, "get"},
        {{"get", "000E02", "--trace", "-q"}, ""},
        {{"--trace=", "find"}, "选项 --trace 需要一个值", false},
        {{"provision", "p.KT83", "--identity", "1-2", "-p", "COM1", "--trace", "d"}, "d"},
        {{"provision", "p.KT83", "--identity", "1-2", "-p", "COM1", "--trace"},
         "provision --trace 需要一个文件夹",
         false},
        {{"provision", "--report", "--trace", "d"}, "provision --report 没有选项 --trace", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CtlOptions o;
        QString error;
        ASSERT_EQ(ParseCtlArgs(c.args, o, error), c.ok) << error.toStdString();
        if (c.ok) {
            EXPECT_TRUE(o.trace);
            EXPECT_EQ(o.traceTarget, c.target);
        } else {
            EXPECT_TRUE(error.contains(c.target)) << error.toStdString();
        }
    }
    CtlOptions o;
    QString error;
    ASSERT_TRUE(ParseCtlArgs({"find"}, o, error));
    EXPECT_FALSE(o.trace);

    // The help and the manual page both tell of it.
    EXPECT_TRUE(UsageText().contains("--trace [FILE]"));
    QFile man(QStringLiteral(KT83_SOURCE_DIR "/docs/man/kt83ctl.1"));
    ASSERT_TRUE(man.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(man.readAll());
    EXPECT_TRUE(page.contains("\\-\\-trace")) << "kt83ctl.1 names no --trace";
    EXPECT_TRUE(page.contains("provision \" ... \" \\-\\-trace \" \" \\fIDIR\\fR"));
}

TEST(CtlValues, ParamIdsAreSixHexDigitsOfTheRegistry) {
    EXPECT_EQ(ParseParamIdArg("000e02").paramId, "000E02");
    EXPECT_TRUE(ParseParamIdArg("000e02").refusal.isEmpty());
    EXPECT_TRUE(ParseParamIdArg("000811").refusal.isEmpty());  // read by no sequence, still a parameter
    // A refusal says what is expected.
    for (const char* bad : {"000E0X", "0E02", "000E020", "", "-1"})
        EXPECT_EQ(ParseParamIdArg(bad).refusal,
                  QStringLiteral("参数编号无效：%1（应为六位十六进制数字，如000E02）").arg(bad))
            << bad;
    for (const char* unknown : {"000E09", "000D04"})
        EXPECT_EQ(ParseParamIdArg(unknown).refusal, QStringLiteral("参数编号无效：%1（模块没有这个参数）").arg(unknown))
            << unknown;
    EXPECT_EQ(CaptionOf("000E02"), "被动地址");
    EXPECT_EQ(CaptionOf("000D02"), "内码");
    EXPECT_EQ(CaptionOf("000450"), "");
}

// The fast wait must still cover the answer at every rate and format, and be quicker than the
// dialog's second.
TEST(CtlSearch, FastWaitCoversTheAnswerAndBeatsTheSecond) {
    for (const QString& baud : BaudTexts()) {
        for (const QString& format : FormatTexts()) {
            const QString settings = baud + ',' + format;
            SCOPED_TRACE(settings.toStdString());
            const int bits = 1 + 8 + (format.startsWith('N') ? 0 : 1) + format.right(1).toInt();
            const double answerLineMs = 30.0 * bits * 1000.0 / baud.toInt();
            const int wait = FastCandidateWaitMs(settings);
            EXPECT_GT(wait, answerLineMs + SerialLink::quietTimeFor(baud));
            EXPECT_LT(wait, kSearchIntervalMs);
            // The wait for an answer to begin covers the probe's line time, the module's
            // turnaround (30 ms) and a USB adapter's hold-back (16 ms), and is shorter than the
            // wait for a whole answer.
            const double probeLineMs = 12.0 * bits * 1000.0 / baud.toInt();
            const int start = FastAnswerStartMs(settings);
            EXPECT_GE(start, probeLineMs + 30 + 16);
            EXPECT_LT(start, wait);
        }
    }
    EXPECT_EQ(FastCandidateWaitMs("fast"), 0);
    EXPECT_EQ(FastAnswerStartMs("fast"), 0);
}

}  // namespace
}  // namespace kt83::cli
