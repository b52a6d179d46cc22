// Reply-to-dispatch latency: from the last byte the simulated module writes to the start of the
// dispatcher, minus the quiet time, through a real pseudo-terminal at 9600 baud.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "lib/server.h"
#include "link/session.h"
#include "protocol/frame.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

namespace {

// Steady clock, so a change of the system time during the run cannot distort a difference between
// two readings.
long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kt83::test::PrivateFolders folders;

    kt83::sim::Server module;
    if (!module.start(kt83::sim::Options{})) {
        std::fprintf(stderr, "simulated module: %s\n", qPrintable(module.errorString()));
        return 1;
    }
    kt83::test::ScriptedPrompts prompts;
    kt83::Session session(prompts);
    session.port.setPortNumber(module.comNumber());
    session.port.setSettingsText(QStringLiteral("9600,N,8,1"));
    if (!session.port.open()) return 1;
    const int quietMs = 100;
    session.link.setQuietTime(quietMs);

    const int requests = 200;
    std::vector<double> latenciesMs;
    int index = 0;
    // Sends one request; index moves on only in the dispatch callback, so the next request waits
    // for the previous reply.
    auto sendNext = [&] {
        // Reads cycle through parameters of different reply lengths.
        static const char* ids[] = {"000F02", "000000", "000802", "000804", "000F08"};
        session.link.sendFrame(kt83::ReadRequest(QString::fromLatin1(ids[index % 5])));
    };
    session.line.wire().linkState = kt83::LinkState::SerialAddressQuery;
    session.link.setDispatch([&](const QByteArray& rx) {
        // Read before dispatchReply runs, so the dispatcher's own work stays out of the figure.
        const long long start = nowNs();
        session.dispatcher.dispatchReply(rx);
        // Nanoseconds to milliseconds, less the quiet time: a start 101.5 ms after the last byte
        // counts as 1.5 ms.
        latenciesMs.push_back((start - module.lastReplyEndNs()) / 1e6 - quietMs);
        if (++index >= requests) {
            app.quit();
            return;
        }
        sendNext();
    });
    // Starts the chain; the callback sends all later requests.
    sendNext();
    app.exec();
    module.stop();

    std::printf("reply-to-dispatch latency beyond the %d ms quiet time, %zu requests at 9600 baud:\n", quietMs,
                latenciesMs.size());
    std::printf("  median %.3f ms, 95th percentile %.3f ms, max %.3f ms\n", percentile(latenciesMs, 0.5),
                percentile(latenciesMs, 0.95), *std::max_element(latenciesMs.begin(), latenciesMs.end()));
    std::printf("  goal: median < 2 ms, 95th percentile < 5 ms\n");
    return 0;
}
