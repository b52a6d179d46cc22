#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "protocol/run_state.h"

namespace kt83::provision {

// The parameter file every module of a run is written from.
struct Profile {
    QString name;  // the file's name without its folder
    QString hash;  // SHA-256 of the file's bytes, in hex: which content a module got
    ParamTable table;
};

// Reads and checks the whole profile before any port is touched. The identity address is not
// checked: each module gets its own from the range. False with error (every refusal, one a line,
// each naming its field) and exit code set to the kt83ctl code for it.
bool LoadProfile(const QString& path, Profile& profile, QString& error, int& exitCode);

// Every refusal of the write-all checks for the table's texts, skipping the identity address.
QStringList ProfileRefusals(const ParamTable& table);

}  // namespace kt83::provision
