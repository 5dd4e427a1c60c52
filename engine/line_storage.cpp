// The move of a line's newest values when new bars arrive (line_storage.h).

#include "engine/line_storage.h"

#include <emmintrin.h>

namespace Engine {

void ShiftNewestBy(double* row, int passes) {
  constexpr int kDepth = Layout::kLineShiftDepth;
  // Descending, so every source (below its target) is read before it is overwritten.
  for (int i = kDepth; i >= passes; --i) row[i] = row[i - passes];
  // Shifts 1 to passes - 1 take the newest value, two at a time (its bits copied to both lanes).
  const __m128d newest = _mm_load1_pd(row);
  int i = 1;
  for (; i + 1 < passes; i += 2) _mm_storeu_pd(row + i, newest);
  if (i < passes) row[i] = row[0];
}

}  // namespace Engine
