/*
 * Chains a write, a read-back of the same parameters and a comparison into one job. The current
 * stage drives it: each sequence's progress, end or failure counts just while its own stage is
 * current, so late signals after a cancel or failure are dropped. Every stage is announced before
 * its work begins, and the job goes on only if no receiver cancelled it there.
 */
#include "link/write_verify.h"

#include <optional>

#include "link/sequences.h"
#include "link/session.h"
#include "protocol/names.h"
#include "protocol/read_back.h"
#include "protocol/registry.h"

namespace kt83 {

// The ids are copied from the member, not from the parameter, which has been moved from by then;
// this needs entries_ declared before readBackIds_.
WriteVerify::WriteVerify(Session& session, WriteList entries, QObject* parent)
    : QObject(parent), session_(session), entries_(std::move(entries)), readBackIds_(entries_.paramIds) {
    const QString length = ParamIdOf(slot::SmsLength);
    // A list with just the content id reads back two ids; one that already has the length id is
    // left alone, so the length is not asked twice.
    if (readBackIds_.contains(ParamIdOf(slot::SmsContent)) && !readBackIds_.contains(length)) readBackIds_ << length;
}

// The sequences may be the senders of the signal that ended this job.
WriteVerify::~WriteVerify() {
    if (write_) write_->cancel();
    if (readBack_) readBack_->cancel();
}

void WriteVerify::start() {
    // A job runs once: after cancel() the stage is Ended, not Idle, so it cannot be started again.
    if (stage_ != Stage::Idle) return;
    write_ = session_.client.write(entries_);
    readBack_ = session_.client.read(readBackIds_);
    // Passed straight on as replies arrive, so receivers get the values before compare() has
    // judged them.
    connect(readBack_.get(), &ReadSequence::valueRead, this, &WriteVerify::valueRead);
    connect(write_.get(), &Sequence::progress, this, [this](int done, int total) {
        if (stage_ == Stage::Write) emit progress(done, total);
    });
    connect(write_.get(), &Sequence::finished, this, &WriteVerify::onWritten);
    connect(write_.get(), &Sequence::failed, this, [this](int index) {
        // value() gives an empty id for an index outside the list instead of failing.
        if (stage_ == Stage::Write) fail(Failure::NotAcknowledged, entries_.paramIds.value(index));
    });
    connect(readBack_.get(), &Sequence::progress, this, [this](int done, int total) {
        if (stage_ == Stage::ReadBack) emit progress(done, total);
    });
    connect(readBack_.get(), &Sequence::finished, this, &WriteVerify::onReadBack);
    connect(readBack_.get(), &Sequence::failed, this, [this](int index) {
        if (stage_ == Stage::ReadBack) fail(Failure::NoReadBack, readBackIds_.value(index));
    });
    if (!enter(Stage::Write)) return;
    write_->start();
}

void WriteVerify::cancel() {
    // Set before the sequences are cancelled, so an end or failure signalled meanwhile finds no
    // matching stage.
    stage_ = Stage::Ended;
    if (write_) write_->cancel();
    if (readBack_) readBack_->cancel();
}

bool WriteVerify::enter(Stage stage) {
    stage_ = stage;
    emit stageChanged(stage);
    // A receiver may have cancelled it.
    return stage_ == stage;
}

void WriteVerify::onWritten() {
    if (stage_ != Stage::Write) return;
    if (!enter(Stage::ReadBack)) return;
    readBack_->start();
}

void WriteVerify::onReadBack() {
    if (stage_ != Stage::ReadBack) return;
    if (!enter(Stage::Compare)) return;
    compare();
}

void WriteVerify::compare() {
    // Only the bytes the module's own length covers count in the identification content.
    const RegistryRow* lengthRow = FindRowByParamId(ParamIdOf(slot::SmsLength));
    const QString length = lengthRow ? DecodedTextOf(*lengthRow, readBack_->replyOf(lengthRow->paramId)) : QString();
    // Goes through the whole list rather than stopping at the first difference, so reason() can
    // name them all. An id the registry does not know counts as a difference too.
    for (int i = 0; i < entries_.size(); ++i) {
        const QString& id = entries_.paramIds[i];
        const RegistryRow* row = FindRowByParamId(id);
        const std::optional<QString> difference =
            row ? ReadBackDifference(*row, entries_.texts.value(i), readBack_->replyOf(id), length)
                : std::optional<QString>(QStringLiteral("%1不是模块的参数").arg(id));
        if (!difference) continue;
        differing_ << id;
        differences_ << *difference;
    }
    if (!differing_.isEmpty()) {
        fail(Failure::Differs, QString());
        return;
    }
    stage_ = Stage::Ended;
    emit finished();
}

void WriteVerify::fail(Failure failure, const QString& paramId) {
    // Everything reason() needs is stored before the signal, so a receiver can ask for it at once.
    stage_ = Stage::Ended;
    failure_ = failure;
    failedParamId_ = paramId;
    emit failed();
}

QString WriteVerify::reason() const {
    switch (failure_) {
        case Failure::None:
            return QString();
        case Failure::NotAcknowledged:
            return QStringLiteral("参数%1没有确认写入").arg(NamedParam(failedParamId_));
        case Failure::NoReadBack:
            return QStringLiteral("读回时参数%1没有应答").arg(NamedParam(failedParamId_));
        case Failure::Differs:
            return differences_.join(QStringLiteral("；"));
    }
    return QString();
}

}  // namespace kt83
