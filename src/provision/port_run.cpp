#include "provision/port_run.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include "link/dispatcher.h"
#include "link/module_job.h"
#include "link/request_loop.h"
#include "link/sequences.h"
#include "link/session.h"
#include "platform/timer.h"
#include "protocol/field_checks.h"
#include "protocol/frame.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/write_all_list.h"

namespace kt83::provision {

namespace {

// The window tool's message boxes become the port's progress lines; nothing may wait for an
// answer while other ports run.
class PortPrompts : public Prompts {
public:
    explicit PortPrompts(std::function<void(const QString&)> say) : say_(std::move(say)) {}
    void message(const QString& text, const QString&) override { say_(text); }
    Answer confirm(const QString& text, const QString&) override {
        say_(text);
        return Answer::Cancel;
    }
    std::optional<QString> input(const QString&, const QString&) override { return std::nullopt; }

private:
    std::function<void(const QString&)> say_;
};

QString seconds(qint64 ms) { return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" s"); }

// Lets a job go; it may be the sender of the signal being handled, so it goes once back in the
// loop. A job is one-shot: once ended, nothing moves it again.
template <typename T>
void drop(std::unique_ptr<T>& job) {
    if (!job) return;
    job->cancel();
    job.release()->deleteLater();
}

}  // namespace

PortRun::PortRun(PortRunConfig config, const Profile& profile, const IdentityRange& range, ProvisionRecord& record,
                 QObject* parent)
    : QObject(parent), config_(std::move(config)), profile_(profile), range_(range), record_(record) {
    prompts_ = std::make_unique<PortPrompts>([this](const QString& text) { say(text); });
    if (!config_.traceDir.isEmpty())
        trace_ = std::make_unique<TraceWriter>([this](const QString& text) { writeTrace(text); });
    makeSearch();
    searchAgain_ = new Timer(config_.searchAgainMs, this);
    connect(searchAgain_, &Timer::timeout, this, [this] {
        searchAgain_->stop();
        if (state_ != State::Searching) return;
        // The next module most likely answers as the last one did: its settings are tried first.
        // (Not earlier: the port being replaced may be the sender of the signal that led here.)
        if (search_->candidates() != config_.candidates) makeSearch();
        search_->start();
    });
}

PortRun::~PortRun() {
    identify_.reset();
    module_.reset();
    unplugProbe_.reset();
    search_->stop();
}

void PortRun::makeSearch() {
    if (search_) search_->stop();
    SearchPacing pacing = SearchPacing::sideBySide();
    pacing.waitFor = config_.waitFor;
    pacing.answerWaitFor = config_.answerWaitFor;
    // The port is always named here: a lone candidate has its baud rate and format given too.
    pacing.probeAttempts = RequestLoop::kMaxSends;
    search_ = LinkClient::searchOnOwnSession(*prompts_, config_.candidates, pacing);
    session().port.setDeviceResolver(config_.resolver);
    session().link.setListener(trace_.get());
    if (config_.claims) session().port.setClaims(config_.claims, config_.holder);
    session().client.setFastLine(config_.fastLine, config_.quietMs);
    connect(&session().fastLine, &FastLine::slowedDown, this, [this] {
        say(kSlowedDownText);
        emit slowedDown();
    });
    connect(search_.get(), &ConnectSearch::found, this, &PortRun::onFound);
    connect(search_.get(), &ConnectSearch::failed, this, &PortRun::onSearchFailed);
    connect(&session().port, &SerialPort::portLost, this, &PortRun::onPortLost);
    // An identity status without a status line is shown as its number, in the port's lines.
    connect(&session().dispatcher, &Dispatcher::unknownIdentityStatus, this,
            [this](int code) { say(QString::number(code)); });
}

void PortRun::say(const QString& text) { emit line(config_.port + QLatin1Char(' ') + text); }

void PortRun::start() {
    searchClock_.start();
    if (!addressLeft()) return;
    search();
}

bool PortRun::addressLeft() {
    QString error;
    const std::optional<int> left = record_.addressesLeft(range_, error);
    if (!recordOk(left.has_value(), error)) return false;
    if (*left > 0) return true;
    rangeFull_ = true;
    stopping_ = true;
    say(QStringLiteral("身份地址 %1-%2 已全部分配完，停止。").arg(range_.first).arg(range_.last));
    emit rangeExhausted();
    finish();
    return false;
}

void PortRun::stop() {
    stopping_ = true;
    // A module being identified has nothing recorded yet.
    if (state_ == State::Searching || state_ == State::Identifying || state_ == State::WaitingGone ||
        state_ == State::Idle)
        finish();
}

