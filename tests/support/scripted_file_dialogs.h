/*
 * Stands in for the file dialogs in tests. Each open or save request is appended to asked and then
 * answered from the front of answers, so a single queue serves both kinds in call order; the third
 * argument is ignored.
 */
#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "platform/file_dialogs.h"

namespace kt83::test {

// Answers the file dialogs by script and records what was asked.
class ScriptedFileDialogs : public FileDialogs {
public:
    struct Asked {
        QString title;
        QString filter;
    };
    std::optional<QString> openFileName(const QString& title, const QString& filter, const QString&) override {
        asked.push_back({title, filter});
        return next();
    }
    std::optional<QString> saveFileName(const QString& title, const QString& filter, const QString&) override {
        asked.push_back({title, filter});
        return next();
    }
    std::vector<Asked> asked;
    std::deque<std::optional<QString>> answers;  // default when empty: cancelled

private:
    // A queued nullopt cancels just that request, and the answers behind it stay in line.
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

}  // namespace kt83::test
