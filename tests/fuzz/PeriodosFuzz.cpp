// Cutting a report's range into periods (TPeriodos::armo_periodos) and
// counting them first (cuento_periodos), for the "desde", "hasta" and
// "meses" of a query string read as the reports read them. Ranges of more
// periods than the service's default limit are counted only, as the service
// refuses them.
//
// Input: a query string, such as "desde=20190101&hasta=20191231&meses=3".

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/http/CgiRequest.h"
#include "model/DateValue.h"
#include "model/Periodos.h"
#include "model/funciones.h"
#include "reports/ReportLimits.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// A calendar day, ordered by date; reference arithmetic independent of date
// values.
struct Day {
  int64_t year;
  int month;
  int day;
  auto operator<=>(const Day&) const = default;
};

int MonthLength(int64_t year, int month) {
  if (month == 2) return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
  return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

Day NextDay(Day d) {
  if (d.day < MonthLength(d.year, d.month)) return {d.year, d.month, d.day + 1};
  if (d.month < 12) return {d.year, d.month + 1, 1};
  return {d.year + 1, 1, 1};
}

int64_t MonthNumber(const Day& d) { return d.year * 12 + (d.month - 1); }

// A day text "yyyyMMdd", the year taking more digits past 9999 (a period
// of 2^31 months ends in a year of nine digits).
std::optional<Day> ParseDay(std::string_view text) {
  if (text.size() < 8 || text.size() > 16 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  auto number = [](std::string_view digits) {
    int64_t value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
  };
  const Day d{number(text.substr(0, text.size() - 4)), static_cast<int>(number(text.substr(text.size() - 4, 2))),
              static_cast<int>(number(text.substr(text.size() - 2)))};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > MonthLength(d.year, d.month)) return std::nullopt;
  return d;
}

// The day a date text of the request stands for.
Day DayOfRequest(const std::string& text) {
  const std::optional<Day> d = ParseDay(DateValueToYYYYMMDD(strYYYYMMDDtodate(text)));
  FUZZ_CHECK(d.has_value());
  return *d;
}

bool CutRefused(const std::string& desde, const std::string& hasta, int32_t meses) {
  TPeriodos periodos;
  try {
    periodos.armo_periodos(desde, hasta, meses);
  } catch (const std::invalid_argument&) {
    return periodos.Count() == 0;
  }
  return false;
}

// Period i starts in the month i * meses after the first period's, on the
// first period's day or the last day of a shorter month met on the way.
void CheckStart(const Day& start, const Day& first, const Day& previousStart, int64_t i, int32_t meses) {
  FUZZ_CHECK(MonthNumber(start) == MonthNumber(first) + i * meses);
  const int day = i == 0 ? first.day : std::min(previousStart.day, MonthLength(start.year, start.month));
  FUZZ_CHECK(start.day == day);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const TQueryFields fields{std::string(InputText(data, size))};
  const std::string desde = fields.Values("desde");
  const std::string hasta = fields.Values("hasta");
  const int32_t meses = leo_entero(fields.Values("meses"));
  const int64_t most = TReportLimits().MaxPeriods;
  const int64_t count = cuento_periodos(desde, hasta, meses, most);
  if (meses < 1) {
    FUZZ_CHECK(count == 0);
    FUZZ_CHECK(CutRefused(desde, hasta, meses));
    return 0;
  }
  FUZZ_CHECK(count >= 0 && count <= most + 1);
  if (count > most) return 0;

  TPeriodos periodos;
  periodos.armo_periodos(desde, hasta, meses);
  FUZZ_CHECK(periodos.Count() == count);

  const Day first = DayOfRequest(desde);
  const Day last = DayOfRequest(hasta);
  if (count == 0) {
    FUZZ_CHECK(first > last);
    return 0;
  }

  // Contiguous, ascending, each starting within the range, together
  // covering it.
  bool eightDigitTexts = true;
  Day previousStart = first;
  Day previousEnd = first;
  for (int i = 0; i < periodos.Count(); ++i) {
    const TPeriodo& periodo = periodos.get_item(i);
    const std::optional<Day> start = ParseDay(periodo.desde);
    const std::optional<Day> end = ParseDay(periodo.hasta);
    FUZZ_CHECK(start && end);
    FUZZ_CHECK(*start <= *end);
    FUZZ_CHECK(*start <= last);
    if (i > 0) FUZZ_CHECK(*start == NextDay(previousEnd));
    CheckStart(*start, first, previousStart, i, meses);
    eightDigitTexts = eightDigitTexts && periodo.desde.size() == 8 && periodo.hasta.size() == 8;
    previousStart = *start;
    previousEnd = *end;
  }
  const Day after = NextDay(previousEnd);
  FUZZ_CHECK(last < after);
  CheckStart(after, first, previousStart, count, meses);

  // Texts of eight digits compare as dates: every period is found by its
  // first and last day, and the day before the range by none.
  if (eightDigitTexts) {
    for (const int i : {0, periodos.Count() / 2, periodos.Count() - 1}) {
      const TPeriodo& periodo = periodos.get_item(i);
      FUZZ_CHECK(periodos.doy_periodo(periodo.desde) == &periodo);
      FUZZ_CHECK(periodos.doy_periodo(periodo.hasta) == &periodo);
    }
    FUZZ_CHECK(periodos.doy_periodo(DateValueToYYYYMMDD(strYYYYMMDDtodate(desde) - 1)) == nullptr);
  }
  return 0;
}
