// kt83sim: a simulated KT83 module on a pseudo-terminal, for running the tool without hardware.
#include <pthread.h>

#include <QStringList>
#include <csignal>
#include <cstdio>

#include "lib/command_line.h"
#include "lib/server.h"

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    kt83::sim::Options options;
    bool help = false;
    QString error;
    if (!kt83::sim::ParseCommandLine(args, options, help, error)) {
        std::fprintf(stderr, "kt83sim: %s\n", qPrintable(error));
        return 2;
    }
    if (help) {
        std::fputs(qPrintable(kt83::sim::UsageText()), stdout);
        return 0;
    }

    // Block the stop signals before the server thread starts (it inherits the mask), then wait for
    // one here: the link is removed by an orderly stop, never from a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kt83::sim::Server server;
    if (!server.start(options)) {
        std::fprintf(stderr, "kt83sim: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(server.statusLine()));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
