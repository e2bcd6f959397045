#pragma once

#include <chrono>
#include <string>

// How much the generator writes.
//   tiny:  2 enclosures, 6 deposits, January to June 2018 (for tests);
//   demo:  5 enclosures, 30 deposits, 2018 to 2024;
//   large: 8 enclosures, 40 deposits, 2018 to 2024, about half a million
//          movements in each movement table (for benchmarks).
struct SizeProfile {
  std::string name;
  int aduanas = 0;    // the first enclosures of the catalogue
  int depositos = 0;  // the first deposits of the catalogue
  std::chrono::sys_days desde;
  std::chrono::sys_days hasta;
  // Multiplies every deposit's movements per working day.
  double actividad = 1.0;
};

// The profile of "tiny", "demo" or "large"; throws std::invalid_argument for
// any other name.
SizeProfile SizeProfileNamed(const std::string& name);

// The profile with its movements ending on 31 December of `year`; throws
// std::invalid_argument when that is before the profile's first day.
SizeProfile EndingInYear(SizeProfile size, int year);
