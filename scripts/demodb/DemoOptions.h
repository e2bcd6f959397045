#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command line of wsxml_demodb.
struct DemoOptions {
  std::string out;
  std::string size = "demo";
  std::uint32_t seed = 1;
  int toYear = 0;  // 0: the size's own last year
  bool help = false;
};

extern const char* const kDemoUsage;

// Reads "--out FILE", "--size tiny|demo|large", "--seed N" (0 to 4294967295),
// "--to-year YYYY" (1900 to 2100) and "--help"; --out is required unless
// --help is given. Throws std::invalid_argument naming what is wrong.
DemoOptions ParseDemoOptions(const std::vector<std::string>& arguments);
