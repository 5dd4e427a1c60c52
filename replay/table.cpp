/*
 * Builds the replay table's list of columns once and reads a bar record's number for any of them.
 * MakeColumns lays out the time and the bar's four prices, then one column per entry of the
 * engine's level table in its order, then the buy and sell signals and the exits column.
 * TableColumns keeps that list in a function-local static, so every caller sees one order.
 * CellValue switches on a column's kind and reads its index as a price slot, an order side or a
 * level-table column.
 */
#include "table.h"

#include "engine/layout.h"
#include "engine/level_table.h"

namespace Replay {

using namespace Engine;

namespace {

// Status, RSI and pending columns keep their own kind; every other engine column kind is written
// as a level.
CellKind KindOf(int columnKind) {
  switch (columnKind) {
    case ColumnKind::kStatus:
      return CellKind::kStatus;
    case ColumnKind::kRsi:
      return CellKind::kRsi;
    case ColumnKind::kPending:
      return CellKind::kPending;
    default:
      return CellKind::kLevel;
  }
}

std::vector<TableColumn> MakeColumns() {
  const char* const bar = ColumnGroup::kNames[ColumnGroup::kBar];
  // For the price columns, index 0 to 3 picks open, high, low or close from CellValue's prices
  // array.
  std::vector<TableColumn> columns = {{"time", CellKind::kTime, 0, bar},
                                      {"open", CellKind::kPrice, 0, bar},
                                      {"high", CellKind::kPrice, 1, bar},
                                      {"low", CellKind::kPrice, 2, bar},
                                      {"close", CellKind::kPrice, 3, bar}};
  for (int c = 0; c < Column::kCount; ++c) {
    const Column::ColumnInfo& info = Column::kColumns[c];
    // The index is the level table's column c, which CellValue passes to r.Level.
    columns.push_back({info.name, KindOf(info.kind), c, ColumnGroup::kNames[info.group]});
  }
  columns.push_back({"buySignal", CellKind::kSignal, OrderType::kBuy, "Signals"});
  columns.push_back({"sellSignal", CellKind::kSignal, OrderType::kSell, "Signals"});
  columns.push_back({"exits", CellKind::kExits, 0, "Open orders: id:side:exit level:points"});
  return columns;
}

}  // namespace

const char* KindName(CellKind kind) {
  switch (kind) {
    case CellKind::kTime:
      return "time";
    case CellKind::kPrice:
      return "price";
    case CellKind::kStatus:
      return "status";
    case CellKind::kLevel:
      return "level";
    case CellKind::kRsi:
      return "rsi";
    case CellKind::kPending:
      return "pending";
    case CellKind::kSignal:
      return "signal";
    case CellKind::kExits:
      return "exits";
  }
  // Reached only for a value outside the enum's named kinds.
  return "?";
}

const std::vector<TableColumn>& TableColumns() {
  // Built on the first call; C++11 makes this initialisation thread-safe, and later calls return
  // the same vector.
  static const std::vector<TableColumn> columns = MakeColumns();
  return columns;
}

double CellValue(const BarRecord& r, const TableColumn& column) {
  switch (column.kind) {
    case CellKind::kPrice: {
      const double prices[] = {r.bar.open, r.bar.high, r.bar.low, r.bar.close};
      return prices[column.index];
    }
    case CellKind::kSignal:
      // The index holds the side: kBuy reads buySignal and any other side reads sellSignal.
      return (column.index == OrderType::kBuy ? r.buySignal : r.sellSignal) ? 1.0 : 0.0;
    case CellKind::kTime:
    case CellKind::kExits:
      // These kinds are written as text, so they have no number.
      return 0.0;
    default:
      // Status, level, RSI and pending cells all read the level table at the column's index.
      return r.Level(column.index);
  }
}

}  // namespace Replay
