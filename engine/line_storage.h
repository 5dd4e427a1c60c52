// The stored values of a line (shifts 0 to 299 of one 300-value row): the index type of shift
// arithmetic, the move of the newest values when new bars arrive, and the clearing of the shifts
// whose averaging window reaches past the oldest bar.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/layout.h"

namespace Engine {

// Shift arithmetic that an int could overflow (huge periods, hints and markers).
using Index = std::int64_t;

inline constexpr Index kStored = Layout::kLineLength;  // shifts 0..299 are stored

// Moves the values of `row` as `repeats` passes of "for i = 50 down to 1: row[i] = row[i - 1]"
// would: shifts 0 to 49 move up by one per pass, shift 0 keeps its value and shifts 51 to 299 stay.
// After 50 passes shifts 1 to 50 all hold the old shift-0 value and further passes change nothing,
// so the count is capped at 50 and the move is done in one sweep (a marker far behind the history
// would otherwise ask for billions of passes). Out of line (line_storage.cpp): a tick on the same
// bar moves nothing, and the move's code stays out of the update's.
void ShiftNewestBy(double* row, int passes);  // 1 <= passes <= 50
inline void ShiftNewest(double* row, Index repeats) {
  constexpr int kDepth = Layout::kLineShiftDepth;
  if (repeats > 0) ShiftNewestBy(row, static_cast<int>(std::min<Index>(repeats, kDepth)));
}

// Clears the shifts whose window would reach past the oldest bar: rateCount - j for j = 1 to P - 1,
// where stored.
inline void ClearTail(double* line, int rateCount, int period) {
  // Only the stored shifts are touched: rateCount - j < 300, that is j > rateCount - 300.
  const Index first = std::max<Index>(1, Index{rateCount} - kStored + 1);
  for (Index j = first; j <= Index{period} - 1; ++j) {
    const Index shift = Index{rateCount} - j;
    if (shift >= 0 && shift < kStored) line[shift] = 0.0;
  }
}

}  // namespace Engine
