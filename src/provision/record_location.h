#pragma once

#include <QString>

namespace kt83::provision {

// Where the provisioning record is kept, from --db.
struct RecordLocation {
    enum class Kind { Sqlite, Postgresql } kind = Kind::Sqlite;
    QString sqlitePath;  // Sqlite: the database file
    // Postgresql: the connection's parts; an empty host means the server's default socket, a host
    // that starts with '/' is the folder of its Unix socket.
    QString user;
    QString password;
    QString host;
    int port = -1;
    QString database;
    QString display;  // for messages: the --db text without its password
    // A record that is not there yet is made only when this says so: for the default file, or when
    // the user asked (--create-record). A mistyped path must not start a second range.
    bool createIfMissing = false;
};

// The SQLite file used without --db: $XDG_DATA_HOME/kt83/provision.db, or under
// ~/.local/share when XDG_DATA_HOME is unset or not absolute.
QString DefaultRecordPath();

// --db as given: empty for the default file (the one record that may be created unasked);
// "postgresql://user[:password]@host[:port]/db", "postgresql:///db?host=/run/postgresql" (also "postgres://");
// "sqlite:PATH" or a plain path for an SQLite file. False with a one-line error for a text that is neither.
bool ParseRecordLocation(const QString& text, RecordLocation& location, QString& error);

}  // namespace kt83::provision
