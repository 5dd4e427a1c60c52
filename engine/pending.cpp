#include "levels.h"

namespace Engine {

double MaxPositive(double, double, double, double, double) { return 0.0; }
double MinPositive(double, double, double, double, double) { return 0.0; }
double PendingPrice(const Call&) { return 0.0; }

}  // namespace Engine
