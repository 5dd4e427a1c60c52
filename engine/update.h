// Mode 0, the update pass: the moving-average lines, the channel and the RSI lines with every level
// of mode 0.
#pragma once

#include "engine/call.h"

namespace Engine {

// Brings both moving-average lines and both RSI lines up to date with the history and writes the
// band levels, the channel levels (limitLevels, breakoutLevels) and the RSI price levels, with the
// lines' processed-bar markers. The caller has checked the holds.
void UpdatePass(Call& call);

}  // namespace Engine
