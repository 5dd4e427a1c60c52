#include "lines.h"

namespace Engine {

void UpdateRsi(const Call&) {}

}  // namespace Engine
