#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "postgres_server.h"

namespace kt83::provision::test {

enum class Backend { Sqlite, Postgresql };

// A fresh, empty record of the backend for each test: an SQLite file in a temporary folder, or a
// new database on the suite's private PostgreSQL server.
class FreshRecord {
public:
    explicit FreshRecord(Backend backend);
    // The --db text; empty when the backend could not be set up (error says why).
    QString db() const { return db_; }
    QString error() const { return error_; }
    // Runs SQL on the record behind the program's back.
    bool raw(const QString& sql, QString& error) const;

    static PostgresServer* Server(QString& error);  // started on first use, stopped at exit

private:
    QTemporaryDir folder_;
    QString db_;
    QString error_;
};

// Makes the record named by db (an --db text) as a first run given --create-record does.
bool MakeRecord(const QString& db, QString& error);

inline const char* BackendName(Backend b) { return b == Backend::Sqlite ? "Sqlite" : "Postgresql"; }

}  // namespace kt83::provision::test
