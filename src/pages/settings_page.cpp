/*
 * Carries the fill, query and set cycle that the settings pages share, driven by the table of slot
 * bindings each page supplies. Values live in the session's paramText: a query ends by filling the
 * controls from it, and a set collects texts from the controls, checks them all, stores them and
 * then sends them. Change signals mark controls red, including changes made by the program, so a
 * fill has to be followed by clearing the marks. A page's constructor must create its controls,
 * then call bind and setBody.
 */
#include "pages/settings_page.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "console/gb2312.h"
#include "link/request_loop.h"
#include "link/sequences.h"
#include "link/session.h"
#include "platform/twips.h"
#include "protocol/frame.h"
#include "protocol/registry.h"
#include "protocol/write_all_list.h"

namespace kt83 {
namespace {

const QColor kMarkColour(255, 0, 0);
constexpr int kPageWidth = Px(11775);
constexpr int kPageHeight = Px(7500);
constexpr int kButtonWidth = Px(1215);
constexpr int kButtonGap = Px(600);

}  // namespace

// Sets the visibility of all three groups on each call, so the previous mode's fields disappear
// without being remembered. A mode without an address matches no group and hides them all.
void AddressFields::show(ModeAddress uses) const {
    for (QWidget* w : target) w->setVisible(uses == ModeAddress::Target);
    for (QWidget* w : smart) w->setVisible(uses == ModeAddress::Smart);
    for (QWidget* w : phone) w->setVisible(uses == ModeAddress::PhoneNumber);
}

SettingsPage::SettingsPage(Session& session, const PageTexts& texts, const char* objectName, QWidget* parent)
    : QMdiSubWindow(parent), session_(session), texts_(texts) {
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(texts_.caption);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(kPageWidth, kPageHeight);

    query_ = session_.client.pageQuery(queryState(), this);
    KeepValuesIn(*query_, session_.state);
    connect(query_, &Sequence::finished, this, [this] {
        refreshFromTable();
        session_.prompts.message(texts_.queryDone);
    });
    connect(query_, &Sequence::failed, this, [this] { session_.prompts.message(texts_.queryFailed); });
    // A late answer after a failure goes on with the next parameter, as the page's users know it.
    connect(query_, &Sequence::lateAnswer, query_, &Sequence::resumeAfter);
    write_ = session_.client.pageWrite(queryState(), this);
    connect(write_, &Sequence::finished, this, [this] {
        session_.prompts.message(texts_.setDone);
        afterSetDone();
    });
    connect(write_, &Sequence::failed, this, [this] { session_.prompts.message(texts_.setFailed); });
    connect(write_, &Sequence::lateAnswer, write_, &Sequence::resumeAfter);
    // Connected before setBody has created the buttons, which is why onBusyChanged tests them for
    // null.
    connect(&session_.sequences, &SequenceMonitor::busyChanged, this, &SettingsPage::onBusyChanged);
    connect(this, &QMdiSubWindow::aboutToActivate, this, &SettingsPage::onActivating);
}

void SettingsPage::setBody(QWidget* frame) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(frame, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    setButton_ = new QPushButton(QStringLiteral("设置"), page);
    setButton_->setObjectName(QStringLiteral("Command3"));
    queryButton_ = new QPushButton(QStringLiteral("查询"), page);
    queryButton_->setObjectName(QStringLiteral("Command2"));
    auto* helpButton = new QPushButton(QStringLiteral("帮助"), page);
    helpButton->setObjectName(QStringLiteral("Command1"));
    for (QPushButton* b : {setButton_, queryButton_, helpButton}) {
        b->setMinimumWidth(kButtonWidth);
        buttons->addWidget(b);
        buttons->addSpacing(kButtonGap);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    setWidget(page);
    connect(setButton_, &QPushButton::clicked, this, &SettingsPage::set);
    connect(queryButton_, &QPushButton::clicked, this, &SettingsPage::query);
    connect(helpButton, &QPushButton::clicked, this, &SettingsPage::help);
    // busyChanged reports changes only, so a page built while a sequence runs has to ask for the
    // current state once.
    onBusyChanged(session_.sequences.busy());
}

QGroupBox* SettingsPage::makeFrame(QWidget* parent, const char* name, const QString& caption) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(name));
    return frame;
}

QLabel* SettingsPage::makeLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The box is watched from the start, so texts set by the page's constructor mark it too.
QLineEdit* SettingsPage::makeBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    watch(box);
    return box;
}

// Unlike makeBox this does not watch the control; the page calls watch itself once the entries are
// in, and may pass a handler.
QComboBox* SettingsPage::makeList(QWidget* parent, const char* name, const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);
    list->addItems(items);
    return list;
}

// --- marks -------------------------------------------------------------------------------------

