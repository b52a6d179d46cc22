#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "link/request_loop.h"
#include "platform/timer.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/write_list.h"

namespace kt83 {

class Session;

// The paced sequences on the request engine, by what they do.
enum class SequenceKind { FullRead, PageQuery, PageSet, WizardFinish, WriteAll, FactoryReset };

// The pacing of one kind: the window timers' intervals and names.
struct RunState;

struct SequencePacing {
    SequenceKind kind;
    int sendMs;              // from an accepted reply (or a time-out) to the next request
    int timeoutMs;           // how long a request waits for its reply; the factory reset: how long the
                             // frame is given to leave before the reset counts as sent
    bool armTimeoutAtStart;  // the full read starts both timers at once
    const char* sendTimer;
    const char* timeoutTimer;
};
const SequencePacing& PacingOf(SequenceKind kind);

// What the window and kt83ctl say about the sequences, in one place.
namespace seqtext {
inline const QString kReadFailed = QStringLiteral("查询失败！");
inline const QString kWriteFailed = QStringLiteral("设置失败！");
inline const QString kPortLost = QStringLiteral("串口连接已断开，请检查连接线后重新启动程序！");
inline const QString kPortNotOpen = QStringLiteral("警告，未打开串口！");
inline const QString kResetQuestion = QStringLiteral("是否需要将模块恢复出厂设置！");
inline const QString kResetTitle = QStringLiteral("警告！");
inline const QString kStopReadQuestion = QStringLiteral("是否退出自动查询");
inline const QString kStopReadTitle = QStringLiteral("警告!");
inline const QString kSearchFailed = QStringLiteral("自动识别失败，请核查是否有KT83连接？");
inline const QString kExitQuestion = QStringLiteral("是否退出程序？");
// The settings pages' and the wizard's endings.
inline const QString kParamsRead = QStringLiteral("参数读取完成！");
inline const QString kParamsReadFailed = QStringLiteral("参数读取失败！");
inline const QString kParamsWritten = QStringLiteral("参数设置完成！");
inline const QString kParamsWriteFailed = QStringLiteral("参数设置失败！");
}  // namespace seqtext

// One paced sequence on a session's engine: it owns its request list and its link state and
// moves on only with the dispatcher's acceptance of a reply to its own request. Each run ends
// once: finished(), or failed() when a request goes unanswered four times. A late reply to that
// request does not move it: it reports lateAnswer(index), and whoever presents the sequence may
// start a new run after it (resumeAfter), as the window does. No nested event loops: several
// sequences on several sessions run side by side.
class Sequence : public QObject {
    Q_OBJECT
public:
    Sequence(Session& session, SequenceKind kind, LinkState linkState, QObject* parent = nullptr);

    // Takes the link (LinkState) and sends the first request one send interval later.
    void start();
    // A new run from the request after index, on the line the last run left (no prepare()): what
    // a window does when a late answer comes to the request its last run failed at.
    void resumeAfter(int index);
    // Stops both timers; LinkState is left as it is.
    void stop();
    // Stops the pending send only; the outstanding request's time-outs go on and end the run
    // (what the window's busy prompt does when its user stops waiting).
    void stopPendingSend() { loop_.sendTimer().stop(); }
    // Stops it for good, mid-run or not: no timer, no reply and no signal moves it any more, and
    // the line goes if it still holds it (nothing is awaited any more).
    void cancel();
    bool running() const { return loop_.running(); }
    LinkState linkState() const { return linkState_; }
    // Whether its last run went through its whole list (not while it runs, nor after a failure).
    bool completed() const { return completed_; }
    // Why the last run failed, with failed(index) naming the request.
    enum class Failure {
        NoAnswer,   // unanswered four times
        Refused,    // its text is not a value the module takes: nothing was sent
        Disagreed,  // a verified read got no two replies alike
    };
    Failure failure() const { return failure_; }
    virtual int count() const = 0;

