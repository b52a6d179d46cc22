#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "protocol/registry.h"

namespace kt83 {

// Whether a read-back reply holds what a write of text sent: its value bytes, not its text, since
// two values may show the same words (any non-zero switch reads "开启"). The identification
// content reads back four bytes whatever was written: only the bytes its length covers
// (lengthText, the identification length written with it) count. nullopt when they agree;
// otherwise the reason, naming the parameter, both texts and both values in hex ("000E01（被动模式）
// 写入“开启”（01），读回“开启”（63）"); a value that decodes to no text shows its bytes alone.
std::optional<QString> ReadBackDifference(const RegistryRow& row, const QString& writtenText, const QByteArray& reply,
                                          const QString& lengthText = QString());

}  // namespace kt83
