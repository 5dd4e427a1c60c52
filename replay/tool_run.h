// A replay run with C linkage (tool_api.h tells the conventions): the replay's simulation over bars
// in memory, with a settings file's text and the run's options, and its results: the per-bar table
// and the trade list as valdrem_replay writes them, the settings' warnings, the summary, and the
// trades as numbers.
#pragma once

#include <stdint.h>

#include "engine/rate_info.h"
#include "tool_api.h"
#include "tool_summary.h"

// The results of one run, owned by the library until vr_tool_run_free.
typedef struct VrToolRunResult VrToolRunResult;

// The texts of a run (vr_tool_run_text).
enum {
  VR_TOOL_TEXT_TABLE = 0,     // the per-bar table (valdrem_replay --out), its header line first
  VR_TOOL_TEXT_TRADES = 1,    // the trade list (--trades)
  VR_TOOL_TEXT_WARNINGS = 2,  // the settings' warnings, one a line, as valdrem_replay prints them
  VR_TOOL_TEXT_SUMMARY = 3,   // the summary valdrem_replay prints
};

// The fields of a trade (vr_tool_run_trades): ints, then doubles, per trade.
enum {
  VR_TOOL_TRADE_ID = 0,
  VR_TOOL_TRADE_SIDE = 1,        // 0 buy, 1 sell
  VR_TOOL_TRADE_OPEN_BAR = 2,    // the table's row of the fill
  VR_TOOL_TRADE_OPEN_TIME = 3,   // Unix seconds of the filling tick
  VR_TOOL_TRADE_CLOSE_BAR = 4,   // -1 while open
  VR_TOOL_TRADE_CLOSE_TIME = 5,  // 0 while open
  VR_TOOL_TRADE_REASON = 6,      // 0 open at the end, 1 at the exit level, 2 at the stop loss
  VR_TOOL_TRADE_INTS = 7,
  VR_TOOL_TRADE_OPEN_PRICE = 0,
  VR_TOOL_TRADE_CLOSE_PRICE = 1,  // 0.0 while open
  VR_TOOL_TRADE_POINTS = 2,       // the result in points, positive when it won; NaN while open
  VR_TOOL_TRADE_REALS = 3,
};

// Runs the replay over `rates` (`count` bars, oldest first, in time order) with the settings file's
// text (`source` names it in messages) and `options` (valdrem_replay's defaults where null). The
// settings and options are read and checked as valdrem_replay reads and checks them (as
// vr_tool_summary does); their warnings are kept with the results. Returns the results, or null
// with the error (the message valdrem_replay gives, without its "valdrem_replay: error: ") in
// `message`.
VALDREM_TOOL_API VrToolRunResult* vr_tool_run(const RateInfo* rates, int32_t count,
                                              const char* settings, int32_t settingsLength,
                                              const char* source, int32_t sourceLength,
                                              const VrToolRunOptions* options, char* message,
                                              int32_t messageSize);

// One text of the results (VR_TOOL_TEXT_*), numbers with 17 significant digits where
// `fullPrecision` is not 0 (--precision full), else with the symbol's decimals. Writes it into
// `buffer`, NUL-terminated and cut to `bufferSize`, and returns its whole length in bytes
// (without the NUL), or -1 for a null result or an unknown text.
VALDREM_TOOL_API int64_t vr_tool_run_text(const VrToolRunResult* result, int text,
                                          int fullPrecision, char* buffer, int64_t bufferSize);

// The number of rows of the table (the bars replayed), or -1 for a null result.
VALDREM_TOOL_API int vr_tool_run_rows(const VrToolRunResult* result);

// Copies the fields of the first `count` trades (at most all of them) into `ints`
// (VR_TOOL_TRADE_INTS per trade) and `reals` (VR_TOOL_TRADE_REALS per trade), and returns the
// number of trades of the run (-1 for a null result). With count 0 the arrays may be null.
VALDREM_TOOL_API int vr_tool_run_trades(const VrToolRunResult* result, int* ints, double* reals,
                                        int count);

// Frees the results; null is allowed.
VALDREM_TOOL_API void vr_tool_run_free(VrToolRunResult* result);
