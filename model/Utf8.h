#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reads the character of UTF-8 text that starts at `pos`. Answers its code
// point and moves `pos` past it; answers nothing and moves `pos` one byte on
// when no well-formed sequence starts there (a stray continuation byte, a
// cut sequence, an overlong form, a surrogate or a value above U+10FFFF).
// `pos` must be below text.size().
std::optional<char32_t> NextUtf8CodePoint(std::string_view text, std::size_t& pos);

bool IsValidUtf8(std::string_view text);

// `codePoint` must be a Unicode scalar value.
void AppendUtf8(std::string& text, char32_t codePoint);
