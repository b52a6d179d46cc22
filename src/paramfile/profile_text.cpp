/*
 * Holds an INI-style file as a list of lines, each with its own text and line ending, so that
 * unchanged lines are written back byte for byte. The constructor splits the bytes, and Line sorts
 * each into header, key or neither. Reading and writing a value both go through findSection and
 * findKey, so they settle on the same line. Text is converted between QString and the ANSI code
 * page only at the edges; the lines themselves stay bytes.
 */
#include "paramfile/profile_text.h"

#include <algorithm>

#include "console/gb2312.h"

namespace kt83 {

namespace {

const QByteArray kLineEnd("\r\n");

// LF is not listed because lines are already split at it; a stray CR inside a line can still occur
// and is trimmed.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

QByteArray trimmed(const QByteArray& bytes) {
    int begin = 0;
    int end = bytes.size();
    while (begin < end && isBlank(bytes[begin])) ++begin;
    while (end > begin && isBlank(bytes[end - 1])) --end;
    return bytes.mid(begin, end - begin);
}

// Text after the bracket is ignored and a missing "]" takes the rest of the line: both " [ KT83 ]
// x" and "[KT83" give "KT83".
std::optional<QByteArray> sectionNameOf(const QByteArray& line) {
    int open = 0;
    while (open < line.size() && isBlank(line[open])) ++open;
    if (open == line.size() || line[open] != '[') return std::nullopt;
    const int close = line.indexOf(']', open);
    return trimmed(close < 0 ? line.mid(open + 1) : line.mid(open + 1, close - open - 1));
}

// Splits at the first "=", so "3=a=b" has the value "a=b".
QByteArray valueOf(const QByteArray& line) { return trimmed(line.mid(line.indexOf('=') + 1)); }

bool isAscii(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (static_cast<uint8_t>(c) >= 0x80) return false;
    }
    return true;
}

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool sameName(const QByteArray& bytes, const QString& name) {
    // Most names are plain ASCII; decoding is needed only to fold the case of other characters,
    // and no character of the code page beyond ASCII folds to an ASCII one.
    if (isAscii(bytes)) return name.compare(QLatin1String(bytes.constData(), bytes.size()), Qt::CaseInsensitive) == 0;
    if (isAscii(name)) return false;
    return TextOfAnsiBytes(bytes).compare(name, Qt::CaseInsensitive) == 0;
}

bool isLeadByte(uint8_t b) { return b >= 0xA1 && b <= 0xF7; }
bool isTrailByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// A cut through the middle of a double-byte character would leave a lone lead byte, which decodes
// to no character; such a half is dropped.
QByteArray cutToMaxBytes(const QByteArray& value) {
    if (value.size() <= kProfileValueMaxBytes) return value;
    int i = 0;
    while (i < kProfileValueMaxBytes) {
        const bool pair = isLeadByte(static_cast<uint8_t>(value[i])) && isTrailByte(static_cast<uint8_t>(value[i + 1]));
        if (!pair) {
            ++i;
        } else if (i + 2 <= kProfileValueMaxBytes) {
            i += 2;
        } else {
            break;
        }
    }
    return value.left(i);
}

bool isLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0); }

// A break inside a value or name would split it into two lines at the next parse. Each such
// character becomes one space, so CR LF turns into two.
QString withoutLineBreaks(const QString& text) {
    if (std::none_of(text.begin(), text.end(), isLineBreak)) return text;
    QString result = text;
    std::replace_if(result.begin(), result.end(), isLineBreak, QLatin1Char(' '));
    return result;
}

// Names parsed from the file are trimmed, so a name asked for must be trimmed as well to match.
QString cleanName(const QString& name) { return withoutLineBreaks(name).trimmed(); }

}  // namespace

QByteArray AnsiBytesOf(const QString& text) {
    // ASCII is the same in every ANSI code page; the converter is opened only for other text.
    if (isAscii(text)) return text.toLatin1();
    QString hex;
    QByteArray bytes;
    // Two hex digits make one byte, hence half the length. A failed conversion gives the same
    // empty result as empty text.
    if (!AnsiTextToHex(text, hex) || !HexToBytes(hex, bytes, hex.size() / 2)) return QByteArray();
    return bytes;
}

