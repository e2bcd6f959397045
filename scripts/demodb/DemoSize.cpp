#include "DemoSize.h"

#include <stdexcept>
#include <string>

using namespace std::chrono;

SizeProfile SizeProfileNamed(const std::string& name) {
  const sys_days from2018 = 2018y / January / 1;
  const sys_days to2024 = 2024y / December / 31;
  if (name == "tiny") return {name, 2, 6, from2018, 2018y / June / 30, 0.5};
  if (name == "demo") return {name, 5, 30, from2018, to2024, 0.25};
  if (name == "large") return {name, 8, 40, from2018, to2024, 1.0};
  throw std::invalid_argument("unknown size \"" + name + "\" (tiny, demo or large)");
}

SizeProfile StartingInYear(SizeProfile size, int year) {
  const sys_days first = std::chrono::year{year} / January / 1;
  if (first > size.hasta)
    throw std::invalid_argument("--from-year " + std::to_string(year) + " is after the last day of size \"" +
                                size.name + "\"");
  size.desde = first;
  return size;
}
