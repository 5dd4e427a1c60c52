// Keeping the engine in step with a terminal's chart, cheaply: the caller protocol.
//
// A caller keeps, between calls, a buffer of RateInfo records (the bars it passes to dllMF, oldest
// first), a sync block of Block::kSize ints (zeroed once) and the engine's work blocks. On every
// tick it copies only the newest bars of the chart (two on a normal tick) and passes them to VrSync
// with the chart's bar count and the time of its oldest bar. VrSync merges them into the buffer
// (the same bar is rewritten, new bars are appended, bars that left the chart are dropped from the
// old end) and keeps the engine's processed-bar markers true to the bars they describe; when it
// cannot, it asks for more bars or more room, or starts the history over (with the work blocks and
// the four level arrays zeroed). Then the caller runs dllMF on Block::kCount bars.
// docs/protocol.md tells the whole protocol.
//
// The positions below are generated into the MQL4 include and the Python package; VrReplay's level
// table is engine/level_table.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/entry.h"
#include "engine/engine.h"

namespace Sync {

// Positions in the caller's sync block (int[kSize]). A zeroed block holds no history: the next call
// starts one. The caller reads kCount (the rateCount of its dllMF calls) and, after an answer other
// than Result::kInStep, kWanted; it writes nothing but kError, which VrSync neither reads nor
// writes.
namespace Block {
inline constexpr int kCount = 0;          // bars held in the caller's buffer, oldest first
inline constexpr int kPeriod = 1;         // timeframe of the chart followed, as the caller names it
inline constexpr int kSymbolHashLow = 2;  // a 64-bit hash of the symbol's name, low half first
inline constexpr int kSymbolHashHigh = 3;
inline constexpr int kHeld = 4;        // 1 once the block follows a chart
inline constexpr int kWanted = 5;      // kNeedBars: bars to copy; kNeedRoom: records of room
inline constexpr int kAppended = 6;    // bars the last call appended
inline constexpr int kDropped = 7;     // bars the last call dropped from the old end
inline constexpr int kRestarted = 8;   // 1: the last call loaded a history from scratch
inline constexpr int kReplayFrom = 9;  // first bar whose levels the last call made stale
inline constexpr int kRestarts = 10;   // histories loaded from scratch so far
inline constexpr int kError = 11;  // with Result::kNoBars: the terminal's error code (the caller's)
inline constexpr int kSize = 16;
}  // namespace Block

// What VrSync and VrSyncRates answer.
namespace Result {
inline constexpr int kInStep = 0;        // the buffer and the engine's state match the chart
inline constexpr int kNeedBars = 1;      // copy the newest Block::kWanted bars and call again
inline constexpr int kNeedRoom = 2;      // grow the buffer to Block::kWanted records and call again
inline constexpr int kBadArgument = -1;  // a null block or buffer, a negative count or capacity
inline constexpr int kBadBars = -2;      // fresh bars out of time order, or a time beyond 32 bits
inline constexpr int kBadChart = -3;     // the chart's count or oldest time contradicts the bars
// The chart's bars cannot be read yet (the terminal is loading them): the caller's own answer,
// given without a call when the terminal refuses the bars; Block::kError holds its error code.
inline constexpr int kNoBars = -4;
}  // namespace Result

// What a caller does on every tick: copy the newest kFreshBars bars and call; after kNeedBars or
// kNeedRoom call again, at most kAttempts calls in all (enough for any change: new bars together
// with a history loaded from scratch take four). kReconnectBars: the most bars one tick may bring
// that a caller who cannot know it plans for, for VrSmallestChart (a reconnect: some 8 hours of M1
// bars, about 4 weeks of H1 trading).
namespace Caller {
inline constexpr int kFreshBars = 2;
inline constexpr int kAttempts = 4;
inline constexpr int kReconnectBars = 500;
}  // namespace Caller

}  // namespace Sync

