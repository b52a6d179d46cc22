#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kt83::test {

// What a program printed and how it ended; code -1 when it crashed or hung.
struct ProgramOutcome {
    int code = -1;
    QString out;
    QString err;
    QByteArray outBytes;
};

// Waits for a started program under the harness's limit (a minute); one that hangs is killed.
ProgramOutcome FinishProgram(QProcess& p);

// Runs a program to its end, standard input fed `input` and then closed.
ProgramOutcome RunProgram(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                          const QString& workingDir = QString());

}  // namespace kt83::test
