#include "paramfile/file_ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>

#include "paramfile/file_error_text.h"
#include "paramfile/profile_text.h"
#include "protocol/run_state.h"

namespace kt83 {

namespace {

const QString kTemporaryInfix = QStringLiteral(".kt83tmp-");
constexpr int kTemporaryTagLength = 6;

// Owns a file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool isTagCharacter(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QString temporaryNameFor(const QString& fileName) {
    static const char kTagCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = fileName + kTemporaryInfix;
    for (int i = 0; i < kTemporaryTagLength; ++i) {
        name += QLatin1Char(kTagCharacters[QRandomGenerator::global()->bounded(int(sizeof kTagCharacters) - 1)]);
    }
    return name;
}

// A link is saved through to the file it names, so that it stays a link.
QString linkTarget(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// Removes one stale temporary: a regular file that no running save holds locked.
void removeIfStale(const QString& path) {
    const QByteArray name = native(path);
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return;
    struct stat opened {};
    struct stat named {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
    // The name must still be the file that was checked.
    if (::lstat(name.constData(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return;
    ::unlink(name.constData());
}

// Writes the bytes and flushes them to the disk; returns 0 or the error number.
int writeAndSync(int fd, const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        done += written;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The rename is only on the disk once the folder is; until then a power loss can bring back the
// old file after the module has been told the new values.
bool syncFolder(const QString& folder, QString& reason) {
    const Descriptor dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = dir.valid() ? 0 : errno;
    if (dir.valid() && ::fsync(dir.get()) != 0) error = errno;
    // A file system that cannot sync a folder has nothing more to give.
    if (error == 0 || error == EINVAL || error == ENOTSUP) return true;
    reason = FileErrorText(QStringLiteral("未能确认已写入磁盘"), error);
    return false;
}

bool isTemporaryOf(const QString& fileName, const QString& candidate) {
    const QString prefix = fileName + kTemporaryInfix;
    if (candidate.size() != prefix.size() + kTemporaryTagLength || !candidate.startsWith(prefix)) return false;
    for (int i = prefix.size(); i < candidate.size(); ++i) {
        if (!isTagCharacter(candidate[i])) return false;
    }
    return true;
}

// What a save that was killed left beside the file. Only names of our own making are touched.
void removeStaleTemporaries(const QString& path) {
    const QFileInfo file(linkTarget(path));
    const QDir folder = file.absoluteDir();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (isTemporaryOf(file.fileName(), name)) removeIfStale(folder.filePath(name));
    }
}

}  // namespace

FileReadResult WithinParamFileLimit(const QByteArray& bytes, QString& reason) {
    if (bytes.size() <= kParamFileLimit) return FileReadResult::Read;
    reason =
        FileErrorText(QStringLiteral("文件过大：参数文件不超过 %1 MiB").arg(kParamFileLimit / (1024 * 1024)), EFBIG);
    return FileReadResult::Failed;
}

FileReadResult ReadWholeFile(const QString& path, QByteArray& bytes, QString& reason) {
    const Descriptor file(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT) return FileReadResult::Missing;
        reason = FileErrorText(errno);
        return FileReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        reason = FileErrorText(errno);
        return FileReadResult::Failed;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = FileErrorText(EISDIR);
        return FileReadResult::Failed;
    }
    bytes.clear();
    char chunk[16384];
    // One byte past the bound is enough to know the file is too large.
    while (bytes.size() <= kParamFileLimit) {
        const qsizetype wanted = std::min<qsizetype>(qsizetype(sizeof chunk), kParamFileLimit + 1 - bytes.size());
        const ssize_t got = ::read(file.get(), chunk, size_t(wanted));
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = FileErrorText(errno);
            return FileReadResult::Failed;
        }
        bytes.append(chunk, got);
    }
    return WithinParamFileLimit(bytes, reason);
}

bool ReplaceWholeFile(const QString& path, const QByteArray& bytes, QString& reason) {
    const QString target = linkTarget(path);
    const QByteArray targetName = native(target);
    struct stat old {};
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        reason = FileErrorText(EISDIR);
        return false;
    }
    // A file the user made read-only is not replaced behind their back, although the folder would
    // allow the rename.
    if (exists && ::access(targetName.constData(), W_OK) != 0) {
        reason = errno == EACCES ? FileErrorText(QStringLiteral("文件为只读"), errno) : FileErrorText(errno);
        return false;
    }
    removeStaleTemporaries(target);

    const QFileInfo info(target);
    QByteArray temporaryName;
    Descriptor temporary;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporaryName = native(info.absoluteDir().filePath(temporaryNameFor(info.fileName())));
        // Nobody else may read the new text before it has the old file's permissions.
        temporary.reset(
            ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666));
        error = temporary.valid() ? 0 : errno;
    }
    if (error != 0) {
        reason = FileErrorText(error);
        return false;
    }
    // Held until the rename, so that a save of the same file beside this one leaves it alone.
    ::flock(temporary.get(), LOCK_EX | LOCK_NB);
    if (exists) ::fchmod(temporary.get(), old.st_mode & 07777);

    error = writeAndSync(temporary.get(), bytes);
    if (error == 0 && ::rename(temporaryName.constData(), targetName.constData()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporaryName.constData());
        reason = FileErrorText(error);
        return false;
    }
    temporary.reset();
    return syncFolder(info.absolutePath(), reason);
}

ProfileValue ReadProfileValue(const RunState& state, const QString& section, const QString& key) {
    QByteArray bytes;
    QString reason;
    if (ReadWholeFile(state.paramFilePath, bytes, reason) != FileReadResult::Read) return {};
    const std::optional<QString> value = ProfileText(bytes).value(section, key);
    if (!value || value->isEmpty()) return {};
    return {true, *value};
}

bool WriteProfileValue(const RunState& state, const QString& section, const QString& key, const QString& value) {
    if (!state.paramFileOpen) return false;
    QByteArray bytes;
    QString reason;
    // A file that exists but cannot be read must not be replaced by one holding a single key.
    if (ReadWholeFile(state.paramFilePath, bytes, reason) == FileReadResult::Failed) return false;
    ProfileText text(bytes);
    text.setValue(section, key, value);
    return ReplaceWholeFile(state.paramFilePath, text.bytes(), reason);
}

}  // namespace kt83
