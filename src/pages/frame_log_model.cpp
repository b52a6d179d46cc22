/*
 * Keeps the monitor's frames in a bounded ring and narrows them for the view. frameSeen queues raw
 * frames and starts a timer; flush decodes the queue, drops the oldest rows if room is short and
 * appends the new ones. Rows are counted from the oldest, and physical turns such a row into a
 * ring index through head_. The filter reads decoded rows straight from the model, not through
 * data.
 */
#include "pages/frame_log_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

namespace kt83 {
namespace {

// A cell shows the head of a long frame: laying out a thousand bytes of hex for every paint
// would stall the event loop under a stream of user data. Copy and the log keep every byte.
constexpr int kShownBytes = 64;
// An invalid reception: dark red on light red.
constexpr QRgb kInvalidBackground = 0xFFE0E0;
constexpr QRgb kInvalidText = 0xA00000;

// A frame of 64 bytes shows whole; one of 65 shows its first 64 and the total 65.
QString shownHex(const QByteArray& bytes) {
    if (bytes.size() <= kShownBytes) return HexText(bytes);
    return HexText(bytes.left(kShownBytes)) + QStringLiteral(" …（共%1字节）").arg(bytes.size());
}

}  // namespace

FrameLogModel::FrameLogModel(int capacity, QObject* parent)
    : QAbstractTableModel(parent), capacity_(std::max(1, capacity)), flushTimer_(new QTimer(this)) {
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(kFlushDelayMs);
    connect(flushTimer_, &QTimer::timeout, this, &FrameLogModel::flush);
}

void FrameLogModel::frameSeen(const TappedFrame& frame) {
    pending_.push_back(frame);
    // A running timer is left alone: restarting it for each frame would put the flush off for as
    // long as a steady stream lasts.
    if (!flushTimer_->isActive()) flushTimer_->start();
}

void FrameLogModel::flush() {
    flushTimer_->stop();
    if (pending_.empty()) return;
    std::vector<TappedFrame> frames;
    // Emptied before the views are told of rows, so a frame arriving during their signals waits
    // for the next flush.
    frames.swap(pending_);
    // Of more frames than the ring holds only the newest are shown.
    const size_t skip = frames.size() > static_cast<size_t>(capacity_) ? frames.size() - capacity_ : 0;
    const int adding = static_cast<int>(frames.size() - skip);
    if (count_ + adding > capacity_ && ring_.size() < static_cast<size_t>(capacity_)) {
        // From here on the ring wraps.
        ring_.resize(static_cast<size_t>(capacity_));
    }
    // With capacity 10, 8 rows and 5 new frames, 3 rows go, head_ becomes 3, and the new rows land
    // at indexes 8, 9, 0, 1 and 2.
    dropOldest(std::max(0, count_ + adding - capacity_));
    beginInsertRows(QModelIndex(), count_, count_ + adding - 1);
    for (size_t i = skip; i < frames.size(); ++i) {
        FrameRow row = DescribeFrame(frames[i]);
        // Equal only while the ring is still growing and head_ is 0; afterwards the place behind
        // the newest row is overwritten.
        if (ring_.size() == static_cast<size_t>(count_)) {
            ring_.push_back(std::move(row));
        } else {
            ring_[physical(count_)] = std::move(row);
        }
        ++count_;
    }
    endInsertRows();
}

// Moves head_ past the oldest rows without erasing them; their places are reused later.
void FrameLogModel::dropOldest(int count) {
    if (count <= 0) return;
    beginRemoveRows(QModelIndex(), 0, count - 1);
    head_ = physical(count);
    count_ -= count;
    endRemoveRows();
}

// The timer may still be running; its flush then finds nothing, or shows what came after the
// clear.
void FrameLogModel::clear() {
    beginResetModel();
    ring_.clear();
    head_ = 0;
    count_ = 0;
    pending_.clear();
    endResetModel();
}

int FrameLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int FrameLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FrameLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count_) return {};
    const FrameRow& row = frameRow(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case Time:
                return QString::number(row.ms);
            case Direction:
                return DirectionText(row.direction);
            case Frame:
                return shownHex(row.bytes);
            case ParamId:
                return row.paramId;
            case Caption:
                return row.caption;
            case Operation:
                return row.operation;
            case Value:
                return row.value;
            case Reason:
                return row.reason;
            default:
                return {};
        }
    }
    if (!row.invalid) return {};
    if (role == Qt::BackgroundRole) return QBrush(QColor(kInvalidBackground));
    if (role == Qt::ForegroundRole) return QBrush(QColor(kInvalidText));
    return {};
}

QVariant FrameLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return TraceColumns().value(section);
}

void FrameFilter::setParamId(const QString& text) {
    paramId_ = text.trimmed();
    invalidateRowsFilter();
}

void FrameFilter::setDirections(Directions directions) {
    directions_ = directions;
    invalidateRowsFilter();
}

bool FrameFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // The cast requires a FrameLogModel as the source model.
    const auto* log = static_cast<const FrameLogModel*>(sourceModel());
    const FrameRow& row = log->frameRow(sourceRow);
    if (directions_ == Directions::Sent && row.direction != FrameDirection::Sent) return false;
    if (directions_ == Directions::Received && row.direction != FrameDirection::Received) return false;
    // With a filter text set, a row without a ParamId is hidden.
    return paramId_.isEmpty() || row.paramId.contains(paramId_, Qt::CaseInsensitive);
}

}  // namespace kt83
