#pragma once

#include <string>
#include <string_view>

// Windows-1252, the code page the service's clients read and write.

// Every character the code page lacks, and every byte that is not part of
// well-formed UTF-8, becomes one "?". The C1 controls U+0080 to U+009F are
// among the characters it lacks: bytes 0x80 to 0x9F stand for the letters
// and signs Windows puts there, and 0x81, 0x8D, 0x8F, 0x90 and 0x9D are never
// produced.
std::string Utf8ToWindows1252(std::string_view utf8);
// The same conversion in place: the result is never longer than the text.
void ConvertUtf8ToWindows1252(std::string& text);

// The five bytes the code page leaves undefined become U+FFFD.
std::string Windows1252ToUtf8(std::string_view windows1252);
