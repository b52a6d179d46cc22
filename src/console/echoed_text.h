#pragma once

#include <QString>

namespace kt83 {

// How long an argument or a path may be where a message repeats it: enough to recognise it, not
// so long that the message is lost behind it.
inline constexpr int kEchoedTextLimit = 200;

// The text as a message repeats it: up to kEchoedTextLimit characters, a longer one cut there
// with "…" in place of the rest. A character is never split in half.
QString EchoedText(const QString& text);

}  // namespace kt83
