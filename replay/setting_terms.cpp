/*
 * Turns the engine's averaging-method and applied-price code tables into words. Each table is a
 * name array and a count. From these it gives the name for one code, a comma-joined list of every
 * code with its name, and the span of valid codes.
 */
#include "setting_terms.h"

#include "engine/layout.h"

namespace Replay {

using namespace Engine;

namespace {

const char* NameOf(const char* const* names, int count, int code) {
  // A negative code, or one at or past count, gives null instead of reading outside the array.
  return code >= 0 && code < count ? names[code] : nullptr;
}

std::string Codes(const char* const* names, int count) {
  std::string text;
  for (int code = 0; code < count; ++code) {
    // Only the first entry has no leading separator, so count 3 gives "0 a, 1 b, 2 c".
    text += (code == 0 ? "" : ", ") + std::to_string(code) + " " + names[code];
  }
  return text;
}

// Count 4 reads "0 to 3". The upper end is count - 1 because codes start at 0.
std::string Range(int count) { return "0 to " + std::to_string(count - 1); }

}  // namespace

const char* AverageMethodName(int code) { return NameOf(Method::kNames, Method::kCount, code); }

const char* AppliedPriceName(int code) { return NameOf(Price::kNames, Price::kCount, code); }

std::string AverageMethodCodes() { return Codes(Method::kNames, Method::kCount); }

std::string AppliedPriceCodes() { return Codes(Price::kNames, Price::kCount); }

std::string AverageMethodRange() { return Range(Method::kCount); }

std::string AppliedPriceRange() { return Range(Price::kCount); }

}  // namespace Replay
