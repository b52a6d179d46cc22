#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "protocol/write_list.h"

namespace kt83 {

class Session;
class ReadSequence;
class WriteSequence;

// A verified write: writes its list at write-all's pace, then reads back every written ParamId at
// the full read's pace and compares the value bytes written with those read back
// (ReadBackDifference). A write acknowledged is not yet a value kept: the module may store
// another one, which only the read-back shows.
//
// It ends once, in finished() or failed(); a cancelled one ends in neither. failure() says why:
// a write not acknowledged or a read-back not answered (failedParamId()), or values that did not
// stay (differing(), with differences() in the station's words).
//
//   auto job = session.client.writeVerify(entries);
//   connect(job.get(), &WriteVerify::stageChanged, ...);   // Write, ReadBack, Compare
//   connect(job.get(), &WriteVerify::progress, ...);       // within the stage
//   connect(job.get(), &WriteVerify::failed, ...);         // job->reason()
//   job->start();
class WriteVerify : public QObject {
    Q_OBJECT
public:
    enum class Stage { Idle, Write, ReadBack, Compare, Ended };
    enum class Failure { None, NotAcknowledged, NoReadBack, Differs };

    WriteVerify(Session& session, WriteList entries, QObject* parent = nullptr);
    ~WriteVerify() override;

    void start();
    // Stops it for good: nothing is sent and no signal comes any more.
    void cancel();

    const WriteList& entries() const { return entries_; }
    // What the read-back asks for: every written ParamId, and the identification length when the
    // content was written without it (only the bytes the module's length covers count).
    const QStringList& readBackIds() const { return readBackIds_; }
    Stage stage() const { return stage_; }
    Failure failure() const { return failure_; }
    // The write not acknowledged or the read-back not answered.
    const QString& failedParamId() const { return failedParamId_; }
    // The ParamIds whose value did not stay, in write order, and the reason for each.
    const QStringList& differing() const { return differing_; }
    const QStringList& differences() const { return differences_; }
    // Why it failed, naming the parameters ("参数000E01（被动模式）没有确认写入").
    QString reason() const;

signals:
    // As a stage begins, before its first request; a receiver may cancel() here.
    void stageChanged(WriteVerify::Stage stage);
    // Requests answered of the current stage's total.
    void progress(int done, int total);
    void finished();
    void failed();
    // A value the read-back reported (its presenter stores it where it wants).
    void valueRead(int slot, const QString& text);

private:
    void onWritten();
    void onReadBack();
    void compare();
    void fail(Failure failure, const QString& paramId);
    bool enter(Stage stage);

    Session& session_;
    const WriteList entries_;
    QStringList readBackIds_;
    std::unique_ptr<WriteSequence> write_;
    std::unique_ptr<ReadSequence> readBack_;
    Stage stage_ = Stage::Idle;
    Failure failure_ = Failure::None;
    QString failedParamId_;
    QStringList differing_;
    QStringList differences_;
};

}  // namespace kt83
