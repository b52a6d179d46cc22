/*
 * Gives tests throwaway records on either backend, an SQLite path or a new database on one shared
 * PostgreSQL server, and two ways to act on them. A FreshRecord only names its record; MakeRecord
 * then opens it once so that it exists, and raw() runs SQL on it over a connection of its own. The
 * PostgreSQL server is started on the first request for it and stopped by a GoogleTest
 * environment.
 */
#include "record_backends.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <atomic>
#include <cstdlib>

#include "provision/provision_record.h"
#include "provision/record_location.h"

namespace kt83::provision::test {

namespace {

// The slot is handed out by reference, so the start in Server() and the reset in TearDown() act on
// the same pointer.
std::unique_ptr<PostgresServer>& sharedServer() {
    static std::unique_ptr<PostgresServer> server;
    return server;
}

// Stops the server when the tests are over, while the application object still exists.
class StopServer : public testing::Environment {
public:
    void TearDown() override { sharedServer().reset(); }
};

}  // namespace

// Only the first call tries to start the server. A failure is remembered: later calls return null
// again with the same error text, and do not wait for another attempt.
PostgresServer* FreshRecord::Server(QString& error) {
    static QString startError;
    static bool tried = false;
    if (!tried) {
        tried = true;
        sharedServer() = std::make_unique<PostgresServer>();
        if (!sharedServer()->start(startError)) sharedServer().reset();
        // GoogleTest takes ownership of the environment, so it is not deleted here.
        testing::AddGlobalTestEnvironment(new StopServer);
    }
    error = startError;
    return sharedServer().get();
}

FreshRecord::FreshRecord(Backend backend) {
    if (backend == Backend::Sqlite) {
        db_ = folder_.filePath(QStringLiteral("provision.db"));
        return;
    }
    PostgresServer* server = Server(error_);
    if (!server) return;
    static std::atomic<int> serial{0};
    // Process id plus counter keeps names apart between parallel test programs and within one:
    // process 4711 makes record_4711_1, then record_4711_2.
    const QString name = QStringLiteral("record_%1_%2").arg(getpid()).arg(++serial);
    if (server->createDatabase(name, error_)) db_ = server->url(name);
}

// The opened record is dropped at once; what counts is that opening with createIfMissing leaves it
// in place.
bool MakeRecord(const QString& db, QString& error) {
    RecordLocation l;
    if (!ParseRecordLocation(db, l, error)) return false;
    l.createIfMissing = true;
    return ProvisionRecord::open(l, ProvisionRecord::Use::Run, error) != nullptr;
}

bool FreshRecord::raw(const QString& sql, QString& error) const {
    RecordLocation l;
    if (!ParseRecordLocation(db_, l, error)) return false;
    const bool sqlite = l.kind == RecordLocation::Kind::Sqlite;
    return ExecOnce(
        sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
        [&l, sqlite](QSqlDatabase& db) {
            if (sqlite) {
                // For Qt's SQLite driver the database name is the file path; the host, port and
                // user matter to PostgreSQL only.
                db.setDatabaseName(l.sqlitePath);
            } else {
                db.setDatabaseName(l.database);
                db.setHostName(l.host);
                db.setPort(l.port);
                db.setUserName(l.user);
            }
        },
        sql, error);
}

}  // namespace kt83::provision::test
