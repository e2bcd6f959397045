#pragma once

#include <string>
#include <string_view>

// The text with & < > " and ' written as character references, safe both
// between tags and inside a quoted attribute value. Other bytes pass as they
// are.
std::string HtmlEscape(std::string_view text);

// UTF-8 text escaped as HtmlEscape does and written in ASCII alone: every
// other character becomes a numeric character reference, and a byte that is
// not well-formed UTF-8 or a control character other than tab, LF and CR
// becomes the reference to U+FFFD. The result reads the same in any code
// page that extends ASCII.
std::string HtmlEscapeToAscii(std::string_view utf8);
