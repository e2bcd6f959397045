// The query-string reader TQueryFields against a reference reading of the
// same text, and against the same fields written again fully encoded.
//
// Input: a query string, such as "desde=20190101&hasta=20191231&meses=3".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/http/CgiRequest.h"
#include "app/http/ClientText.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = LowerAscii(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// "+" is a space, "%" and two hex digits a byte; any other "%" stays.
std::string ReferenceUrlDecode(std::string_view encoded) {
  std::string decoded;
  std::size_t i = 0;
  while (i < encoded.size()) {
    if (encoded[i] == '%' && encoded.size() - i >= 3 && HexDigit(encoded[i + 1]) >= 0 &&
        HexDigit(encoded[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigit(encoded[i + 1]) * 16 + HexDigit(encoded[i + 2]));
      i += 3;
    } else {
      decoded += encoded[i] == '+' ? ' ' : encoded[i];
      ++i;
    }
  }
  return decoded;
}

// Entries between "&"s, empty ones dropped; the name up to the first "=".
Fields ReferenceFields(std::string_view query) {
  Fields fields;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view entry = query.substr(start, end - start);
    if (!entry.empty()) {
      const std::size_t equals = entry.find('=');
      const std::string_view name = equals == std::string_view::npos ? entry : entry.substr(0, equals);
      const std::string_view value = equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
      fields.emplace_back(ClientTextToUtf8(ReferenceUrlDecode(name)), ClientTextToUtf8(ReferenceUrlDecode(value)));
    }
    start = end + 1;
  }
  return fields;
}

std::string FirstValue(const Fields& fields, std::string_view name) {
  const std::string lowerName = LowerAscii(name);
  for (const auto& [fieldName, value] : fields)
    if (LowerAscii(fieldName) == lowerName) return value;
  return {};
}

// The fields written again with every byte encoded, and empty entries
// between them, which the reader must skip.
std::string Reencoded(const Fields& fields, bool upperCase) {
  std::string query = "&";
  for (const auto& [name, value] : fields)
    query += PercentEncoded(name, upperCase) + "=" + PercentEncoded(value, upperCase) + "&&";
  return query;
}

// Enough names to look up for every input to check many fields, few enough
// to keep a long query string fast.
constexpr std::size_t kNamesLookedUp = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = InputText(data, size);
  const TQueryFields fields{std::string(input)};
  const Fields reference = ReferenceFields(input);
  const TQueryFields reencoded{Reencoded(reference, size % 2 == 0)};

  for (std::size_t i = 0; i < reference.size() && i < kNamesLookedUp; ++i) {
    const std::string& name = reference[i].first;
    const std::string expected = FirstValue(reference, name);
    FUZZ_CHECK(IsWellFormedUtf8(name));
    FUZZ_CHECK(fields.Values(name) == expected);
    FUZZ_CHECK(fields.Values(LowerAscii(name)) == expected);
    FUZZ_CHECK(reencoded.Values(name) == expected);
  }
  // No name read from a client holds the byte 0xFF, which UTF-8 never uses.
  FUZZ_CHECK(fields.Values("\xFF").empty());
  for (const char* name : {"desde", "hasta", "meses", "depo", "aduana", "IP", "teus", "debug"}) {
    const std::string value = fields.Values(name);
    FUZZ_CHECK(IsWellFormedUtf8(value));
    FUZZ_CHECK(value == FirstValue(reference, name));
  }
  return 0;
}
