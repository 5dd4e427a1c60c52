// The fewest bars of a capped chart for the settings (chart_need.h tells the rule) and its export.

#include "sync/chart_need.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/layout.h"
#include "sync/sync.h"

namespace Sync {

namespace {

using namespace Engine;

struct LineRows {
  int period, method;
};
constexpr LineRows kLineRows[Layout::kLineCount] = {
    {Replicated::kLine0Period, Replicated::kLine0Method},
    {Replicated::kLine1Period, Replicated::kLine1Method},
};
struct RsiRows {
  int period, threshold;
};
constexpr RsiRows kRsiRows[Layout::kLineCount] = {
    {Replicated::kRsi0Period, Plain::kRsi0Threshold},
    {Replicated::kRsi1Period, Plain::kRsi1Threshold},
};

class Need {
 public:
  Need(const int* settings, int barsPerTick) : m_settings(settings), m_k(barsPerTick) {
    m_need.bars = Status::kShortHistoryBars;
  }

  // Both lines, every copy of their replicated rows.
  void Lines() {
    for (int k = 0; k < Layout::kLineCount; ++k) {
      for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
        int period = At(kLineRows[k].period, slot);
        if (period == 0 && k == 1) period = Default::kLine1Period;
        if (period <= 0) continue;  // off
        const std::int64_t p = period;
        switch (At(kLineRows[k].method, slot)) {
          case Method::kSimple:
          case Method::kLinearWeighted:
            Take(p + 1, NeedKind::kLine, kLineRows[k].period, slot, period);
            break;
          case Method::kExponential:
            Take(std::max(p + 1, m_k + 6), NeedKind::kExponentialLine, kLineRows[k].period, slot,
                 period);
            break;
          case Method::kSmoothed:
            Take(p + m_k + 4, NeedKind::kSmoothedLine, kLineRows[k].period, slot, period);
            break;
          default:
            Take(std::max(p + 1, m_k + 2), NeedKind::kOtherLine, kLineRows[k].period, slot, period);
            break;
        }
      }
    }
  }

  // Both RSI lines where they are on: a period and a threshold above 0.
  void RsiLines() {
    for (const RsiRows& rows : kRsiRows) {
      if (At(rows.threshold, Layout::kPlainSlot) <= 0) continue;
      for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
        const int period = At(rows.period, slot);
        if (period <= 0) continue;
        Take(std::int64_t{period} + m_k + 3, NeedKind::kRsiLine, rows.period, slot, period);
      }
    }
  }

  // A scan of the completed bars of the setting at (row, slot), when it scans any.
  void Scan(int row, int slot) {
    const int bars = At(row, slot);
    if (bars > 0) Take(std::int64_t{bars} + 1, NeedKind::kScan, row, slot, bars);
  }

  // The channels, the alternate breakout channel under a regime, and the exit method's scan.
  void Scans(const int* symbolRow) {
    Scan(Plain::kLimitLowBars, Layout::kPlainSlot);
    Scan(Plain::kLimitHighBars, Layout::kPlainSlot);
    Scan(Plain::kBreakoutBars, Layout::kPlainSlot);
    if (symbolRow[SymbolInts::kRegimeFlag] == 1) Scan(Plain::kBreakoutBarsAlt, Layout::kPlainSlot);
    const int m = At(Plain::kExitMethod, Layout::kPlainSlot);
    if (m >= ExitMethod::kFirstRange && m <= ExitMethod::kLast &&
        At(MethodTable::kMethodFixed, m) != 1) {
      Scan(MethodTable::kMethodBars, m);
    }
  }

  ChartNeed Get() const { return m_need; }

 private:
  int At(int row, int slot) const { return m_settings[row * Layout::kSettingsSlots + slot]; }

  void Take(std::int64_t bars, NeedKind kind, int row, int slot, int value) {
    const int clamped =
        static_cast<int>(std::min<std::int64_t>(bars, std::numeric_limits<int>::max()));
    if (clamped > m_need.bars) m_need = {clamped, kind, row, slot, value};
  }

  const int* m_settings;
  std::int64_t m_k;
  ChartNeed m_need;
};

}  // namespace

ChartNeed SmallestChart(const int* settings, const int* symbolRow, int barsPerTick) {
  Need need(settings, std::max(1, barsPerTick));
  need.Lines();
  need.RsiLines();
  need.Scans(symbolRow);
  return need.Get();
}

}  // namespace Sync

extern "C" VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL VrSmallestChart(const int* settings,
                                                                         const int* symbolInts,
                                                                         int symbolIndex,
                                                                         int barsPerTick) {
  try {
    if (settings == nullptr || symbolInts == nullptr || symbolIndex < 0 || barsPerTick < 1) {
      return Sync::Result::kBadArgument;
    }
    const int* row = symbolInts + std::ptrdiff_t{symbolIndex} * Engine::Layout::kSymbolRowLength;
    return Sync::SmallestChart(settings, row, barsPerTick).bars;
  } catch (...) {
    return Sync::Result::kBadArgument;  // nothing above throws; an exception must not reach MQL4
  }
}
