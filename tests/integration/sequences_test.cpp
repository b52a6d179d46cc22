#include "link/sequences.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/session.h"
#include "protocol/frame.h"
#include "protocol/registry.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

// The sequence objects on a session of their own: a real port on a pseudo-terminal (what the
// module would receive is read back from its master end) and a ManualClock for the pacing.
// Replies are written at the master end and taken by the tool when the quiet time has passed on
// the clock.

namespace kt83 {
namespace {

// What a sequence reported, in order.
struct Record {
    std::vector<std::pair<int, int>> progress;
    int finished = 0;
    std::vector<int> failed;

    // The lambdas hold this record's address, so it must not be copied or moved once it is
    // watching.
    void watch(Sequence& sequence) {
        QObject::connect(&sequence, &Sequence::progress, [this](int done, int total) {
            progress.push_back({done, total});
        });
        QObject::connect(&sequence, &Sequence::finished, [this] { ++finished; });
        QObject::connect(&sequence, &Sequence::failed, [this](int index) { failed.push_back(index); });
    }
};

// One module line: a pseudo-terminal and the session whose port is open on it.
struct Line {
    // The quiet time at 9600 baud: a reception is taken when the line has been quiet this long.
    static constexpr qint64 kQuietMs = 100;

    Line(int com, ManualClock& clock) : clock(clock), pty(com), session(prompts, &clock) {
        session.port.setPortNumber(pty.comNumber());
        session.port.setSettingsText(QStringLiteral("9600,N,8,1"));
        opened = session.port.open();
        session.link.setQuietTime(kQuietMs);
    }

    // The frames the module received since the last call.
    QList<QByteArray> received() {
        test::pump(30);  // the port writes from the event loop
        const QList<QByteArray> frames = framesIn(unread_ + pty.read(50));
        unread_.clear();
        if (!frames.isEmpty()) last_ = frames.last();
        return frames;
    }
    // The last frame the module received, looking at what the tool wrote since (which received()
    // still reports).
    QByteArray lastSent() {
        QByteArray bytes;
        test::waitUntil(
            [&] {
                bytes += pty.read(1, 2);
                return !bytes.isEmpty();
            },
            200);
        while (!bytes.isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            const QByteArray more = pty.read(2, 2);
            if (more.isEmpty()) break;
            bytes += more;
        }
        unread_ += bytes;
        const QList<QByteArray> frames = framesIn(bytes);
        if (!frames.isEmpty()) last_ = frames.last();
        return last_;
    }
    static QList<QByteArray> framesIn(const QByteArray& bytes) {
        QList<QByteArray> frames;
        const QByteArray marker = test::FrameMarker();
        for (int at = bytes.indexOf(marker); at >= 0;) {
            const int next = bytes.indexOf(marker, at + 1);
            frames << bytes.mid(at, next < 0 ? -1 : next - at);
            at = next;
        }
        return frames;
    }
    // Writes bytes as the module and waits until the tool has taken them in; the quiet time has
    // not passed yet, so the reception is still open.
    void arrive(const QByteArray& bytes) {
        pty.write(bytes);
        ASSERT_TRUE(test::waitUntil([&] { return session.line.wire().rxCount >= bytes.size(); }, 2000));
    }
    // Writes a reply as the module and lets the quiet time pass: the tool takes it.
    void replyBytes(const QByteArray& bytes) {
        arrive(bytes);
        clock.advance(kQuietMs);
    }
    // A valid reply to the request for paramId, long enough for any value layout.
    void reply(const QString& paramId) { replyBytes(test::ReplyFrame(paramId.toLatin1()) + QByteArray(20, '\0')); }
    // Answers the request the module received last.
    void answerLast() { reply(test::ParamIdOf(lastSent())); }

    ManualClock& clock;
    test::PtyPair pty;
    test::ScriptedPrompts prompts;
    Session session;
    bool opened = false;
    QByteArray unread_;  // taken off the line by lastSent(), not yet reported by received()
    QByteArray last_;
};

QStringList idsOf(const QList<QByteArray>& frames) {
    QStringList ids;
    for (const QByteArray& f : frames) ids << test::ParamIdOf(f);
    return ids;
}

class Sequences : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(line.opened); }

