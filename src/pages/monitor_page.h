#pragma once

#include <QMdiSubWindow>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace kt83 {

class FileDialogs;
class FrameFilter;
class FrameLogModel;
class Session;

// MonitorPage ("FormMonitor"): the communication monitor, every frame on the line while it is
// open, one row each, decoded as the dispatcher reads it.
class MonitorPage : public QMdiSubWindow {
    Q_OBJECT
public:
    // dialogs (not owned) answers the save command.
    MonitorPage(Session& session, FileDialogs* dialogs, QWidget* parent = nullptr);
    ~MonitorPage() override;

    FrameLogModel& log() { return *log_; }
    // The rows shown (filtered), as lines of tab-separated columns.
    QStringList shownLines() const;
    // The selected rows shown, oldest first.
    QStringList selectedLines() const;

    void setPaused(bool paused);
    void copySelection();
    // Asks for a file and writes the rows shown into it as UTF-8; false when cancelled or not written.
    bool saveLog();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void listen(bool on);
    QStringList linesOf(const QList<int>& proxyRows) const;

    Session& session_;
    FileDialogs* dialogs_;
    FrameLogModel* log_ = nullptr;
    FrameFilter* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* pause_ = nullptr;
    QLineEdit* paramFilter_ = nullptr;
    QComboBox* directions_ = nullptr;
};

}  // namespace kt83
