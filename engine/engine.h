// The trading engine's entry point, dllMF.
//
// The engine computes over arrays that the caller owns and passes again on every call; it keeps no
// state of its own apart from a per-thread pseudo-random generator. The bar record is in
// rate_info.h; the positions inside every argument block, and the codes they hold, in layout.h.
#pragma once

#include "abi/entry.h"
#include "engine/rate_info.h"

extern "C" {

// Runs one engine operation selected by `mode` (0 update, 1 entry signal, 2 pending-order price,
// 3 exit level) over the caller's blocks. Never throws; reports through settings row 0 and the
// result. A call that cannot run, with a null `rates`, a negative `symbolIndex` or, in mode 3, a
// negative `orderIndex`, sets the status to 5000, returns 0.0 and writes nothing else. Exported
// from the Windows DLL under this undecorated name with the stdcall convention (the callee removes
// its 96 bytes of arguments).
VALDREM_API VALDREM_ENTRY double VALDREM_STDCALL
dllMF(int mode, int* settings, double* limitLevels, double* breakoutLevels, double* bandLevels,
      double* rsiLevels, double* rsiBuffers, double* rsiLossBuffers, double* rsiGainBuffers,
      double* lineBuffers, int* engineState, int* symbolInts, double* symbolReals, int* symbolTimes,
      int* orderInts, double* orderReals, int* orderTimes, const RateInfo* rates, int rateCount,
      int symbolIndex, int orderType, int orderIndex, int reserved, const char* reservedText);

}  // extern "C"
