#pragma once

#include <QString>
#include <QStringList>

#include "cli/terminal_prompts.h"

namespace kt83::cli {

// Runs one kt83ctl invocation (the arguments after the program name) to its exit code. Needs a
// QCoreApplication: the command starts its jobs and runs the application's loop
// (QCoreApplication::exec), which the command's last job ends.
int RunCtl(const QStringList& args, CtlIo& io);

// How long --fast waits for the probe's answer on a settings text such as "115200,E,8,2": the
// line time of probe and answer, the quiet time that ends a reception, and the module's
// turnaround. 0 for a text the port cannot use.
int FastCandidateWaitMs(const QString& settingsText);
// How long --fast waits for an answer to begin: the probe's line time and two characters, the
// module's turnaround and a slack for scheduling and adapter latency. 0 for a text the port
// cannot use.
int FastAnswerStartMs(const QString& settingsText);

}  // namespace kt83::cli
