// Arithmetic with the host's semantics and without undefined behaviour: 32-bit ints wrap as the
// terminal's do, and a floating division by zero gives the IEEE result without being performed.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Engine {

inline int WrapAdd(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline int WrapSub(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline int WrapMul(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
// Integer division truncating toward zero; the one overflowing case (INT_MIN / -1) wraps to INT_MIN
// and a zero divisor gives 0.
inline int WrapDiv(int a, int b) {
  if (b == 0) return 0;
  if (b == -1) return WrapSub(0, a);
  return a / b;
}

// a / b with IEEE 754 results (infinity or NaN) also where b is zero.
inline double Divide(double a, double b) {
  if (b != 0.0) return a / b;
  if (a == 0.0 || std::isnan(a)) return std::numeric_limits<double>::quiet_NaN();
  const bool negative = std::signbit(a) != std::signbit(b);
  return negative ? -std::numeric_limits<double>::infinity()
                  : std::numeric_limits<double>::infinity();
}

}  // namespace Engine
