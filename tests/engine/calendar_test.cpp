// The clock's 32-bit calendar against the 64-bit reference, every day of its range.

#include "engine/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace EngineTest {
namespace {

TEST(Calendar, ThirtyTwoBitFormEqualsTheReferenceOnEveryDayOfItsRange) {
  std::uint32_t differing = 0;
  std::uint32_t first = 0;
  for (std::uint32_t days = 0; days < Engine::kCivil32Days; ++days) {
    const Engine::CivilDate reference = Engine::CivilFromDays(days);
    const Engine::CivilDate32 fast = Engine::CivilFromDays32(days);
    if (fast.year != reference.year || fast.month != reference.month || fast.day != reference.day) {
      if (differing++ == 0) first = days;
    }
  }
  EXPECT_EQ(differing, 0u) << "first at day " << first;
  // The ends of the range, by hand.
  const Engine::CivilDate32 last = Engine::CivilFromDays32(Engine::kCivil32Days - 1);
  EXPECT_EQ(Engine::DaysFromCivil(last.year, last.month, last.day), Engine::kCivil32Days - 1);
  EXPECT_EQ(Engine::CivilFromDays32(0).year, 1970);
  EXPECT_EQ(Engine::CivilFromDays32(49710).year, 2106);  // 2^32 - 1 seconds
}

}  // namespace
}  // namespace EngineTest
