#pragma once

#include <string>

// What an action answers. Content is UTF-8 text; it is converted to
// Windows-1252 when the answer is written, and the content type names no
// charset.
class TWebResponse {
public:
  std::string Content;
  std::string ContentType = "text/html";
};