    test::PrivateRuntimeDir runtime;
    ManualClock clock;
    Line line{11, clock};
};

TEST_F(Sequences, AnsweredReadReportsEachReplyThenFinishesOnce) {
    FullRead read(line.session);
    Record r;
    r.watch(read);
    read.start();
    for (int i = 0; i < read.count(); ++i) {
        clock.advance(10);
        line.answerLast();
    }
    clock.advance(10);  // the send tick that finds the list used up
    EXPECT_EQ(idsOf(line.received()), FullReadIds());
    ASSERT_EQ(r.progress.size(), size_t(read.count()));
    for (int i = 0; i < read.count(); ++i) EXPECT_EQ(r.progress[i], std::make_pair(i + 1, read.count())) << i;
    EXPECT_EQ(r.finished, 1);
    EXPECT_TRUE(r.failed.empty());
    // Nothing is pending that could still fail it.
    clock.advance(10000);
    EXPECT_TRUE(r.failed.empty());
    EXPECT_TRUE(line.received().isEmpty());
}

// Each kind keeps its window's timers: the first request one send interval after the start, each
// repeat one time-out and one send interval after the one before, at most four sends, and the
// failure one time-out after the fourth.
TEST_F(Sequences, EachKindSendsAtItsOwnPaceAtMostFourTimes) {
    struct Case {
        SequenceKind kind;
        LinkState state;
        int sendMs;
        int timeoutMs;
    };
    const Case cases[] = {
        {SequenceKind::FullRead, LinkState::FullRead, 10, 1000},
        {SequenceKind::PageQuery, LinkState::SerialAddressQuery, 50, 1000},
        {SequenceKind::PageSet, LinkState::SerialAddressSet, 50, 1000},
        {SequenceKind::WizardFinish, LinkState::Wizard, 50, 500},
        {SequenceKind::WriteAll, LinkState::WriteAll, 10, 500},
    };
    // The list has a single entry, so a failure can only carry index 0.
    const QString id = QStringLiteral("000F03");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        std::unique_ptr<Sequence> sequence;
        QByteArray request;
        // States that await an acknowledgement get a write, the others a read. The text 258 is
        // sent as 0x0102, which also fixes the byte order of the value.
        if (isAwaitingAck(c.state)) {
            auto write = std::make_unique<WriteSequence>(line.session, c.kind, c.state);
            write->setEntries({id}, {QStringLiteral("258")});
            request = WriteRequest(id, QByteArray::fromHex("0102"));
            sequence = std::move(write);
        } else {
            sequence = std::make_unique<ReadSequence>(line.session, c.kind, c.state, QStringList{id});
            request = ReadRequest(id);
        }
        Record r;
        r.watch(*sequence);
        sequence->start();
        for (int send = 0; send < RequestLoop::kMaxSends; ++send) {
            // Stops one millisecond before each send is due. For FullRead the sends fall at 10,
            // 1020, 2030 and 3040 ms and the failure at 4040; for WizardFinish they fall at 50,
            // 600, 1150 and 1700 ms and the failure at 2200.
            clock.advance(send == 0 ? c.sendMs - 1 : c.timeoutMs + c.sendMs - 1);
            EXPECT_TRUE(line.received().isEmpty()) << "send " << send;
            clock.advance(1);
            EXPECT_EQ(line.received(), QList<QByteArray>{request}) << "send " << send;
        }
        clock.advance(c.timeoutMs - 1);
        EXPECT_TRUE(r.failed.empty());
        clock.advance(1);
        EXPECT_EQ(r.failed, std::vector<int>{0});
        // Far beyond another time-out and send interval, so a fifth send would be seen.
        clock.advance(5000);
        EXPECT_TRUE(line.received().isEmpty());
        EXPECT_EQ(r.finished, 0);
    }
}

