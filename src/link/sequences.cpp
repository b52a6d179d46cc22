/*
 * Works through lists of requests one at a time over a session's link. start() prepares the list,
 * takes the line for the sequence's link state and begins the loop, whose send step calls the
 * subclass's send(). A reply the dispatcher accepts comes back through onReplyAccepted(), where
 * takeReply() looks at it before the loop moves on. Reads decode their replies into values, writes
 * encode each text as its turn comes. The factory reset stands apart: one frame and one timer, no
 * loop.
 */
#include "link/sequences.h"

#include <algorithm>
#include <array>

#include "link/session.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"

namespace kt83 {
namespace {

using K = SequenceKind;
// The window timers' intervals: fast for the full read and write-all, slower for the pages and the
// wizard, whose users watch each value arrive.
const std::array<SequencePacing, 6> kPacing = {{
    {K::FullRead, 10, 1000, true, "Timer3", "Timer2"},
    {K::PageQuery, 50, 1000, false, "Timer1", "Timer2"},
    {K::PageSet, 50, 1000, false, "Timer3", "Timer4"},
    {K::WizardFinish, 50, 500, false, "Timer1", "Timer2"},
    {K::WriteAll, 10, 500, false, "Timer6", "Timer7"},
    {K::FactoryReset, 0, 500, false, "", ""},
}};

}  // namespace

const SequencePacing& PacingOf(SequenceKind kind) {
    for (const SequencePacing& row : kPacing) {
        if (row.kind == kind) return row;
    }
    // Each kind has its row above, so this only keeps the reference valid for a value outside the
    // enumeration.
    return kPacing.front();
}

Sequence::Sequence(Session& session, SequenceKind kind, LinkState linkState, QObject* parent)
    : QObject(parent),
      session_(session),
      kind_(kind),
      linkState_(linkState),
      loop_(PacingOf(kind).sendMs, PacingOf(kind).timeoutMs, this, session.clock) {
    const SequencePacing& pacing = PacingOf(kind);
    loop_.setTimerNames(QLatin1String(pacing.sendTimer), QLatin1String(pacing.timeoutTimer));
    loop_.setSteps({[this](int index) {
                        // The range is tested before endsBefore(), so an override is asked about
                        // real entries only. False means nothing is left to send.
                        if (index < 0 || index >= count() || endsBefore(index)) return false;
                        // A refused request still returns true: failNow() has already ended the
                        // run, and false would say that the list was done.
                        if (!send(index)) failNow(Failure::Refused);
                        return true;
                    },
                    [this] {
                        completed_ = true;
                        emit finished();
                    },
                    [this] {
                        completed_ = false;
                        // Only a time-out sets this, which lets onReplyAccepted() take one late
                        // reply to the request at loop_.index.
                        failed_ = true;
                        failure_ = Failure::NoAnswer;
                        emit failed(failedIndex());
                    }});
    // The request's length sets how long its answer may take to begin on the fast line.
    loop_.setFastLine(&session_.fastLine, [this] { return int(session_.line.wire().txBuffer.size()); });
    session_.sequences.watch(&loop_);
    listen(true);
}

void Sequence::listen(bool on) {
    // Makes repeated calls harmless. A second connection would deliver each reply twice and
    // advance the loop twice for one request.
    if (on == bool(replies_)) return;
    if (on) {
        replies_ = connect(&session_.dispatcher, &Dispatcher::replyAccepted, this, &Sequence::onReplyAccepted);
    } else {
        disconnect(replies_);
        replies_ = {};
    }
}

void Sequence::cancel() {
    listen(false);
    loop_.halt();
    // The line may have passed to another holder since, and that one must keep it.
    if (session_.line.heldBy(this)) session_.line.release();
}

void Sequence::start() {
    started_ = true;
    completed_ = false;
    failed_ = false;
    failure_ = Failure::NoAnswer;
    listen(true);
    // Has to come before begin(): a verified read builds its list of asks here, and count() is
    // zero until then.
    prepare();
    // Replies are dropped unless this sequence holds the line, so it is taken before anything can
    // be sent.
    session_.line.takeFor(linkState_, this);
    loop_.begin(0, PacingOf(kind_).armTimeoutAtStart);
}

// Without prepare(), the values and replies gathered so far stay. After a late answer at index 3
// the run goes on with 4; if 3 was the last of the list, the send step finds nothing to send.
void Sequence::resumeAfter(int index) {
    started_ = true;
    completed_ = false;
    failed_ = false;
    failure_ = Failure::NoAnswer;
    listen(true);
    session_.line.takeFor(linkState_, this);
    loop_.begin(index + 1);
}

void Sequence::stop() {
    loop_.sendTimer().stop();
    loop_.timeoutTimer().stop();
}

// Called from the send step for a refused text and from takeReply() for replies that disagree. The
// loop is halted and the reason stored before the signal, so a slot may read failure() or start a
// new run.
void Sequence::failNow(Failure why) {
    loop_.halt();
    completed_ = false;
    failure_ = why;
    // The request was refused or answered: no answer is due to come late.
    failed_ = false;
    emit failed(failedIndex());
}

void Sequence::reportProgress(int index) {
    const int done = index + 1;
    if (done <= count()) emit progress(done, count());
}

void Sequence::onReplyAccepted(LinkState linkState, const QByteArray& rx) {
    // Another sequence's state, or a reply before this one ever asked.
    if (linkState != linkState_ || !started_ || !session_.line.heldBy(this)) return;
    if (!loop_.running()) {
        // Late, to the request the last run failed at; once.
        if (failed_) {
            // Cleared before the signal, so a further late reply is ignored, and a slot that calls
            // resumeAfter() finds the state settled.
            failed_ = false;
            takeLateReply(loop_.index, rx);
            reportProgress(loop_.index);
            emit lateAnswer(loop_.index);
        }
        return;
    }
    // False means that takeReply() has already ended the run through failNow(), so the loop must
    // not advance.
    if (!takeReply(loop_.index, rx)) return;
    reportProgress(loop_.index);
    loop_.advance();
}

ReadSequence::ReadSequence(Session& session, SequenceKind kind, LinkState linkState, QStringList paramIds,
                           QObject* parent)
    : Sequence(session, kind, linkState, parent), ids_(std::move(paramIds)) {}

bool ReadSequence::send(int index) {
    session().link.sendRequest(ReadRequest(ids_[index]));
    return true;
}

bool ReadSequence::report(const QByteArray& rx) {
    // The row comes from the reply's own identifier bytes, not from the list position, so a value
    // goes to the slot its reply names.
    const RegistryRow* row = FindRow(FrameByte(rx, kIdentifierLowAt), FrameByte(rx, kSubCodeAt));
    if (!row || !HoldsWholeValue(*row, rx)) return false;
    values_.append({row->slot, DecodedTextOf(*row, rx)});
    emit valueRead(row->slot, values_.back().text);
    return true;
}

void ReadSequence::keep(int index, const QByteArray& rx) {
    // The raw reply is kept even when report() can't decode it; the request then counts as
    // answered but yields no value.
    if (index >= 0 && index < count()) replies_.insert(ids_[index], rx);
    report(rx);
}

bool ReadSequence::takeReply(int index, const QByteArray& rx) {
    keep(index, rx);
    return true;
}

void ReadSequence::takeLateReply(int index, const QByteArray& rx) { keep(index, rx); }

// Shares pacing and link state with FullRead, so only the holder of the line tells whose reply has
// come.
VerifiedRead::VerifiedRead(Session& session, QStringList paramIds, QObject* parent)
    : ReadSequence(session, SequenceKind::FullRead, LinkState::FullRead, std::move(paramIds), parent) {}

void VerifiedRead::prepare() {
    ReadSequence::prepare();
    asks_.clear();
    // Two asks for each ParamId, side by side: three ids give 0, 0, 1, 1, 2, 2. count() is then 6,
    // while progress still runs to 3.
    for (int i = 0; i < paramIds().size(); ++i) asks_ << i << i;
    answers_.clear();
    current_ = -1;
    confirmed_ = 0;
}

bool VerifiedRead::send(int index) {
    const int id = asks_[index];
    // Answers are compared within one ParamId only; a repeated ask keeps those already collected.
    if (id != current_) {
        current_ = id;
        answers_.clear();
    }
    session().link.sendRequest(ReadRequest(paramIds()[id]));
    return true;
}

bool VerifiedRead::takeReply(int index, const QByteArray& rx) {
    if (index < 0 || index >= count()) return true;
    const int id = asks_[index];
    const QString& paramId = paramIds()[id];
    const RegistryRow* row = FindRowByParamId(paramId);
    // Only the value bytes are compared, so replies that differ elsewhere still agree. Without a
    // row the whole reply is compared.
    const QByteArray value = row ? ValueBytesOf(*row, rx) : rx;
    // Any two alike settle it, and only then is the value reported.
    if (answers_.contains(value)) {
        keepReply(paramId, rx);
        report(rx);
        confirmed_ += 1;
        // The asks still listed for it are not needed.
        while (index + 1 < asks_.size() && asks_[index + 1] == id) asks_.remove(index + 1);
        return true;
    }
    answers_ << value;
    if (index + 1 < asks_.size() && asks_[index + 1] == id) return true;
    // Replies A, B, B: the first two leave two answers and no ask, so a third is inserted and its
    // B confirms. With A, B, C, D the fourth answer makes the size 4 and ends the run.
    if (answers_.size() >= kMaxAsks) {
        failNow(Failure::Disagreed);
        return false;
    }
    asks_.insert(index + 1, id);
    return true;
}

// Names the ParamId, not the ask: failing at ask 5 of 0, 0, 1, 1, 2, 2 gives 2. Before the first
// send current_ is -1, which becomes 0.
int VerifiedRead::failedIndex() const { return std::max(current_, 0); }

void VerifiedRead::reportProgress(int index) {
    // Only the reply that confirmed a ParamId counts.
    if (index < 0 || index >= count() || replyOf(paramIds()[asks_[index]]).isEmpty()) return;
    emit progress(confirmed_, static_cast<int>(paramIds().size()));
}

FullRead::FullRead(Session& session, QObject* parent)
    : ReadSequence(session, SequenceKind::FullRead, LinkState::FullRead, FullReadIds(), parent) {}

PageQuery::PageQuery(Session& session, LinkState queryState, QStringList paramIds, QObject* parent)
    : ReadSequence(session, SequenceKind::PageQuery, queryState, std::move(paramIds), parent) {}

WriteSequence::WriteSequence(Session& session, SequenceKind kind, LinkState linkState, QObject* parent)
    : Sequence(session, kind, linkState, parent) {}

void WriteSequence::setEntries(const QStringList& paramIds, const QStringList& texts) {
    entries_ = {};
    // A missing text becomes an empty one, so each ParamId keeps an entry and the two lists stay
    // aligned; surplus texts are dropped.
    for (int i = 0; i < paramIds.size(); ++i) entries_.append(paramIds[i], texts.value(i));
}

// Set before the first write goes out, so a run that fails halfway has still marked the parameters
// as changed.
void WriteSequence::prepare() { session().state.paramChanged = true; }

bool WriteSequence::send(int index) {
    // The bytes the text was checked as; a refused text is never sent as some other value.
    const std::optional<QByteArray> value = entries_.valueAt(index);
    // The send step turns this into failed() with Refused; entries before it have already been
    // sent.
    if (!value) return false;
    session().link.sendRequest(WriteRequest(entries_.paramIds[index], *value));
    return true;
}

WriteAll::WriteAll(Session& session, QObject* parent)
    : WriteSequence(session, SequenceKind::WriteAll, LinkState::WriteAll, parent) {}

// Callers pass the page's query state; the matching set state is derived from it.
PageWrite::PageWrite(Session& session, LinkState queryState, QObject* parent)
    : WriteSequence(session, SequenceKind::PageSet, setStateFor(queryState), parent) {}

WizardFinish::WizardFinish(Session& session, QObject* parent)
    : WriteSequence(session, SequenceKind::WizardFinish, LinkState::Wizard, parent) {}

bool WizardFinish::badAddressAt(int index) const {
    if (index < 0 || index >= count()) return false;
    uint8_t quad[4];
    // Only the validity matters here, so the parsed bytes are discarded. Other unusable texts are
    // left to send() to refuse.
    return paramIds()[index] == ParamIdOf(slot::MainIp) && !ParseDottedQuad(texts().value(index), quad);
}

FactoryReset::FactoryReset(Session& session, QObject* parent)
    : QObject(parent), session_(session), settle_(PacingOf(SequenceKind::FactoryReset).timeoutMs, this, session.clock) {
    connect(&settle_, &Timer::timeout, this, &FactoryReset::finish);
    connect(&session_.dispatcher, &Dispatcher::replyAccepted, this, [this](LinkState linkState, const QByteArray&) {
        if (linkState == LinkState::FactoryReset && session_.line.heldBy(this)) finish();
    });
}

void FactoryReset::start() {
    session_.state.paramChanged = true;
    // Its acknowledgement must not reach the sequence that ran last (a page set would show its
    // completion again).
    session_.line.takeFor(LinkState::FactoryReset, this);
    // The link drops a frame for a closed port without a word, so the failure is reported from
    // here.
    if (!session_.port.isOpen()) {
        emit failed();
        return;
    }
    // Set before sending, because finish() ignores an acknowledgement while this is false.
    running_ = true;
    session_.link.sendRequest(FactoryResetRequest());
    settle_.start();
}

void FactoryReset::finish() {
    settle_.stop();
    // The acknowledgement and the 500 ms timer both lead here; whichever comes second finds the
    // reset ended and emits nothing.
    if (!running_) return;
    running_ = false;
    emit finished();
}

}  // namespace kt83
