// Arithmetic with the host's semantics and without undefined behaviour: 32-bit ints wrap as the
// terminal's do, and a floating division by zero gives the IEEE result without being performed.
#pragma once

#include <emmintrin.h>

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

// a + b as x86's addsd computes it with `a` first: where both are NaN, the result is a's NaN
// (quieted), where one is, that one. The compiler may otherwise swap the operands of an addition
// (an addition commutes in every other respect), which would make the surviving NaN depend on the
// build. Every addition whose two operands can both be NaN goes through here, in the order that
// decides which NaN the engine returns. (SSE2 intrinsics would not pin it: the packed ones are
// plain vector additions to the compiler.)
inline double AddFirst(double a, double b) {
#if defined(__GNUC__) && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  __asm__("addsd %1, %0" : "+x"(a) : "x"(b));
  return a;
#else
  return a + b;
#endif
}

// The same for both lanes of a pair (addpd).
inline __m128d AddFirst(__m128d a, __m128d b) {
#if defined(__GNUC__)
  __asm__("addpd %1, %0" : "+x"(a) : "x"(b));
  return a;
#else
  return _mm_add_pd(a, b);
#endif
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
