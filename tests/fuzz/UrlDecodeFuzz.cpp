// URL decoding of one query-string field and the reading of the decoded
// bytes as client text.
//
// Input: the encoded field, any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/http/ClientText.h"
#include "app/http/UrlDecode.h"
#include "app/http/Windows1252.h"
#include "model/Utf8.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// `bytes` as Windows-1252 answers them back: the five bytes the code page
// leaves undefined become "?".
std::string WithUndefinedWindows1252AsQuestionMarks(std::string_view bytes) {
  std::string result(bytes);
  for (char& c : result)
    if (IsUndefinedInWindows1252(static_cast<unsigned char>(c))) c = '?';
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = InputText(data, size);

  const std::string decoded = UrlDecode(input);
  FUZZ_CHECK(decoded.size() <= input.size());
  if (input.find_first_of("%+") == std::string_view::npos) FUZZ_CHECK(decoded == input);
  // Whatever the bytes, encoding them and decoding the result gives them back.
  FUZZ_CHECK(UrlDecode(PercentEncoded(input, true)) == input);
  FUZZ_CHECK(UrlDecode(PercentEncoded(input, false)) == input);
  FUZZ_CHECK(UrlDecode(FormEncoded(input)) == input);

  const std::string text = ClientTextToUtf8(decoded);
  FUZZ_CHECK(IsWellFormedUtf8(text));
  if (IsWellFormedUtf8(decoded)) {
    FUZZ_CHECK(text == decoded);
  } else {
    // Read in Windows-1252: one character for every byte, and back again.
    FUZZ_CHECK(Utf8CharacterCount(text) == decoded.size());
    FUZZ_CHECK(Utf8ToWindows1252(text) == WithUndefinedWindows1252AsQuestionMarks(decoded));
  }
  return 0;
}
