#pragma once

#include <cstdint>

// 32-bit signed arithmetic that wraps as two's complement on overflow, the way
// the report's codes, container counts and TEUs behave. The work is done in
// 64 bits and narrowed, so no overflow is ever undefined behaviour.

inline int32_t suma_i32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<int64_t>(a) + b);
}

inline int32_t resta_i32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<int64_t>(a) - b);
}

inline int32_t producto_i32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<int64_t>(a) * b);
}
