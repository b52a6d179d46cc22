// Several processes on one record, and a process killed in the middle.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <set>

#include "provision/provision_record.h"
#include "record_backends.h"

namespace kt83::provision {
namespace {

using test::Backend;
using test::FreshRecord;

class ProvisionProcessTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override { ASSERT_FALSE(fresh_.db().isEmpty()) << qPrintable(fresh_.error()); }

    void startHelper(QProcess& p, const QStringList& args) {
        p.start(QStringLiteral(PROVISION_HELPER_PATH), QStringList{fresh_.db()} + args);
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    // The addresses a finished helper printed.
    std::vector<int> addresses(QProcess& p) {
        EXPECT_TRUE(p.waitForFinished(90000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        std::vector<int> out;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) out.push_back(line.toInt());
        return out;
    }
    // Starts a helper that takes an address, goes on to step, and then waits; its address.
    int holdThenKill(const QString& step) {
        QProcess p;
        startHelper(p, {QStringLiteral("hold"), QStringLiteral("100-199"), step});
        const bool printed = p.waitForReadyRead(30000);
        EXPECT_TRUE(printed) << p.readAllStandardError().constData();
        const int address = p.readAllStandardOutput().trimmed().toInt();
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished(10000);
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        return address;
    }
    std::vector<AttemptRow> rows() {
        RecordLocation l;
        QString error;
        EXPECT_TRUE(ParseRecordLocation(fresh_.db(), l, error));
        auto r = ProvisionRecord::open(l, ProvisionRecord::Use::Report, error);
        EXPECT_TRUE(r) << qPrintable(error);
        return r ? r->report({}, error).value_or(std::vector<AttemptRow>{}) : std::vector<AttemptRow>{};
    }

    FreshRecord fresh_{GetParam()};
};

TEST_P(ProvisionProcessTest, TwoProcessesAtOnceNeverTakeOneAddressTwice) {
    constexpr int kEach = 40;
    QProcess first, second;
    startHelper(first, {QStringLiteral("allocate"), QStringLiteral("100-199"), QString::number(kEach)});
    startHelper(second, {QStringLiteral("allocate"), QStringLiteral("100-199"), QString::number(kEach)});
    const std::vector<int> a = addresses(first), b = addresses(second);
    ASSERT_EQ(a.size(), size_t(kEach));
    ASSERT_EQ(b.size(), size_t(kEach));
    std::set<int> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), size_t(2 * kEach));
    EXPECT_EQ(*all.begin(), 100);
    EXPECT_EQ(*all.rbegin(), 100 + 2 * kEach - 1);
    EXPECT_EQ(rows().size(), size_t(2 * kEach));
}

TEST_P(ProvisionProcessTest, RangeRunsOutCleanly) {
    QProcess p;
    startHelper(p, {QStringLiteral("allocate"), QStringLiteral("7-8"), QStringLiteral("3")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("7\n8\nfull\n"));
}

TEST_P(ProvisionProcessTest, KilledBeforeTheWriteGivesItsAddressBackOnRestart) {
    const int held = holdThenKill(QStringLiteral("address"));
    EXPECT_EQ(held, 100);
    // The row shows how far it got.
    std::vector<AttemptRow> before = rows();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].result, kResultInterrupted);
    EXPECT_EQ(before[0].step, QStringLiteral("address"));
    EXPECT_EQ(before[0].addressState, QStringLiteral("taken"));

    QProcess restart;
    startHelper(restart, {QStringLiteral("allocate"), QStringLiteral("100-199"), QStringLiteral("2")});
    EXPECT_EQ(addresses(restart), (std::vector<int>{100, 101}));
    const std::vector<AttemptRow> after = rows();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].result, kResultInterrupted);
    EXPECT_EQ(after[0].addressState, QStringLiteral("released"));
}

TEST_P(ProvisionProcessTest, KilledDuringTheWriteKeepsItsAddressTaken) {
    const int held = holdThenKill(QStringLiteral("write"));
    EXPECT_EQ(held, 100);
    QProcess restart;
    startHelper(restart, {QStringLiteral("allocate"), QStringLiteral("100-199"), QStringLiteral("1")});
    // The module may hold 100: the restart goes on with the next free one.
    EXPECT_EQ(addresses(restart), (std::vector<int>{101}));
    const std::vector<AttemptRow> after = rows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].result, kResultInterrupted);
    EXPECT_EQ(after[0].step, QStringLiteral("write"));
    EXPECT_EQ(after[0].identityAddress, 100);
    EXPECT_EQ(after[0].addressState, QStringLiteral("taken"));
}

TEST_P(ProvisionProcessTest, ALiveHolderIsNotTakenForDead) {
    QProcess p;
    startHelper(p, {QStringLiteral("hold"), QStringLiteral("100-199"), QStringLiteral("address")});
    ASSERT_TRUE(p.waitForReadyRead(30000)) << p.readAllStandardError().constData();
    EXPECT_EQ(p.readAllStandardOutput().trimmed().toInt(), 100);
    QProcess other;
    startHelper(other, {QStringLiteral("allocate"), QStringLiteral("100-199"), QStringLiteral("1")});
    EXPECT_EQ(addresses(other), (std::vector<int>{101}));
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished(10000);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProvisionProcessTest, testing::Values(Backend::Sqlite, Backend::Postgresql),
                         [](const testing::TestParamInfo<Backend>& info) { return test::BackendName(info.param); });

}  // namespace
}  // namespace kt83::provision
