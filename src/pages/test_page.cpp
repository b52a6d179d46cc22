#include "pages/test_page.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <initializer_list>
#include <limits>

#include "link/session.h"
#include "platform/file_dialogs.h"
#include "platform/twips.h"
#include "protocol/names.h"
#include "protocol/run_state.h"

namespace kt83 {
namespace {

const QString kReminderTitle = QStringLiteral("温馨提示");
const QString kSaveFailed = QStringLiteral("文件保存失败！");

// A field as wide as a number of digits in its own font, so the rows fit at any font size.
class DigitsField : public QLineEdit {
public:
    DigitsField(const QString& text, int digits, QWidget* parent) : QLineEdit(text, parent), digits_(digits) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The line edit's own hint, with room for the digits in place of its usual seventeen x's.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        QSize hint = QLineEdit::sizeHint();
        hint.rwidth() += metrics.horizontalAdvance(QString(digits_, QLatin1Char('0'))) + kCursorRoom -
                         kHintCharacters * metrics.horizontalAdvance(QLatin1Char('x'));
        return hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int kCursorRoom = 4;
    static constexpr int kHintCharacters = 17;
    int digits_;
};

// Addresses run to 65535; a phone number has 11 digits, one more when its first byte has two.
constexpr int kAddressDigits = 5;
constexpr int kPhoneDigits = 12;
constexpr int kAddressMaxLength = 5;
constexpr int kPhoneMaxLength = 11;
// A line edit's own limit, as good as none.
constexpr int kLineEditMaxLength = 32767;

constexpr int kPageWidth = Px(11775);
constexpr int kPageHeight = Px(7500);
constexpr int kKindListWidth = Px(1695);
constexpr int kButtonWidth = Px(1215);
// Between the passive address, the shared place and the list.
constexpr int kFieldGap = Px(150);

QLineEdit* makeField(QWidget* parent, const char* name, const QString& text, int maxLength, int digits) {
    auto* field = new DigitsField(text, digits, parent);
    field->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0) field->setMaxLength(maxLength);
    field->setAlignment(Qt::AlignCenter);
    return field;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A label that another label may cover in the same place: while the cover is visible this one
// paints nothing, so the two captions never show through each other.
class CoveredLabel : public QLabel {
public:
    CoveredLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}
    void setCover(const QWidget* cover) { cover_ = cover; }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (cover_ && cover_->isVisible()) return;
        QLabel::paintEvent(event);
    }

private:
    const QWidget* cover_ = nullptr;
};

}  // namespace

TestPage::TestPage(Session& session, FileDialogs* dialogs, QWidget* parent)
    : QMdiSubWindow(parent), session_(session), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("测试界面"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    resize(kPageWidth, kPageHeight);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(buildLog(), 1);
    send_ = buildArea(
        {"Frame2", "Option1", "Label1", "Text8", "Label5", "Text6", "Label2", "Text4", "Combo1", "Text2", "Command1"},
        QStringLiteral("数据发送"), QStringLiteral("发送数据"));
    receive_ = buildArea(
        {"Frame3", "Option2", "Label6", "Text9", "Label4", "Text7", "Label3", "Text5", "Combo2", "Text3", "Command3"},
        QStringLiteral("数据接收"), QStringLiteral("接收数据"));
    // The receive area only shows what a reception carried.
    receive_.phoneField->setReadOnly(true);
    receive_.phoneField->setMaxLength(kLineEditMaxLength);  // a phone text may come with a two-digit first byte
    receive_.data->setReadOnly(true);
    // The data buffer, not the field, limits what one send may carry (30001 bytes as hex with blanks).
    send_.data->setMaxLength(std::numeric_limits<int>::max());
    column->addWidget(send_.frame);
    column->addWidget(receive_.frame);
    setWidget(page);

    connect(send_.button, &QPushButton::clicked, this, &TestPage::sendData);
    connect(receive_.button, &QPushButton::clicked, this, &TestPage::receiveData);
    connect(this, &QMdiSubWindow::aboutToActivate, this, &TestPage::remindPowerCycle);
    layOut();
    connect(&session_.dispatcher, &Dispatcher::consoleReceived, this, &TestPage::onConsoleReceived);
}

TestPage::~TestPage() = default;

QGroupBox* TestPage::buildLog() {
    auto* frame = new QGroupBox(QStringLiteral("数据显示区（HEX）"));
    frame->setObjectName(QStringLiteral("Frame4"));
    logView_ = new QPlainTextEdit(frame);
    logView_->setObjectName(QStringLiteral("Text1"));
    logView_->setReadOnly(true);
    logView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView_->setContextMenuPolicy(Qt::CustomContextMenu);
    logView_->viewport()->installEventFilter(this);
    connect(logView_, &QWidget::customContextMenuRequested, this, &TestPage::showLogMenu);
    saveAction_ = new QAction(QStringLiteral("保存为文本文件"), this);
    saveAction_->setObjectName(QStringLiteral("saveLog"));
    connect(saveAction_, &QAction::triggered, this, [this] { saveLog(); });
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(logView_);
    return frame;
}

