#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts compared, searched, changed and trimmed byte by byte, where only
// the ASCII letters have a case: the service's keywords, parameter names,
// driver and data source names are ASCII whatever the text around them.

// Equal texts when ASCII letters are compared without regard to case; every
// other byte must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Where `part` first stands in `text` from `from` on, ASCII letters compared
// without regard to case; npos when it does not (or `part` is empty).
std::size_t FindIgnoringAsciiCase(std::string_view text, std::string_view part, std::size_t from = 0);

// `text` with its ASCII letters in upper case; every other byte unchanged.
std::string UpperAscii(std::string text);

// `text` without the leading and trailing bytes that `blank` holds for.
template <typename Blank>
std::string_view TrimmedWhere(std::string_view text, Blank blank) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The space and every control byte below it.
inline bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The blanks of an HTTP header's value: space and tab.
inline bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
