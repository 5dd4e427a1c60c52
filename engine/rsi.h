// The RSI lines of mode 0 and the RSI price levels derived from them.
#pragma once

#include "engine/call.h"

namespace Engine {

// Mode 0: both RSI lines (Wilder smoothing of gains and losses), their price levels and markers.
void UpdateRsi(Call& call);

}  // namespace Engine
