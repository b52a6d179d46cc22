#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QMdiSubWindow>
#include <QPointer>
#include <memory>
#include <optional>

#include "provision/port_run.h"
#include "provision/profile.h"
#include "provision/provision_record.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace kt83 {
class FileDialogs;
class Session;
namespace provision {
class ProvisionStation;
}
}  // namespace kt83

namespace kt83::station {

class CutLabel;
class PortTile;
class RecordView;

// The name the station holds its ports under; other parts of the program name it when they refuse
// one of them.
inline const QString kStationHolder = QStringLiteral("批量配置");

// "批量配置": a production station in the main window. One profile is written to module after
// module on several ports at once, each with its own identity address from a range, every module
// recorded; one tile per port shows where its module is. Everything runs on the event loop: the
// rest of the program stays usable, but no other part of it may open a port the station holds.
class StationWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    StationWindow(Session& session, FileDialogs& dialogs, QWidget* parent = nullptr);
    ~StationWindow() override;

    bool running() const;
    int modulesInHand() const;
    // Reloads the list of ports (checkboxes), keeping the choices that are still there.
    void refreshPorts();

signals:
    // A run started or ended.
    void runningChanged(bool running);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildInputs();
    QWidget* buildRun();
    void chooseProfile();
    bool loadProfile(const QString& path, bool quiet);
    // Opens the record again, also one that could not be opened a moment ago.
    void showRangeLeft();
    // After a change of the range alone: a record that could not be opened is not tried again at
    // every step of a box (an unreachable server takes seconds to say so).
    void followRange();
    void showRangeLeft(bool retry);
    std::optional<provision::RecordLocation> recordLocation(bool quiet);
    QStringList checkedPorts() const;
    void remember() const;
    void restore();

    void start();
    void stop();
    void onFinished();
    void onModuleEnded(const provision::ModuleOutcome& outcome);
    void showCounters();
    void setInputsEnabled(bool enabled);
    void releasePorts();

    Session& session_;
    FileDialogs& dialogs_;

    QLineEdit* profileEdit_ = nullptr;
    CutLabel* profileSummary_ = nullptr;
    QSpinBox* firstSpin_ = nullptr;
    QSpinBox* lastSpin_ = nullptr;
    CutLabel* rangeLeft_ = nullptr;
    QLineEdit* recordEdit_ = nullptr;
    QCheckBox* createRecordCheck_ = nullptr;
    QLineEdit* recordPassword_ = nullptr;
    QLineEdit* stationEdit_ = nullptr;
    QComboBox* baudCombo_ = nullptr;
    QComboBox* formatCombo_ = nullptr;
    QCheckBox* loopCheck_ = nullptr;
    QCheckBox* verifyCheck_ = nullptr;  // the read step takes a value only when two replies agree
    QCheckBox* fastCheck_ = nullptr;    // the fast line: replies taken when whole, requests close
    QGroupBox* portsBox_ = nullptr;
    QGridLayout* portsGrid_ = nullptr;
    QMap<QString, QCheckBox*> portChecks_;  // COM name -> its checkbox
    QStringList listedPorts_;               // what the boxes were made from: name and device
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* doneCount_ = nullptr;
    QLabel* failedCount_ = nullptr;
    QLabel* leftCount_ = nullptr;
    QLabel* rateLabel_ = nullptr;
    QWidget* tilesBox_ = nullptr;
    QGridLayout* tilesGrid_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    RecordView* recordView_ = nullptr;
    QTimer* rateTimer_ = nullptr;
    QList<QWidget*> inputs_;

    std::optional<provision::Profile> profile_;
    QString profilePath_;
    std::optional<provision::Profile> runProfile_;  // the run's own copy: the choice may change
    std::unique_ptr<provision::ProvisionRecord> record_;
    std::unique_ptr<provision::ProvisionStation> run_;
    QStringList heldDevices_;
    QElapsedTimer since_;
    int done_ = 0;
    int failed_ = 0;
    std::optional<int> left_;
    QString unopenedRecord_;  // the record (address, password, creation) that could not be opened
    QString unopenedText_;    // and what the label said then
};

}  // namespace kt83::station
