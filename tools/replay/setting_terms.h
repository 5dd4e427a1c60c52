// What the settings' codes and counts mean, once, for everything that explains them: the setting
// list (--list-settings), the chart's caption and the checks' warnings.
#pragma once

#include <string>

#include "engine/layout.h"

namespace Replay {

// Line 1 takes this period when line1Period is 0 (line 0 is then off).
inline constexpr int kLine1DefaultPeriod = 8;

// The exit methods: 0 has no base distance; 1 to kFirstRoomMethod - 1 take a share of the range of
// the completed bars they scan, kFirstRoomMethod to kLastExitMethod a share of the room from the
// price to the extreme on the order's side.
inline constexpr int kFirstRoomMethod = 7;
inline constexpr int kLastExitMethod = Engine::Layout::kMethodTableSlots - 1;

// "simple", "exponential", "smoothed", "linear-weighted"; null for a code without a meaning.
const char* AverageMethodName(int code);

// "close", "open", "high", "low", "median", "typical price", "weighted close"; null for a code
// without a meaning.
const char* AppliedPriceName(int code);

// Every code that has a name, with it: "0 simple, 1 exponential, 2 smoothed, 3 linear-weighted".
std::string AverageMethodCodes();
std::string AppliedPriceCodes();

// The codes that have a name, as a range: "0 to 3", "0 to 6".
std::string AverageMethodRange();
std::string AppliedPriceRange();

}  // namespace Replay
