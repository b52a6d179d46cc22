#pragma once

#include <QDialog>
#include <QStringList>
#include <QVector>
#include <optional>

#include "link/port_discovery.h"
#include "link/remembered_port.h"
#include "link/session.h"
#include "platform/timer.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kt83 {

class ConnectSearch;
class PortWatcher;

// Connect dialog "连接模块": port, baud and format choice and the automatic search.
class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectDialog(Session& session, QWidget* parent = nullptr);
    // The dialog's part of the connect success step: caption "连接KT83" and the connection
    // remembered. Timer1, the search's, has stopped on the same answer.
    void connectSucceeded();
    Timer& searchTimer();  // Timer1, 1000 ms: the search's
    // The last search's candidates, the remembered connection first.
    const QStringList& candidates() const;

signals:
    void directEntry();    // "直接进入": emitted after LinkState = -1 and the dialog has hidden itself
    void exitRequested();  // close box answered OK in "是否退出程序？"

public slots:
    // Escape is a way to close the dialog too: it asks the same exit question.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The port list follows adapters and port-map links only while the dialog is shown.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Builds the connect tables and fills the three lists, on the remembered connection when there is one.
    void loadChoices();
    void onConnectClicked();
    void onDirectEntryClicked();
    void startSearch();
    // The search's end without an answer: its message and why ports could not be tried.
    void searchFailed();
    bool askExit();  // true when the user chose to leave
    void showAccessHelp();
    // Sets the three lists to the remembered connection: its port when it is still there, its
    // baud rate and format in any case.
    void showRemembered(const QVector<ComPort>& ports);
    // Fills the port list from portList with each device as the tooltip.
    void fillPortList();
    // Lists the ports again; when they changed, portList and the list follow, keeping the chosen
    // port when it is still there. A search already running goes on with what it fixed.
    void refreshPorts();
    // Ports of the lists that another part of the program (the station) holds, and by whom.
    QStringList heldPorts(QString& holder) const;
    void showHeldPorts();
    QStringList valuesToTry(const QComboBox* combo, const QStringList& table) const;

    Session& session_;
    QLabel* portLabel_ = nullptr;
    QComboBox* portCombo_ = nullptr;
    QLabel* baudLabel_ = nullptr;
    QComboBox* baudCombo_ = nullptr;
    QLabel* formatLabel_ = nullptr;
    QComboBox* formatCombo_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QPushButton* directEntryButton_ = nullptr;
    // The search, paced one candidate per second on the session's line.
    ConnectSearch* search_ = nullptr;

    QStringList portsToTry_;
    QStringList baudsToTry_;
    QStringList formatsToTry_;
    QStringList candidates_;
    // Tried first when the lists allow it; empty when nothing usable is remembered.
    QString rememberedCandidate_;
    std::optional<RememberedPort> remembered_;
    QVector<PortChoice> shownPorts_;  // what the port list shows
    PortWatcher* portWatcher_ = nullptr;
    bool portsStale_ = false;  // hidden since they were listed: changes went unwatched
};

}  // namespace kt83