void SettingsPage::setMark(QWidget* control, bool marked) {
    // The palette is remembered before the first change, so that clearing a mark brings back the
    // control's own colours and not a default.
    if (!plain_.contains(control)) plain_.insert(control, control->palette());
    marks_[control] = marked;
    QPalette palette = plain_.value(control);
    if (marked) {
        // Qt draws text with different roles depending on the kind of control, so all three are
        // coloured to cover boxes, lists and buttons alike.
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            palette.setColor(role, kMarkColour);
    }
    control->setPalette(palette);
}

bool SettingsPage::anyMarked() const {
    for (auto it = marks_.cbegin(); it != marks_.cend(); ++it) {
        if (it.value()) return true;
    }
    return false;
}

void SettingsPage::clearMarks() {
    for (auto it = marks_.begin(); it != marks_.end(); ++it) {
        // setMark writes to a key that already exists, so the hash does not grow while it is being
        // walked.
        if (it.value()) setMark(const_cast<QWidget*>(it.key()), false);
    }
}

void SettingsPage::watch(QLineEdit* box) {
    box->setAlignment(Qt::AlignCenter);
    marks_.insert(box, false);
    connect(box, &QLineEdit::textChanged, this, [this, box] { setMark(box, true); });
}

void SettingsPage::watch(QComboBox* list, std::function<void()> onClick) {
    marks_.insert(list, false);
    connect(list, &QComboBox::currentIndexChanged, this, [this, list, onClick = std::move(onClick)] {
        // The handler runs before the mark is set, so the list ends up marked whatever the handler
        // did to the marks.
        if (onClick) onClick();
        setMark(list, true);
    });
}

void SettingsPage::watch(QCheckBox* box, std::function<void()> onClick) {
    marks_.insert(box, false);
    connect(box, &QCheckBox::toggled, this, [this, box, onClick = std::move(onClick)] {
        if (onClick) onClick();
        setMark(box, true);
    });
}

void SettingsPage::onSelected(QRadioButton* option, std::function<void()> onClick) {
    marks_.insert(option, false);
    // The handler is copied into the hash first; the connection below moves it away, and the
    // reverse order would store an empty function.
    optionHandlers_.insert(option, onClick);
    connect(option, &QRadioButton::toggled, this, [onClick = std::move(onClick)](bool checked) {
        // An exclusive group toggles two buttons per selection; the one being switched off must
        // not run its handler.
        if (checked) onClick();
    });
}

// Checking an unchecked option runs the handler through its toggled signal. An option that is
// already checked emits nothing, so the handler is called directly; either way it runs once.
void SettingsPage::select(QRadioButton* option) {
    if (!option->isChecked()) {
        option->setChecked(true);
        return;
    }
    const auto handler = optionHandlers_.value(option);
    if (handler) handler();
}

void SettingsPage::selectText(QComboBox* list, const QString& text) {
    // findText compares the whole text with case and returns -1 when nothing matches.
    const int index = list->findText(text);
    if (index >= 0) list->setCurrentIndex(index);
}

// --- page operations ---------------------------------------------------------------------------

QString& SettingsPage::slot(int number) { return session_.state.paramText[number]; }

QString SettingsPage::controlText(const QWidget* control) {
    if (const auto* box = qobject_cast<const QLineEdit*>(control)) return box->text();
    if (const auto* list = qobject_cast<const QComboBox*>(control)) return list->currentText();
    if (const auto* check = qobject_cast<const QCheckBox*>(control)) return check->isChecked() ? kOn : kOff;
    return QString();
}

void SettingsPage::fill() {
    for (const SlotBinding& b : bindings_) {
        // inUse is asked at the moment its row is reached, so a row that depends on another
        // control has to come after the row that fills that control.
        if (!b.fillsHidden && !inUse(b)) continue;
        if (!generic(b)) {
            fillOwn(b.slot);
            continue;
        }
        const QString& text = slot(b.slot);
        if (auto* box = qobject_cast<QLineEdit*>(b.control)) {
            box->setText(text);
        } else if (auto* list = qobject_cast<QComboBox*>(b.control)) {
            selectText(list, text);
        } else if (auto* check = qobject_cast<QCheckBox*>(b.control)) {
            // Any text other than kOn, an empty one included, unticks the box.
            check->setChecked(text == kOn);
        }
    }
    afterFill();
}

// A query order set by the page replaces the binding table completely: a slot left out of it is
// not asked. inUse plays no part, so slots of hidden controls are queried as well.
QStringList SettingsPage::queryIds() const {
    QStringList ids;
    if (!queryOrder_.isEmpty()) {
        for (int slotNumber : queryOrder_) ids << ParamIdOf(slotNumber);
        return ids;
    }
    for (const SlotBinding& b : bindings_) ids << ParamIdOf(b.slot);
    return ids;
}

// Collects two lists in parallel: the writes to check and send, and the texts to store afterwards.
// Slots not in use or not writable in the registry enter neither.
void SettingsPage::buildWriteList() {
    for (const SlotBinding& b : bindings_) {
        if (!inUse(b) || !RowOfSlot(b.slot).writable) continue;
        if (!generic(b)) {
            writeOwn(b.slot);
            continue;
        }
        const QString text = controlText(b.control);
        appendWrite(ParamIdOf(b.slot), text);
        storeAfterCheck(b.slot, text);
    }
}