TEST_F(Sequences, SilentModuleGetsFourWritesThenOneFailureAndNoFinish) {
    WriteAll write(line.session);
    Record r;
    r.watch(write);
    write.setEntries({QStringLiteral("000F02"), QStringLiteral("000F03")},
                     {QStringLiteral("GPRS透明智能"), QStringLiteral("12")});
    write.start();
    clock.advance(10);
    const QByteArray first = WriteRequest(QStringLiteral("000F02"), QByteArray::fromHex("01"));
    EXPECT_EQ(line.received(), QList<QByteArray>{first});
    // Three repeats 500 + 10 ms apart, then the failure one time-out after the last.
    clock.advance(3 * 510 + 499);
    // All repeats are for the first entry: 000F03 is never sent, because the sequence stops at the
    // entry that got no answer.
    EXPECT_EQ(line.received(), (QList<QByteArray>{first, first, first}));
    EXPECT_TRUE(r.failed.empty());
    clock.advance(1);
    EXPECT_EQ(r.failed, std::vector<int>{0});
    clock.advance(20000);
    EXPECT_EQ(r.failed, std::vector<int>{0});
    EXPECT_EQ(r.finished, 0);
    EXPECT_TRUE(r.progress.empty());
    EXPECT_TRUE(line.received().isEmpty());
}

// Each text is encoded once, when it is listed, and those bytes go out; a text its row refuses is
// never sent as some other value (it once went out as a write without its value): the sequence
// fails at it, after the writes before it.
TEST_F(Sequences, AWriteSendsTheBytesItsTextWasCheckedAsAndFailsAtARefusedOne) {
    WriteAll write(line.session);
    Record r;
    r.watch(write);
    write.setEntries({QStringLiteral("000F03"), QStringLiteral("000804"), QStringLiteral("000F02")},
                     {QStringLiteral("258"), QStringLiteral("a中b"), QStringLiteral("GPRS透明智能")});
    write.start();
    clock.advance(10);
    const QList<QByteArray> out = line.received();
    EXPECT_EQ(out, QList<QByteArray>{WriteRequest(QStringLiteral("000F03"), QByteArray::fromHex("0102"))});
    const QByteArray request = out.value(0);
    line.replyBytes(request.left(11) + char(3) + QByteArray::fromHex("0102"));
    clock.advance(10);
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(r.failed, std::vector<int>{1});
    EXPECT_EQ(write.failure(), Sequence::Failure::Refused);
    EXPECT_EQ(r.finished, 0);
    clock.advance(5000);
    EXPECT_TRUE(line.received().isEmpty());
    EXPECT_EQ(r.failed, std::vector<int>{1});
}

TEST_F(Sequences, OnlyTheReplyToTheOutstandingRequestMovesItOn) {
    ReadSequence read(line.session, SequenceKind::PageQuery, LinkState::SerialAddressQuery,
                      {QStringLiteral("000F02"), QStringLiteral("000F03")});
    Record r;
    r.watch(read);
    read.start();
    clock.advance(50);
    line.reply(QStringLiteral("000F03"));  // the neighbour's reply: stored, but not this answer
    // One more send tick: had the wrong reply been accepted, the request for 000F03 would go out
    // now. The time is still far below the 1000 ms time-out, so no repeat appears either.
    clock.advance(50);
    EXPECT_TRUE(r.progress.empty());
    EXPECT_EQ(idsOf(line.received()), QStringList{QStringLiteral("000F02")});
    line.reply(QStringLiteral("000F02"));
    clock.advance(50);
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(idsOf(line.received()), QStringList{QStringLiteral("000F03")});
}

TEST_F(Sequences, AFailedSequenceIsNotResumedByTheNextSequencesReplies) {
    FullRead read(line.session);
    Record readRecord;
    readRecord.watch(read);
    read.start();
    // The fourth send falls at 3040 ms and the failure at 4040, so 5000 ms covers the whole run.
    clock.advance(5000);  // silent: four sends, then the failure
    ASSERT_EQ(readRecord.failed.size(), 1u);
    // Throws away the four read requests, so that the comparison further down sees the write
    // alone.
    line.received();

    WriteAll write(line.session);
    Record writeRecord;
    writeRecord.watch(write);
    write.setEntries({QStringLiteral("000F03")}, {QStringLiteral("7")});
    write.start();
    clock.advance(10);
    // The failed read is still alive on the same dispatcher, so it would react here if it were
    // still listening.
    line.answerLast();
    clock.advance(10);
    EXPECT_EQ(writeRecord.finished, 1);
    clock.advance(100);
    EXPECT_EQ(line.received(), QList<QByteArray>{WriteRequest(QStringLiteral("000F03"), QByteArray::fromHex("0007"))});
    EXPECT_TRUE(readRecord.progress.empty());
    EXPECT_EQ(readRecord.finished, 0);
}

