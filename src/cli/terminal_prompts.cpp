/*
 * Connects the command line's prompts and output to the process's standard streams. Text passes
 * through control escaping and conversion to the local 8-bit encoding, while byte output and the
 * control channel skip the escaping. TerminalPrompts works only through the CtlIo it was given,
 * which must outlive it, and puts its questions on stderr so that stdout carries nothing but
 * output.
 */
#include "cli/terminal_prompts.h"

#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cstdio>

namespace kt83::cli {

namespace {

// Flushing after each write shows a question that has no line end before the answer is read, and
// keeps stdout and stderr in the order they were written.
void writeBytes(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void writeAll(FILE* stream, const QString& text) { writeBytes(stream, text.toLocal8Bit()); }

QString titled(const QString& text, const QString& title) { return title.isEmpty() ? text : title + text; }

QString escaped(const QString& text, bool keepLines) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the C0 controls, DEL and the C1 range 80-9F. A carriage return is escaped even
        // when lines are kept.
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        if (!control || (keepLines && (u == u'\n' || u == u'\t'))) {
            out += c;
            continue;
        }
        // Two digits are enough, as the largest control is 9F: an escape character (1B) comes out
        // as \x1b.
        out += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
    }
    return out;
}

}  // namespace

QString EscapeControls(const QString& text) { return escaped(text, true); }
QString EscapeValue(const QString& text) { return escaped(text, false); }

CtlIo CtlIo::standard() {
    CtlIo io;
    io.out = [](const QString& text) { writeAll(stdout, EscapeControls(text)); };
    io.outBytes = [](const QByteArray& bytes) { writeBytes(stdout, bytes); };
    io.err = [](const QString& text) { writeAll(stderr, EscapeControls(text)); };
    io.control = [](const QString& text) { writeAll(stderr, text); };
    io.readLine = []() -> std::optional<QString> {
        QByteArray line;
        int c = 0;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.append(static_cast<char>(c));
        // A last line without a line feed still counts as a line; an empty line gives an empty
        // string, not nullopt.
        if (c == EOF && line.isEmpty()) return std::nullopt;
        return QString::fromLocal8Bit(line);
    };
    io.readAll = [](qsizetype most) {
        QByteArray bytes;
        char chunk[4096];
        size_t n = 0;
        // The size test comes first, so the subtraction in the cast stays positive. With most =
        // 5000 the reads ask for 4096 and then 904 bytes; zero or less reads nothing.
        while (bytes.size() < most &&
               (n = std::fread(chunk, 1, std::min(sizeof chunk, static_cast<size_t>(most - bytes.size())), stdin)) > 0)
            bytes.append(chunk, static_cast<qsizetype>(n));
        return bytes;
    };
    io.errIsTerminal = isatty(STDERR_FILENO) == 1;
    return io;
}

void TerminalPrompts::message(const QString& text, const QString& title) {
    io_.err(titled(text, title) + QLatin1Char('\n'));
}

Prompts::Answer TerminalPrompts::confirm(const QString& text, const QString& title) {
    io_.err(titled(text, title) + QStringLiteral(" [y/N] "));
    const std::optional<QString> line = io_.readLine();
    // At end of input nobody pressed Enter, so the cursor would stay on the question's line.
    if (!line) io_.err(QStringLiteral("\n"));
    const QString answer = line.value_or(QString()).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes") ? Answer::Ok : Answer::Cancel;
}

std::optional<QString> TerminalPrompts::input(const QString& prompt, const QString& title) {
    io_.err(titled(prompt, title) + QStringLiteral(" "));
    return io_.readLine();
}

}  // namespace kt83::cli
