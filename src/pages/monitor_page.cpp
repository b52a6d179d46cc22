/*
 * Shows the link's frames in a filtered table and lets the user pause, clear, copy or save them.
 * Frames go from the serial link to log_ and through filter_ to table_; copying and saving map the
 * filtered rows back to log_ for their trace lines. The log is attached to the link when the page
 * is shown unpaused, and detached on a pause, on closing and on destruction, all through listen.
 * Closing only hides the page, so rows, filter and pause state are still there when it is shown
 * again.
 */
#include "pages/monitor_page.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "link/session.h"
#include "pages/frame_log_model.h"
#include "platform/file_dialogs.h"
#include "platform/twips.h"

namespace kt83 {
namespace {

const QString kSaveFailed = QStringLiteral("文件保存失败！");
// The size of the test page, whose place it shares, in twips.
constexpr int kWidthTwips = 11775;
constexpr int kHeightTwips = 7500;
constexpr int kParamIdLength = 6;
constexpr int kFilterGapTwips = 300;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

}  // namespace

MonitorPage::MonitorPage(Session& session, FileDialogs* dialogs, QWidget* parent)
    : QMdiSubWindow(parent), session_(session), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FormMonitor"));
    setWindowTitle(QStringLiteral("通信监视"));
    resize(Px(kWidthTwips), Px(kHeightTwips));

    log_ = new FrameLogModel(FrameLogModel::kDefaultCapacity, this);
    filter_ = new FrameFilter(this);
    filter_->setSourceModel(log_);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* tools = new QHBoxLayout;
    pause_ = makeButton(page, "monitorPause", QStringLiteral("暂停"));
    pause_->setCheckable(true);
    auto* clear = makeButton(page, "monitorClear", QStringLiteral("清除"));
    auto* copy = makeButton(page, "monitorCopy", QStringLiteral("复制"));
    auto* save = makeButton(page, "monitorSave", QStringLiteral("保存日志"));
    paramFilter_ = new QLineEdit(page);
    paramFilter_->setObjectName(QStringLiteral("monitorParamFilter"));
    paramFilter_->setPlaceholderText(QStringLiteral("参数编号"));
    paramFilter_->setMaxLength(kParamIdLength);
    directions_ = new QComboBox(page);
    directions_->setObjectName(QStringLiteral("monitorDirection"));
    directions_->addItems({QStringLiteral("全部"), QStringLiteral("发"), QStringLiteral("收")});
    tools->addWidget(pause_);
    tools->addWidget(clear);
    tools->addSpacing(Px(kFilterGapTwips));
    tools->addWidget(new QLabel(QStringLiteral("筛选："), page));
    tools->addWidget(paramFilter_);
    tools->addWidget(directions_);
    tools->addStretch(1);
    tools->addWidget(copy);
    tools->addWidget(save);
    column->addLayout(tools);

    table_ = new QTableView(page);
    table_->setObjectName(QStringLiteral("monitorTable"));
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Rows of one height need no measuring: the view stays quick with thousands of them.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Indexed by FrameLogModel::Column, so a new column needs its width at the same position; a
    // missing one would be 0. The last column stretches to fill the table.
    const int widths[FrameLogModel::ColumnCount] = {70, 40, 330, 70, 110, 45, 140, 150};
    for (int c = 0; c < FrameLogModel::ColumnCount; ++c) table_->setColumnWidth(c, widths[c]);
    column->addWidget(table_, 1);
    setWidget(page);

    connect(pause_, &QPushButton::toggled, this, &MonitorPage::setPaused);
    connect(clear, &QPushButton::clicked, log_, &FrameLogModel::clear);
    connect(copy, &QPushButton::clicked, this, &MonitorPage::copySelection);
    connect(save, &QPushButton::clicked, this, [this] { saveLog(); });
    connect(paramFilter_, &QLineEdit::textChanged, filter_, &FrameFilter::setParamId);
    // The list's order must match FrameFilter::Directions: index 0 is Both, 1 is Sent, 2 is
    // Received.
    connect(directions_, &QComboBox::currentIndexChanged, this,
            [this](int index) { filter_->setDirections(static_cast<FrameFilter::Directions>(index)); });
    // New rows at the bottom stay in sight while the view is at the bottom.
    connect(log_, &QAbstractItemModel::rowsInserted, this, [this] {
        // A pause or a selection stops the scrolling, so rows being read or picked for copying
        // stay put. The filter was connected to log_ earlier, so it has already taken in the new
        // rows when this runs.
        if (!pause_->isChecked() && table_->selectionModel()->selectedRows().isEmpty()) table_->scrollToBottom();
    });
}

// The link holds a plain pointer to log_, which dies with this page, so it must be withdrawn
// first. The session has to outlive the page.
MonitorPage::~MonitorPage() { listen(false); }

void MonitorPage::listen(bool on) {
    SerialLink& link = session_.link;
    if (on) {
        link.setListener(log_);
    } else if (link.listener() == log_) {
        link.setListener(nullptr);
    }
}

void MonitorPage::setPaused(bool paused) {
    // For callers other than the button. setChecked enters this method again through toggled, but
    // then the states agree and it goes no deeper.
    if (pause_->isChecked() != paused) pause_->setChecked(paused);
    // A paused monitor takes nothing: the line runs as if it were closed.
    listen(!paused && isVisible());
}

void MonitorPage::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    listen(!pause_->isChecked());
}

void MonitorPage::closeEvent(QCloseEvent* event) {
    // The page keeps its rows for the whole run; closing stops listening and hides it.
    event->ignore();
    listen(false);
    hide();
}

QStringList MonitorPage::linesOf(const QList<int>& proxyRows) const {
    QStringList lines;
    for (int proxyRow : proxyRows) {
        // A proxy row number means nothing to the log once a filter is set, so it is mapped back.
        // The line is made from the stored row, not from the cell text, which is cut at 64 bytes.
        const QModelIndex source = filter_->mapToSource(filter_->index(proxyRow, 0));
        lines << TraceLine(log_->frameRow(source.row()));
    }
    return lines;
}

QStringList MonitorPage::shownLines() const {
    QList<int> rows;
    for (int r = 0; r < filter_->rowCount(); ++r) rows << r;
    return linesOf(rows);
}

QStringList MonitorPage::selectedLines() const {
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows << index.row();
    // The selection comes in no promised order: rows picked as 7, 3, 5 are copied as 3, 5, 7,
    // oldest first.
    std::sort(rows.begin(), rows.end());
    return linesOf(rows);
}

void MonitorPage::copySelection() {
    const QStringList lines = selectedLines();
    // With nothing selected the clipboard keeps its content.
    if (lines.isEmpty()) return;
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Saves the rows the filter lets through, not the whole log. False means no dialogs, a cancelled
// dialog or a failure, and only a failure shows a message.
bool MonitorPage::saveLog() {
    if (!dialogs_) return false;
    const std::optional<QString> path = dialogs_->saveFileName(
        QStringLiteral("保存为文本文件"), QStringLiteral("文本文件(*.txt)"), QStringLiteral("通信监视.txt"));
    if (!path) return false;
    QString text;
    for (const QString& line : shownLines()) text += line + QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    QSaveFile file(*path);
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an existing
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        session_.prompts.message(kSaveFailed);
        return false;
    }
    return true;
}

}  // namespace kt83
