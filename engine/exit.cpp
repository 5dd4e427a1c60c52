#include "levels.h"

namespace Engine {

int ExitDistance(const Call&) { return 0; }
double ExitLevel(const Call&) { return 0.0; }

}  // namespace Engine
