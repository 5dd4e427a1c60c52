// The move of a stored line's newest values when new bars arrive.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/layout.h"

namespace Engine {

// Moves the values of `row` as `repeats` passes of "for i = 50 down to 1: row[i] = row[i - 1]"
// would: shifts 0 to 49 move up by one per pass, shift 0 keeps its value and shifts 51 to 299 stay.
// After 50 passes shifts 1 to 50 all hold the old shift-0 value and further passes change nothing,
// so the count is capped at 50 and the move is done in one sweep (a marker far behind the history
// would otherwise ask for billions of passes).
inline void ShiftNewest(double* row, std::int64_t repeats) {
  constexpr int kDepth = Layout::kLineShiftDepth;
  if (repeats <= 0) return;
  const int m = static_cast<int>(std::min<std::int64_t>(repeats, kDepth));
  // Descending, so every source (below its target) is read before it is overwritten.
  for (int i = kDepth; i >= m; --i) row[i] = row[i - m];
  for (int i = m - 1; i >= 1; --i) row[i] = row[0];
}

}  // namespace Engine
