// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace skitter {

// Arguments and file names are bytes in no particular encoding. These carry them through Qt's
// parser unchanged: a byte that is not part of valid UTF-8 becomes a lone surrogate
// U+DC80..U+DCFF, which no valid UTF-8 can give, and comes back as the same byte.
[[nodiscard]] QString argumentText(std::string_view bytes);
[[nodiscard]] std::string argumentBytes(const QString& text);

// Bytes as a message shows them: text as it is, control characters and bytes that are not text
// as \xNN, a backslash as \\, so that a name can be told apart from any other and nothing in
// it reaches the terminal as a control.
[[nodiscard]] std::string printable(std::string_view bytes);

} // namespace skitter