    // The send and time-out timers (the busy prompt stops the sender; tests watch them).
    RequestLoop& loop() { return loop_; }

signals:
    // After each reply to a request of the list: done of total requests answered.
    void progress(int done, int total);
    void finished();
    // The request at index went unanswered four times.
    void failed(int index);
    // After failed(): its reply came late (the loop's index of the request; for a plain list, the
    // same index failed() named).
    void lateAnswer(int index);

protected:
    Session& session() { return session_; }
    // Sends the request at index; false when it cannot go out as asked (nothing is sent, and the
    // run fails at it).
    virtual bool send(int index) = 0;
    // Whether the sequence ends before sending the request at index (finished(), nothing sent).
    virtual bool endsBefore(int index) const {
        Q_UNUSED(index);
        return false;
    }
    // Called by start() before the first request.
    virtual void prepare() {}
    // The reply that answered the request at index, before the sequence moves on. False when the
    // sequence ended on it (failNow()), so it does not move on.
    virtual bool takeReply(int index, const QByteArray& rx) {
        Q_UNUSED(index);
        Q_UNUSED(rx);
        return true;
    }
    // Ends the run with failed() at the current request, for the reason given.
    void failNow(Failure why);
    // The index failed() names; the request's own by default.
    virtual int failedIndex() const { return loop_.index; }
    // After the reply that answered the request at index: progress(done, total).
    virtual void reportProgress(int index);
    // A late answer to the request the last run failed at, before lateAnswer().
    virtual void takeLateReply(int index, const QByteArray& rx) {
        Q_UNUSED(index);
        Q_UNUSED(rx);
    }

private:
    void onReplyAccepted(LinkState linkState, const QByteArray& rx);
    void listen(bool on);

    Session& session_;
    const SequenceKind kind_;
    const LinkState linkState_;
    RequestLoop loop_;
    bool started_ = false;
    bool completed_ = false;
    bool failed_ = false;  // the last run failed and no late answer has come to it
    Failure failure_ = Failure::NoAnswer;
    QMetaObject::Connection replies_;
};

// One value a read reported: the slot and the text its reply decodes to.
struct SlotValue {
    int slot = -1;
    QString text;
};

// Reads each ParamId of its list. Each reply is the job's: it decodes it and reports the value
// (valueRead), also a late answer to the request a failed run stopped at; whoever presents the
// job stores the values it wants (KeepValuesIn), so nothing reaches a slot behind its back.
class ReadSequence : public Sequence {
    Q_OBJECT
public:
    ReadSequence(Session& session, SequenceKind kind, LinkState linkState, QStringList paramIds,
                 QObject* parent = nullptr);
    const QStringList& paramIds() const { return ids_; }
    // The list the next start() reads.
    void setParamIds(const QStringList& paramIds) { ids_ = paramIds; }
    int count() const override { return static_cast<int>(ids_.size()); }
    // The reply that answered the ParamId in this run (the whole reception); empty before it came.
    QByteArray replyOf(const QString& paramId) const { return replies_.value(paramId); }
    // The values this run reported, in the order they came (those before a failure too).
    const QVector<SlotValue>& values() const { return values_; }

signals:
    void valueRead(int slot, const QString& text);

protected:
    bool send(int index) override;
    void prepare() override {
        replies_.clear();
        values_.clear();
    }
    bool takeReply(int index, const QByteArray& rx) override;
    void takeLateReply(int index, const QByteArray& rx) override;
    void keepReply(const QString& paramId, const QByteArray& rx) { replies_.insert(paramId, rx); }
    // Decodes a reply and reports its value; false when it holds none of a slot.
    bool report(const QByteArray& rx);

private:
    // Keeps the reply of the request at index and reports its value.
    void keep(int index, const QByteArray& rx);