void PortRun::search(bool pause) {
    if (stopping_) {
        finish();
        return;
    }
    state_ = State::Searching;
    enterStep(Step::Search);
    say(QStringLiteral("等待模块"));
    // The module before is gone: its trace is complete.
    if (pause) closeTrace();
    if (!pause) {
        search_->start();
        return;
    }
    // An answer the module sent just before it went is still being assembled for one quiet time;
    // were the search already probing, it would count as the next module's answer. The job or
    // the probe that held the line let it go as it ended: nothing is awaited meanwhile.
    searchAgain_->start();
}

void PortRun::onSearchFailed() {
    if (state_ != State::Searching) return;
    if (config_.loop && !stopping_) {
        // The port may be empty, or its device not there yet: look again after a pause.
        searchAgain_->start();
        return;
    }
    noModule_ = true;
    searchMs_ = searchClock_.elapsed();
    say(QStringLiteral("未找到模块"));
    finish();
}

void PortRun::onFound(const QString& candidate) {
    if (state_ != State::Searching) return;
    config_.candidates.removeAll(candidate);
    config_.candidates.prepend(candidate);
    foundCandidate_ = candidate;
    if (!lastAddress_) {
        beginModule(candidate);
        return;
    }
    // A module that was only busy for longer than the unplug wait answers again: its inner code
    // and the address just written tell it from the next one before anything is recorded.
    state_ = State::Identifying;
    // The last module's values must not pass for this one's.
    session().state.paramText[slot::InnerCode].clear();
    session().state.paramText[slot::IdentityAddress].clear();
    identify_ = session().client.read({ParamIdOf(slot::InnerCode), ParamIdOf(slot::IdentityAddress)});
    KeepValuesIn(*identify_, session().state);
    connect(identify_.get(), &Sequence::finished, this, &PortRun::onIdentified);
    // Unanswered: the full read tells what it is, and records it.
    connect(identify_.get(), &Sequence::failed, this, [this] {
        if (state_ != State::Identifying) return;
        drop(identify_);
        beginModule(foundCandidate_);
    });
    identify_->start();
}

void PortRun::onIdentified() {
    if (state_ != State::Identifying) return;
    drop(identify_);
    const QString inner = slotText(ParamIdOf(slot::InnerCode));
    const QString address = slotText(ParamIdOf(slot::IdentityAddress));
    if (inner.isEmpty() || inner != lastInnerCode_ || address != QString::number(*lastAddress_)) {
        beginModule(foundCandidate_);
        return;
    }
    say(QStringLiteral("同一模块（内码 %1，身份地址 %2），不再配置").arg(inner, address));
    waitForUnplug(true);
}

void PortRun::beginModule(const QString& candidate) {
    // The search leaves the port open on the settings that were answered; the module's work goes
    // on over the same session.
    Session& s = session();
    // A module slow for the fast line says so itself; the next one is given the fast line again.
    s.fastLine.restart();
    clock_.start();
    attempt_.reset();
    address_.reset();
    addressMarked_ = false;
    writes_ = {};
    s.state.paramText = RunState().paramText;
    // The probe's answer is the module's version: kept even when the read then fails.
    RunState answer;
    version_ = DecodeReply(answer, search_->foundReply()) == DecodeResult::Stored
                   ? answer.paramText[slot::ModuleVersion]
                   : QString();

    QString error;
    attempt_ = record_.beginAttempt(
        {config_.station, config_.port, s.port.lastDevice(), profile_.name, profile_.hash, version_}, error);
    if (!recordOk(attempt_.has_value(), error)) return;
    if (!recordOk(record_.setStep(*attempt_, Step::Read, error), error)) return;
    say(QStringLiteral("找到模块 %1 %2，读取").arg(s.port.lastDevice(), candidate.mid(3)));
    state_ = State::Reading;
    enterStep(Step::Read);
    // After the step: a new module's read is where its tile forgets the last module's values.
    if (!version_.isEmpty()) emit moduleVersion(version_);
    ModulePlan plan;
    plan.readIds = FullReadIds();
    plan.verifiedRead = config_.verifyRead;
    plan.readBack = true;
    module_ = s.client.moduleJob(plan);
    module_->setWritesHook([this](ModuleJob& job) { return writesFromRead(job); });
    KeepValuesIn(*module_, session().state);
    connect(module_.get(), &ModuleJob::stepChanged, this, &PortRun::onChainStage);
    connect(module_.get(), &ModuleJob::progress, this, &PortRun::onChainProgress);
    connect(module_.get(), &ModuleJob::finished, this, [this] { endModule(true, {}, QString()); });
    connect(module_.get(), &ModuleJob::failed, this, &PortRun::onChainFailed);
    module_->start();
}

