#pragma once

#include <QString>

namespace kt83::provision {

// The identity addresses one provisioning run hands out, both ends included.
struct IdentityRange {
    int first = 0;
    int last = -1;
    int size() const { return last - first + 1; }
    bool contains(int address) const { return address >= first && address <= last; }
};

// "1000-1999", or one address "1000", in the identity address's own decimal form. False with a
// one-line error when either end is no address the module can take or the range runs backwards.
bool ParseIdentityRange(const QString& text, IdentityRange& range, QString& error);

}  // namespace kt83::provision
