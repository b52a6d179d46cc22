#pragma once

#include <QString>
#include <QStringList>

#include "lib/server.h"

namespace kt83::sim {

// The kt83sim program's options. args excludes the program name. False with error set when an
// argument is wrong; help is set for --help (options then unchanged).
bool ParseCommandLine(const QStringList& args, Options& options, bool& help, QString& error);

// The --help text.
QString UsageText();

}  // namespace kt83::sim
