// kt83ctl: the module's configuration from the shell, without widgets.
#include <QCoreApplication>

#include "cli/ctl_commands.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kt83::cli::CtlIo io = kt83::cli::CtlIo::standard();
    return kt83::cli::RunCtl(app.arguments().mid(1), io);
}
