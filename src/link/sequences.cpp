#include "link/sequences.h"

#include <array>

#include "link/frame.h"
#include "link/names.h"
#include "link/registry.h"
#include "link/session.h"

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
                        if (index < 0 || index >= count() || endsBefore(index)) return false;
                        send(index);
                        return true;
                    },
                    [this] {
                        completed_ = true;
                        ended();
                        emit finished();
                    },
                    [this] {
                        completed_ = false;
                        ended();
                        emit failed(failedIndex());
                    }});
    session_.sequences.watch(&loop_);
    listen(true);
}

void Sequence::listen(bool on) {
    if (on == bool(replies_)) return;
    if (on) {
        replies_ = connect(&session_.dispatcher, &Dispatcher::replyAccepted, this, &Sequence::onReplyAccepted);
    } else {
        disconnect(replies_);
        replies_ = {};
    }
}

void Sequence::ended() {
    if (oneShot_) listen(false);
}

void Sequence::cancel() {
    listen(false);
    loop_.halt();
}

void Sequence::start() {
    started_ = true;
    completed_ = false;
    listen(true);
    prepare();
    session_.line.takeFor(linkState_);
    loop_.begin(0, PacingOf(kind_).armTimeoutAtStart);
}

void Sequence::stop() {
    loop_.sendTimer().stop();
    loop_.timeoutTimer().stop();
}

void Sequence::failNow() {
    loop_.halt();
    completed_ = false;
    ended();
    emit failed(failedIndex());
}

void Sequence::onReplyAccepted(LinkState linkState, const QByteArray& rx) {
    // Another sequence's state, or a reply before this one ever asked.
    if (linkState != linkState_ || !started_) return;
    if (!takeReply(loop_.index, rx)) return;
    const int done = loop_.index + 1;
    if (done <= count()) emit progress(done, count());
    loop_.advance();
}

ReadSequence::ReadSequence(Session& session, SequenceKind kind, LinkState linkState, QStringList paramIds,
                           QObject* parent)
    : Sequence(session, kind, linkState, parent), ids_(std::move(paramIds)) {}

void ReadSequence::send(int index) { session().link.SendRequest(ReadRequest(ids_[index])); }

bool ReadSequence::takeReply(int index, const QByteArray& rx) {
    if (index >= 0 && index < count()) replies_.insert(ids_[index], rx);
    return true;
}

FullRead::FullRead(Session& session, QObject* parent)
    : ReadSequence(session, SequenceKind::FullRead, LinkState::FullRead, FullReadIds(), parent) {}

PageQuery::PageQuery(Session& session, LinkState queryState, QStringList paramIds, QObject* parent)
    : ReadSequence(session, SequenceKind::PageQuery, queryState, std::move(paramIds), parent) {}

WriteSequence::WriteSequence(Session& session, SequenceKind kind, LinkState linkState, QObject* parent)
    : Sequence(session, kind, linkState, parent) {}

void WriteSequence::setEntries(const QStringList& paramIds, const QStringList& texts) { entries_ = {paramIds, texts}; }

void WriteSequence::prepare() { session().state.ParamChanged = true; }

void WriteSequence::send(int index) {
    const QString& id = entries_.paramIds[index];
    session().link.SendRequest(WriteRequest(id, EncodeValue(id, entries_.texts.value(index)).value_or(QByteArray())));
}

WriteAll::WriteAll(Session& session, QObject* parent)
    : WriteSequence(session, SequenceKind::WriteAll, LinkState::WriteAll, parent) {}

PageWrite::PageWrite(Session& session, LinkState queryState, QObject* parent)
    : WriteSequence(session, SequenceKind::PageSet, setStateFor(queryState), parent) {}

WizardFinish::WizardFinish(Session& session, QObject* parent)
    : WriteSequence(session, SequenceKind::WizardFinish, LinkState::Wizard, parent) {}

bool WizardFinish::badAddressAt(int index) const {
    if (index < 0 || index >= count()) return false;
    uint8_t quad[4];
    return paramIds()[index] == ParamIdOf(slot::MainIp) && !ParseDottedQuad(texts().value(index), quad);
}

FactoryReset::FactoryReset(Session& session, QObject* parent)
    : QObject(parent), session_(session), settle_(PacingOf(SequenceKind::FactoryReset).timeoutMs, this, session.clock) {
    connect(&settle_, &Timer::timeout, this, &FactoryReset::finish);
    connect(&session_.dispatcher, &Dispatcher::replyAccepted, this, [this](LinkState linkState, const QByteArray&) {
        if (linkState == LinkState::FactoryReset) finish();
    });
}

void FactoryReset::start() {
    session_.state.ParamChanged = true;
    // Its acknowledgement must not reach the sequence that ran last (a page set would show its
    // completion again).
    session_.line.takeFor(LinkState::FactoryReset);
    if (!session_.port.isOpen()) {
        emit failed();
        return;
    }
    running_ = true;
    session_.link.SendRequest(FactoryResetRequest());
    settle_.start();
}

void FactoryReset::finish() {
    settle_.stop();
    if (!running_) return;
    running_ = false;
    emit finished();
}

}  // namespace kt83