TestPage::Area TestPage::buildArea(const Names& n, const QString& caption, const QString& buttonText) {
    Area a;
    a.frame = new QGroupBox(caption);
    a.frame->setObjectName(QString::fromLatin1(n.frame));
    a.forms = new QButtonGroup(a.frame);
    auto* options = new QHBoxLayout;
    const QStringList forms = {QStringLiteral("HEX"), QStringLiteral("ANSI"), QStringLiteral("Unicode")};
    for (int i = 0; i < forms.size(); ++i) {
        auto* option = new QRadioButton(forms[i], a.frame);
        option->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(n.option)).arg(i));
        a.forms->addButton(option, i);
        options->addWidget(option);
    }
    a.forms->button(0)->setChecked(true);

    a.passiveLabel = makeLabel(a.frame, n.passiveLabel, QStringLiteral("被动地址："));
    a.passiveField = makeField(a.frame, n.passiveField, QStringLiteral("1"), kAddressMaxLength, kAddressDigits);
    // Created before the identity address, so that the identity address lies on top where the
    // layout shows both (no mode read yet).
    auto* phoneLabel = new CoveredLabel(QStringLiteral("手机号："), a.frame);
    phoneLabel->setObjectName(QString::fromLatin1(n.phoneLabel));
    a.phoneLabel = phoneLabel;
    a.phoneField = makeField(a.frame, n.phoneField, QString(), kPhoneMaxLength, kPhoneDigits);
    a.identityLabel = makeLabel(a.frame, n.identityLabel, QStringLiteral("身份地址："));
    phoneLabel->setCover(a.identityLabel);
    a.identityField = makeField(a.frame, n.identityField, QStringLiteral("1"), kAddressMaxLength, kPhoneDigits);
    a.kinds = new QComboBox(a.frame);
    a.kinds->setObjectName(QString::fromLatin1(n.list));
    a.kinds->setMinimumWidth(kKindListWidth);
    a.data = new QLineEdit(a.frame);
    a.data->setObjectName(QString::fromLatin1(n.data));
    a.button = new QPushButton(buttonText, a.frame);
    a.button->setObjectName(QString::fromLatin1(n.button));
    a.button->setMinimumWidth(kButtonWidth);

    // Phone number and identity address share one place: both labels in one cell, both fields in
    // the next. The place keeps its size while either is hidden, so choosing a kind moves nothing.
    auto* place = new QGridLayout;
    place->setContentsMargins(0, 0, 0, 0);
    for (QLabel* label : {a.phoneLabel, a.identityLabel}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place->addWidget(label, 0, 0);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{a.phoneLabel, a.identityLabel, a.phoneField, a.identityField}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    place->addWidget(a.phoneField, 0, 1);
    place->addWidget(a.identityField, 0, 1);

    // Options left, passive address in the middle, the shared place right of it and the list
    // after it; below, the wide data field with the button at the far right. The button sits with
    // the data rather than on the first row, which would not fit the window at larger fonts.
    auto* row = new QHBoxLayout;
    row->addLayout(options);
    row->addStretch(1);
    row->addWidget(a.passiveLabel);
    row->addWidget(a.passiveField);
    row->addSpacing(kFieldGap);
    row->addLayout(place);
    row->addSpacing(kFieldGap);
    row->addWidget(a.kinds);
    auto* dataRow = new QHBoxLayout;
    dataRow->addWidget(a.data, 1);
    dataRow->addWidget(a.button);
    auto* layout = new QVBoxLayout(a.frame);
    layout->addLayout(row);
    layout->addLayout(dataRow);

    return a;
}

// The layout of the slots as they are when the page is created; later changes of the mode only
// change the envelopes.
void TestPage::layOut() {
    const ModeLayout layout = LayoutForMode(mode());
    for (Area* a : {&send_, &receive_}) {
        a->kinds->addItems(layout.kinds);
        a->kinds->setVisible(layout.listsShown);
        a->phoneLabel->setVisible(layout.phoneShown);
        a->phoneField->setVisible(layout.phoneShown);
        a->identityLabel->setVisible(layout.identityShown);
        a->identityField->setVisible(layout.identityShown);
        a->passiveLabel->setVisible(passive());
        a->passiveField->setVisible(passive());
    }
    // A selection, by the user or by the program, shows the fields of the chosen kind.
    connect(send_.kinds, &QComboBox::currentTextChanged, this, [this] { applyKind(send_); });
    connect(receive_.kinds, &QComboBox::currentTextChanged, this, [this] { applyKind(receive_); });
    for (Area* a : {&send_, &receive_}) {
        if (a->kinds->count() > 0) {
            a->kinds->setCurrentIndex(0);
            applyKind(*a);
        }
    }
}

