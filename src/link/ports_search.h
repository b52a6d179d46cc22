#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "link/connect_search.h"

namespace kt83 {

// Several ports searched side by side (kt83ctl), each port's candidates on a session of its own,
// all on one event loop. The first answer wins and the other searches stop and close their ports;
// the winner's connection then moves onto the session that does the module's work (moveTo).
class PortsSearch : public QObject {
    Q_OBJECT
public:
    PortsSearch(Prompts& prompts, const QStringList& candidates, const SearchPacing& pacing, QObject* parent = nullptr);
    ~PortsSearch() override;

    // Candidates grouped by their port, ports in the order they first come.
    static QVector<QStringList> byPort(const QStringList& candidates);

    // Runs on each port's session before its search starts (device names, the line's listener).
    void setSessionSetup(std::function<void(Session&)> setup) { setup_ = std::move(setup); }

    void start();
    // Ends the search as failed, at once for every port (a port the user named cannot be opened).
    void giveUp();
    // Ends it; nothing more is signalled.
    void stop();

    const QString& foundCandidate() const { return found_; }
    const QByteArray& foundReply() const { return reply_; }
    // Devices that refused us for lack of permission, each once.
    QStringList deniedDevices() const;
    // Closes the winner's port and opens its candidate on session, with the quiet time of its
    // baud rate. False when that port will not open (session.port.lastOpenError() says why).
    bool moveTo(Session& session);

signals:
    void candidateTried(Session& portSession, const QString& candidate, bool opened);
    // Once the winning search's own signal has returned.
    void found(const QString& candidate);
    void failed();

private:
    void finish();

    Prompts& prompts_;
    SearchPacing pacing_;
    QVector<QStringList> groups_;
    std::function<void(Session&)> setup_;
    std::vector<std::unique_ptr<ConnectSearch>> searches_;
    ConnectSearch* winner_ = nullptr;
    int searching_ = 0;
    bool over_ = false;
    bool stopped_ = false;
    QString found_;
    QByteArray reply_;
};

}  // namespace kt83
