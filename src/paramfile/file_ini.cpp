#include "paramfile/file_ini.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "link/run_state.h"
#include "paramfile/profile_text.h"

namespace kt83 {

FileReadResult ReadWholeFile(const QString& path, QByteArray& bytes, QString& reason) {
    const QFileInfo info(path);
    if (!info.exists()) return FileReadResult::Missing;
    if (info.isDir()) {
        reason = QStringLiteral("这是一个文件夹");
        return FileReadResult::Failed;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return FileReadResult::Failed;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return FileReadResult::Failed;
    }
    return FileReadResult::Read;
}

bool ReplaceWholeFile(const QString& path, const QByteArray& bytes, QString& reason) {
    if (QFileInfo(path).isDir()) {
        reason = QStringLiteral("这是一个文件夹");
        return false;
    }
    // Unbuffered, because a buffered QSaveFile loses the error of a short write in its final flush
    // and then commits the truncated file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            reason = file.errorString();
            return false;
        }
        done += written;
    }
    // The rename must not reach the disk before the text does.
    if (::fsync(file.handle()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    return true;
}

ProfileValue ReadProfileValue(const RunState& state, const QString& section, const QString& key) {
    QByteArray bytes;
    QString reason;
    if (ReadWholeFile(state.ParamFilePath, bytes, reason) != FileReadResult::Read) return {};
    const std::optional<QString> value = ProfileText(bytes).value(section, key);
    if (!value || value->isEmpty()) return {};
    return {true, *value};
}

bool WriteProfileValue(const RunState& state, const QString& section, const QString& key, const QString& value) {
    if (!state.ParamFileOpen) return false;
    QByteArray bytes;
    QString reason;
    // A file that exists but cannot be read must not be replaced by one holding a single key.
    if (ReadWholeFile(state.ParamFilePath, bytes, reason) == FileReadResult::Failed) return false;
    ProfileText text(bytes);
    text.setValue(section, key, value);
    return ReplaceWholeFile(state.ParamFilePath, text.bytes(), reason);
}

}  // namespace kt83
