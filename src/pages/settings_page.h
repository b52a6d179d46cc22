#pragma once

#include <QHash>
#include <QMdiSubWindow>
#include <QPalette>
#include <QPointer>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

#include "protocol/registry.h"
#include "protocol/run_state.h"
#include "protocol/write_list.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kt83 {

class PageQuery;
class PageWrite;
class Sequence;
class Session;
class Timer;

// What sets one settings page apart from the others: caption, query state (the set state is the
// next even number) and its four messages.
struct PageTexts {
    QString caption;
    LinkState queryState;
    QString queryDone;
    QString queryFailed;
    QString setDone;
    QString setFailed;
};

// One slot a page shows, as the page declares it. The page base fills the control from the
// slot, queries the slot, checks the control's text by the slot's registry row, writes it and
// stores it, and gives its marked text to write-all. Table order is query and write order.
struct SlotBinding {
    int slot;
    // A QLineEdit, QComboBox or QCheckBox that holds the slot's text; nullptr when the page's own
    // rule fills and writes the slot (ownRule then goes without saying).
    QWidget* control = nullptr;
    // Whether the page shows and writes the slot as it stands; empty: always.
    std::function<bool()> inUse = {};
    // The page fills, writes and marks the slot itself (fillOwn, writeOwn, markedOwn); a line
    // edit is still checked by the slot's row.
    bool ownRule = false;
    // Filled also while not in use, so that the value is there when the page shows it.
    bool fillsHidden = false;
};

// The address fields of the application modes. Target address, address type and phone number
// share one place, so one group at most is shown: the one the mode uses.
struct AddressFields {
    QList<QWidget*> target;
    QList<QWidget*> smart;
    QList<QWidget*> phone;
    void show(ModeAddress uses) const;
};

// The query/set pattern shared by the five settings pages: fields filled from paramText and
// marked when changed, "查询" reads the page's parameters and "设置" writes them, one request at
// a time on the page's query and write sequences (Timer1/Timer2 for the query, Timer3/Timer4 for
// the set).
// A page only adds its controls, lists, encodings and rules.
class SettingsPage : public QMdiSubWindow {
    Q_OBJECT
public:
    // Fills every control from paramText (visibility follows), then clears the marks.
    void refreshFromTable();
    void clearMarks();
    // The ParamIds the query asks, in its order; clears the marks.
    QStringList makeQueryList();
    // Prepares the set's writes (pendingWrites), stores paramText and saves the current file.
    // False when a text the set would write is refused: the registry's refusal was shown, nothing
    // was stored and no write is pending.
    bool makeWriteList();
    // The writes the last makeWriteList prepared, in the order the set sends them.
    const WriteList& pendingWrites() const { return pendingWrites_; }

    // The three buttons: 查询, 设置, 帮助.
    void query();
    void set();
    void help();

    // Timer1..Timer4.
    Timer& timer(int number);
    LinkState queryState() const { return texts_.queryState; }
    LinkState setState() const { return setStateFor(texts_.queryState); }

    // The modified mark of a control.
    bool isMarked(const QWidget* control) const { return marks_.value(control, false); }
    bool anyMarked() const;
    void setMark(QWidget* control, bool marked);

    // Write-all: when the control that edits a slot carries its mark, the slot text it stands
    // for (table holds the slots as write-all has them so far). nullopt when it is not marked.
    std::optional<QString> markedSlotText(int slotNumber, const ParamTable& table);
    const QVector<SlotBinding>& bindings() const { return bindings_; }

protected:
    SettingsPage(Session& session, const PageTexts& texts, const char* objectName, QWidget* parent = nullptr);

    // Lays out the page's frame above the three buttons; called once by the page's constructor.
    void setBody(QWidget* frame);

    // The page's slots; called once by the page's constructor, after its controls exist.
    void bind(QVector<SlotBinding> bindings) { bindings_ = std::move(bindings); }
    // The slots the query asks, where that order is not the binding table's.
    void setQueryOrder(QVector<int> slotNumbers) { queryOrder_ = std::move(slotNumbers); }
    // The page's own rules for the slots it binds with ownRule or without a control.
    virtual void fillOwn(int slotNumber) { Q_UNUSED(slotNumber); }
    // Appends the slot's writes (appendWrite) and stores their texts.
    virtual void writeOwn(int slotNumber) { Q_UNUSED(slotNumber); }
    virtual std::optional<QString> markedOwn(int slotNumber, const ParamTable& table) {
        Q_UNUSED(slotNumber);
        Q_UNUSED(table);
        return std::nullopt;
    }
    // After every slot was filled (visibility that follows the values).
    virtual void afterFill() {}
    // Limits the set applies to the boxes before they are checked (clamping, defaults).
    virtual void prepareWrite() {}
    virtual void afterSetDone() {}

    void appendWrite(const QString& paramId, const QString& value);
    // What the set keeps in the slot once every write is checked; nothing is stored before.
    void storeAfterCheck(int slotNumber, const QString& text);
    // The text when the control carries its mark.
    std::optional<QString> ifMarked(const QWidget* control, const QString& text) const {
        return isMarked(control) ? std::optional<QString>(text) : std::nullopt;
    }
    QString& slot(int number);
    // A bound control's text: a box's text, a list's entry, a check box's "开启"/"关闭".
    static QString controlText(const QWidget* control);

    // Named controls, as the pages build them.
    static QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption);
    static QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption);
    QLineEdit* makeBox(QWidget* parent, const char* name);
    static QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items);

    // Marks follow user edits: a box on every change, a list or check box on every selection.
    void watch(QLineEdit* box);
    void watch(QComboBox* list, std::function<void()> onClick = {});
    void watch(QCheckBox* box, std::function<void()> onClick = {});
    // Option buttons run their click handler when selected, also when selected again by the program.
    void onSelected(QRadioButton* option, std::function<void()> onClick);
    void select(QRadioButton* option);
    // Selects a list entry by its text; a text the list does not hold keeps the selection.
    static void selectText(QComboBox* list, const QString& text);

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    Session& session_;

private:
    void fill();
    QStringList queryIds() const;
    void buildWriteList();
    static bool inUse(const SlotBinding& binding) { return !binding.inUse || binding.inUse(); }
    static bool generic(const SlotBinding& binding) { return binding.control && !binding.ownRule; }
    void onActivating();
    void onBusyChanged(bool busy);

    PageTexts texts_;
    QVector<SlotBinding> bindings_;
    QVector<int> queryOrder_;
    WriteList pendingWrites_;
    QVector<QPair<int, QString>> pendingStores_;  // slot, text: kept when the set is not refused
    PageQuery* query_ = nullptr;
    PageWrite* write_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* queryButton_ = nullptr;
    QHash<const QWidget*, bool> marks_;
    QHash<const QWidget*, QPalette> plain_;
    QHash<QRadioButton*, std::function<void()>> optionHandlers_;
    // Set when another child window was activated or the page hidden: coming back refreshes it.
    bool left_ = true;
    bool watchingArea_ = false;
};

}  // namespace kt83
