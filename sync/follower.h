// The caller's side of the protocol for C++ programs that hold a chart's bars themselves (the
// replay tool, tests, benchmarks): on every tick, what the MQL4 include does in VrSyncChart.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "caller/caller_blocks.h"
#include "sync/sync.h"

namespace Sync {

// `Bar` is the kind of the chart's records: MqlRates (through VrSync) or RateInfo (VrSyncRates).
template <typename Bar>
class Follower {
 public:
  // VrSync for MqlRates, VrSyncRates for RateInfo. Written out: a calling convention given to a
  // template argument (std::conditional_t) draws a warning on 32-bit Windows.
  using Function = int(VALDREM_STDCALL*)(int*, RateInfo*, int, const Bar*, int, int, int,
                                         const char*, int, double*, double*, double*, double*,
                                         double*, double*, double*, double*, int*);

  // Follows the chart named by `symbol` and `period`, through `sync` (the linked export unless
  // another is given, such as the same export of a loaded DLL).
  Follower(std::string symbol, int period, Function sync = DefaultFunction())
      : m_symbol(std::move(symbol)), m_period(period), m_sync(sync) {}

  // One tick on a chart of `chartBars` records, oldest first: copies the newest bars, calls, and
  // answers the follow-up requests, at most Caller::kAttempts calls. Returns the last answer. A
  // history loaded from scratch zeroes the work blocks and the four level arrays of `work`.
  int Follow(const Bar* chart, int chartBars, const Engine::CallerBlocks& work) {
    int wanted = Caller::kFreshBars;
    int result = Result::kNeedBars;
    m_calls = 0;
    for (int attempt = 0; attempt < Caller::kAttempts; ++attempt) {
      const int copied = std::clamp(wanted, 1, std::max(chartBars, 1));
      const Bar* fresh = chart + (chartBars - copied);
      result = m_sync(m_block.data(), m_rates.data(), static_cast<int>(m_rates.size()), fresh,
                      copied, chartBars, static_cast<int>(chart[0].time), m_symbol.c_str(),
                      m_period, work.limitLevels, work.breakoutLevels, work.bandLevels,
                      work.rsiLevels, work.rsiBuffers, work.rsiLossBuffers, work.rsiGainBuffers,
                      work.lineBuffers, work.engineState);
      ++m_calls;
      if (result == Result::kNeedBars) {
        wanted = m_block[Block::kWanted];
      } else if (result == Result::kNeedRoom) {
        const std::size_t room = static_cast<std::size_t>(m_block[Block::kWanted]);
        m_rates.resize(std::max(room, m_rates.size() + m_rates.size() / 2));
      } else {
        break;
      }
    }
    return result;
  }

  // Renames the chart followed (a symbol or timeframe change on the same chart).
  void Rename(std::string symbol, int period) {
    m_symbol = std::move(symbol);
    m_period = period;
  }

  // Forgets the history followed, as the include's VrSyncReset does (after new settings): the next
  // Follow loads the chart from scratch and zeroes the work blocks and the levels.
  void Reset() { m_block.fill(0); }

  const RateInfo* Rates() const { return m_rates.data(); }
  int Count() const { return m_block[Block::kCount]; }
  int BlockAt(int position) const { return m_block[position]; }
  int Calls() const { return m_calls; }  // sync calls made by the last Follow

 private:
  static Function DefaultFunction() {
    if constexpr (std::is_same_v<Bar, MqlRates>) {
      return &VrSync;
    } else {
      return &VrSyncRates;
    }
  }

  std::string m_symbol;
  int m_period;
  Function m_sync;
  std::vector<RateInfo> m_rates;
  std::array<int, Block::kSize> m_block{};
  int m_calls = 0;
};

}  // namespace Sync
