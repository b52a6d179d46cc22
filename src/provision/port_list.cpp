#include "provision/port_list.h"

#include <QRegularExpression>

#include "console/echoed_text.h"
namespace kt83::provision {

namespace {
// COM numbers the port discovery hands out.
constexpr int kMaxCom = 255;
}  // namespace

bool ParsePortList(const QString& text, QStringList& ports, QString& error) {
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,3})(?:-(?:COM)?(\\d{1,3}))?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList result;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.startsWith(QLatin1Char('/')) && part.size() > 1) {
            if (!result.contains(part)) result << part;
            continue;
        }
        const QRegularExpressionMatch m = com.match(part);
        const int first = m.hasMatch() ? m.captured(1).toInt() : 0;
        const int last = m.hasMatch() && m.hasCaptured(2) ? m.captured(2).toInt() : first;
        if (!m.hasMatch() || first < 1 || last > kMaxCom || last < first) {
            error = QStringLiteral("-p 无效：%1（应为 COM1-COM8、COM1,COM3 或设备路径）")
                        .arg(EchoedText(part.isEmpty() ? text : part));
            return false;
        }
        for (int n = first; n <= last; ++n) {
            const QString name = QStringLiteral("COM%1").arg(n);
            if (!result.contains(name)) result << name;
        }
    }
    ports = result;
    return true;
}

}  // namespace kt83::provision
