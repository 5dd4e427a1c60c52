#include "lines.h"

namespace Engine {

double AppliedPrice(const RateInfo*, int, int, int) { return 0.0; }

void ComputeLine(double*, int, int, int, int, const RateInfo*, int, int) {}

void UpdateLines(const Call&) {}

}  // namespace Engine
