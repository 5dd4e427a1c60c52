// VrReplay: the engine driven bar by bar over a history as it grows, one row of the level table
// (engine/level_table.h) per bar.
//
// An indicator needs a level per bar of the chart, but the engine answers for the newest bar only.
// Replaying the history as it grew (mode 0 on the first n bars, n = firstBar + 1 up to rateCount)
// gives each bar the levels the engine had when that bar was the newest one, and leaves the work
// blocks exactly as a caller that followed the chart tick by tick would have them.

#include "engine/level_table.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/layout.h"
#include "sync/sync.h"

extern "C" VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL
VrReplay(int* settings, double* limitLevels, double* breakoutLevels, double* bandLevels,
         double* rsiLevels, double* rsiBuffers, double* rsiLossBuffers, double* rsiGainBuffers,
         double* lineBuffers, int* engineState, int* symbolInts, double* symbolReals,
         int* symbolTimes, const RateInfo* rates, int rateCount, int symbolIndex, int firstBar,
         double* levels, int levelRows) {
  using namespace Engine;
  using Sync::Result::kBadArgument;
  try {
    if (!settings || !limitLevels || !breakoutLevels || !bandLevels || !rsiLevels || !rsiBuffers ||
        !rsiLossBuffers || !rsiGainBuffers || !lineBuffers || !engineState || !symbolInts ||
        !symbolReals || !symbolTimes || !rates || rateCount < 0 || symbolIndex < 0 ||
        firstBar < 0 || firstBar > rateCount || levelRows < 0 ||
        (levels == nullptr && levelRows > 0)) {
      return kBadArgument;
    }
    // Modes 0 and 2 read no order row; these stand in for the tables dllMF takes.
    std::array<int, Layout::kOrderRowLength> orderInts{};
    std::array<double, Layout::kOrderRowLength> orderReals{};
    std::array<int, Layout::kOrderRowLength> orderTimes{};
    const auto call = [&](int mode, int count, int orderType) {
      return dllMF(mode, settings, limitLevels, breakoutLevels, bandLevels, rsiLevels, rsiBuffers,
                   rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState, symbolInts,
                   symbolReals, symbolTimes, orderInts.data(), orderReals.data(), orderTimes.data(),
                   rates, count, symbolIndex, orderType, 0, 0, "");
    };

    const int last =
        static_cast<int>(std::min<std::int64_t>(rateCount, std::int64_t{firstBar} + levelRows));
    for (int bar = firstBar; bar < last; ++bar) {
      double* const row = levels + std::ptrdiff_t{bar - firstBar} * Column::kCount;
      std::fill_n(row, Column::kCount, 0.0);
      // A single bar has no completed bar to take levels from: the engine needs two.
      if (bar == 0) {
        row[Column::kStatus] = Status::kShortHistory;
        continue;
      }
      const int count = bar + 1;
      call(Mode::kUpdate, count, 0);
      RecordLevels(row, settings[Plain::kStatus * Layout::kSettingsSlots], lineBuffers, rsiBuffers,
                   bandLevels, rsiLevels, limitLevels, breakoutLevels);
      const double market = rates[bar].close;
      const auto priceOrNone = [market](double answer) {
        return IsPrice(answer, market) ? answer : 0.0;
      };
      row[Column::kPendingBuy] = priceOrNone(call(Mode::kPendingPrice, count, OrderType::kBuy));
      row[Column::kPendingSell] = priceOrNone(call(Mode::kPendingPrice, count, OrderType::kSell));
    }
    return last - firstBar;
  } catch (...) {
    return kBadArgument;  // nothing above throws; an exception must not reach MQL4
  }
}