// A run ends once. The late answer to the request it failed at is reported, once, and moves
// nothing by itself; a presenter that wants the rest starts a new run after it.
TEST_F(Sequences, ALateAnswerAfterAFailureIsReportedAndOnlyAPresenterGoesOn) {
    const QStringList ids = {QStringLiteral("000F02"), QStringLiteral("000F03")};
    for (const bool presenterResumes : {false, true}) {
        SCOPED_TRACE(presenterResumes);
        ReadSequence read(line.session, SequenceKind::PageQuery, LinkState::SerialAddressQuery, ids);
        Record r;
        r.watch(read);
        std::vector<int> late;
        QObject::connect(&read, &Sequence::lateAnswer, [&](int index) { late.push_back(index); });
        if (presenterResumes) QObject::connect(&read, &Sequence::lateAnswer, &read, &Sequence::resumeAfter);
        read.start();
        clock.advance(50 + 4 * 1050);  // silent: four sends, then the failure
        ASSERT_EQ(r.failed, std::vector<int>{0});
        line.received();
        line.reply(QStringLiteral("000F02"));
        line.reply(QStringLiteral("000F02"));  // a second copy is no second late answer
        EXPECT_EQ(late, std::vector<int>{0});
        clock.advance(50);
        if (!presenterResumes) {
            EXPECT_TRUE(line.received().isEmpty());
            clock.advance(5000);
            EXPECT_TRUE(line.received().isEmpty());
            EXPECT_EQ(r.finished, 0);
            EXPECT_EQ(r.failed, std::vector<int>{0});
            continue;
        }
        EXPECT_EQ(idsOf(line.received()), QStringList{QStringLiteral("000F03")});
        line.answerLast();
        clock.advance(50);
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(r.failed, std::vector<int>{0});
    }
}

// Jobs are told apart by who holds the line, not by their state: a failed job whose state the
// next job shares gets nothing of that job's replies.
TEST_F(Sequences, AReplyReachesOnlyTheJobThatHoldsTheLine) {
    const QStringList ids = {QStringLiteral("000F02")};
    ReadSequence first(line.session, SequenceKind::FullRead, LinkState::FullRead, ids);
    Record firstRecord;
    firstRecord.watch(first);
    std::vector<int> late;
    QObject::connect(&first, &Sequence::lateAnswer, [&](int index) { late.push_back(index); });
    QObject::connect(&first, &Sequence::lateAnswer, &first, &Sequence::resumeAfter);
    first.start();
    clock.advance(5000);
    ASSERT_EQ(firstRecord.failed, std::vector<int>{0});

    ReadSequence second(line.session, SequenceKind::FullRead, LinkState::FullRead, ids);
    Record secondRecord;
    secondRecord.watch(second);
    second.start();
    clock.advance(10);
    line.answerLast();
    clock.advance(10);
    EXPECT_EQ(secondRecord.finished, 1);
    EXPECT_TRUE(late.empty());
    EXPECT_TRUE(firstRecord.progress.empty());
    EXPECT_EQ(firstRecord.finished, 0);
}

