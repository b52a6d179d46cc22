#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kt83 {

// The writes one sequence sends: ParamIds and the display texts they are written from, pair by
// pair, in the order they go out. Each text is encoded once, by its row, as it is appended: the
// bytes kept here are what the write sends, and a text its row refuses keeps the refusal instead.
struct WriteList {
    QStringList paramIds;
    QStringList texts;

    void append(const QString& paramId, const QString& text);
    int size() const { return static_cast<int>(paramIds.size()); }
    bool isEmpty() const { return paramIds.isEmpty(); }
    // The value bytes of the entry at index; nullopt for a refused text (or no such entry).
    std::optional<QByteArray> valueAt(int index) const;
    // The refusal of the first entry its row refuses, naming the field; empty when all encode.
    QString firstRefusal() const;

private:
    std::vector<std::optional<QByteArray>> values_;
    QStringList refusals_;
};

}  // namespace kt83
