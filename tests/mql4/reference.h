// What the translated programs are held to: the replay's level table (VrReplay) for the same
// settings, over the bars a chart showed since the program last started its history, kept tick
// by tick: every completed bar's row once, the forming bar's row again on every tick from the
// state of the completed ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "caller/caller_blocks.h"
#include "engine/level_table.h"
#include "replay/settings.h"
#include "sync/follower.h"
#include "sync/sync.h"
#include "terminal/language.h"

namespace Mql4Test {

using Row = std::array<double, Engine::Column::kCount>;

// The sample history shipped with the replay tool, as a terminal's bars (spread in points).
std::vector<Mql4::MqlRates> SampleHistory(int spreadPoints);
// The same bars, four of them to a bar (H4).
std::vector<Mql4::MqlRates> Aggregate(const std::vector<Mql4::MqlRates>& bars, int factor);
// The bar as it stands after tick `tick` of `ticks` (open, the nearer extreme, the other, close).
Mql4::MqlRates Partial(const Mql4::MqlRates& bar, int tick, int ticks);

// The settings of the sample programs' default inputs, as the replay tool reads them.
Replay::Settings SampleSettings(int exitMinPoints, int exitMaxPoints);

class Reference {
 public:
  Reference(const Replay::Settings& settings, int spreadPoints);

  // The history starts over at chart bar `first` (the engine's work zeroed).
  void Restart(const std::vector<Mql4::MqlRates>& chart, std::size_t first);
  // The chart after a tick: completed bars get their rows, the forming bar its row of now. The
  // symbol's row is the program's: `currentPrice` and the clocks at `time`.
  void Update(const std::vector<Mql4::MqlRates>& chart, double currentPrice, std::int64_t time);
  // The row of the bar that opened at `time`, or nullptr when the history followed has none.
  const Row* RowAt(std::int64_t time) const;
  std::int64_t FirstTime() const { return m_rates.empty() ? 0 : m_rates.front().time; }
  // The exit level (mode 3) of an order at the forming bar, from the blocks its row left.
  double ExitLevel(int side, double openPrice, std::int64_t openTime);
  // The raw mode-2 answer of a side at the forming bar.
  double Pending(int side);

 private:
  void Symbol(Engine::BlockStorage& storage) const;
  void RowOf(Engine::BlockStorage& storage, std::size_t bar, Row& row);

  const Replay::Settings m_settings;
  int m_spread;
  double m_price = 0.0;
  std::int64_t m_time = 0;
  std::vector<RateInfo> m_rates;
  std::vector<Row> m_rows;
  std::size_t m_committed = 0;
  Engine::BlockStorage m_done;     // after the completed bars
  Engine::BlockStorage m_forming;  // after the forming bar
};

// The engine driven as the replay tool drives it over a chart, tick by tick: the caller protocol
// (Sync::Follower) brings its bars and work in step with the chart, then mode 0; modes 2 and 3 on
// request. The expert advisor's engine answers are held to it.
class EngineDrive {
 public:
  EngineDrive(const Replay::Settings& settings, int spreadPoints);

  // A tick of `chart`; `restart` starts the history over (as a program's VrSyncReset does).
  // Returns false when the protocol did not come in step.
  bool Tick(const std::vector<Mql4::MqlRates>& chart, double currentPrice, std::int64_t time,
            bool restart);
  const Engine::CallerBlocks& Blocks() { return m_storage.Blocks(); }
  double Pending(int side);
  double ExitLevel(int side, double openPrice, std::int64_t openTime);

 private:
  Engine::BlockStorage m_storage;
  Sync::Follower<MqlRates> m_follower{"EURUSD", 60};
  int m_spread;
};

}  // namespace Mql4Test