// A job cancelled mid-run lets the line go: its request's reply reaches no slot. A job that no
// longer holds the line leaves it to the one that does.
TEST_F(Sequences, ACancelledJobLetsGoOnlyTheLineItHolds) {
    const QString id = QStringLiteral("000F02");
    const int slot = FindRowByParamId(id)->slot;
    auto cut = line.session.client.read({id, QStringLiteral("000F03")});
    KeepValuesIn(*cut, line.session.state);
    Record cutRecord;
    cutRecord.watch(*cut);
    cut->start();
    clock.advance(10);
    ASSERT_EQ(idsOf(line.received()), QStringList{id});
    cut->cancel();
    EXPECT_EQ(line.session.line.linkState(), LinkState::Idle);
    line.reply(id);
    EXPECT_TRUE(line.session.state.paramText[slot].isEmpty());
    EXPECT_TRUE(cutRecord.progress.empty());

    auto first = line.session.client.read({id});
    auto second = line.session.client.read({id});
    KeepValuesIn(*first, line.session.state);
    KeepValuesIn(*second, line.session.state);
    Record secondRecord;
    secondRecord.watch(*second);
    first->start();
    second->start();
    first->cancel();
    EXPECT_EQ(line.session.line.linkState(), LinkState::FullRead);
    clock.advance(10);
    line.answerLast();
    clock.advance(10);
    EXPECT_EQ(secondRecord.finished, 1);
    EXPECT_FALSE(line.session.state.paramText[slot].isEmpty());
    EXPECT_EQ(line.session.line.linkState(), LinkState::Idle);  // a one-shot job's end lets it go
}

// A read's values are the job's: it reports each as it comes, also those before a failure, and
// only whoever presents it puts them into the slots.
TEST_F(Sequences, AReadReportsItsValuesAndOnlyItsPresenterStoresThem) {
    const QStringList ids = {QStringLiteral("000F03"), QStringLiteral("000F02")};
    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented);
        line.session.state.paramText[slot::TargetAddress] = QStringLiteral("before");
        ReadSequence read(line.session, SequenceKind::FullRead, LinkState::FullRead, ids);
        if (presented) KeepValuesIn(read, line.session.state);
        std::vector<std::pair<int, QString>> reported;
        QObject::connect(&read, &ReadSequence::valueRead, [&](int slot, const QString& text) {
            reported.push_back({slot, text});
        });
        Record r;
        r.watch(read);
        read.start();
        clock.advance(10);
        line.replyBytes(test::ReplyTo(line.lastSent(), "0102"));
        clock.advance(5000);  // the second goes unanswered
        ASSERT_EQ(r.failed, std::vector<int>{1});
        EXPECT_EQ(reported, (std::vector<std::pair<int, QString>>{{slot::TargetAddress, QStringLiteral("258")}}));
        ASSERT_EQ(read.values().size(), 1);
        EXPECT_EQ(read.values().front().text, QStringLiteral("258"));
        EXPECT_EQ(line.session.state.paramText[slot::TargetAddress],
                  presented ? QStringLiteral("258") : QStringLiteral("before"));
        line.received();
    }
}

TEST_F(Sequences, TwoSessionsRunSideBySideOnOneEventLoop) {
    // Has its own port and session but shares the clock, so one advance drives the timers of both.
    Line other{12, clock};
    ASSERT_TRUE(other.opened);
    const QStringList ids = {QStringLiteral("000F02"), QStringLiteral("000F03"), QStringLiteral("000F04")};
    ReadSequence readHere(line.session, SequenceKind::FullRead, LinkState::FullRead, ids);
    ReadSequence readThere(other.session, SequenceKind::FullRead, LinkState::FullRead, ids);
    Record here;
    Record there;
    here.watch(readHere);
    there.watch(readThere);
    readHere.start();
    readThere.start();
    // Only this line's module answers.
    for (int i = 0; i < ids.size(); ++i) {
        clock.advance(10);
        line.answerLast();
    }
    clock.advance(10);
    EXPECT_EQ(here.finished, 1);
    EXPECT_EQ(here.progress.size(), 3u);
    EXPECT_TRUE(there.progress.empty());
    EXPECT_EQ(there.finished, 0);
    // The unanswered side sent first at 10 ms and fails at 4040; the clock now reaches 5040. Its
    // four frames all ask for the first id, since it never got past it.
    clock.advance(5000);
    EXPECT_EQ(there.failed, std::vector<int>{0});
    EXPECT_TRUE(here.failed.empty());
    EXPECT_EQ(idsOf(line.received()), ids);
    EXPECT_EQ(idsOf(other.received()), QStringList(4, ids[0]));
}

