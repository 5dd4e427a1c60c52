// The pinned addition: which NaN survives where both operands are NaN, in every build.

#include "engine/arith.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace EngineTest {
namespace {

double FromBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
std::uint64_t Bits(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

TEST(AddFirst, TheFirstOperandsNaNSurvives) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b;
    std::uint64_t sum;
  };
  const Case cases[] = {
      // Both NaN: the first one, quieted.
      {FromBits(0x7FF80000DEADBEEF), FromBits(0xFFFC000000000123), 0x7FF80000DEADBEEF},
      {FromBits(0xFFFC000000000123), FromBits(0x7FF80000DEADBEEF), 0xFFFC000000000123},
      {FromBits(0x7FF4000000000001), FromBits(0xFFF8000000000000), 0x7FFC000000000001},
      // One NaN: that one, whichever side.
      {1.5, FromBits(0xFFF8000000000042), 0xFFF8000000000042},
      {FromBits(0x7FF8000000ABCDEF), -2.0, 0x7FF8000000ABCDEF},
      // No NaN: the sum (opposite infinities give the default NaN).
      {1.25, 2.5, Bits(3.75)},
      {-0.0, -0.0, Bits(-0.0)},
      {-0.0, 0.0, Bits(0.0)},
      {inf, -inf, 0xFFF8000000000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bits(Engine::AddFirst(c.a, c.b)), c.sum)
        << std::hex << Bits(c.a) << " + " << Bits(c.b);
  }
}

}  // namespace
}  // namespace EngineTest
