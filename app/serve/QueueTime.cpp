#include "app/serve/QueueTime.h"

#include "model/AsciiText.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace {

// 2000-01-01 00:00 UTC in seconds since 1970: no receive time is earlier.
constexpr std::int64_t kEarliestSeconds = 946684800;

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The first `places` digits of a fraction as a whole number: "5" with 3
// places is 500, "123456" with 3 places is 123.
std::int64_t FractionDigits(std::string_view fraction, int places) {
  std::int64_t value = 0;
  for (int i = 0; i < places; ++i) {
    value = value * 10 + (static_cast<std::size_t>(i) < fraction.size() ? fraction[i] - '0' : 0);
  }
  return value;
}

// The receive time in microseconds since 1970, or nothing when the value
// is not one (see TimeInQueue).
std::optional<std::int64_t> ReceivedMicroseconds(std::string_view value) {
  value = TrimmedWhere(value, IsSpaceOrTab);
  if (value.starts_with("t=")) value.remove_prefix(2);
  const auto point = value.find('.');
  const std::string_view whole = value.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : value.substr(point + 1);
  if (whole.empty() || !AllDigits(whole)) return std::nullopt;
  if (point != std::string_view::npos && (fraction.empty() || !AllDigits(fraction))) return std::nullopt;

  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), number);
  // Beyond the counter: no time of this world.
  if (error != std::errc{} || end != whole.data() + whole.size()) return std::nullopt;
  if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  const auto count = static_cast<std::int64_t>(number);

  if (count >= kEarliestSeconds * 1'000'000) return count;
  if (count >= kEarliestSeconds * 1'000) return count * 1'000 + FractionDigits(fraction, 3);
  if (count >= kEarliestSeconds) return count * 1'000'000 + FractionDigits(fraction, 6);
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::milliseconds> TimeInQueue(std::string_view value,
                                                     std::chrono::system_clock::time_point now) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  using std::chrono::milliseconds;

  const std::optional<std::int64_t> received = ReceivedMicroseconds(value);
  if (!received) return std::nullopt;
  const std::int64_t nowMicroseconds = duration_cast<microseconds>(now.time_since_epoch()).count();
  // Compared before subtracting: a receive time near the counter's end
  // would overflow the difference.
  if (*received > nowMicroseconds + duration_cast<microseconds>(kClockSkewAllowance).count()) return std::nullopt;
  const microseconds waited{nowMicroseconds - *received};
  if (waited <= microseconds::zero()) return milliseconds::zero();
  return duration_cast<milliseconds>(waited);
}
