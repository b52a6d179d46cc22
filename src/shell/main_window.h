#pragma once

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "pages/page_factory.h"
#include "pages/settings_page.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace kt83 {

class FileDialogs;
class ParamFileCommands;
class ConnectDialog;
class BusyPrompt;
class MonitorPage;
class OverviewPage;
class TestPage;
class FactoryReset;
class FullRead;
class RequestLoop;
class SetupWizard;
class Session;
class Timer;
class WriteAll;
namespace station {
class StationWindow;
}

// The status bar's panels, left to right ("Panel1".."Panel3").
enum class StatusPanel { Connection, Source, Maker };
inline constexpr int kStatusPanelCount = 3;

// MainWindow ("MDIForm1"): the main window frame with menus, toolbars, status bar, start-up and the full read.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Starts the full parameter read (from Timer5, 100 ms after connecting).
    void startFullRead();

    QString panelText(StatusPanel panel) const;
    void setPanelText(StatusPanel panel, const QString& text);

    // Menu commands that the toolbars share.
    void showOverview();       // 参数概况
    void openParameterFile();  // 打开
    void showAbout();          // 关于
    void showMonitor();        // 通信监视
    // The communication monitor if it was ever opened, else nullptr.
    MonitorPage* monitorPage() const;
    // Opens a settings page: created on first use, shown and maximised.
    SettingsPage* showSettingsPage(PageKind kind);
    // The page if it was ever opened, else nullptr.
    SettingsPage* settingsPage(PageKind kind) const { return pages_.value(kind); }

    // The common file dialog; the window keeps its own Qt one unless given another (not owned).
    void setFileDialogs(FileDialogs* dialogs);
    // The four file commands (新建, 打开, 保存, 另存为) and the load and save routines.
    ParamFileCommands& fileCommands() { return *fileCommands_; }
    // Refreshes every page that exists from paramText (after a file was opened).
    void refreshPages();

    // 设置向导.
    SetupWizard& wizard() { return *wizard_; }
    // 批量配置: created on first use, shown and maximised.
    station::StationWindow* showStation();
    station::StationWindow* stationWindow() const;

    // 全部设置 and 恢复出厂.
    void writeAll();
    void factoryReset();
    // How the program ends (exit question OK, 退出, the connect dialog's exit); default: leave the
    // event loop.
    void setQuitAction(std::function<void()> quit);

    ConnectDialog* connectDialog() const;
    OverviewPage* overviewPage() const;
    BusyPrompt* busyPrompt() const;
    QMdiArea* mdiArea() const { return mdiArea_; }
    // The timers of the full read (Timer3 / Timer2).
    RequestLoop& readLoop();
    // The timers of write-all (Timer6 / Timer7).
    RequestLoop& writeAllLoop();
    Timer& startupTimer() { return *startupTimer_; }      // Timer4
    Timer& readStartTimer() { return *readStartTimer_; }  // Timer5

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbars();
    void buildStatusBar();
    QAction* addItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut = {});
    void fillWindowMenu();

    void showConnectDialog();
    void onConnectSuccess();
    void onDirectEntry();
    void onPortLost();
    void exitProgram();
    // With modules in the station's hands the program ends only when the user says so.
    bool stationAllowsExit();

    OverviewPage* ensureOverview();
    void showOverviewMaximized();
    BusyPrompt* ensureBusyPrompt();
    void showBusyPrompt();
    void onBusyPromptCloseRequested();

    void onWriteAllFailed();
    SettingsPage* ensureSettingsPage(PageKind kind);
    void onSequencesBusy(bool busy);
    void onFullReadComplete();
    void onFullReadFailed();

    Session& session_;
    QMdiArea* mdiArea_ = nullptr;
    QMenu* windowsMenu_ = nullptr;
    std::array<QLabel*, kStatusPanelCount> panels_ = {};

    Timer* startupTimer_ = nullptr;
    Timer* readStartTimer_ = nullptr;
    FullRead* fullRead_ = nullptr;
    WriteAll* writeAll_ = nullptr;
    FactoryReset* factoryReset_ = nullptr;

    QPointer<ConnectDialog> connectDialog_;
    QPointer<BusyPrompt> busyPrompt_;
    QPointer<OverviewPage> overview_;
    QPointer<TestPage> testPage_;
    QPointer<MonitorPage> monitor_;
    QPointer<station::StationWindow> station_;
    QMap<PageKind, QPointer<SettingsPage>> pages_;

    std::unique_ptr<FileDialogs> ownFileDialogs_;
    FileDialogs* fileDialogs_ = nullptr;
    std::unique_ptr<ParamFileCommands> fileCommands_;
    SetupWizard* wizard_ = nullptr;
    std::function<void()> quit_;
    bool exiting_ = false;
    bool connected_ = false;
    bool portLostReported_ = false;
};

}  // namespace kt83
