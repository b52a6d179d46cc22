#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace kt83 {

// Longest value a read returns, in bytes of the file.
inline constexpr int kProfileValueMaxBytes = 250;

// The text of an INI file with the semantics of the Windows profile routines, so that files
// written by either side read back the same way: names match without regard to case, blanks
// around keys and values do not count, the first section and the first key of a name win, and a
// write touches only the line of its key. Every other line keeps its bytes, its line end included.
// The file's bytes are GB2312; names and values are handed in and out as text.
class ProfileText {
public:
    explicit ProfileText(const QByteArray& bytes = QByteArray());

    // The key's value, cut to kProfileValueMaxBytes bytes; nullopt when the section or key is
    // missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Replaces the key's line in place, or adds it at the end of its section, or appends the
    // section at the end of the text. CR, LF and NUL become blanks so no value breaks a line.
    void setValue(const QString& section, const QString& key, const QString& value);

    QByteArray bytes() const;

private:
    struct Line {
        enum Kind { Other, Header, Key };
        Line(const QByteArray& text, const QByteArray& end);

        QByteArray text;  // without its line end
        QByteArray end;   // "\r\n", "\n" or empty for a last line without one
        Kind kind = Other;
        QByteArray name;  // a header's section or a key line's key, without blanks
    };
    struct Range {
        int header = -1;  // index of the section's header line, -1 when missing
        int end = 0;      // one past the section's last line
    };

    Range findSection(const QString& section) const;
    int findKey(const Range& range, const QString& key) const;

    std::vector<Line> lines_;
};

// Text to and from GB2312 bytes through the program's one code-page routine.
QByteArray AnsiBytesOf(const QString& text);
QString TextOfAnsiBytes(const QByteArray& bytes);

}  // namespace kt83
