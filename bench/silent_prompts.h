#pragma once

#include "platform/prompts.h"

// Benchmarks run unattended: every prompt is answered at once.
class SilentPrompts : public kt83::Prompts {
public:
    void message(const QString&, const QString&) override {}
    Answer confirm(const QString&, const QString&) override { return Answer::Ok; }
    std::optional<QString> input(const QString&, const QString&) override { return std::nullopt; }
};
