#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

#include "protocol/names.h"

namespace kt83 {

inline constexpr int kParamSlotCount = 50;

using ParamTable = std::array<QString, kParamSlotCount>;

inline const QString kOn = QStringLiteral("开启");
inline const QString kOff = QStringLiteral("关闭");
inline const QString kAutoDetect = QStringLiteral("自动识别");

// The run-wide data every window shares: the module's values, the current file's state and the
// start-up tables; nothing of the protocol (that is the line's, LineState). Member names follow
// the protocol's own vocabulary so the code reads like the behaviour it implements. One instance
// per run; tests build a fresh one each.
struct RunState {
    // Power saving starts as "关闭": the one slot with a value before anything is read.
    RunState() { paramText[slot::PowerSaving] = kOff; }

    // The system's whole picture of the module: display text per slot 0..49.
    ParamTable paramText;

    QString paramFilePath;
    bool paramFileOpen = false;
    bool paramChanged = false;

    QStringList portList;
    QStringList baudList;
    QStringList formatList;
    int16_t portTryCount = 0;
    int16_t baudTryCount = 0;
    int16_t formatTryCount = 0;
};

}  // namespace kt83