std::optional<WriteList> PortRun::writesFromRead(const ModuleJob& job) {
    if (state_ != State::Reading) return std::nullopt;
    Session& s = session();
    const QString readVersion = s.state.paramText[slot::ModuleVersion];
    if (!readVersion.isEmpty() && readVersion != version_) {
        version_ = readVersion;
        emit moduleVersion(version_);
    }
    QString error;
    if (!recordOk(record_.setModule(*attempt_, version_, valuesJson(job.plan().readIds), error), error))
        return std::nullopt;

    enterStep(Step::Address);
    const AddressTake take = record_.takeAddress(*attempt_, range_);
    if (take.rangeFull) {
        rangeFull_ = true;
        say(take.error);
        emit rangeExhausted();
        stopping_ = true;
        endModule(false, {}, take.error);
        return std::nullopt;
    }
    if (!recordOk(take.address.has_value(), take.error)) return std::nullopt;
    address_ = take.address;
    emit addressTaken(*address_);

    ParamTable table = profile_.table;
    table[slot::IdentityAddress] = QString::number(*address_);
    writes_ = WriteAllEntries(table);

    // From here on the module may hold the address: it is never given back.
    if (!recordOk(record_.beginWrite(*attempt_, error), error)) return std::nullopt;
    say(QStringLiteral("版本 %1，身份地址 %2，写入").arg(version_).arg(*address_));
    state_ = State::Writing;
    enterStep(Step::Write);
    return writes_;
}

void PortRun::onChainProgress(int done, int total) {
    if (state_ == State::Reading || state_ == State::ReadingBack) {
        emit progress(done, total);
        return;
    }
    if (state_ != State::Writing) return;
    emit progress(done, total);
    if (addressMarked_) return;
    if (writes_.paramIds.value(done - 1) != ParamIdOf(slot::IdentityAddress)) return;
    addressMarked_ = true;
    QString error;
    recordOk(record_.markAddressUsed(*attempt_, error), error);
}

void PortRun::onChainStage(ModuleJob::Step step) {
    switch (step) {
        case ModuleJob::Step::ReadBack: {
            if (state_ != State::Writing) return;
            QString error;
            // A record that cannot be written ends the port, and the chain with it.
            if (!recordOk(record_.setStep(*attempt_, Step::ReadBack, error), error)) return;
            say(QStringLiteral("读回"));
            state_ = State::ReadingBack;
            enterStep(Step::ReadBack);
            break;
        }
        case ModuleJob::Step::Compare:
            if (state_ != State::ReadingBack) return;
            state_ = State::Comparing;
            enterStep(Step::Compare);
            break;
        default:
            break;
    }
}

void PortRun::onChainFailed() {
    if (!moduleInHand()) return;
    const ModuleJob& job = *module_;
    const QStringList failing =
        job.failure() == ModuleJob::Failure::Differs ? job.differing() : QStringList{job.failedParamId()};
    endModule(false, failing, job.reason());
}

void PortRun::onPortLost() {
    switch (state_) {
        case State::Identifying:
            drop(identify_);
            say(QStringLiteral("模块已取下"));
            search(true);
            break;
        case State::Reading:
        case State::Writing:
        case State::ReadingBack:
        case State::Comparing:
            endModule(false, {}, QStringLiteral("串口连接已断开"));
            break;
        default:  // waiting for an unplug, the probe reports it
            break;
    }
}

void PortRun::endModule(bool ok, const QStringList& failing, const QString& reason) {
    const State was = state_;
    // A job cut short lets the line go as it is cancelled; one that ended already let it go.
    dropSequences();
    ModuleOutcome outcome;
    outcome.port = config_.port;
    outcome.version = version_;
    outcome.address = address_;
    outcome.ok = ok;
    outcome.step = ok ? Step::Done : currentStep();
    outcome.reason = reason;
    outcome.ms = clock_.elapsed();
    outcome.traceFile = traceName_;
    outcomes_.push_back(outcome);
    state_ = State::Idle;
    QString error;
    const QString after = was == State::Comparing ? valuesJson(writes_.paramIds) : QStringLiteral("{}");
    if (!recordOk(
            record_.finish(*attempt_, ok, outcome.step, reason, failing, after, outcome.ms, outcome.traceFile, error),
            error))
        return;
    const QString address = address_ ? QString::number(*address_) : QStringLiteral("-");
    if (ok) {
        lastInnerCode_ = session().state.paramText[slot::InnerCode];
        lastAddress_ = address_;
        say(QStringLiteral("成功：身份地址 %1，%2").arg(address, seconds(outcome.ms)));
    } else {
        say(QStringLiteral("失败：身份地址 %1，%2").arg(address, reason));
    }
    emit moduleEnded(outcome);
    afterModule();
}

