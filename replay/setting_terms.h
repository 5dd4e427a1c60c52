// How the settings' codes read in words, for everything that explains them: the setting list
// (--list-settings), the chart's caption and the checks' warnings. The codes, their names and the
// exit-method ranges are the engine's (engine/layout.h).
#pragma once

#include <string>

namespace Replay {

// The name of an averaging method code ("simple", ...); null for a code without a method.
const char* AverageMethodName(int code);

// The name of an applied price code ("close", ...); null for a code without a price.
const char* AppliedPriceName(int code);

// Every code that has a name, with it: "0 simple, 1 exponential, 2 smoothed, 3 linear-weighted".
std::string AverageMethodCodes();
std::string AppliedPriceCodes();

// The codes that have a name, as a range: "0 to 3", "0 to 6".
std::string AverageMethodRange();
std::string AppliedPriceRange();

}  // namespace Replay
