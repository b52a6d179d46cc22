#pragma once

#include <QMdiSubWindow>
#include <QTime>

#include "protocol/user_data.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kt83 {

class FileDialogs;
class Session;

// TestPage ("Form13"): the test page, user data to and from the far end through the module, with its log.
class TestPage : public QMdiSubWindow {
    Q_OBJECT
public:
    // dialogs (not owned) answers the log's save command; without one the command is not offered.
    explicit TestPage(Session& session, FileDialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~TestPage() override;

    // 发送数据, 接收数据.
    void sendData();
    void receiveData();
    // The dispatcher's hand-over of each reception while LinkState is Console.
    void onConsoleReceived(const QByteArray& rx);
    // The power-cycle reminder, once after the module's parameters changed.
    void remindPowerCycle();

    // The log as kept (lines separated by CR LF, newest first), and its two commands.
    QString logText() const { return log_; }
    void clearLog();
    // Asks for a file and writes the log into it as UTF-8; false when cancelled or not written.
    bool saveLog();

    // The time of day as the log shows it: the system's time format without a time zone.
    static QString timeOfDayText(const QTime& time);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Area {
        QGroupBox* frame = nullptr;
        QButtonGroup* forms = nullptr;
        QLabel* passiveLabel = nullptr;
        QLineEdit* passiveField = nullptr;
        QLabel* identityLabel = nullptr;
        QLineEdit* identityField = nullptr;
        QLabel* phoneLabel = nullptr;
        QLineEdit* phoneField = nullptr;
        QComboBox* kinds = nullptr;
        QLineEdit* data = nullptr;
        QPushButton* button = nullptr;
    };
    struct Names {
        const char *frame, *option, *passiveLabel, *passiveField, *identityLabel, *identityField, *phoneLabel,
            *phoneField, *list, *data, *button;
    };

    QGroupBox* buildLog();
    Area buildArea(const Names& names, const QString& caption, const QString& buttonText);
    void layOut();
    void applyKind(const Area& area);
    void addLogLine(const QString& head, const QByteArray& frame);
    void showLog();
    void showLogMenu(const QPoint& pos);
    bool passive() const;
    QString mode() const;
    static DataForm formOf(const Area& area);

    Session& session_;
    FileDialogs* dialogs_ = nullptr;
    QPlainTextEdit* logView_ = nullptr;
    QAction* saveAction_ = nullptr;
    Area send_;
    Area receive_;
    QString log_;
};

}  // namespace kt83
