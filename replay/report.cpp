/*
 * Writes the per-bar CSV: a header of column names, then one row per bar with each cell formatted
 * by its column's kind, and every open order's exit packed into one cell. PriceDigits derives the
 * decimals from the point size.
 */
#include "report.h"

#include <algorithm>
#include <cmath>

#include "engine/layout.h"
#include "history.h"
#include "table.h"

namespace Replay {

using namespace Engine;

int PriceDigits(double pointSize) {
  // A zero, negative or NaN point size fails this test and falls back to 5 decimals.
  if (!(pointSize > 0.0)) return 5;
  // Example: a point size of 0.001 gives -log10 = 3. The clamp keeps any result within 0..8.
  const int digits = static_cast<int>(std::lround(-std::log10(pointSize)));
  return std::clamp(digits, 0, 8);
}

namespace {

std::string CsvCell(const BarRecord& r, const TableColumn& column, const NumberFormat& format) {
  const double v = CellValue(r, column);
  switch (column.kind) {
    case CellKind::kTime:
      return FormatTime(r.bar.time);
    case CellKind::kPrice:
      return format.Price(v);
    case CellKind::kStatus:
      return std::to_string(r.Status());
    case CellKind::kLevel:
    case CellKind::kPending:
      return format.Level(v);
    case CellKind::kRsi:
      return format.RsiLevel(v);
    case CellKind::kSignal:
      // Only exactly 1.0 writes "1"; any other value, 0 included, writes "0".
      return v == 1.0 ? "1" : "0";
    case CellKind::kExits:
      break;
  }
  // Only the exits column reaches here. Each exit reads "id:buy|sell:level:points", joined by ';',
  // and its level is empty when it is 0.0.
  std::string text;
  for (std::size_t i = 0; i < r.exits.size(); ++i) {
    const OrderExit& e = r.exits[i];
    text += (i ? ";" : "") + std::to_string(e.id) + ':' +
            (e.side == OrderType::kBuy ? "buy" : "sell") + ':' + format.Level(e.exitLevel) + ':' +
            std::to_string(e.exitPoints);
  }
  return text;
}

}  // namespace

void WriteBarsCsv(std::ostream& out, const ReplayResult& result, const NumberFormat& format) {
  const std::vector<TableColumn>& columns = TableColumns();
  for (std::size_t c = 0; c < columns.size(); ++c) out << (c ? "," : "") << columns[c].name;
  out << '\n';
  for (const BarRecord& r : result.bars) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      out << (c ? "," : "") << CsvCell(r, columns[c], format);
    }
    out << '\n';
  }
}

}  // namespace Replay
