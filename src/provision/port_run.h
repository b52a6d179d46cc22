#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "link/connect_search.h"
#include "link/frame_tap.h"
#include "link/module_job.h"
#include "link/presence_probe.h"
#include "protocol/write_list.h"
#include "provision/identity_range.h"
#include "provision/profile.h"
#include "provision/provision_record.h"

namespace kt83 {
class ReadSequence;
class Timer;
}  // namespace kt83

namespace kt83::provision {

// A port's line, and its tile's note, when the module did not keep up with the fast line.
inline const QString kSlowedDownText = QStringLiteral("模块应答较慢，改用标准节奏");

// What one port of a run is told.
struct PortRunConfig {
    QString port;                          // as the user named it: "COM3" or a device path
    QStringList candidates;                // the port's search, in order
    std::function<QString(int)> resolver;  // COM number to device
    ConnectSearch::WaitFor waitFor;        // empty: a full search interval per candidate
    ConnectSearch::WaitFor answerWaitFor;  // see SearchPacing::answerWaitFor
    bool loop = false;                     // module after module, until stopped
    bool verifyRead = false;               // the read step takes a value only when two replies agree
    bool fastLine = false;                 // replies end when whole, requests 3.5 characters apart
    int quietMs = 0;                       // the fast line's quiet time; 0: its default
    QString station;
    int goneProbeMs = 300;  // how often a finished module is probed
    // A module still plugged in may be busy for a moment: it is taken as unplugged only when
    // its port is lost or it has not answered for this long.
    int goneAfterSilentMs = 3000;
    int searchAgainMs = 500;       // --loop: pause before searching again; longer than
                                   // the quiet time that ends a reception
    QString traceDir;              // not empty: each module's frames in a file of their own there
    PortClaims* claims = nullptr;  // the program's held devices (the window), or none (kt83ctl)
    QString holder;                // the port's name among them
};

// One module attempt as the summary table shows it.
struct ModuleOutcome {
    QString port;
    QString version;
    std::optional<int> address;
    bool ok = false;
    bool found = true;         // false: the port's search found no module (no attempt was made)
    Step step = Step::Search;  // the step it ended in; Done when ok
    QString reason;            // why it failed, in the words of the port's lines, or empty
    qint64 ms = 0;
    QString traceFile;  // the module's trace (with a trace folder), or empty
};

// One port of a provisioning run: search, full read, an address from the record, write-all of
// the profile with that address, read-back and comparison, the record's row; with loop, then
// waits for the module to be unplugged and the next one to answer. Driven only by the signals of
// its search and its sequences, so every port of a run shares one event loop; nothing here ends
// another port's work.
class PortRun : public QObject {
    Q_OBJECT
public:
    PortRun(PortRunConfig config, const Profile& profile, const IdentityRange& range, ProvisionRecord& record,
            QObject* parent = nullptr);
    ~PortRun() override;

    void start();
    // Ends the port once no module is in its hands: at once while it searches or waits for an
    // unplug, otherwise when the current module is recorded.
    void stop();
    bool finished() const { return state_ == State::Finished; }
    // A module is between its search's answer and its record's end.
    bool moduleInHand() const {
        return state_ == State::Reading || state_ == State::Writing || state_ == State::ReadingBack ||
               state_ == State::Comparing;
    }

