// The RSI lines of mode 0 and the RSI price levels derived from them.
#pragma once

#include "engine/call.h"
#include "engine/lines.h"

namespace Engine {

// Mode 0: both RSI lines (Wilder smoothing of gains and losses), their price levels and markers.
// The steps of `alongside` (the moving-average lines, begun and not yet finished) are taken in the
// same rounds of shifts as the RSI smoothing, so that their work overlaps.
void UpdateRsi(Call& call, MovingAverageUpdate* alongside = nullptr);

}  // namespace Engine