#pragma pack(push, 1)
// MQL4's bar record, as CopyRates fills it: MQL4 lays the members of a structure back to back with
// no alignment, and its datetime and long are 8 bytes. High comes before low (RateInfo has low
// first).
struct MqlRates {
  std::int64_t time;  // datetime: Unix seconds
  double open;
  double high;
  double low;
  double close;
  std::int64_t tick_volume;
  std::int32_t spread;
  std::int64_t real_volume;
};
#pragma pack(pop)

static_assert(sizeof(MqlRates) == 60, "MqlRates must match MQL4's 60-byte structure");
static_assert(offsetof(MqlRates, open) == 8 && offsetof(MqlRates, high) == 16 &&
                  offsetof(MqlRates, low) == 24 && offsetof(MqlRates, close) == 32 &&
                  offsetof(MqlRates, tick_volume) == 40 && offsetof(MqlRates, spread) == 48 &&
                  offsetof(MqlRates, real_volume) == 52,
              "MqlRates members must be back to back in MQL4's order");

extern "C" {

// Brings the caller's buffer `rates` (room for `capacity` records, Block::kCount of them in use)
// and the engine's blocks in step with a chart of `chartBars` bars whose oldest bar opened at
// `oldestTime`. `fresh` holds the chart's newest `freshCount` bars, oldest first, as CopyRates
// gives them. `symbol` (zero-terminated narrow text) and `period` name the chart: another name
// starts a new history. A history loaded from scratch zeroes the work blocks (rsiBuffers to
// engineState) and the four level arrays of mode 0. Answers a Result code; the sync block says
// what happened (Block). Never throws.
VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL
VrSync(int* syncBlock, RateInfo* rates, int capacity, const MqlRates* fresh, int freshCount,
       int chartBars, int oldestTime, const char* symbol, int period, double* limitLevels,
       double* breakoutLevels, double* bandLevels, double* rsiLevels, double* rsiBuffers,
       double* rsiLossBuffers, double* rsiGainBuffers, double* lineBuffers, int* engineState);

// VrSync for callers whose fresh bars are already RateInfo records.
VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL
VrSyncRates(int* syncBlock, RateInfo* rates, int capacity, const RateInfo* fresh, int freshCount,
            int chartBars, int oldestTime, const char* symbol, int period, double* limitLevels,
            double* breakoutLevels, double* bandLevels, double* rsiLevels, double* rsiBuffers,
            double* rsiLossBuffers, double* rsiGainBuffers, double* lineBuffers, int* engineState);

// The fewest bars a chart capped at that many (the terminal's "Max bars in chart") must hold for
// the engine, fed through VrSync, to give with `settings` (dllMF's settings block) and the symbol
// row `symbolIndex` of `symbolInts` the levels of the uncapped chart, bit for bit, when one tick
// brings up to `barsPerTick` new bars (1 on a steady connection; Caller::kReconnectBars plans for
// reconnects). docs/protocol.md states the rule. Answers the bars, or Result::kBadArgument for a
// null block, a negative index or barsPerTick below 1. Never throws.
VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL VrSmallestChart(const int* settings,
                                                              const int* symbolInts,
                                                              int symbolIndex, int barsPerTick);

// Drives the engine bar by bar over bars `firstBar` to `rateCount - 1` of `rates` as the history
// grows (mode 0 on the first n bars, then mode 2 for both sides) and writes one row of the level
// table (engine/level_table.h) per bar into `levels` (room for `levelRows` rows of
// Engine::Column::kCount doubles; a row per bar from firstBar on). A pending column holds 0.0
// where the mode-2 answer is no price by Engine::IsPrice against the bar's close. Stops when the
// table is full. The work blocks must describe the history up to bar firstBar - 1 (after VrSync:
// firstBar = Block::kReplayFrom). Answers the number of rows written, or Result::kBadArgument.
// Never throws.
VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL
VrReplay(int* settings, double* limitLevels, double* breakoutLevels, double* bandLevels,
         double* rsiLevels, double* rsiBuffers, double* rsiLossBuffers, double* rsiGainBuffers,
         double* lineBuffers, int* engineState, int* symbolInts, double* symbolReals,
         int* symbolTimes, const RateInfo* rates, int rateCount, int symbolIndex, int firstBar,
         double* levels, int levelRows);

}  // extern "C"
