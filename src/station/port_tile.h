#pragma once

#include <QFrame>

#include "provision/port_run.h"

class QLabel;
class QProgressBar;

namespace kt83::station {

// One port of the station at a glance: its COM number, the step its module is in with that step's
// progress, the module's version and address, and how its last module ended.
class PortTile : public QFrame {
    Q_OBJECT
public:
    enum class Look { Working, Done, Failed };

    PortTile(const QString& port, const QString& device, QWidget* parent = nullptr);

    // Follows one port run until it is done; loop: the tile asks for the next module.
    void follow(provision::PortRun& run, bool loop);
    Look look() const { return look_; }

    // The step names the tile shows.
    static QString stepName(provision::Step step);

private:
    void onStep(provision::Step step);
    void onProgress(int done, int total);
    void onEnded(const provision::ModuleOutcome& outcome);
    void onDone(const provision::PortRun& run);
    void setLook(Look look);

    QLabel* title_ = nullptr;
    QLabel* step_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* note_ = nullptr;
    Look look_ = Look::Working;
    bool loop_ = false;
    bool ended_ = false;  // the last module ended and the next one has not been found yet
};

}  // namespace kt83::station
