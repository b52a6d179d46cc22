/*
 * Runs a program to its end and gathers its exit code and both output streams.
 */
#include "support/program_run.h"

namespace kt83::test {

ProgramOutcome FinishProgram(QProcess& p) {
    ProgramOutcome r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        // Leaves the default code of -1; output printed before the kill is not collected.
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.outBytes = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.outBytes);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ProgramOutcome RunProgram(const QString& program, const QStringList& args, const QByteArray& input,
                          const QString& workingDir) {
    QProcess p;
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(program, args);
    if (!p.waitForStarted(5000)) return {};
    p.write(input);
    // Gives the program end of file, without which one that reads all its input would wait until
    // killed.
    p.closeWriteChannel();
    return FinishProgram(p);
}

}  // namespace kt83::test
