#pragma once

#include <QString>
#include <QStringList>

namespace kt83 {

// The writes one sequence sends: ParamIds and the display texts they are written from, pair by
// pair, in the order they go out.
struct WriteList {
    QStringList paramIds;
    QStringList texts;

    void append(const QString& paramId, const QString& text) {
        paramIds.append(paramId);
        texts.append(text);
    }
    int size() const { return static_cast<int>(paramIds.size()); }
    bool isEmpty() const { return paramIds.isEmpty(); }
};

}  // namespace kt83
