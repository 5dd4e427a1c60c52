// The per-thread generator behind the copy index.

#include "engine/copy_index.h"

#include <cstdint>

namespace Engine {

namespace {

thread_local std::uint32_t randomState = 1;

}  // namespace

int NextRandom15() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7FFFu);
}

int DrawCopyIndex() {
  // r / 32768 is exact in double, so the integer form gives the same floor.
  return 1 + NextRandom15() * 9 / 32768;
}

}  // namespace Engine
