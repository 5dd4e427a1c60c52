// One run of the replay as one call: bars in memory and settings text in, the figures of the
// tool's summary out, without writing files. valdrem_replay's summary is made from the same
// figures (Replay::Summarise), so a figure here equals the tool's for the same settings.
#pragma once

#include <cstdint>

#include "engine/rate_info.h"
#include "tool_api.h"

// The options of a run, as valdrem_replay's options of the same names.
typedef struct VrToolRunOptions {
  int32_t ticksPerBar;    // --ticks (4 in the tool)
  int32_t maxOrders;      // --orders (1 in the tool)
  int32_t maxBars;        // --max-bars (0: all)
  int32_t backfillBars;   // --backfill N (0: none)
  int32_t backfillAfter;  // --backfill M
  // --attach-bars (0: the fewest bars on which every line starts from the oldest bar)
  int32_t attachBars;
} VrToolRunOptions;

// The summary's figures. Points are the symbol's points; profitFactor is +inf with wins and no
// loss, NaN without a closed order.
typedef struct VrToolFigures {
  int64_t bars;
  int64_t ticks;
  int64_t warmUpBars;
  int64_t attachBar;    // the run's bar whose first tick was the engine's first call
  int64_t attachChart;  // bars on the chart then
  int64_t shortHistoryBars;
  int64_t restarts;
  int64_t buySignalBars;
  int64_t sellSignalBars;
  int64_t warnings;  // settings warnings (the message holds them)
  int64_t requestsSent;
  int64_t requestsModified;
  int64_t requestsDeleted;
  int64_t requestsClosed;
  int64_t opened;
  int64_t closed;
  int64_t stillOpen;
  int64_t atExitLevel;
  int64_t atStop;
  int64_t won;
  int64_t lost;
  double net;
  double grossWin;
  double grossLoss;
  double largestDrawdown;
  double winRate;  // percent of the closed orders
  double averageWin;
  double averageLoss;  // negative
  double profitFactor;
} VrToolFigures;

// What the functions answer.
enum {
  VR_TOOL_OK = 0,
  VR_TOOL_INPUT_ERROR = 1,  // settings or options the tool rejects: the message is its text
  VR_TOOL_BAD_CALL = 2,     // a null pointer, a count below 1, a figures size of another build
  VR_TOOL_FAILED = 3,       // the run failed: the message says why
};

// Reads `settings` (the tool's `name = value` text; `source` names it in messages, as the tool
// names the file) and checks them as valdrem_replay does, against the `count` bars of `rates`
// (oldest first) and `options` (null: the tool's defaults), then replays the bars and fills
// `figures` (`figuresSize` is sizeof(VrToolFigures)). The message receives the tool's error text,
// or, after a run, its settings warnings, one per line. `equityTimes` and `equityNets`, when not
// null, receive the running net after each closed order (at most `equityCapacity`; figures->closed
// tells how many there were) and the time it closed.
VALDREM_TOOL_API int vr_tool_summary(const RateInfo* rates, int32_t count, const char* settings,
                                     int32_t settingsLength, const char* source,
                                     int32_t sourceLength, const VrToolRunOptions* options,
                                     VrToolFigures* figures, int32_t figuresSize,
                                     int32_t* equityTimes, double* equityNets,
                                     int32_t equityCapacity, char* message, int32_t messageSize);

// The checks of vr_tool_summary without the run: VR_TOOL_OK with the number of warnings in
// `*warnings` and their text in the message, or the tool's error.
VALDREM_TOOL_API int vr_tool_check_run(const RateInfo* rates, int32_t count, const char* settings,
                                       int32_t settingsLength, const char* source,
                                       int32_t sourceLength, const VrToolRunOptions* options,
                                       int32_t* warnings, char* message, int32_t messageSize);