QString TextOfAnsiBytes(const QByteArray& bytes) {
    if (isAscii(bytes)) return QString::fromLatin1(bytes);
    QString hex;
    QString text;
    if (!BytesToHex(bytes, bytes.size(), hex) || !HexToAnsiText(hex, text)) return QString();
    return text;
}

ProfileText::Line::Line(const QByteArray& text, const QByteArray& end) : text(text), end(end) {
    // The header test comes first, so "[a=b]" is a section and not a key.
    if (std::optional<QByteArray> section = sectionNameOf(text)) {
        kind = Header;
        name = *section;
        return;
    }
    const int eq = text.indexOf('=');
    if (eq < 0) return;
    kind = Key;
    // A leading ";" stays part of the name, so ";3=5" does not match key "3".
    name = trimmed(text.left(eq));
}

ProfileText::ProfileText(const QByteArray& bytes) {
    int start = 0;
    while (start < bytes.size()) {
        const int lf = bytes.indexOf('\n', start);
        if (lf < 0) {
            // The empty ending records that the file stops without a line break, which setValue
            // must know before it adds a line.
            lines_.push_back({bytes.mid(start), QByteArray()});
            break;
        }
        const bool crlf = lf > start && bytes[lf - 1] == '\r';
        const int textEnd = crlf ? lf - 1 : lf;
        lines_.push_back({bytes.mid(start, textEnd - start), crlf ? kLineEnd : QByteArray("\n")});
        start = lf + 1;
    }
}

QByteArray ProfileText::bytes() const {
    QByteArray out;
    for (const Line& line : lines_) out += line.text + line.end;
    return out;
}

ProfileText::Range ProfileText::findSection(const QString& section) const {
    const QString name = cleanName(section);
    Range range;
    const int count = static_cast<int>(lines_.size());
    for (int i = 0; i < count; ++i) {
        if (lines_[i].kind != Line::Header) continue;
        // The first matching section counts and ends at the next header of whatever name; a later
        // section with the same name is not searched.
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(lines_[i].name, name)) range.header = i;
    }
    range.end = count;
    return range;
}

int ProfileText::findKey(const Range& range, const QString& key) const {
    if (range.header < 0) return -1;
    const QString name = cleanName(key);
    for (int i = range.header + 1; i < range.end; ++i) {
        // Of duplicate keys the first is used, for reading and for writing.
        if (lines_[i].kind == Line::Key && sameName(lines_[i].name, name)) return i;
    }
    return -1;
}

std::optional<QString> ProfileText::value(const QString& section, const QString& key) const {
    const int index = findKey(findSection(section), key);
    // Nullopt means the key is absent; a key with nothing after "=" gives an empty string.
    if (index < 0) return std::nullopt;
    return TextOfAnsiBytes(cutToMaxBytes(valueOf(lines_[index].text)));
}

void ProfileText::setValue(const QString& section, const QString& key, const QString& value) {
    const QByteArray valueBytes = AnsiBytesOf(withoutLineBreaks(value));
    const Range range = findSection(section);
    const int index = findKey(range, key);
    if (index >= 0) {
        // The key keeps the spelling the file gave it.
        lines_[index] = Line(lines_[index].name + '=' + valueBytes, kLineEnd);
        return;
    }
    const Line keyLine{AnsiBytesOf(cleanName(key)) + '=' + valueBytes, kLineEnd};
    if (range.header < 0) {
        // Without an ending on the old last line, the new header would run on from its text.
        if (!lines_.empty() && lines_.back().end.isEmpty()) lines_.back().end = kLineEnd;
        lines_.push_back({'[' + AnsiBytesOf(cleanName(section)) + ']', kLineEnd});
        lines_.push_back(keyLine);
        return;
    }
    // After the section's last line that holds anything, so blank lines before the next section
    // stay where they are.
    int last = range.header;
    for (int i = range.header + 1; i < range.end; ++i) {
        // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, last
        // becomes 1 and the new key goes in at 2.
        if (!trimmed(lines_[i].text).isEmpty()) last = i;
    }
    if (lines_[last].end.isEmpty()) lines_[last].end = kLineEnd;
    lines_.insert(lines_.begin() + last + 1, keyLine);
}

}  // namespace kt83
