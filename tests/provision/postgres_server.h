#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace kt83::provision::test {

// A private PostgreSQL server for one test suite: initdb into a temporary folder, listening on a
// Unix socket in that folder only, run as an unprivileged user when the tests run as root. It is
// stopped and its folder removed on destruction.
class PostgresServer {
public:
    PostgresServer() = default;
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool start(QString& error);
    // A new empty database; its --db text.
    bool createDatabase(const QString& name, QString& error, bool readOnly = false);
    QString url(const QString& database) const;
    QString socketDir() const { return folder_.path(); }
    // Runs SQL as the server's superuser in its maintenance database.
    bool admin(const QString& sql, QString& error);

private:
    QTemporaryDir folder_{QStringLiteral("/tmp/kt83-pg-XXXXXX")};
    QProcess server_;
    QString log_;
};

// Runs one SQL statement on a connection of its own, set up by `configure` for `driver`, closed
// and removed afterwards; false with the driver's error text when it cannot.
bool ExecOnce(const QString& driver, const std::function<void(QSqlDatabase&)>& configure, const QString& sql,
              QString& error);

// The prefix that runs a program as an unprivileged user when this process is root, else empty.
QStringList Unprivileged();

}  // namespace kt83::provision::test
