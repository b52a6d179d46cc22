#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/prompts.h"

namespace kt83::fuzz {

// Prompts that nobody answers: every box is dismissed at once.
class SilentPrompts : public Prompts {
public:
    void message(const QString&, const QString& = QString()) override { ++shown; }
    Answer confirm(const QString&, const QString& = QString()) override {
        ++shown;
        return Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&) override {
        ++shown;
        return std::nullopt;
    }
    int shown = 0;
};

// A broken invariant is a finding like a crash, with the reason printed first.
inline void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

}  // namespace kt83::fuzz
