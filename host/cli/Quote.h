// How the desktop program's messages show a piece of outside text (a script line, a
// command-line value, a configuration line): its start only, in double quotes, with every
// byte a terminal could act on written as an escape, so a message stays one short line
// whatever the text holds. Depends on the shared UTF-8 reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Characters of text shown before the rest is cut to "…".
inline constexpr std::size_t kQuotedCharacters = 80;

// "text" with control characters as \n, \t, \r or \xHH, a quote and a backslash escaped,
// bytes that are not UTF-8 as \xHH, and text beyond kQuotedCharacters characters as "…".
std::string quoteExcerpt(std::string_view text);

}  // namespace host
