#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include "paramfile/param_file.h"
#include "protocol/registry.h"
#include "protocol/run_state.h"
#include "support/frames.h"

namespace kt83::test {

// The parameter file a full read of a module (anything with value(ParamId)) would save, with
// some slots changed.
template <typename Module>
QByteArray FileAsRead(const Module& module, const QHash<int, QString>& changed = {}) {
    RunState state;
    for (const QString& id : FullReadIds()) {
        DecodeReply(state, test::ReplyFrame(id.toLatin1()) + module.value(id));
    }
    for (auto it = changed.begin(); it != changed.end(); ++it) state.paramText[it.key()] = it.value();
    return WithParamSlots(QByteArray(), state.paramText);
}

}  // namespace kt83::test