    QStringList ids_;
    QHash<QString, QByteArray> replies_;
    QVector<SlotValue> values_;
};

// Stores every value a job reports (a read, the read-back of a chain) into the run state's slots,
// as it comes: what a window, kt83ctl or a port run does with the reads it presents.
template <typename Job>
void KeepValuesIn(Job& job, RunState& state) {
    QObject::connect(&job, &Job::valueRead, &job,
                     [&state](int slot, const QString& text) { StoreValue(state, slot, text); });
}

// Reads each ParamId of its list until two replies carry the same value bytes: the protocol has
// no checksum, so a value damaged on the line is a valid reply, and only a second read can tell.
// Each is asked twice, then again while no two answers agree; four asks without two agreeing end
// it with failed(index of the ParamId), disagreed() true. Only a confirmed value is reported, so
// no unconfirmed value reaches a slot. progress(done, total) counts the ParamIds confirmed.
// replyOf() gives the agreed reply.
class VerifiedRead : public ReadSequence {
    Q_OBJECT
public:
    static constexpr int kMaxAsks = 4;

    VerifiedRead(Session& session, QStringList paramIds, QObject* parent = nullptr);
    int count() const override { return static_cast<int>(asks_.size()); }
    // The last run failed because no two answers agreed (rather than none came).
    bool disagreed() const { return failure() == Failure::Disagreed; }

protected:
    bool send(int index) override;
    void prepare() override;
    bool takeReply(int index, const QByteArray& rx) override;
    int failedIndex() const override;
    void reportProgress(int index) override;
    // A late answer is one reply: it confirms nothing.
    void takeLateReply(int, const QByteArray&) override {}

private:
    QVector<int> asks_;            // the ParamId index of each request, in the order sent
    QVector<QByteArray> answers_;  // the value bytes of the current ParamId's replies
    int current_ = -1;             // the ParamId index asked last
    int confirmed_ = 0;
};

// The full read: every parameter the module has, in the read order.
class FullRead : public ReadSequence {
    Q_OBJECT
public:
    explicit FullRead(Session& session, QObject* parent = nullptr);
};

// A page's query of its own parameters, in its page's query state.
class PageQuery : public ReadSequence {
    Q_OBJECT
public:
    PageQuery(Session& session, LinkState queryState, QStringList paramIds, QObject* parent = nullptr);
};

// Writes each entry (ParamId and display text) of its list; a write waits for its acknowledgement.
class WriteSequence : public Sequence {
    Q_OBJECT
public:
    WriteSequence(Session& session, SequenceKind kind, LinkState linkState, QObject* parent = nullptr);
    // The entries the next start() writes; texts are encoded when each is sent.
    void setEntries(const QStringList& paramIds, const QStringList& texts);
    void setEntries(const WriteList& entries) { entries_ = entries; }
    const QStringList& paramIds() const { return entries_.paramIds; }
    const QStringList& texts() const { return entries_.texts; }
    int count() const override { return entries_.size(); }

protected:
    bool send(int index) override;
    void prepare() override;

private:
    WriteList entries_;
};

// Write-all: every writable parameter from the lists the caller filled.
class WriteAll : public WriteSequence {
    Q_OBJECT
public:
    explicit WriteAll(Session& session, QObject* parent = nullptr);
};

// A page's set, in its page's set state.
class PageWrite : public WriteSequence {
    Q_OBJECT
public:
    PageWrite(Session& session, LinkState queryState, QObject* parent = nullptr);
};

// The setup wizard's writes. An address that is not dotted ends them at its turn; the writes
// before it have gone out.
class WizardFinish : public WriteSequence {
    Q_OBJECT
public:
    explicit WizardFinish(Session& session, QObject* parent = nullptr);
    // Whether the entry at index is the main address and not dotted.
    bool badAddressAt(int index) const;

protected:
    bool endsBefore(int index) const override { return badAddressAt(index); }
};

// The factory reset: one frame, no repeat. The module is not bound to acknowledge it, so it is
// finished when the acknowledgement comes or when the frame has had its time to leave.
class FactoryReset : public QObject {
    Q_OBJECT
public:
    explicit FactoryReset(Session& session, QObject* parent = nullptr);
    // Sends the reset; failed() at once when the port is not open (nothing sent).
    void start();
    bool running() const { return running_; }

signals:
    void finished();
    void failed();

private:
    void finish();

    Session& session_;
    Timer settle_;
    bool running_ = false;
};

}  // namespace kt83
