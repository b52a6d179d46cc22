#include "link/request_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace kt83 {
namespace {

// The full read's pacing: a send 10 ms after each accepted reply, a 1000 ms time-out.
class RequestLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.setSteps({[this](int index) {
                           if (index >= requests) return false;
                           sends.push_back({clock.now(), index});
                           return true;
                       },
                       [this] { completedAt.push_back(clock.now()); }, [this] { failedAt.push_back(clock.now()); }});
    }

    struct Send {
        qint64 at;
        int index;
        bool operator==(const Send& o) const { return at == o.at && index == o.index; }
    };

    ManualClock clock;
    RequestLoop loop{10, 1000, nullptr, &clock};
    int requests = 3;
    std::vector<Send> sends;
    std::vector<qint64> completedAt;
    std::vector<qint64> failedAt;
};

TEST_F(RequestLoopTest, SilentModuleGetsFourSendsThenFailure) {
    loop.begin(0, true);
    clock.advance(20000);
    // Each repeat leaves one send interval after the time-out that caused it.
    const std::vector<Send> expected = {{10, 0}, {1020, 0}, {2030, 0}, {3040, 0}};
    EXPECT_EQ(sends, expected);
    EXPECT_EQ(failedAt, std::vector<qint64>{4040});
    EXPECT_TRUE(completedAt.empty());
    EXPECT_EQ(loop.count, 4);
    EXPECT_FALSE(loop.sendTimer().isActive());
    EXPECT_FALSE(loop.timeoutTimer().isActive());
}

TEST_F(RequestLoopTest, AdvanceSendsTheNextRequestAfterTheSendInterval) {
    loop.begin(0);
    clock.advance(10);
    clock.advance(490);  // a reply accepted half-way through the time-out
    loop.advance();
    clock.advance(10);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1], (Send{510, 1}));
    EXPECT_EQ(loop.count, 0);
    // The earlier request's time-out does not fire any more; the new one runs from the new send.
    clock.advance(999);
    EXPECT_EQ(loop.count, 0);
    EXPECT_EQ(sends.size(), 2u);
    clock.advance(1);
    EXPECT_EQ(loop.count, 1);
}

TEST_F(RequestLoopTest, RepeatAfterTimeoutThenAdvanceResetsTheCount) {
    loop.begin(0);
    clock.advance(1500);  // one time-out, one repeat
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(loop.count, 1);
    loop.advance();
    clock.advance(10);
    EXPECT_EQ(sends.back(), (Send{1510, 1}));
    EXPECT_EQ(loop.count, 0);
}

TEST_F(RequestLoopTest, AnsweredListCompletesOnce) {
    loop.begin(0, true);
    for (int i = 0; i < requests; ++i) {
        clock.advance(10);
        clock.advance(100);
        loop.advance();
    }
    clock.advance(10);
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[2], (Send{230, 2}));
    EXPECT_EQ(completedAt, std::vector<qint64>{340});
    clock.advance(10000);
    EXPECT_TRUE(failedAt.empty());
    EXPECT_EQ(completedAt.size(), 1u);
    EXPECT_EQ(sends.size(), 3u);
}

// An ended loop stays ended: a late advance moves nothing; a new begin starts where it is told.
TEST_F(RequestLoopTest, AnEndedLoopIsNotRevivedByALateAdvance) {
    loop.begin(0);
    clock.advance(5000);
    ASSERT_EQ(failedAt.size(), 1u);
    const size_t sent = sends.size();
    loop.advance();
    clock.advance(5000);
    EXPECT_EQ(sends.size(), sent);
    EXPECT_FALSE(loop.running());
    loop.begin(1);
    clock.advance(10);
    EXPECT_EQ(sends.back(), (Send{10010, 1}));
}

}  // namespace
}  // namespace kt83
