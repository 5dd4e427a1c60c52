// The copy index N at which a call reads every replicated setting.
#pragma once

namespace Engine {

// The next value, 0 to 32767, of this thread's 15-bit pseudo-random generator: the linear
// congruential generator of the Windows C runtime's rand, never seeded, so every thread's sequence
// starts afresh at seed 1.
int NextRandom15();

// N = 1 + floor(r / 32768 * 9) for the next r of NextRandom15: uniform over 1 to 9.
int DrawCopyIndex();

}  // namespace Engine
