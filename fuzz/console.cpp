// The GB2312, hex and Unicode conversions over any bytes and any text, with the round trips that
// must hold.
#include "console/gb2312.h"
#include "console/unicode_text.h"
#include "fuzz_support.h"

// Where a conversion has an inverse, its result is fed back through it, and the first mismatch
// aborts through Require.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kt83;
    using fuzz::Require;
    const QByteArray bytes = fuzz::Bytes(data, size);
    // Latin-1 turns each byte into one character, so the hex parsers can meet every byte value;
    // UTF-8 decoding is what brings in Chinese text.
    const QString latin = QString::fromLatin1(bytes);
    const QString text = QString::fromUtf8(bytes);

    QString hex;
    Require(BytesToHex(bytes, bytes.size(), hex), "BytesToHex failed");
    QByteArray back;
    Require(HexToBytes(hex, back, bytes.size()) && back == bytes, "hex does not give the bytes back");
    QString spaced;
    Require(SpaceHex(hex, spaced), "SpaceHex refused its own hex");
    QString compact;
    Require(CompactHex(spaced, compact) && compact == hex, "CompactHex does not undo SpaceHex");
    QString ansi;
    Require(HexToAnsiText(hex, ansi), "HexToAnsiText refused valid hex");

    // The user's own texts.
    QString out;
    if (CompactHex(latin, out)) Require(out.size() % 2 == 0 && HexToBytes(out, back), "CompactHex gave bad hex");
    // Refusal is a valid outcome for arbitrary text, so these results are ignored; the calls only
    // have to return.
    SpaceHex(latin, out);
    HexToAnsiText(latin, out);
    HexToBytes(latin, back);
    HexPairIsGb(latin.left(4));
    if (AnsiTextToHex(text, out)) Require(out.size() % 2 == 0 && HexToBytes(out, back, out.size()), "ANSI hex bad");

    QByteArray unicode;
    if (UnicodeTextToBytes(text, unicode)) {
        QString again;
        Require(BytesToUnicodeText(unicode, unicode.size(), again) && again == text, "UTF-16 round trip");
    }
    // The equality binds both ways: 0 or 3 bytes must be refused, 4 must be accepted whatever code
    // units they form.
    Require(BytesToUnicodeText(bytes, bytes.size(), out) == (size > 0 && size % 2 == 0), "odd count accepted");
    return 0;
}