    const std::vector<ModuleOutcome>& outcomes() const { return outcomes_; }
    // The range ran out while a module waited for its address.
    bool rangeFull() const { return rangeFull_; }
    // The record could not be written; the port stopped.
    const QString& recordError() const { return recordError_; }
    // Without loop: the search found no module.
    bool noModule() const { return noModule_; }
    const QString& port() const { return config_.port; }
    // How long the port searched before it gave up (with noModule).
    qint64 searchMs() const { return searchMs_; }
    // With a trace folder: the file that holds the current module's frames, from the search that
    // found it to its unplugging; empty before its first frame.
    const QString& currentTraceFile() const { return traceName_; }
    // A trace file's name for a port at a time: the port's name made safe for a file name.
    static QString traceFileName(const QString& port, const QDateTime& time);

signals:
    // One progress line, the port's name first.
    void line(const QString& text);
    // The module in hand moved to a step (Search while the port waits for a module).
    void stepChanged(Step step);
    // Within the read, write or read-back: requests answered of the step's total.
    void progress(int done, int total);
    // From the search's answer, as the read begins; again if the read finds another one.
    void moduleVersion(const QString& version);
    void addressTaken(int address);
    // The module did not keep up with the fast line: it is served at the standard pace.
    void slowedDown();
    // The module in hand ended: ok, or the step it failed in and why.
    void moduleEnded(const ModuleOutcome& outcome);
    // --loop: the module on the port is to be unplugged and the next one plugged in; sameModule
    // says whether it is the one provisioned last, found again (it is not provisioned twice).
    void unplugRequested(bool sameModule);
    // No address is left: the other ports should stop too.
    void rangeExhausted();
    void done();

private:
    enum class State { Idle, Searching, Identifying, Reading, Writing, ReadingBack, Comparing, WaitingGone, Finished };

    void makeSearch();
    void search(bool pause = false);
    void onFound(const QString& candidate);
    void onIdentified();
    void beginModule(const QString& candidate);
    // False (and the port ends, the others are told) when no address of the range is left.
    bool addressLeft();
    void waitForUnplug(bool sameModule);
    void onSearchFailed();
    // The module's read, write, read-back and compare are one chain (ModuleJob); between its read
    // and its write the record gives the address: the writes, or nullopt when the port ends.
    std::optional<WriteList> writesFromRead(const ModuleJob& job);
    void onChainProgress(int done, int total);
    void onChainStage(ModuleJob::Step step);
    void onChainFailed();
    void onPortLost();
    // --loop: the module was taken out (its port lost, or silent for goneAfterSilentMs).
    void onModuleGone();
    // Records the module's end and moves on.
    void endModule(bool ok, const QStringList& failing, const QString& reason);
    void enterStep(Step step);
    Step currentStep() const;
    void afterModule();
    void finish();
    bool recordOk(bool ok, const QString& error);
    void say(const QString& text);
    void dropSequences();
    void writeTrace(const QString& line);
    void closeTrace();
    QString valuesJson(const QStringList& ids) const;
    QString slotText(const QString& paramId) const;
    Session& session() { return search_->session(); }

    PortRunConfig config_;
    const Profile& profile_;
    const IdentityRange range_;
    ProvisionRecord& record_;
    std::unique_ptr<Prompts> prompts_;
    std::unique_ptr<ConnectSearch> search_;
    std::unique_ptr<ModuleJob> module_;
    std::unique_ptr<PresenceProbe> unplugProbe_;  // while waiting for the module to be taken out
    Timer* searchAgain_ = nullptr;

    State state_ = State::Idle;
    Step step_ = Step::Search;
    bool stopping_ = false;
    bool rangeFull_ = false;
    bool noModule_ = false;
    qint64 searchMs_ = 0;
    QElapsedTimer searchClock_;
    QString recordError_;

    // The module provisioned last on this port: found again, it is not provisioned twice.
    QString lastInnerCode_;
    std::optional<int> lastAddress_;
    QString foundCandidate_;
    std::unique_ptr<ReadSequence> identify_;

    // The module in hand.
    std::optional<qint64> attempt_;
    QElapsedTimer clock_;
    QString version_;
    std::optional<int> address_;
    bool addressMarked_ = false;
    WriteList writes_;
    std::vector<ModuleOutcome> outcomes_;

    std::unique_ptr<TraceWriter> trace_;
    std::unique_ptr<QFile> traceFile_;
    QString traceName_;
    bool traceFailed_ = false;
};

}  // namespace kt83::provision
