/*
 * Runs a throwaway PostgreSQL server for tests and gives them databases on it. start() finds the
 * installed server programs, lets initdb fill a temporary folder, launches the server there and
 * polls until a query succeeds. Connections go through a Unix socket in that folder, so start()
 * must have returned true before databases are created or SQL is run. Administrative SQL passes
 * through ExecOnce, which opens a short-lived connection for each statement. The destructor stops
 * the server before the folder is removed.
 */
#include "postgres_server.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>

namespace kt83::provision::test {

namespace {

// Serves as both user and group number. The chown in start() and the setpriv prefix must agree on
// it, because PostgreSQL requires its data directory to belong to the user it runs as.
constexpr int kNobody = 65534;
constexpr int kPort = 5432;  // names the socket file only: no TCP listener

// Debian keeps the server programs out of PATH, one folder per major version.
QString serverProgram(const QString& name) {
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, newest first: as text, "9" would sort ahead of "15".
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString path = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(v, name);
        // A version folder may lack the program, for instance with only client tools installed, so
        // the search goes on to the next older one.
        if (QFile::exists(path)) return path;
    }
    return QString();
}

// Waits up to two minutes; a timeout, a crash or a nonzero exit code all give false. The output
// holds stdout and stderr together, so it can serve as the error text.
bool runToEnd(const QStringList& command, QString& output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.first(), command.mid(1));
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

}  // namespace

QStringList Unprivileged() {
    if (geteuid() != 0) return {};
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kNobody),
            QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

bool PostgresServer::start(QString& error) {
    const QString initdb = serverProgram(QStringLiteral("initdb"));
    const QString postgres = serverProgram(QStringLiteral("postgres"));
    if (initdb.isEmpty() || postgres.isEmpty()) {
        error = QStringLiteral("PostgreSQL is not installed (Debian package postgresql; scripts/install-deps)");
        return false;
    }
    if (!folder_.isValid()) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    // The server refuses to run as root.
    if (geteuid() == 0 && chown(QFile::encodeName(folder_.path()).constData(), kNobody, kNobody) != 0) {
        error = QStringLiteral("cannot give %1 to the unprivileged user").arg(folder_.path());
        return false;
    }
    const QString data = folder_.filePath(QStringLiteral("data"));
    QString output;
    if (!runToEnd(
            Unprivileged() + QStringList{initdb, QStringLiteral("-D"), data, QStringLiteral("-U"),
                                         QStringLiteral("kt83"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
                                         QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
            output)) {
        error = QStringLiteral("initdb failed: ") + output;
        return false;
    }
    // An empty listen_addresses turns TCP off and -k puts the socket into the temporary folder.
    // Turning fsync off gives up crash durability, which data deleted with the folder does not
    // need.
    const QStringList command = Unprivileged() + QStringList{postgres,
                                                             QStringLiteral("-D"),
                                                             data,
                                                             QStringLiteral("-k"),
                                                             folder_.path(),
                                                             QStringLiteral("-p"),
                                                             QString::number(kPort),
                                                             QStringLiteral("-c"),
                                                             QStringLiteral("listen_addresses="),
                                                             QStringLiteral("-c"),
                                                             QStringLiteral("fsync=off")};
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(command.first(), command.mid(1));
    if (!server_.waitForStarted(10000)) {
        error = QStringLiteral("the server did not start: ") + server_.errorString();
        return false;
    }
    // The socket file can appear before the server accepts queries, so a SELECT must succeed too.
    // The pauses alone add up to 300 × 50 ms = 15 s. A failed probe leaves its text in error even
    // when a later one succeeds, so callers must go by the return value.
    for (int i = 0; i < 300; ++i) {
        if (server_.state() != QProcess::Running) break;
        if (QFile::exists(folder_.filePath(QStringLiteral(".s.PGSQL.%1").arg(kPort))) &&
            admin(QStringLiteral("SELECT 1"), error))
            return true;
        QThread::msleep(50);
    }
    server_.waitForReadyRead(100);
    error = QStringLiteral("the server did not come up: ") + error + QLatin1Char(' ') +
            QString::fromLocal8Bit(server_.readAll());
    return false;
}

PostgresServer::~PostgresServer() {
    // setpriv replaces itself with the server program, so this process id is the server's own even
    // when started as root.
    if (server_.state() == QProcess::Running) {
        // Fast shutdown: clients are disconnected, nothing waits for them.
        ::kill(static_cast<pid_t>(server_.processId()), SIGINT);
        if (!server_.waitForFinished(20000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}

bool ExecOnce(const QString& driver, const std::function<void(QSqlDatabase&)>& configure, const QString& sql,
              QString& error) {
    const QString name = QStringLiteral("kt83-test-once");
    bool ok = false;
    {
        // The connection and query objects must be gone before removeDatabase, hence the inner
        // scope. The connection name is fixed, so configure must not call ExecOnce itself.
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        configure(db);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok) error = q.lastError().text();
        } else {
            error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool PostgresServer::admin(const QString& sql, QString& error) {
    return ExecOnce(
        QStringLiteral("QPSQL"),
        [this](QSqlDatabase& db) {
            // A host name starting with a slash is taken as a socket directory; the port then
            // selects the file .s.PGSQL.5432 in it.
            db.setHostName(folder_.path());
            db.setPort(kPort);
            db.setUserName(QStringLiteral("kt83"));
            db.setDatabaseName(QStringLiteral("postgres"));
        },
        sql, error);
}

bool PostgresServer::createDatabase(const QString& name, QString& error, bool readOnly) {
    // The name goes in unquoted and PostgreSQL folds such names to lower case, so it must be a
    // plain lower-case identifier to match what url() gives.
    if (!admin(QStringLiteral("CREATE DATABASE %1").arg(name), error)) return false;
    // The setting takes effect for sessions opened afterwards. If it fails, the result is false
    // but the database remains.
    return !readOnly ||
           admin(QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(name), error);
}

QString PostgresServer::url(const QString& database) const {
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=kt83").arg(database, folder_.path()).arg(kPort);
}

}  // namespace kt83::provision::test
