#pragma once

#include <string>
#include <string_view>

// The lines of the service's XML documents, each ended by CR LF, appended to
// the document `l` as it grows.

// Appends `line` and CR LF.
void AddXmlLine(std::string& l, std::string_view line);

// Appends <tag>text</tag> and CR LF; `text` is written as it is (escape it
// first where it comes from the database).
void AddXmlLeaf(std::string& l, std::string_view tag, std::string_view text);