TEST_F(Sequences, ASequenceGoneMidRunLeavesItsSessionWorking) {
    auto gone = std::make_unique<WriteAll>(line.session);
    gone->setEntries({QStringLiteral("000F03"), QStringLiteral("000F04")}, {QStringLiteral("1"), QStringLiteral("2")});
    gone->start();
    clock.advance(10);
    // Destroyed while its request is unanswered and its time-out is still running.
    gone.reset();
    line.answerLast();  // would advance the sequence that is gone
    clock.advance(5000);
    // Only the frame sent before the destruction: neither the reply nor 5000 ms of timer time
    // caused another send.
    EXPECT_EQ(line.received().size(), 1);

    WriteAll next(line.session);
    Record r;
    r.watch(next);
    next.setEntries({QStringLiteral("000F03")}, {QStringLiteral("1")});
    next.start();
    clock.advance(10);
    line.answerLast();
    clock.advance(10);
    EXPECT_EQ(r.finished, 1);
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 1}}));
}

TEST_F(Sequences, FactoryResetSendsOneFrameAndFinishesOnce) {
    struct Case {
        const char* what;
        qint64 ackAt;  // when the acknowledgement is taken, one quiet time after it came; -1: never
        qint64 finishedAt;
    };
    const Case cases[] = {{"acknowledged", 100, 100}, {"not acknowledged", -1, 500}, {"acknowledged late", 700, 500}};
    for (const Case& c : cases) {
        FactoryReset reset(line.session);
        std::vector<qint64> finishedAt;
        int failed = 0;
        QObject::connect(&reset, &FactoryReset::finished, [&] { finishedAt.push_back(clock.now()); });
        QObject::connect(&reset, &FactoryReset::failed, [&] { ++failed; });
        const qint64 start = clock.now();
        reset.start();
        const qint64 arriveAt = c.ackAt < 0 ? -1 : c.ackAt - Line::kQuietMs;
        for (qint64 t = 0; t <= 1000; ++t) {
            if (t > 0) clock.advance(1);
            if (t == arriveAt) line.arrive(test::ReplyFrame("000020") + QByteArray(20, '\0'));
        }
        EXPECT_EQ(finishedAt, std::vector<qint64>{start + c.finishedAt}) << c.what;
        EXPECT_EQ(failed, 0) << c.what;
        EXPECT_EQ(line.received(), QList<QByteArray>{FactoryResetRequest()}) << c.what;
    }

    line.session.port.close();
    FactoryReset closed(line.session);
    int finished = 0;
    int failed = 0;
    QObject::connect(&closed, &FactoryReset::finished, [&] { ++finished; });
    QObject::connect(&closed, &FactoryReset::failed, [&] { ++failed; });
    closed.start();
    clock.advance(1000);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(finished, 0);
}

// On the fast line a reply is taken as soon as it is whole, and bytes after it that are still held
// when the next request leaves are a reception of their own: they do not swallow the next reply.
TEST_F(Sequences, OnTheFastLineJunkAfterAReplyDoesNotSwallowTheNextReply) {
    line.session.fastLine.configure(true);
    const int gapMs = line.session.fastLine.gapMs();
    ReadSequence read(line.session, SequenceKind::FullRead, LinkState::FullRead,
                      {QStringLiteral("000E02"), QStringLiteral("000E01"), QStringLiteral("000F02")});
    Record r;
    r.watch(read);
    const auto arriveWhole = [&](const QByteArray& bytes, size_t progressed) {
        line.pty.write(bytes);
        // Taken at once: no quiet time passes on the clock.
        return test::waitUntil([&] { return r.progress.size() >= progressed; }, 2000);
    };
    const QByteArray junk(3, '\0');
    read.start();
    clock.advance(gapMs);
    EXPECT_EQ(idsOf(line.received()), QStringList{"000E02"});
    ASSERT_TRUE(arriveWhole(test::ReplyFrame("000E02", "0001") + junk, 1));
    clock.advance(gapMs);
    EXPECT_EQ(idsOf(line.received()), QStringList{"000E01"});
    ASSERT_TRUE(arriveWhole(test::ReplyFrame("000E01", "01") + junk, 2));
    clock.advance(gapMs);
    EXPECT_EQ(idsOf(line.received()), QStringList{"000F02"});
    ASSERT_TRUE(arriveWhole(test::ReplyFrame("000F02", "03"), 3));
    clock.advance(gapMs);
    EXPECT_EQ(r.finished, 1);
    EXPECT_TRUE(r.failed.empty());
    ASSERT_EQ(read.values().size(), 3);
    EXPECT_EQ(read.values()[0].text, QStringLiteral("1"));
    EXPECT_EQ(read.values()[1].text, QStringLiteral("开启"));
    EXPECT_TRUE(line.session.fastLine.active());
    // Each asked once.
    clock.advance(5000);
    EXPECT_TRUE(line.received().isEmpty());
}

}  // namespace
}  // namespace kt83

