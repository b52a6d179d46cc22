#pragma once

#include <QString>
#include <QStringList>

namespace kt83::cli {

// What kt83ctl returns; the help text and the man page list the same table.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 1,           // bad usage or value; nothing was sent
    kExitNoModule = 2,        // no module answered the search (or the port could not be opened)
    kExitNoAnswer = 3,        // the module stopped answering after the usual four sends
    kExitFileError = 4,       // a file could not be read or written; nothing half-written
    kExitRecord = 5,          // the provisioning record cannot be opened, read or written
    kExitNotProvisioned = 6,  // provision: a module was not provisioned and verified
};

enum class Command { None, Find, Read, Write, Get, Set, Reset, Ports, Provision };

struct CtlOptions {
    Command command = Command::None;
    QStringList args;         // the command's operands
    QString port;             // -p: "COM3" or a device path; empty: every port
    QString baud;             // -b: one of the baud texts; empty: every rate
    QString format;           // -f: one of the format texts; empty: every format
    QString output;           // read -o
    bool fast = false;        // the fast search and the fast line (ends replies when whole)
    QString quietTime;        // --quiet-time MS: the fast line's quiet time, as given
    int quietTimeMs = 0;      // its value; 0: the default
    bool verify = false;      // read, get, provision: a value only when two replies agree;
                              // set, write: each written value read back and compared
    bool noRemember = false;  // neither try nor update the remembered connection
    bool quiet = false;
    bool json = false;
    bool yes = false;
    bool help = false;
    bool trace = false;   // --trace: every frame on stderr, or in traceTarget
    QString traceTarget;  // a file; provision: a folder, one trace per port and module
    bool version = false;
    // provision
    QString identity;  // --identity: the address range
    QString station;   // --station; empty: the host name
    QString db;        // --db; empty: the SQLite file in the user's data folder
    QString since;     // --report --since
    QString result;    // --report --result
    bool loop = false;
    bool report = false;
    bool csv = false;
    // --create-record: a record named with --db may be made when it is not there
    bool createRecord = false;
};

// Parses the arguments after the program name. False with error set (one line) on bad usage.
bool ParseCtlArgs(const QStringList& args, CtlOptions& options, QString& error);

QString UsageText();
// provision --help: the command's synopsis and every option it takes.
QString ProvisionUsageText();

}  // namespace kt83::cli
