#pragma once

#include <QElapsedTimer>
#include <QObject>

namespace kt83 {

class Session;
class Timer;

// Whether the module on the line is still there, for a presenter waiting for it to be taken out:
// asks for its version now and every interval, and takes any bytes at all for an answer (a
// module busy with itself may answer late or in pieces; nothing is decoded). It holds the line
// while it runs, awaiting nothing. Ends once: gone(PortLost) when the port is lost or closed,
// gone(Silent) when nothing came for silentMs, checked at each probe.
//
//   auto probe = session.client.presenceProbe(300, 3000);
//   connect(probe.get(), &PresenceProbe::gone, ...);  // the module was taken out, and how
//   probe->start();
class PresenceProbe : public QObject {
    Q_OBJECT
public:
    enum class Gone { PortLost, Silent };

    PresenceProbe(Session& session, int intervalMs, int silentMs, QObject* parent = nullptr);
    ~PresenceProbe() override;

    // Takes the line and sends the first probe at once (gone() may come before it returns).
    void start();
    // Ends it for good, without a signal; the line goes if this probe still holds it.
    void stop();
    bool running() const { return running_; }

signals:
    // Bytes came: the module is still there.
    void answered();
    void gone(kt83::PresenceProbe::Gone why);

private:
    void tick();
    void end(Gone why);
    qint64 nowMs() const;

    Session& session_;
    const int silentMs_;
    Timer* timer_;
    QElapsedTimer realClock_;
    qint64 lastAnswerMs_ = 0;
    bool running_ = false;
};

}  // namespace kt83
