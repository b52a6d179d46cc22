#pragma once

#include <QIcon>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <optional>

#include "pages/settings_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QRadioButton;

namespace kt83 {

class Session;
class Timer;
class WizardFinish;

// WizardWelcomeStep ("Form5"): step 1 of the setup wizard, the introduction.
class WizardWelcomeStep : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit WizardWelcomeStep(QWidget* parent = nullptr);

signals:
    // "下一步".
    void next();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// WizardModeStep ("Form6"): step 2 of the setup wizard, the application mode and the address fields it uses.
class WizardModeStep : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit WizardModeStep(Session& session, QWidget* parent = nullptr);

    // Fills the step from paramText.
    void showFromTable();
    // The message of the first test the step's fields fail, or an empty text when all pass.
    QString refusal() const;
    // Shows the refusal, if any; true when every test passed.
    bool checkFields();

    // The mode as it stands.
    QString mode() const;
    // The writes the finish makes of this step: the mode, then the address fields it uses.
    QVector<SlotWrite> writes() const;

signals:
    // "上一步".
    void back();
    // "下一步", once the fields passed their tests.
    void next();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applyVisibility();

    Session& session_;
    QComboBox* modeList_ = nullptr;           // Combo1
    QComboBox* addressTypeList_ = nullptr;    // Combo2
    QLineEdit* addressLengthEdit_ = nullptr;  // Text1
    QLineEdit* startPositionEdit_ = nullptr;  // Text2
    QLineEdit* groupMaximumEdit_ = nullptr;   // Text3
    QLineEdit* targetAddressEdit_ = nullptr;  // Text4
    QLineEdit* phoneNumberEdit_ = nullptr;    // Text5
    AddressFields addressFields_;
};

// WizardGprsStep ("Form7"): step 3 of the setup wizard, the identity address and the centre-station server, and the
// finish that writes every value of steps 2 and 3 (Timer1 sends, Timer2 times out).
class WizardGprsStep : public QMdiSubWindow {
    Q_OBJECT
public:
    WizardGprsStep(Session& session, WizardModeStep* step2, QWidget* parent = nullptr);

    // Fills the step from paramText.
    void showFromTable();
    // "完成设置": checks, stores and saves the values, then writes them when the port is open.
    void finish();

    // The writes the last finish prepared, in the order they go out.
    const WriteList& pendingWrites() const { return writes_; }
    // Timer1 or Timer2.
    Timer& timer(int number);

signals:
    // "上一步".
    void back();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool checkFields();
    // The first failing test of the own server's fields, or an empty text.
    QString ownServerRefusal() const;
    // False when a value could not be queued; the entries before it stay.
    bool buildWriteList();
    // Queues the write of a slot and stores its text; false when the text cannot be written.
    bool queueWrite(int slotNumber, const QString& value);
    void onEnded();
    void showServerRows(bool shown);
    QString& slot(int number);

    Session& session_;
    QPointer<WizardModeStep> step2_;
    WizardFinish* finish_ = nullptr;
    WriteList writes_;
    QLineEdit* identityEdit_ = nullptr;          // Text1
    QLineEdit* mainIpEdit_ = nullptr;            // Text2
    QLineEdit* mainPortEdit_ = nullptr;          // Text3
    QLineEdit* mainDomainEdit_ = nullptr;        // Text4
    QRadioButton* ownServerOption_ = nullptr;    // Option1 "自建服务器"
    QRadioButton* makerServerOption_ = nullptr;  // Option2 "北京澄岚通信服务器"
    QPushButton* finishButton_ = nullptr;        // Command1 "完成设置"
    QList<QWidget*> serverRows_;
};

// The setup wizard: its three steps are child windows of the main window's area, each created at
// its first use and afterwards only hidden and shown. Going forward or back brings the other
// step to the front; the step left stays open behind it.
class SetupWizard : public QObject {
    Q_OBJECT
public:
    SetupWizard(Session& session, QMdiArea* area, QObject* parent = nullptr);

    // "设置向导": step 1, maximised.
    void start();
    // The file-open refresh: steps 2 and 3 that exist show paramText again (a step created later
    // fills itself before it is first shown).
    void refresh();

    WizardWelcomeStep* step1();
    WizardModeStep* step2();
    WizardGprsStep* step3();

    // The icon of every step, also of those created later.
    void setStepIcon(const QIcon& icon);

private:
    void adopt(QMdiSubWindow* step);
    void present(QMdiSubWindow* step);
    void forwardToStep2();
    void forwardToStep3();

    Session& session_;
    QPointer<QMdiArea> area_;
    QPointer<WizardWelcomeStep> step1_;
    QPointer<WizardModeStep> step2_;
    QPointer<WizardGprsStep> step3_;
    QIcon icon_;
};

}  // namespace kt83
