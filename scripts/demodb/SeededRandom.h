#pragma once

#include <cstdint>
#include <random>

// Random numbers that are the same on every platform for a given seed: the
// engine is std::mt19937, whose output the standard fixes, and the mapping to
// ranges is ours (the standard's distributions differ between libraries).
class SeededRandom {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}

  // Uniform in [0, bound); bound must be above 0.
  std::uint32_t Below(std::uint32_t bound);
  // Uniform in [lo, hi]; lo must not be above hi.
  int Between(int lo, int hi);
  // Uniform in [0, 1).
  double Unit();
  // True with the given probability (0 never, 1 always).
  bool Chance(double probability);

 private:
  std::mt19937 engine_;
};
