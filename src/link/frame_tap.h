#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>

#include "protocol/frame_description.h"

namespace kt83 {

// Whoever watches the line (the monitor window, kt83ctl --trace). Called on the event loop for
// every frame, so it must only take note and return.
class FrameListener {
public:
    virtual ~FrameListener() = default;
    virtual void frameSeen(const TappedFrame& frame) = 0;
};

// Writes each frame as a trace line to a sink (stderr, a file). A trace may follow several
// ports and reopenings (a search tries each candidate afresh), so its times count from its own
// start, not from the port's opening.
class TraceWriter : public FrameListener {
public:
    explicit TraceWriter(std::function<void(const QString& line)> sink) : sink_(std::move(sink)) { clock_.start(); }
    void frameSeen(const TappedFrame& frame) override {
        FrameRow row = DescribeFrame(frame);
        row.ms = clock_.elapsed();
        sink_(TraceLine(row));
    }
    // Counts the times afresh, for a new trace.
    void restart() { clock_.start(); }

private:
    std::function<void(const QString&)> sink_;
    QElapsedTimer clock_;
};

}  // namespace kt83
