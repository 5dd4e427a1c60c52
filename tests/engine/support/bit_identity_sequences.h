// The bit-identity sequences: a fixed set of random call sequences of dllMF, each hashed after
// every call (the result and every block, bit for bit). Any change of one bit of one output in any
// mode, NaN payloads and signs included, changes the digest of the sequence that produced it.
// bit_identity_digests.h holds the digests recorded from the engine; the engine's tests compare
// every build with them, and the 32-bit run compares the DLL with them where the processor runs
// the 32-bit code itself.
//
// The sequences cover every mode (4 to 9, above 9 and negative included), every method and price
// code and invalid ones, periods below, at and above the history length, bars with NaN, infinities,
// zeros, denormals and negative prices, marker resets, shrinking and growing histories, histories
// far longer than 300 bars, replicated settings whose copies differ, the holds, every order type
// and exit method. Only the clock fields (the six of the settings and utcNow), which follow the
// wall clock, are left out of the digest.
#pragma once

#include <cstdint>

#include "caller/caller_blocks.h"

namespace EngineTest {

// Runs sequence `index` through `entry` (this program's dllMF, or the DLL's) with blocks and a
// history of its own, and returns the digest of every result and every block after every call.
// The copy index comes from a per-thread generator that starts afresh in every thread: run each
// sequence on a new thread of its own, so that its copy indices are the same in every build.
std::uint64_t RunSequence(int index, Engine::DllMFFunction entry);

}  // namespace EngineTest
