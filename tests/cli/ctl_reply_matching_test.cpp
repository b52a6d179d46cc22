// kt83ctl against a module whose replies do not always belong to the request they follow.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "lib/server.h"
#include "protocol/registry.h"
#include "protocol/run_state.h"
#include "support/file_as_read.h"
#include "support/program_run.h"

namespace kt83::cli {
namespace {

using Outcome = test::ProgramOutcome;

// Runs the built kt83ctl as a separate process on the COM number given, with the connection
// options fixed at 9600 and N,8,1 ahead of the command. Both tests therefore differ only in the
// command words, and judge a run by its exit code, its output and what the simulated module then
// holds or has counted.
Outcome Ctl(int com, const QStringList& command) {
    return test::RunProgram(QStringLiteral(KT83CTL_PATH),
                            QStringList{"-p", QStringLiteral("COM%1").arg(com), "-b", "9600", "-f", "N,8,1"} + command);
}

struct Fault {
    const char* name;
    // Called by start() before the module starts, since the faults are part of the options it
    // starts with. Both tests pass 000F05 as asked and 000F06 as next.
    std::function<void(sim::Faults&, const QString& asked, const QString& next)> apply;
    // True where kt83ctl must still end with exit code 0 and the right values, false where it must
    // give up with 3.
    bool completes;
};

const Fault kFaults[] = {
    {"the reply's identifier byte is damaged",
     [](sim::Faults& f, const QString& asked, const QString& next) {
         f.misreplyFor = asked;
         f.misreplyAs = next;
     },
     true},
    // Read as an earlier parameter's reply, it would overwrite that parameter's value.
    {"the reply's identifier byte is damaged into an earlier parameter's",
     [](sim::Faults& f, const QString& asked, const QString& next) {
         // The reverse of the case above: the reply to 000F06 goes out as 000F05. Taken at face
         // value, it would turn 000F05 from 4 into 12.
         f.misreplyFor = next;
         f.misreplyAs = asked;
     },
     true},
    {"the reply is another parameter's",
     [](sim::Faults& f, const QString& asked, const QString& next) {
         f.misreplyFor = asked;
         f.misreplyAs = next;
         f.misreplyValue = true;
     },
     true},
    {"a late duplicate arrives while the next request goes unanswered",
     [](sim::Faults& f, const QString& asked, const QString& next) {
         // With 000F06 silent, the repeated reply to 000F05 is what arrives while 000F06 is
         // awaited. Taking it for the answer would let the command finish as if nothing were
         // missing.
         f.lateFor = asked;
         f.lateMs = 1500;
         f.silentIds = {next};
     },
     false},
};

const QString kLength = QStringLiteral("000F05");
const QString kGroupMax = QStringLiteral("000F06");
const QString kStart = QStringLiteral("000F04");

class CtlReplyMatching : public ::testing::Test {
protected:
    void start(const Fault& fault, const QString& asked, const QString& next) {
        sim::Options o;
        // The two values differ, 04 and 0C (printed as 4 and 12), so a reply credited to the wrong
        // parameter shows up in the comparison.
        o.initialValues = {{kLength, QByteArray::fromHex("04")}, {kGroupMax, QByteArray::fromHex("0C")}};
        fault.apply(o.faults, asked, next);
        ASSERT_TRUE(module.start(o)) << module.errorString().toStdString();
    }
    // The text a line of `read` shows for a parameter.
    static QString line(const QString& out, const QString& paramId) {
        // The tab after the identifier ties the match to the whole first field. Everything from
        // the third field on is returned, and a parameter that was not printed yields a marker
        // that no expected value equals.
        for (const QString& l : out.split(QLatin1Char('\n'))) {
            if (l.startsWith(paramId + QLatin1Char('\t'))) return l.section(QLatin1Char('\t'), 2);
        }
        return QStringLiteral("<missing>");
    }

    QTemporaryDir files;
    sim::Server module;
};

TEST_F(CtlReplyMatching, ReadPrintsEveryValueOrExitsThree) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        start(fault, kLength, kGroupMax);
        const Outcome r = Ctl(module.comNumber(), {"read"});
        if (fault.completes) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(line(r.out, kLength), QStringLiteral("4"));
            EXPECT_EQ(line(r.out, kGroupMax), QStringLiteral("12"));
        } else {
            EXPECT_EQ(r.code, 3) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("查询失败！"))) << r.err.toStdString();
            // The silent parameter is asked four times before the command gives up.
            EXPECT_EQ(module.requestCount(kGroupMax), 4);
        }
        module.stop();
    }
}

TEST_F(CtlReplyMatching, WriteSucceedsOnlyWhenEveryWriteWasAcknowledged) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        // A file as a read of the module gives it, with new values for three neighbours.
        start(fault, kLength, kGroupMax);
        // Entries 40, 41 and 42 land in 000F04, 000F05 and 000F06: 3, 7 and 20 are read back below
        // as hex 03, 07 and 14.
        const QByteArray file = test::FileAsRead(
            module, {{40, QStringLiteral("3")}, {41, QStringLiteral("7")}, {42, QStringLiteral("20")}});
        const QString path = files.filePath(QStringLiteral("m.KT83"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
        // Closing flushes the buffered bytes, which the separate kt83ctl process must find in the
        // file.
        f.close();

        const Outcome r = Ctl(module.comNumber(), {"write", path});
        if (fault.completes) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(module.value(kLength).toHex(), "07");
            EXPECT_EQ(module.value(kStart).toHex(), "03");
            EXPECT_EQ(module.value(kGroupMax).toHex(), "14");
        } else {
            EXPECT_EQ(r.code, 3) << r.err.toStdString();
            EXPECT_EQ(module.requestCount(kGroupMax, 1), 4);
            // Still the 12 it started with: the 20 from the file never took effect.
            EXPECT_EQ(module.value(kGroupMax).toHex(), "0c");
        }
        // The same server object is started again with the next fault, so this run has to end
        // first.
        module.stop();
    }
}

}  // namespace
}  // namespace kt83::cli
