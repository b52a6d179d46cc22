#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "platform/prompts.h"

namespace kt83::cli {

// The text with every control character but line feed and tab written as \xHH, so that a value
// from a file, an argument or a module cannot steer the terminal it is shown on.
QString EscapeControls(const QString& text);
// The same, line feeds and tabs included: for one value within a line.
QString EscapeValue(const QString& text);

// Where kt83ctl writes and what it reads: stdout, stderr and a line from stdin, replaceable so
// the commands run under test without a terminal.
struct CtlIo {
    // Text for the terminal: the standard streams pass it through EscapeControls.
    std::function<void(const QString&)> out;
    std::function<void(const QByteArray&)> outBytes;  // stdout untranslated (a parameter file)
    std::function<void(const QString&)> err;
    // stderr untranslated: the progress bar's own control sequences, nothing else.
    std::function<void(const QString&)> control;
    std::function<std::optional<QString>()> readLine;  // nullopt at end of input
    // The rest of stdin, untranslated, but no more than the given count of bytes.
    std::function<QByteArray(qsizetype most)> readAll;
    bool errIsTerminal = false;

    // The process's own streams.
    static CtlIo standard();
};

// The window tool's message boxes as lines on stderr; a confirmation asks on the terminal and
// takes only an explicit yes.
class TerminalPrompts : public Prompts {
public:
    explicit TerminalPrompts(CtlIo& io) : io_(io) {}
    void message(const QString& text, const QString& title = QString()) override;
    Answer confirm(const QString& text, const QString& title = QString()) override;
    std::optional<QString> input(const QString& prompt, const QString& title) override;

private:
    CtlIo& io_;
};

}  // namespace kt83::cli
