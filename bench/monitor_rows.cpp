// The communication monitor's own cost per frame, shown with an empty list and with its 10 000
// rows full (each new frame then also drops the oldest): the interface thread's CPU time for
// decoding, inserting and painting one request and its reply, offscreen.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "link/session.h"
#include "pages/frame_log_model.h"
#include "pages/monitor_page.h"
#include "protocol/frame.h"
#include "protocol/registry.h"
#include "support/frames.h"
#include "support/scripted_prompts.h"
#include "support/unattended.h"

namespace {

kt83::TappedFrame frame(kt83::FrameDirection direction, const QByteArray& bytes, qint64 ms) {
    kt83::TappedFrame f;
    f.ms = ms;
    f.direction = direction;
    f.bytes = bytes;
    f.owner = kt83::LinkState::FullRead;
    f.awaited = kt83::FrameReplyKey(bytes);
    f.sequenceWaiting = true;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kt83::test::PrivateFolders folders;
    kt83::test::ScriptedPrompts prompts;
    kt83::Session session(prompts);
    kt83::MonitorPage monitor(session, nullptr);
    monitor.resize(1180, 700);
    monitor.show();
    kt83::FrameLogModel& log = monitor.log();

    const QByteArray request = kt83::ReadRequest(QStringLiteral("000802"));
    const QByteArray reply = kt83::test::ReplyTo(request, "0A000001");
    qint64 ms = 0;
    const auto exchanges = [&](int n) {
        const double start = kt83::test::ThreadCpuMs();
        for (int i = 0; i < n; ++i) {
            log.frameSeen(frame(kt83::FrameDirection::Sent, request, ms++));
            log.frameSeen(frame(kt83::FrameDirection::Received, reply, ms++));
            log.flush();
            QCoreApplication::processEvents();  // the paint
        }
        return (kt83::test::ThreadCpuMs() - start) / n;
    };
    exchanges(10);
    std::printf("monitor, one request and its reply shown (decode, insert, paint), interface thread CPU:\n");
    const double few = exchanges(200);
    std::printf("  up to %d rows: %.2f ms\n", log.rowCount(), few);
    while (log.rowCount() < log.capacity()) exchanges(500);
    const double full = exchanges(200);
    std::printf("  %d rows (full, the oldest dropped): %.2f ms\n", log.rowCount(), full);
    return 0;
}