void PortRun::enterStep(Step step) {
    step_ = step;
    emit stepChanged(step);
}

Step PortRun::currentStep() const { return step_; }

void PortRun::afterModule() {
    if (!config_.loop || stopping_) {
        finish();
        return;
    }
    // The range is used up: the run ends here, not at the next module.
    if (!addressLeft()) return;
    waitForUnplug(false);
}

void PortRun::waitForUnplug(bool sameModule) {
    // The module was read and written at these settings: it answers them until it is unplugged.
    state_ = State::WaitingGone;
    enterStep(Step::Search);
    say(QStringLiteral("请取下模块"));
    emit unplugRequested(sameModule);
    if (state_ != State::WaitingGone) return;
    unplugProbe_ = session().client.presenceProbe(config_.goneProbeMs, config_.goneAfterSilentMs);
    connect(unplugProbe_.get(), &PresenceProbe::gone, this, &PortRun::onModuleGone);
    unplugProbe_->start();
}

void PortRun::onModuleGone() {
    if (state_ != State::WaitingGone) return;
    // It may be the sender: it goes once back in the loop.
    if (unplugProbe_) unplugProbe_.release()->deleteLater();
    // Lost or silent alike: the search opens the port afresh.
    session().port.close();
    say(QStringLiteral("模块已取下"));
    search(true);
}

void PortRun::finish() {
    if (state_ == State::Finished) return;
    unplugProbe_.reset();
    searchAgain_->stop();
    dropSequences();
    search_->stop();
    closeTrace();
    state_ = State::Finished;
    emit done();
}

QString PortRun::traceFileName(const QString& port, const QDateTime& time) {
    QString name = port;
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    }
    // "/dev/ttyUSB0" becomes "dev_ttyUSB0"; no name climbs out of the folder or hides in it.
    while (name.startsWith(QLatin1Char('_')) || name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    if (name.isEmpty()) name = QStringLiteral("port");
    return name + QLatin1Char('_') + time.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral(".txt");
}

void PortRun::writeTrace(const QString& line) {
    if (!traceFile_ && !traceFailed_) {
        const QString base = traceFileName(config_.port, QDateTime::currentDateTime());
        auto file = std::make_unique<QFile>();
        // Never over another trace: a second file within the same millisecond gets a number.
        for (int n = 1; n < 100; ++n) {
            const QString name = n == 1 ? base : base.chopped(4) + QStringLiteral("-%1.txt").arg(n);
            file->setFileName(QDir(config_.traceDir).filePath(name));
            if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
            if (file->error() != QFileDevice::OpenError || !file->exists()) break;
        }
        if (!file->isOpen()) {
            traceFailed_ = true;
            say(QStringLiteral("无法写入跟踪文件：%1（%2）").arg(file->fileName(), file->errorString()));
            return;
        }
        traceName_ = file->fileName();
        traceFile_ = std::move(file);
    }
    if (!traceFile_) return;
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    if (traceFile_->write(bytes) != bytes.size() || !traceFile_->flush()) {
        traceFailed_ = true;
        say(QStringLiteral("跟踪文件写入失败：%1").arg(traceName_));
        traceFile_.reset();
    }
}

void PortRun::closeTrace() {
    traceFile_.reset();
    traceName_.clear();
    if (trace_) trace_->restart();
}

bool PortRun::recordOk(bool ok, const QString& error) {
    if (ok) return true;
    // Without its record a module's result would be lost: this port stops.
    recordError_ = error;
    say(error);
    if (state_ != State::Finished) {
        state_ = State::Idle;
        finish();
    }
    return false;
}

void PortRun::dropSequences() {
    drop(identify_);
    drop(module_);
}

QString PortRun::slotText(const QString& paramId) const {
    const RegistryRow* row = FindRowByParamId(paramId);
    return row ? search_->session().state.paramText[row->slot] : QString();
}

QString PortRun::valuesJson(const QStringList& ids) const {
    QJsonObject values;
    for (const QString& id : ids) values[id] = slotText(id);
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

}  // namespace kt83::provision
