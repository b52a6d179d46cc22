#pragma once

#include <QByteArray>
#include <QString>

namespace kt83 {

struct RunState;

struct ProfileValue {
    bool found = false;  // the value read is not empty
    QString value;
};

// One key of the file at paramFilePath, whether or not a file is current.
ProfileValue ReadProfileValue(const RunState& state, const QString& section, const QString& key);
// One key into the file at paramFilePath, creating file and section as needed. Writes nothing
// and returns false while no file is current, or when the file exists but cannot be read.
bool WriteProfileValue(const RunState& state, const QString& section, const QString& key, const QString& value);

enum class FileReadResult { Read, Missing, Failed };

// A parameter file is about a kilobyte. Whatever is read as one (a file, standard input) is read
// up to this bound and no further, so that an endless source (/dev/zero, a pipe from `yes`) ends
// at once and a huge file is refused instead of filling the memory.
inline constexpr qsizetype kParamFileLimit = 1024 * 1024;
// Bytes read from a source, at most kParamFileLimit + 1 of them: Failed with the reason when they
// are more than the bound, otherwise Read.
FileReadResult WithinParamFileLimit(const QByteArray& bytes, QString& reason);

// The whole file, up to kParamFileLimit. Missing is not a failure: a new file is written at the
// first save. A reason is for a message, in the words of FileErrorText.
FileReadResult ReadWholeFile(const QString& path, QByteArray& bytes, QString& reason);
// Writes a temporary file beside the old one ("<name>.kt83tmp-" and six letters or digits),
// renames it over it and syncs the folder, so that an interrupted write leaves the old file or the
// new one, never half of either, and a save reported done survives a power loss. Temporaries that
// an earlier, killed save of the same file left behind are removed first.
bool ReplaceWholeFile(const QString& path, const QByteArray& bytes, QString& reason);

}  // namespace kt83
