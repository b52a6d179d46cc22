/*
 * Counts claims per canonical device path, so one holder can claim a device repeatedly while
 * another is refused until the count is back to zero.
 */
#include "platform/port_claims.h"

#include <QFileInfo>

namespace kt83 {

QString PortClaims::key(const QString& device) {
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

bool PortClaims::claim(const QString& device, const QString& holder) {
    auto& entry = holders_[key(device)];
    // A new entry starts with count 0 and passes this test, so a refusal leaves no empty entry
    // behind.
    if (entry.second > 0 && entry.first != holder) return false;
    entry.first = holder;
    ++entry.second;
    return true;
}

void PortClaims::release(const QString& device, const QString& holder) {
    const auto it = holders_.find(key(device));
    if (it == holders_.end() || it->first != holder) return;
    if (--it->second <= 0) holders_.erase(it);
}

QString PortClaims::holderOf(const QString& device) const {
    const auto it = holders_.find(key(device));
    return it == holders_.end() ? QString() : it->first;
}

QString PortHeldText(const QString& port, const QString& holder) {
    return QStringLiteral("串口 %1 正由%2使用，不能在这里打开。").arg(port, holder);
}

}  // namespace kt83
