// VrSync and VrSyncRates: the caller's bar buffer and the engine's markers kept in step with a
// chart.
//
// The anchor is the engine's own rule: a marker in engineState says "processed up to this bar",
// counted from the oldest bar of the buffer. When d bars leave the old end, every marker falls by d
// (at 0 it stays 0: that line is recomputed from the oldest bar). When the bars already held are no
// longer the chart's bars (a time differs, bars appeared before the oldest or between held bars,
// the chart lost bars at its new end), the history is loaded again from scratch with zeroed work
// blocks and levels, as for a new chart. Everything is checked against what is cheap to know on
// every tick: the chart's bar count, its oldest time and the newest bars, so a normal tick costs
// the same on any length.

#include "sync/sync.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/arith.h"
#include "engine/layout.h"

namespace Sync {

namespace {

// The engine's blocks that describe one history: the four level arrays of mode 0 and the work
// blocks.
struct Work {
  double* limitLevels;
  double* breakoutLevels;
  double* bandLevels;
  double* rsiLevels;
  double* rsiBuffers;
  double* rsiLossBuffers;
  double* rsiGainBuffers;
  double* lineBuffers;
  int* engineState;

  bool Complete() const {
    return limitLevels && breakoutLevels && bandLevels && rsiLevels && rsiBuffers &&
           rsiLossBuffers && rsiGainBuffers && lineBuffers && engineState;
  }
  // What the engine's contract asks before the first call on a history, and the levels with it:
  // mode 0 leaves a level it does not compute (a line switched off, a history not longer than a
  // period) as it was, so a level of another history or of other settings would outlive them.
  void Zero() const {
    std::fill_n(limitLevels, Engine::Layout::kLimitLevelCount, 0.0);
    std::fill_n(breakoutLevels, Engine::Layout::kBreakoutLevelCount, 0.0);
    std::fill_n(bandLevels, Engine::Layout::kBandLevelCount, 0.0);
    std::fill_n(rsiLevels, Engine::Layout::kRsiLevelCount, 0.0);
    std::fill_n(rsiBuffers, Engine::Layout::kLineBlockSize, 0.0);
    std::fill_n(rsiLossBuffers, Engine::Layout::kLineBlockSize, 0.0);
    std::fill_n(rsiGainBuffers, Engine::Layout::kLineBlockSize, 0.0);
    std::fill_n(lineBuffers, Engine::Layout::kLineBlockSize, 0.0);
    std::fill_n(engineState, Engine::Layout::kEngineStateSize, 0);
  }
  // d bars left the old end: every marker counts from the new oldest bar.
  void LowerMarkers(int d) const {
    for (int i = 0; i < Engine::Layout::kEngineStateSize; ++i) {
      const std::int64_t lowered = std::int64_t{engineState[i]} - d;
      engineState[i] = static_cast<int>(std::max<std::int64_t>(0, lowered));
    }
  }
};

// Bar times and the conversion into the engine's record, by the kind of the fresh bars. Fields are
// read by value: the records are packed.
std::int64_t TimeOf(const MqlRates& bar) { return bar.time; }
std::int64_t TimeOf(const RateInfo& bar) { return bar.time; }

RateInfo ToRateInfo(const MqlRates& bar) {
  RateInfo out;
  out.time = static_cast<std::int32_t>(bar.time);
  out.open = bar.open;
  out.low = bar.low;
  out.high = bar.high;
  out.close = bar.close;
  out.volume = static_cast<double>(bar.tick_volume);
  return out;
}
RateInfo ToRateInfo(const RateInfo& bar) { return bar; }

// FNV-1a over the symbol's bytes (not null: the caller checks): a new name means a new history.
std::uint64_t HashName(const char* name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    hash ^= *p;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The first index in [first, last) whose bar time is not below `time` (the buffer is in time
// order).
int LowerBound(const RateInfo* rates, int first, int last, std::int64_t time) {
  while (first < last) {
    const int middle = first + (last - first) / 2;
    if (rates[middle].time < time) {
      first = middle + 1;
    } else {
      last = middle;
    }
  }
  return first;
}

// LowerBound that first looks where the bar usually is: a normal tick finds its bars among the
// newest ones and a slide drops one bar, so a tick costs the same on any length of history.
int Find(const RateInfo* rates, int first, int last, std::int64_t time, int likely) {
  if (likely >= first && likely < last && rates[likely].time == time) return likely;
  return LowerBound(rates, first, last, time);
}

template <typename Bar>
class Merge {
 public:
  Merge(int* block, RateInfo* rates, int capacity, const Bar* fresh, int freshCount, int chartBars,
        std::int64_t oldestTime, const Work& work)
      : m_block(block),
        m_rates(rates),
        m_capacity(capacity),
        m_fresh(fresh),
        m_freshCount(freshCount),
        m_chartBars(chartBars),
        m_oldestTime(oldestTime),
        m_work(work) {}

  // The held bars follow the chart: the same bar rewritten, new bars appended, a slide.
  int Follow() {
    const int count = m_block[Block::kCount];
    const std::int64_t firstFresh = TimeOf(m_fresh[0]);

    // Bars that left the chart's old end: the chart's oldest bar must be one of the held bars.
    int dropped = 0;
    if (m_oldestTime != m_rates[0].time) {
      if (m_oldestTime < m_rates[0].time) return Reload();  // older bars were loaded
      dropped = Find(m_rates, 1, count, m_oldestTime, 1);
      if (dropped == count || m_rates[dropped].time != m_oldestTime) return Reload();
    }
    const int kept = count - dropped;

    // Fresh bars that start after the newest held bar: the bars between are missing.
    if (firstFresh > m_rates[count - 1].time) {
      const std::int64_t added = std::int64_t{m_chartBars} - kept;
      if (added >= 1 && m_freshCount < added + 1) {
        return Ask(Result::kNeedBars, static_cast<int>(added + 1));
      }
      return Reload();
    }

    // Where the fresh bars overlap the held ones, every time must match.
    // On a normal tick the fresh bars end at the newest held bar or one after it.
    const int likely = m_rates[count - 1].time == TimeOf(m_fresh[m_freshCount - 1])
                           ? count - m_freshCount
                           : count - m_freshCount + 1;
    const int at = Find(m_rates, dropped, count, firstFresh, likely);
    if (at == count || m_rates[at].time != firstFresh) return Reload();
    const int overlap = std::min(m_freshCount, count - at);
    for (int i = 1; i < overlap; ++i) {
      if (m_rates[at + i].time != TimeOf(m_fresh[i])) return Reload();
    }
    if (overlap < count - at) return Reload();  // the chart ends before the held bars do
    const int appended = m_freshCount - overlap;
    // Bars inserted or removed between the oldest and the fresh ones change the count.
    if (std::int64_t{kept} + appended != m_chartBars) return Reload();
    if (m_chartBars > m_capacity) return Ask(Result::kNeedRoom, m_chartBars);

    if (dropped > 0) {
      std::memmove(m_rates, m_rates + dropped, sizeof(RateInfo) * static_cast<std::size_t>(kept));
      m_work.LowerMarkers(dropped);
    }
    Write(at - dropped);
    return Done(appended, dropped, false);
  }

  // Loads the whole chart into an empty buffer, with the engine's work and levels zeroed.
  int Load() {
    if (m_capacity < m_chartBars) return Ask(Result::kNeedRoom, m_chartBars);
    if (m_freshCount < m_chartBars) return Ask(Result::kNeedBars, m_chartBars);
    // Here the fresh bars are the whole chart (the arguments were checked for that).
    m_work.Zero();
    Write(0);
    // A counter the caller may have left anywhere: it wraps as the host's int arithmetic does.
    m_block[Block::kRestarts] = Engine::WrapAdd(m_block[Block::kRestarts], 1);
    return Done(m_chartBars, 0, true);
  }

 private:
  int Reload() {
    m_block[Block::kCount] = 0;
    return Load();
  }

  int Ask(int result, int wanted) {
    m_block[Block::kWanted] = wanted;
    return result;
  }

  void Write(int first) {
    for (int i = 0; i < m_freshCount; ++i) m_rates[first + i] = ToRateInfo(m_fresh[i]);
  }

  int Done(int appended, int dropped, bool restarted) {
    m_block[Block::kCount] = m_chartBars;
    m_block[Block::kAppended] = appended;
    m_block[Block::kDropped] = dropped;
    m_block[Block::kRestarted] = restarted ? 1 : 0;
    // The newest bar held before this call is recomputed too: it may have changed since.
    m_block[Block::kReplayFrom] = restarted ? 0 : std::max(0, m_chartBars - appended - 1);
    return Result::kInStep;
  }

  int* m_block;
  RateInfo* m_rates;
  int m_capacity;
  const Bar* m_fresh;
  int m_freshCount;
  int m_chartBars;
  std::int64_t m_oldestTime;
  Work m_work;
};

template <typename Bar>
int SyncChart(int* block, RateInfo* rates, int capacity, const Bar* fresh, int freshCount,
              int chartBars, int oldestTime, const char* symbol, int period, const Work& work) {
  if (block == nullptr || !work.Complete() || capacity < 0 || (rates == nullptr && capacity > 0) ||
      fresh == nullptr || freshCount < 1 || chartBars < 1 || symbol == nullptr) {
    return Result::kBadArgument;
  }
  for (int i = 0; i < freshCount; ++i) {
    const std::int64_t time = TimeOf(fresh[i]);
    if (time < std::numeric_limits<std::int32_t>::min() ||
        time > std::numeric_limits<std::int32_t>::max()) {
      return Result::kBadBars;
    }
    if (i > 0 && time <= TimeOf(fresh[i - 1])) return Result::kBadBars;
  }
  // The chart holds at least the fresh bars, and none older than its oldest bar.
  if (chartBars < freshCount || oldestTime > TimeOf(fresh[0]) ||
      (chartBars == freshCount && oldestTime != TimeOf(fresh[0]))) {
    return Result::kBadChart;
  }

  block[Block::kWanted] = 0;
  block[Block::kAppended] = 0;
  block[Block::kDropped] = 0;
  block[Block::kRestarted] = 0;

  // Another chart, or a block that no longer describes this buffer: a new history.
  const std::uint64_t hash = HashName(symbol);
  const int low = static_cast<int>(static_cast<std::uint32_t>(hash));
  const int high = static_cast<int>(static_cast<std::uint32_t>(hash >> 32));
  const int count = block[Block::kCount];
  if (block[Block::kHeld] != 1 || block[Block::kPeriod] != period ||
      block[Block::kSymbolHashLow] != low || block[Block::kSymbolHashHigh] != high || count < 0 ||
      count > capacity) {
    block[Block::kHeld] = 1;
    block[Block::kPeriod] = period;
    block[Block::kSymbolHashLow] = low;
    block[Block::kSymbolHashHigh] = high;
    block[Block::kCount] = 0;
  }

  Merge<Bar> merge(block, rates, capacity, fresh, freshCount, chartBars, oldestTime, work);
  return block[Block::kCount] == 0 ? merge.Load() : merge.Follow();
}

}  // namespace

}  // namespace Sync

extern "C" {

VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL
VrSync(int* syncBlock, RateInfo* rates, int capacity, const MqlRates* fresh, int freshCount,
       int chartBars, int oldestTime, const char* symbol, int period, double* limitLevels,
       double* breakoutLevels, double* bandLevels, double* rsiLevels, double* rsiBuffers,
       double* rsiLossBuffers, double* rsiGainBuffers, double* lineBuffers, int* engineState) {
  try {
    return Sync::SyncChart(syncBlock, rates, capacity, fresh, freshCount, chartBars, oldestTime,
                           symbol, period,
                           {limitLevels, breakoutLevels, bandLevels, rsiLevels, rsiBuffers,
                            rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState});
  } catch (...) {
    return Sync::Result::kBadArgument;  // nothing above throws; an exception must not reach MQL4
  }
}

VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL
VrSyncRates(int* syncBlock, RateInfo* rates, int capacity, const RateInfo* fresh, int freshCount,
            int chartBars, int oldestTime, const char* symbol, int period, double* limitLevels,
            double* breakoutLevels, double* bandLevels, double* rsiLevels, double* rsiBuffers,
            double* rsiLossBuffers, double* rsiGainBuffers, double* lineBuffers, int* engineState) {
  try {
    return Sync::SyncChart(syncBlock, rates, capacity, fresh, freshCount, chartBars, oldestTime,
                           symbol, period,
                           {limitLevels, breakoutLevels, bandLevels, rsiLevels, rsiBuffers,
                            rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState});
  } catch (...) {
    return Sync::Result::kBadArgument;
  }
}

}  // extern "C"