namespace kt83 {
namespace {

// A verified read takes a value only when two replies carry the same bytes: a value damaged on
// the line is a valid reply, and only a second read can tell.
class VerifiedReads : public Sequences {
protected:
    // Answers the request that went out last with these value bytes.
    void answerWith(const char* valueHex) {
        clock.advance(10);
        line.replyBytes(test::ReplyTo(line.lastSent(), valueHex));
    }
    QString slotText(int slotNumber) const { return line.session.state.paramText[slotNumber]; }
};

TEST_F(VerifiedReads, AsksUntilTwoRepliesAgreeAndKeepsTheAgreedValue) {
    VerifiedRead read(line.session, {QStringLiteral("000803"), QStringLiteral("000E01")});
    KeepValuesIn(read, line.session.state);
    Record r;
    r.watch(read);
    read.start();
    answerWith("1F91");  // 8081
    answerWith("F191");  // 61841: one of the two is damaged
    answerWith("1F91");
    answerWith("01");
    answerWith("01");
    clock.advance(10);
    EXPECT_EQ(idsOf(line.received()), (QStringList{"000803", "000803", "000803", "000E01", "000E01"}));
    EXPECT_EQ(r.finished, 1);
    EXPECT_TRUE(r.failed.empty());
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(slotText(slot::MainPort), QStringLiteral("8081"));
    EXPECT_EQ(slotText(slot::PassiveMode), QStringLiteral("开启"));
    EXPECT_EQ(read.replyOf(QStringLiteral("000803")).mid(12).toHex(), "1f91");
}

TEST_F(VerifiedReads, FourAsksWithoutTwoAlikeFailNamingTheParameterAndLeaveNoValue) {
    const struct {
        const char* name;
        std::vector<const char*> answers;  // nullptr: that ask goes unanswered four times
        bool disagreed;
    } cases[] = {
        {"all four differ", {"0001", "0002", "0003", "0004"}, true},
        {"one answer, then silence", {"0001", nullptr}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line.session.state.paramText[slot::MainPort] = QStringLiteral("before");
        line.session.state.paramText[slot::PassiveMode] = QStringLiteral("before");
        VerifiedRead read(line.session, {QStringLiteral("000E01"), QStringLiteral("000803")});
        KeepValuesIn(read, line.session.state);
        Record r;
        r.watch(read);
        read.start();
        answerWith("00");
        answerWith("00");
        for (const char* answer : c.answers) {
            if (answer) {
                answerWith(answer);
                continue;
            }
            clock.advance(4 * 1010);
        }
        clock.advance(10);
        EXPECT_EQ(r.finished, 0);
        EXPECT_EQ(r.failed, std::vector<int>{1});
        EXPECT_EQ(read.disagreed(), c.disagreed);
        EXPECT_EQ(read.failure(), c.disagreed ? Sequence::Failure::Disagreed : Sequence::Failure::NoAnswer);
        EXPECT_EQ(slotText(slot::PassiveMode), QStringLiteral("关闭"));
        EXPECT_EQ(slotText(slot::MainPort), QStringLiteral("before"));
        line.received();
        // Over: nothing more is asked, and a late answer changes nothing.
        clock.advance(5000);
        EXPECT_TRUE(line.received().isEmpty());
    }
}

}  // namespace
}  // namespace kt83
