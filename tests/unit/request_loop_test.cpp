#include "link/request_loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/fast_line.h"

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

// The same loop on an active fast line at 9600,N,8,1 (a character 1.04 ms): the gap is 4 ms, a
// read request of 12 bytes waits 81 ms for the start of its answer, the standard line's quiet
// time is 100 ms. The link notes each arrival on the fast line; here the test does.
class FastRequestLoopTest : public RequestLoopTest {
protected:
    void SetUp() override {
        RequestLoopTest::SetUp();
        fast.setLine(QStringLiteral("9600,N,8,1"));
        fast.setStandardQuiet(kStandardQuietMs);
        fast.configure(true);
        loop.setFastLine(&fast, [] { return kRequestBytes; });
        QObject::connect(&fast, &FastLine::slowedDown, [this] { slowedAt.push_back(clock.now()); });
        ASSERT_EQ(fast.gapMs(), kGapMs);
        ASSERT_EQ(fast.answerWaitMs(kRequestBytes), kAnswerWaitMs);
    }

    // The first request answered: its reply whole 20 ms after it left, the next one sent. Returns
    // when that reply arrived.
    qint64 answerTheFirst() {
        loop.begin(0, true);
        clock.advance(kGapMs);
        clock.advance(20);
        fast.noteArrival();
        loop.advance();
        return clock.now();
    }

    static constexpr int kRequestBytes = 12;
    static constexpr int kGapMs = 4;
    static constexpr int kAnswerWaitMs = 81;  // 15 ms for 14 characters, 16 + 30 + 20 ms
    static constexpr int kStandardQuietMs = 100;
    FastLine fast{&clock};
    std::vector<qint64> slowedAt;
};

TEST_F(FastRequestLoopTest, EachRequestLeavesOneGapAfterTheReplyBefore) {
    const qint64 replied = answerTheFirst();
    clock.advance(kGapMs - 1);
    EXPECT_EQ(sends.size(), 1u);
    clock.advance(1);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1], (Send{replied + kGapMs, 1}));
    // The last one answered 7 ms after it left; the list is used up one gap later.
    clock.advance(7);
    fast.noteArrival();
    loop.advance();
    clock.advance(kGapMs);
    clock.advance(7);
    fast.noteArrival();
    loop.advance();
    clock.advance(kGapMs);
    const std::vector<Send> expected = {{4, 0}, {28, 1}, {39, 2}};
    EXPECT_EQ(sends, expected);
    EXPECT_EQ(completedAt, std::vector<qint64>{50});
    EXPECT_TRUE(slowedAt.empty());
    EXPECT_TRUE(fast.active());
}

// Nothing at all by the answer wait: the line slows down once, and the request goes again one
// standard quiet time and one send interval after the last arrival, counting as none of the four
// standard sends that follow it.
TEST_F(FastRequestLoopTest, AnUnansweredRequestGoesAgainAtTheStandardPaceThenGetsFourStandardSends) {
    const qint64 replied = answerTheFirst();  // 24
    const qint64 sent = replied + kGapMs;     // 28
    clock.advance(kGapMs + kAnswerWaitMs - 1);
    EXPECT_TRUE(slowedAt.empty());
    EXPECT_EQ(sends.size(), 2u);
    clock.advance(1);
    EXPECT_EQ(slowedAt, std::vector<qint64>{sent + kAnswerWaitMs});
    EXPECT_FALSE(fast.active());
    EXPECT_EQ(loop.count, 0);

    clock.advance(20000);
    const qint64 again = replied + kStandardQuietMs + 10;  // 134
    const std::vector<Send> expected = {{4, 0},           {sent, 1}, {again, 1}, {again + 1010, 1}, {again + 2020, 1},
                                        {again + 3030, 1}};
    EXPECT_EQ(sends, expected);
    EXPECT_EQ(failedAt, std::vector<qint64>{again + 4030});
    EXPECT_EQ(loop.count, RequestLoop::kMaxSends);
    EXPECT_EQ(slowedAt.size(), 1u);
}

