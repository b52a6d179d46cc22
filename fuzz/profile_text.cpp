// The INI reader and writer over any file. Byte 0 picks a key (bits 6 and 7 both set: save the
// whole table as well), byte 1 the length of a value taken from the following bytes; the rest is the file.
#include "paramfile/profile_text.h"

#include <array>
#include <optional>

#include "fuzz_support.h"
#include "paramfile/param_file.h"

namespace {

using namespace kt83;

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

// What a read gives back for a written ASCII value: line breaks became blanks, blanks around it
// do not count, at most the first 250 bytes.
QString readBack(QString value) {
    for (QChar& c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) c = QLatin1Char(' ');
    }
    int begin = 0;
    int end = value.size();
    while (begin < end && isBlank(value[begin])) ++begin;
    while (end > begin && isBlank(value[end - 1])) --end;
    return value.mid(begin, end - begin).left(kProfileValueMaxBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz::Require;
    if (size < 2) return 0;
    const bool wholeTable = (data[0] & 0xC0) == 0xC0;
    const QString key = QString::number((data[0] & 0x7F) % kParamSlotCount);
    const size_t valueSize = std::min<size_t>(data[1], size - 2);
    QString value;
    for (size_t i = 0; i < valueSize; ++i) value += QChar(data[2 + i] & 0x7F);
    const QByteArray file = fuzz::Bytes(data + 2 + valueSize, size - 2 - valueSize);
    const QString section = QStringLiteral("KT83");

    ProfileText text(file);
    Require(text.bytes() == file, "reading changed the file");
    // A write changes its own key and no other.
    const int k = key.toInt();
    const QString others[] = {QString::number((k + 1) % kParamSlotCount),
                              QString::number((k + kParamSlotCount - 1) % kParamSlotCount)};
    std::optional<QString> before[2];
    for (int i = 0; i < 2; ++i) before[i] = text.value(section, others[i]);
    const std::optional<QString> old = text.value(section, key);
    if (old) Require(AnsiBytesOf(*old).size() <= kProfileValueMaxBytes, "value over 250 bytes");

    text.setValue(section, key, value);
    const ProfileText reread(text.bytes());
    Require(reread.value(section, key) == readBack(value), "written value does not read back");
    for (int i = 0; i < 2; ++i) Require(reread.value(section, others[i]) == before[i], "another key changed");

    if (!wholeTable) return 0;
    // A whole save over the file loads back as the table.
    std::array<QString, kParamSlotCount> table;
    for (int n = 0; n < kParamSlotCount; ++n) table[n] = n % 10 ? QString::number(n) : QStringLiteral("开启%1").arg(n);
    std::array<QString, kParamSlotCount> loaded;
    StoreParamSlots(loaded, WithParamSlots(file, table));
    Require(loaded == table, "saved table does not load back");
    return 0;
}
