#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <vector>

#include "link/frame_tap.h"

namespace kt83 {

// The monitor's rows: the last `capacity` frames in a ring, oldest first. Frames come in one by
// one from the link and are decoded and shown together a moment later, so that a request and its
// reply cost the view one insertion and one paint, and that paint falls while the tool waits for
// the next reply rather than in the short pause before its next request.
class FrameLogModel : public QAbstractTableModel, public FrameListener {
    Q_OBJECT
public:
    enum Column { Time, Direction, Frame, ParamId, Caption, Operation, Value, Reason, ColumnCount };
    static constexpr int kDefaultCapacity = 10000;
    // Longer than the pause between a reply and the next request, shorter than a reply's wait.
    static constexpr int kFlushDelayMs = 40;

    explicit FrameLogModel(int capacity = kDefaultCapacity, QObject* parent = nullptr);

    void frameSeen(const TappedFrame& frame) override;
    // Shows the frames taken since the last flush; runs on its own kFlushDelayMs after a frame.
    void flush();
    void clear();

    const FrameRow& frameRow(int row) const { return ring_[physical(row)]; }
    int capacity() const { return capacity_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    size_t physical(int row) const { return (head_ + static_cast<size_t>(row)) % ring_.size(); }
    void dropOldest(int count);

    int capacity_;
    std::vector<FrameRow> ring_;  // grows to capacity, then is overwritten from head_
    size_t head_ = 0;
    int count_ = 0;
    std::vector<TappedFrame> pending_;
    QTimer* flushTimer_ = nullptr;
};

// The rows a ParamId (any part of it) and a direction let through.
class FrameFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    enum class Directions { Both, Sent, Received };
    void setParamId(const QString& text);
    void setDirections(Directions directions);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString paramId_;
    Directions directions_ = Directions::Both;
};

}  // namespace kt83
