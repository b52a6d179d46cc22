/*
 * Shortens text by counting code points, not UTF-16 units.
 */
#include "console/echoed_text.h"

#include <QList>

namespace kt83 {

QString EchoedText(const QString& text) {
    const QList<uint> characters = text.toUcs4();
    if (characters.size() <= kEchoedTextLimit) return text;
    // 199 characters plus the ellipsis make exactly the limit of 200.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), kEchoedTextLimit - 1) +
           QChar(0x2026);
}

}  // namespace kt83
