#include "levels.h"

namespace Engine {

double LowestLow(const Call&, int) { return 0.0; }
double HighestHigh(const Call&, int) { return 0.0; }
void UpdateChannel(const Call&) {}
double EntrySignal(const Call&) { return 0.0; }

}  // namespace Engine
