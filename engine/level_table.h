// The per-bar level table: what the engine gives for a bar once that bar is the newest, one row of
// Column::kCount doubles per bar. VrReplay writes it; the replay program writes it as the middle
// of its CSV table, its chart data and its read-out; the MQL4 include and the Python package take
// the columns' positions, names, kinds and groups from this file (tools/generate_constants.py). A
// column is added here (its position, name, kind and group) and in RecordLevels (or where its
// value is computed).
//
// Also the one rule that tells a mode-2 answer that is a price from one that is not (IsPrice).
#pragma once

#include <algorithm>

#include "engine/layout.h"

namespace Engine {

// What a column of the table holds.
namespace ColumnKind {
inline constexpr int kStatus = 0;   // a status code of mode 0 (Status)
inline constexpr int kLevel = 1;    // a price (a line's value or a level); 0.0 is no level
inline constexpr int kRsi = 2;      // an RSI value, 0 to 100
inline constexpr int kPending = 3;  // a mode-2 answer: a price only where IsPrice says so
}  // namespace ColumnKind

// What a column is about; the read-out of the replay's chart shows the columns under these
// headings.
namespace ColumnGroup {
inline constexpr int kBar = 0;
inline constexpr int kLines = 1;
inline constexpr int kRsi = 2;
inline constexpr int kChannel = 3;
inline constexpr int kPending = 4;
inline constexpr int kCount = 5;
inline constexpr const char* kNames[] = {"Bar", "Moving averages", "RSI", "Channel",
                                         "Pending prices"};
}  // namespace ColumnGroup

// The columns, by position in a row. A level of 0.0 is no level, as everywhere in the engine.
namespace Column {
inline constexpr int kStatus = 0;      // status code of the bar's mode-0 call
inline constexpr int kLine0 = 1;       // moving-average line 0 at the bar
inline constexpr int kLine1 = 2;       // moving-average line 1 at the bar
inline constexpr int kRsi0 = 3;        // RSI line 0 at the bar
inline constexpr int kRsi1 = 4;        // RSI line 1 at the bar
inline constexpr int kBand0Lower = 5;  // band levels of line 0 and line 1
inline constexpr int kBand0Upper = 6;
inline constexpr int kBand1Lower = 7;
inline constexpr int kBand1Upper = 8;
inline constexpr int kRsi0Lower = 9;  // RSI price levels of line 0 and line 1
inline constexpr int kRsi0Upper = 10;
inline constexpr int kRsi1Lower = 11;
inline constexpr int kRsi1Upper = 12;
inline constexpr int kLimitLower = 13;  // limit levels
inline constexpr int kLimitUpper = 14;
inline constexpr int kBreakoutUpper = 15;  // breakout channel
inline constexpr int kBreakoutLower = 16;
inline constexpr int kPendingBuy = 17;   // mode-2 answer of the buy side
inline constexpr int kPendingSell = 18;  // mode-2 answer of the sell side
inline constexpr int kCount = 19;
// By position: each column's name (the constant's name without its k: the CSV table, the chart
// data and Python name the column so), kind and group.
struct ColumnInfo {
  const char* name;
  int kind;   // ColumnKind
  int group;  // ColumnGroup
};
inline constexpr ColumnInfo kColumns[] = {
    {"status", ColumnKind::kStatus, ColumnGroup::kBar},
    {"line0", ColumnKind::kLevel, ColumnGroup::kLines},
    {"line1", ColumnKind::kLevel, ColumnGroup::kLines},
    {"rsi0", ColumnKind::kRsi, ColumnGroup::kRsi},
    {"rsi1", ColumnKind::kRsi, ColumnGroup::kRsi},
    {"band0Lower", ColumnKind::kLevel, ColumnGroup::kLines},
    {"band0Upper", ColumnKind::kLevel, ColumnGroup::kLines},
    {"band1Lower", ColumnKind::kLevel, ColumnGroup::kLines},
    {"band1Upper", ColumnKind::kLevel, ColumnGroup::kLines},
    {"rsi0Lower", ColumnKind::kLevel, ColumnGroup::kRsi},
    {"rsi0Upper", ColumnKind::kLevel, ColumnGroup::kRsi},
    {"rsi1Lower", ColumnKind::kLevel, ColumnGroup::kRsi},
    {"rsi1Upper", ColumnKind::kLevel, ColumnGroup::kRsi},
    {"limitLower", ColumnKind::kLevel, ColumnGroup::kChannel},
    {"limitUpper", ColumnKind::kLevel, ColumnGroup::kChannel},
    {"breakoutUpper", ColumnKind::kLevel, ColumnGroup::kChannel},
    {"breakoutLower", ColumnKind::kLevel, ColumnGroup::kChannel},
    {"pendingBuy", ColumnKind::kPending, ColumnGroup::kPending},
    {"pendingSell", ColumnKind::kPending, ColumnGroup::kPending},
};
static_assert(sizeof(kColumns) / sizeof(kColumns[0]) == kCount,
              "a name, a kind and a group per column");
}  // namespace Column

// When a mode-2 answer is a price. A side without any level answers a small value made of its
// offsets, far from any market price, which must not be drawn or used as an order price: an
// answer is a price when it lies above the market price divided by kMarketRatio and below the
// market price times kMarketRatio. The market price is the bid at the call; for a bar of a table,
// the bar's close (the price of its last tick).
namespace PriceRule {
inline constexpr int kMarketRatio = 2;
}  // namespace PriceRule

// The rule above. False for a NaN, an infinity, 0.0 and any value when the market price is not
// above 0.
inline bool IsPrice(double value, double market) {
  return value > market / PriceRule::kMarketRatio && value < market * PriceRule::kMarketRatio;
}

// A row of the table for the newest bar after its mode-0 call: the status, the lines and the RSI
// lines at shift 0 and the four level arrays, from the blocks of dllMF. The pending columns are
// left as they are: they hold the caller's mode-2 answers.
inline void RecordLevels(double* row, int status, const double* lineBuffers,
                         const double* rsiBuffers, const double* bandLevels,
                         const double* rsiLevels, const double* limitLevels,
                         const double* breakoutLevels) {
  row[Column::kStatus] = status;
  row[Column::kLine0] = lineBuffers[0];
  row[Column::kLine1] = lineBuffers[Layout::kLineLength];
  row[Column::kRsi0] = rsiBuffers[0];
  row[Column::kRsi1] = rsiBuffers[Layout::kLineLength];
  std::copy_n(bandLevels, Layout::kBandLevelCount, row + Column::kBand0Lower);
  std::copy_n(rsiLevels, Layout::kRsiLevelCount, row + Column::kRsi0Lower);
  std::copy_n(limitLevels, Layout::kLimitLevelCount, row + Column::kLimitLower);
  std::copy_n(breakoutLevels, Layout::kBreakoutLevelCount, row + Column::kBreakoutUpper);
}

}  // namespace Engine
