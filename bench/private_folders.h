#pragma once

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "lib/server.h"

// A benchmark's own runtime and configuration folders, for as long as it lives: the simulated
// ports' links and any remembered connection go there, never into the user's folders.
class PrivateFolders {
public:
    PrivateFolders() {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    }

private:
    QTemporaryDir runtime_;
    QTemporaryDir config_;
};

// The search's hardest case: a module that never answers on COM1 and one at 115200,E,8,2 (the
// last baud rate and format tried) on COM2.
inline bool StartSilentAndLastModules(kt83::sim::Server& silent, kt83::sim::Server& last) {
    kt83::sim::Options first;
    first.com = 1;
    first.faults.silentIds = {QStringLiteral("000000")};
    kt83::sim::Options second;
    second.com = 2;
    second.baud = 115200;
    second.format = QStringLiteral("E,8,2");
    return silent.start(first) && last.start(second);
}