// The first binding of the slot decides. An unbound slot and an unmarked control both give
// nullopt, so the caller cannot tell them apart.
std::optional<QString> SettingsPage::markedSlotText(int slotNumber, const ParamTable& table) {
    for (const SlotBinding& b : bindings_) {
        if (b.slot != slotNumber) continue;
        if (!generic(b)) return markedOwn(slotNumber, table);
        return ifMarked(b.control, controlText(b.control));
    }
    return std::nullopt;
}

// Filling fires the change signals and marks what changed, so the marks can only be cleared
// afterwards.
void SettingsPage::refreshFromTable() {
    fill();
    clearMarks();
}

QStringList SettingsPage::makeQueryList() {
    clearMarks();
    return queryIds();
}

void SettingsPage::appendWrite(const QString& paramId, const QString& value) { pendingWrites_.append(paramId, value); }

void SettingsPage::storeAfterCheck(int slotNumber, const QString& text) { pendingStores_.append({slotNumber, text}); }

bool SettingsPage::makeWriteList() {
    // Runs before the boxes' texts are remembered, so its adjustments are part of what a refusal
    // restores.
    prepareWrite();
    RunState& st = session_.state;
    pendingWrites_ = {};
    pendingStores_.clear();
    // A page's own rule may fill a box as it writes it (an empty domain name goes out as a
    // blank): a refused set leaves the boxes as the user left them.
    QHash<QLineEdit*, QString> typed;
    for (QLineEdit* box : findChildren<QLineEdit*>()) typed.insert(box, box->text());
    buildWriteList();
    // Taking the list out leaves pendingStores_ empty on both ways out, so a refused set cannot
    // leak texts into the next one.
    const QVector<QPair<int, QString>> stores = std::exchange(pendingStores_, {});
    if (const QString refusal = pendingWrites_.firstRefusal(); !refusal.isEmpty()) {
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            // setText moves the cursor and drops the undo history, so boxes that still hold their
            // text are left alone.
            if (it.key()->text() != it.value()) it.key()->setText(it.value());
        }
        pendingWrites_ = {};
        session_.prompts.message(refusal);
        return false;
    }
    // Storing starts after the whole list has passed. If the third of five texts is refused, the
    // first two are not in the table either.
    for (const auto& [slotNumber, text] : stores) st.paramText[slotNumber] = text;
    if (!st.paramFilePath.isEmpty() && session_.saveCommand) session_.saveCommand();
    clearMarks();
    return true;
}

void SettingsPage::query() {
    query_->setParamIds(makeQueryList());
    query_->start();
}

// With the port closed the set still stores the texts and saves the current file; just the sending
// is left out.
void SettingsPage::set() {
    if (!makeWriteList()) return;
    if (!session_.port.isOpen()) return;
    write_->setEntries(pendingWrites_);
    write_->start();
}

void SettingsPage::help() { session_.prompts.message(QStringLiteral("功能未添加，请等待下一版本软件！")); }

// 1 and 2 are the query's send and timeout timers, 3 is the set's send timer, and any other number
// gives the set's timeout timer.
Timer& SettingsPage::timer(int number) {
    switch (number) {
        case 1:
            return query_->loop().sendTimer();
        case 2:
            return query_->loop().timeoutTimer();
        case 3:
            return write_->loop().sendTimer();
        default:
            return write_->loop().timeoutTimer();
    }
}

void SettingsPage::onBusyChanged(bool busy) {
    if (setButton_) setButton_->setEnabled(!busy);
    if (queryButton_) queryButton_->setEnabled(!busy);
}

// --- window ------------------------------------------------------------------------------------

void SettingsPage::onActivating() {
    // A message box deactivates the whole frame for a moment; only coming back from another child
    // window (or from hidden) refreshes the page.
    if (!left_) return;
    // The flag starts out true, so the first activation fills the page as well. It is reset here
    // so that later activations without leaving the page keep the user's unsaved edits.
    left_ = false;
    refreshFromTable();
}

void SettingsPage::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    // The area is known only once the page has been added to one, so the connection waits for a
    // show event. The flag keeps repeated shows from connecting again.
    if (watchingArea_ || !mdiArea()) return;
    watchingArea_ = true;
    connect(mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
        // A null window means that no child is active, which does not count as leaving the page.
        if (active && active != this) left_ = true;
    });
}

void SettingsPage::hideEvent(QHideEvent* event) {
    QMdiSubWindow::hideEvent(event);
    left_ = true;
}

void SettingsPage::closeEvent(QCloseEvent* event) {
    // The page lives for the whole run; closing only hides it.
    event->ignore();
    // Hiding raises hideEvent, which sets left_, so a reopened page is refreshed from the table.
    hide();
}

}  // namespace kt83
