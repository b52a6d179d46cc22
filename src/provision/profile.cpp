/*
 * Turns a parameter file into the profile a run writes its modules from, or into a refusal with an
 * exit code. LoadProfile reads the bytes once, fills the table from them and has ProfileRefusals
 * run the write-all checks over it. The hash is taken from those same bytes, so it names exactly
 * the content that was checked.
 */
#include "provision/profile.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include "paramfile/file_ini.h"
#include "paramfile/param_file.h"
#include "paramfile/param_file_commands.h"
#include "protocol/names.h"
#include "protocol/write_all_list.h"

namespace kt83::provision {

namespace {
// kt83ctl's exit codes for a bad value and for a file that cannot be read.
constexpr int kExitUsage = 1;
constexpr int kExitFileError = 4;
}  // namespace

QStringList ProfileRefusals(const ParamTable& table) {
    QStringList refusals;
    for (const WriteAllRow& row : WriteAllRows()) {
        if (row.slot == slot::IdentityAddress) continue;
        const QString refusal = EncodeOrRefuse(row, table[row.slot]).refusal;
        if (!refusal.isEmpty()) refusals << refusal;
    }
    return refusals;
}

bool LoadProfile(const QString& path, Profile& profile, QString& error, int& exitCode) {
    QByteArray bytes;
    QString reason;
    const FileReadResult read = ReadWholeFile(path, bytes, reason);
    const QString problem = ParamFileReadProblem(read, path, reason, bytes);
    if (!problem.isEmpty()) {
        error = problem;
        exitCode = kExitFileError;
        return false;
    }
    // Built apart from the caller's profile and assigned only at the end, so a refused file leaves
    // that profile as it was.
    Profile p;
    StoreParamSlots(p.table, bytes);
    const QStringList refusals = ProfileRefusals(p.table);
    if (!refusals.isEmpty()) {
        error = refusals.join(QLatin1Char('\n')) + Utf8FileNote(bytes);
        exitCode = kExitUsage;
        return false;
    }
    p.name = QFileInfo(path).fileName();
    p.hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    profile = p;
    return true;
}

}  // namespace kt83::provision
