#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

#include "link/names.h"

namespace kt83 {

inline constexpr int kParamSlotCount = 50;
inline constexpr int kRxBufferSize = 1001;

using ParamTable = std::array<QString, kParamSlotCount>;

inline const QString kOn = QStringLiteral("开启");
inline const QString kOff = QStringLiteral("关闭");
inline const QString kAutoDetect = QStringLiteral("自动识别");

// The run-wide state every sequence and window shares. Member names follow the protocol's own
// vocabulary so the code reads like the behaviour it implements. One instance per run; tests
// build a fresh one each.
struct RunState {
    RunState() {
        ParamText[25] = kOff;
        RxBuffer = QByteArray(kRxBufferSize, '\0');
    }

    // The system's whole picture of the module: display text per slot 0..49.
    ParamTable ParamText;

    // What the dispatcher is waiting for. Never reset when a sequence ends.
    ::kt83::LinkState LinkState = ::kt83::LinkState::Connecting;

    // Positions 1.. (position 0 unused) so that QueryIdList[AutoRead] reads as the protocol says.
    QVector<QString> QueryIdList;

    QByteArray RxBuffer;  // always kRxBufferSize bytes; only the first RxCount belong to the reception
    int RxCount = 0;
    QByteArray TxBuffer;  // copy of the last frame handed to the port
    // Identifier low byte and sub-code (request bytes 9 and 10) of the request the running
    // sequence waits on; only a reply that carries them moves the sequence on. Empty: none.
    QByteArray AwaitedReply;

    QString ParamFilePath;
    bool ParamFileOpen = false;
    bool ParamChanged = false;

    QStringList PortList;
    QStringList BaudList;
    QStringList FormatList;
    int16_t PortTryCount = 0;
    int16_t BaudTryCount = 0;
    int16_t FormatTryCount = 0;

    QByteArray reception() const { return RxBuffer.left(RxCount); }
};

}  // namespace kt83