void TestPage::applyKind(const Area& area) {
    const std::optional<KindFields> fields = FieldsForKind(area.kinds->currentText());
    if (!fields) return;
    area.phoneLabel->setVisible(fields->phoneShown);
    area.phoneField->setVisible(fields->phoneShown);
    area.identityLabel->setVisible(fields->identityShown);
    area.identityField->setVisible(fields->identityShown);
}

bool TestPage::passive() const { return session_.state.paramText[slot::PassiveMode] == kOn; }

QString TestPage::mode() const { return session_.state.paramText[slot::AppMode]; }

DataForm TestPage::formOf(const Area& area) {
    switch (area.forms->checkedId()) {
        case 1:
            return DataForm::Ansi;
        case 2:
            return DataForm::Unicode;
        default:
            return DataForm::Hex;
    }
}

// --- activation -------------------------------------------------------------------------------

void TestPage::remindPowerCycle() {
    if (!session_.state.paramChanged) return;
    // Cleared first: the boxes deactivate the window, and coming back must not remind again.
    session_.state.paramChanged = false;
    session_.prompts.message(QStringLiteral("您修改了参数，需要给模块重新上电！。"), kReminderTitle);
    session_.prompts.message(QStringLiteral("模块WEB红色灯亮后再点击确定，谢谢！。"), kReminderTitle);
}

// --- send and receive ---------------------------------------------------------------------------

void TestPage::sendData() {
    const SendOutcome data = SendDataBytes(send_.data->text(), formOf(send_));
    if (!data.ok()) {
        session_.prompts.message(data.failure);
        return;
    }
    EnvelopeFields fields;
    fields.passive = passive();
    fields.passiveAddress = send_.passiveField->text();
    fields.mode = mode();
    fields.kind = send_.kinds->currentText();
    fields.identityAddress = send_.identityField->text();
    fields.phone = send_.phoneField->text();
    const SendOutcome frame = session_.client.sendUserData(fields, data.bytes);
    if (!frame.ok()) {
        session_.prompts.message(frame.failure);
        return;
    }
    // Nothing to send was sent; a frame is logged even when the port is closed.
    if (frame.bytes.isEmpty()) return;
    addLogLine(QStringLiteral("发送("), frame.bytes);
}

void TestPage::receiveData() {
    if (!passive()) return;
    if (!session_.client.requestUserData(receive_.passiveField->text())) session_.prompts.message(kSendFailed);
}

void TestPage::onConsoleReceived(const QByteArray& rx) {
    if (rx.isEmpty()) return;
    addLogLine(QStringLiteral("接收("), rx);
    const ReceivedFields fields = UnwrapReception(rx, passive(), mode());
    if (fields.passiveAddress) receive_.passiveField->setText(QString::number(*fields.passiveAddress));
    if (fields.identityAddress) receive_.identityField->setText(QString::number(*fields.identityAddress));
    if (fields.kind) {
        // A kind the list does not hold (it was laid out for another mode) leaves it as it is.
        const int index = receive_.kinds->findText(*fields.kind);
        if (index >= 0) receive_.kinds->setCurrentIndex(index);
    }
    if (fields.phone) receive_.phoneField->setText(*fields.phone);
    if (fields.data) receive_.data->setText(ReceivedDataText(*fields.data, formOf(receive_)));
}

// --- log ----------------------------------------------------------------------------------------

QString TestPage::timeOfDayText(const QTime& time) {
    // The long format may carry a time zone ("t"); a log line only wants the clock.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(time, format.simplified());
}

void TestPage::addLogLine(const QString& head, const QByteArray& frame) {
    PrependLogLine(log_, head + timeOfDayText(QTime::currentTime()) + QStringLiteral(")：") + SpacedHex(frame));
    showLog();
}

void TestPage::showLog() { logView_->setPlainText(log_); }

void TestPage::clearLog() {
    log_.clear();
    showLog();
}

bool TestPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == logView_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        clearLog();
        return true;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void TestPage::showLogMenu(const QPoint& pos) {
    QMenu* menu = logView_->createStandardContextMenu(pos);
    if (dialogs_) {
        menu->addSeparator();
        menu->addAction(saveAction_);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(logView_->viewport()->mapToGlobal(pos));
}

bool TestPage::saveLog() {
    if (!dialogs_) return false;
    const std::optional<QString> path = dialogs_->saveFileName(
        QStringLiteral("保存为文本文件"), QStringLiteral("文本文件(*.txt)"), QStringLiteral("测试记录.txt"));
    if (!path) return false;
    QSaveFile file(*path);
    const QByteArray text = log_.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        session_.prompts.message(kSaveFailed);
        return false;
    }
    return true;
}

}  // namespace kt83