// Once slowed down, a later request leaves after the send interval, not the gap, and a silent one
// gets its four standard sends at once, without another slow-down.
TEST_F(FastRequestLoopTest, ASlowedLineKeepsTheStandardPaceForTheRequestsAfter) {
    const qint64 replied = answerTheFirst();
    clock.advance(kGapMs + kAnswerWaitMs);
    ASSERT_EQ(slowedAt.size(), 1u);
    const qint64 again = replied + kStandardQuietMs + 10;
    clock.advance(again - clock.now() + 30);  // the repeat answered 30 ms after it left
    fast.noteArrival();
    loop.advance();
    clock.advance(9);
    EXPECT_EQ(sends.size(), 3u);
    clock.advance(1);
    ASSERT_EQ(sends.size(), 4u);
    const qint64 third = again + 40;
    EXPECT_EQ(sends[3], (Send{third, 2}));
    clock.advance(20000);
    ASSERT_EQ(sends.size(), 7u);
    EXPECT_EQ(sends[6], (Send{third + 3030, 2}));
    EXPECT_EQ(failedAt, std::vector<qint64>{third + 4030});
    EXPECT_EQ(slowedAt.size(), 1u);
}

// An answer that began inside the answer wait is not slowed down: the request keeps its standard
// time-out from when it left, and its repeat and the requests after it go at the fast pace.
TEST_F(FastRequestLoopTest, ARequestWhoseAnswerBeganKeepsItsTimeOutAndTheFastPace) {
    const qint64 replied = answerTheFirst();
    const qint64 sent = replied + kGapMs;
    clock.advance(kGapMs + 50);
    fast.noteArrival();  // the start of a reply that never becomes whole
    clock.advance(kAnswerWaitMs);
    EXPECT_TRUE(slowedAt.empty());
    EXPECT_TRUE(fast.active());
    EXPECT_EQ(sends.size(), 2u);
    // Its time-out is the standard one, counted from the send.
    clock.advance(sent + 1000 - clock.now() - 1);
    EXPECT_EQ(loop.count, 0);
    clock.advance(1);
    EXPECT_EQ(loop.count, 1);
    clock.advance(kGapMs);
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[2], (Send{sent + 1000 + kGapMs, 1}));
    // The repeat is answered at once; the next request leaves one gap later.
    clock.advance(10);
    fast.noteArrival();
    loop.advance();
    clock.advance(kGapMs);
    ASSERT_EQ(sends.size(), 4u);
    EXPECT_EQ(sends[3], (Send{sent + 1000 + kGapMs + 10 + kGapMs, 2}));
    EXPECT_TRUE(slowedAt.empty());
}

// Bytes still arriving after the reply (junk behind it, a stray) keep the line busy: the next
// request leaves one gap after the last of them, so that the next reply does not join them. A line
// that never falls quiet holds it back no longer than the standard quiet time.
TEST_F(FastRequestLoopTest, BytesStillArrivingPutTheNextRequestOffUntilTheLineIsQuiet) {
    const qint64 replied = answerTheFirst();  // 24
    clock.advance(2);
    fast.noteArrival();
    clock.advance(1);
    fast.noteArrival();  // the last byte at 27
    clock.advance(kGapMs - 1);
    EXPECT_EQ(sends.size(), 1u);
    clock.advance(1);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1], (Send{replied + 3 + kGapMs, 1}));

    // Its reply, then a babbling line.
    clock.advance(10);
    fast.noteArrival();
    loop.advance();
    const qint64 due = clock.now() + kGapMs;
    while (clock.now() < due + 300 && sends.size() < 3) {
        clock.advance(1);
        fast.noteArrival();
    }
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[2], (Send{due + kStandardQuietMs, 2}));
    EXPECT_TRUE(failedAt.empty());
}

}  // namespace
}  // namespace kt83
