// The replay's per-bar table, one list of columns for every writer of it: the CSV file, the chart
// page's data and its read-out. A row holds the bar, the engine's level table of the bar's last
// tick (engine/level_table.h, all its columns in its order), then what the replay saw on the bar's
// ticks: the signals and the exit levels of the open orders.
#pragma once

#include <string>
#include <vector>

#include "simulate.h"

namespace Replay {

// What a cell holds, and so how it is written.
enum class CellKind {
  kTime,     // the bar's time
  kPrice,    // a price of the bar
  kStatus,   // the engine's status code
  kLevel,    // a level or a line's value: a price, 0.0 being no level
  kRsi,      // an RSI value, 0 to 100
  kPending,  // a mode-2 answer, as the engine gave it: a price only where Engine::IsPrice says so
  kSignal,   // 1 when mode 1 answered 1.0 on one of the bar's ticks, else 0
  kExits,    // the exit level and distance of every order open at the bar's last tick
};

// "time", "price", "status", "level", "rsi", "pending", "signal", "exits": as the chart page
// reads the kinds.
const char* KindName(CellKind kind);

struct TableColumn {
  std::string name;  // as the CSV header, the page's data and the read-out name it
  CellKind kind;
  int index;          // the level table's column; the bar's open, high, low or close (0 to 3); the
                      // signal's side (Engine::OrderType); unused for the time and the exits
  const char* group;  // the read-out's heading: the level table's groups (ColumnGroup) and the
                      // replay's own
};

// Every column of the table, in its order.
const std::vector<TableColumn>& TableColumns();

// The number in a cell of the kinds kPrice to kPending; for kSignal, 1.0 or 0.0.
double CellValue(const BarRecord& r, const TableColumn& column);

}  // namespace Replay
