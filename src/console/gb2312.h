#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

namespace kt83 {

// Hex strings, byte buffers and ANSI text in the GB2312 code page (code page 936). Every routine
// reports success; on failure its output is not to be used. Hex output is upper case, two digits
// per byte.

// The test console's byte buffers.
inline constexpr int kByteBufferSize = 30001;

// The first count bytes as hex. Fails when count exceeds the bytes present.
// Value of one hex digit (either case), or -1.
int HexDigitValue(QChar c);

bool BytesToHex(const QByteArray& bytes, int count, QString& out);
// The bytes of a hex string (out holds exactly them). Fails on an odd length, a pair that is not
// hex, or more than capacity bytes.
bool HexToBytes(const QString& hex, QByteArray& out, int capacity = kByteBufferSize);
// "0A1B2C" -> "0A 1B 2C". Fails on an odd length or a pair that is not hex.
bool SpaceHex(const QString& hex, QString& out);
// The user's hex digits with blanks or colons as separators, as a hex string: runs of digits are
// cut into pairs from the left and a lone digit stands for one byte ("1 2:ab cde" -> "0102ABCD0E").
bool CompactHex(const QString& text, QString& out);
// Hex of the text's GB2312 bytes; a character the code page lacks becomes 3F.
bool AnsiTextToHex(const QString& text, QString& out);
// Text of a hex string: GB2312 double-byte codes where HexPairIsGb accepts them, single bytes
// otherwise (00-7F ASCII; other lone bytes as the code page defines them or U+FFFD).
bool HexToAnsiText(const QString& hex, QString& out);
// Four hex digits forming a GB2312 double-byte code: lead A1-F7, trail A1-FE.
bool HexPairIsGb(const QString& text);

// Bytes that hold more than ASCII and read as UTF-8 throughout: text saved by an editor that
// writes UTF-8. GB2312 Chinese text practically never does (its trail bytes break the sequences).
bool LooksLikeUtf8(const QByteArray& bytes);

}  // namespace kt83
