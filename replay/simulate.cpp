#include "simulate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "caller/caller_blocks.h"
#include "engine/layout.h"
#include "replay_error.h"
#include "report.h"
#include "sample_trading.h"
#include "setting_terms.h"
#include "sync/chart_need.h"
#include "sync/follower.h"

namespace Replay {

using namespace Engine;

namespace {

// Bars as a chart holds them on one tick (oldest first, the forming bar last, grown to this tick)
// and the tick's price and time.
struct TickRates {
  const RateInfo* rates = nullptr;
  int rateCount = 0;
  double price = 0.0;
  std::int32_t time = 0;
};

// The spacing of the bars: the smallest step between two neighbours (gaps such as weekends are
// longer), or an hour for a single bar.
std::int64_t BarSeconds(const std::vector<RateInfo>& history) {
  std::int64_t step = 0;
  for (std::size_t i = 1; i < history.size(); ++i) {
    const std::int64_t d = std::int64_t{history[i].time} - history[i - 1].time;
    if (d > 0 && (step == 0 || d < step)) step = d;
  }
  return step > 0 ? step : 3600;
}

bool ArePrices(const double* levels, int count) {
  return std::all_of(levels, levels + count, IsLevel);
}

// The history grown bar by bar and tick by tick, as a terminal's chart receives it:
// `onTick(bar, tick, chart)` for every tick of every bar replayed, then `onBar(bar)` after the
// bar's last tick; `bar` counts the bars replayed from 0. The chart holds the bars received so far,
// the newest options.maxBars of them at most, and not the backfilled ones before they appear.
template <typename OnTick, typename OnBar>
void ForEachTick(const std::vector<RateInfo>& history, const ReplayOptions& options, OnTick onTick,
                 OnBar onBar) {
  const std::int64_t barSeconds = BarSeconds(history);
  const int firstReplayed = options.backfillBars;
  const int backfilledAt = firstReplayed + options.backfillAfter;  // a bar of the history
  std::vector<RateInfo> rates(history.begin(), history.begin() + firstReplayed);
  rates.reserve(history.size());
  for (std::size_t i = static_cast<std::size_t>(firstReplayed); i < history.size(); ++i) {
    const RateInfo& full = history[i];
    rates.push_back(full);
    RateInfo& forming = rates.back();
    const int count = static_cast<int>(rates.size());
    int first = static_cast<int>(i) < backfilledAt ? firstReplayed : 0;
    if (options.maxBars > 0) first = std::max(first, count - options.maxBars);
    const int bar = static_cast<int>(i) - firstReplayed;
    const std::vector<Tick> ticks = Ticks(full, options.ticksPerBar);
    const auto tickCount = static_cast<std::int64_t>(ticks.size());
    for (std::int64_t t = 0; t < tickCount; ++t) {
      const Tick& tick = ticks[static_cast<std::size_t>(t)];
      forming.low = tick.low;
      forming.high = tick.high;
      forming.close = tick.price;
      const auto time = static_cast<std::int32_t>(full.time + barSeconds * t / tickCount);
      onTick(bar, static_cast<int>(t),
             TickRates{rates.data() + first, count - first, tick.price, time});
    }
    onBar(bar);
  }
}

// The caller's side of a replay: the engine's blocks kept from call to call as an expert advisor
// keeps them, the chart followed through the caller protocol, the calls of each tick in the
// terminal's order, and the orders it opens and closes.
class Replayer {
 public:
  Replayer(const Settings& settings, const ReplayOptions& options, std::int32_t regimeStart,
           int period)
      : m_options(options),
        m_regimeStart(regimeStart),
        m_gate(GateOf(settings)),
        m_storage(1, 1),
        m_blocks(m_storage.Blocks()),
        m_trader(PolicyOf(settings, options)),
        m_follower(options.sync != nullptr
                       ? Sync::Follower<RateInfo>("replay", period, options.sync)
                       : Sync::Follower<RateInfo>("replay", period)) {
    std::copy(settings.block.begin(), settings.block.end(), m_storage.settings.begin());
    std::copy(settings.symbolInts.begin(), settings.symbolInts.end(), m_storage.symbolInts.begin());
    std::copy(settings.symbolReals.begin(), settings.symbolReals.end(),
              m_storage.symbolReals.begin());
  }

  // One tick of bar `bar` on `chart`: the engine brought in step with the chart, the orders'
  // fills and closes on the way to the tick's price, modes 0, 1 and 2, then the sample's trading:
  // mode 3 for every open position and the trade planner's requests.
  void Tick(int bar, int tickOfBar, const TickRates& chart) {
    ++m_result.ticks;
    const TickRates tick = Follow(bar, tickOfBar, chart);
    m_trader.Move(bar, tick.time, tick.price, m_result.trades);
    CallEngine(tick);
    const bool open = PastWarmUp(tick);
    m_pastWarmUp = m_pastWarmUp || open;
    m_record.exits.clear();
    m_trader.Plan(
        tick.time, tick.price, open ? m_record.Level(Column::kPendingBuy) : 0.0,
        open ? m_record.Level(Column::kPendingSell) : 0.0,
        [&](int index) { return ExitLevel(index, tick); }, m_result.trades);
  }

  // After the last tick of a bar: its record.
  void EndBar(const RateInfo& full) {
    m_record.bar = full;
    m_record.warmUp = !m_pastWarmUp;
    m_result.warmUpBars += m_record.warmUp ? 1 : 0;
    // The lines at shift 0 and the levels, as the bar's last mode-0 call left them.
    RecordLevels(m_record.levels.data(), m_status, m_blocks.lineBuffers, m_blocks.rsiBuffers,
                 m_blocks.bandLevels, m_blocks.rsiLevels, m_blocks.limitLevels,
                 m_blocks.breakoutLevels);
    if (m_record.Status() == Status::kShortHistory) ++m_result.shortHistoryBars;
    m_result.buySignalBars += m_record.buySignal ? 1 : 0;
    m_result.sellSignalBars += m_record.sellSignal ? 1 : 0;
    m_result.bars.push_back(std::move(m_record));
    m_record = BarRecord{};
  }

  ReplayResult TakeResult() {
    m_result.requests = m_trader.Requests();
    return std::move(m_result);
  }

 private:
  struct Signals {
    bool buy = false;
    bool sell = false;
  };

  // The bars the engine is given on this tick: the protocol's buffer, kept in step with the chart
  // (and the engine's markers with it).
  TickRates Follow(int bar, int tickOfBar, const TickRates& chart) {
    TickRates given = chart;
    const int answer = m_follower.Follow(chart.rates, chart.rateCount, m_blocks);
    if (answer != Sync::Result::kInStep) {
      // The chart's bars are in time order and the buffer grows on request: never seen.
      throw std::logic_error("the caller protocol answered " + std::to_string(answer) + " on bar " +
                             std::to_string(bar));
    }
    if (m_follower.BlockAt(Sync::Block::kRestarted) == 1) {
      m_result.loads.push_back({bar, tickOfBar, chart.rateCount});
    }
    given.rates = m_follower.Rates();
    given.rateCount = m_follower.Count();
    m_result.largestChart = std::max(m_result.largestChart, given.rateCount);
    return given;
  }

  double Call(int mode, const TickRates& tick, int orderType = 0, int orderIndex = 0) {
    ++m_result.callsByMode[static_cast<std::size_t>(mode)];
    return Invoke(m_blocks, mode, tick.rates, tick.rateCount,
                  Engine::CallSelection{0, orderType, orderIndex});
  }

  Signals CallEngine(const TickRates& tick) {
    m_blocks.SymbolReal(0, SymbolReals::kCurrentPrice) = tick.price;
    m_blocks.SymbolTime(0, SymbolTimes::kRegimeStart) = m_regimeStart;
    m_blocks.SymbolTime(0, SymbolTimes::kRegimeClock) = tick.time;
    m_blocks.SymbolTime(0, SymbolTimes::kSymbolClock) = tick.time;
    Call(Mode::kUpdate, tick);
    m_status = m_blocks.Status();
    Signals signals;
    signals.buy = Call(Mode::kEntrySignal, tick, OrderType::kBuy) == 1.0;
    signals.sell = Call(Mode::kEntrySignal, tick, OrderType::kSell) == 1.0;
    m_record.buySignal |= signals.buy;
    m_record.sellSignal |= signals.sell;
    m_record.levels[Column::kPendingBuy] = Call(Mode::kPendingPrice, tick, OrderType::kBuy);
    m_record.levels[Column::kPendingSell] = Call(Mode::kPendingPrice, tick, OrderType::kSell);
    return signals;
  }

  // The engine reports a full history and the levels of the gate are there, after the tick's
  // mode-0 call.
  bool PastWarmUp(const TickRates& tick) const {
    return m_blocks.Status() == Status::kOk && tick.rateCount - 1 >= m_gate.completedBars &&
           (!m_gate.breakoutLevels ||
            ArePrices(m_blocks.breakoutLevels, Layout::kBreakoutLevelCount)) &&
           (!m_gate.rsi0Levels || ArePrices(m_blocks.rsiLevels, 2));
  }

  // Mode 3 for an open trade, through order row 0; the bar's record keeps the level.
  double ExitLevel(int index, const TickRates& tick) {
    const Trade& trade = m_result.trades[static_cast<std::size_t>(index)];
    m_blocks.OrderInt(0, OrderInts::kOrderSide) = trade.side;
    m_blocks.OrderReal(0, OrderReals::kOpenPrice) = trade.openPrice;
    m_blocks.OrderTime(0, OrderTimes::kOpenTime) = trade.openTime;
    const double exit = Call(Mode::kExitLevel, tick, trade.side, 0);
    m_record.exits.push_back(
        {trade.id, trade.side, exit, m_blocks.OrderInt(0, OrderInts::kExitPoints)});
    return exit;
  }

  static TradingPolicy PolicyOf(const Settings& settings, const ReplayOptions& options) {
    TradingPolicy p;
    p.maxPositions = options.maxOrders;
    p.distanceScale = std::max(1, settings.symbolInts[SymbolInts::kDistanceScale]);
    p.pointSize = settings.PointSize();
    p.digits = PriceDigits(p.pointSize);
    p.spread = settings.symbolInts[SymbolInts::kSpreadPoints] * p.pointSize;
    return p;
  }

  const ReplayOptions m_options;
  const std::int32_t m_regimeStart;
  const OrderGate m_gate;
  BlockStorage m_storage;
  CallerBlocks& m_blocks;
  SampleTrader m_trader;
  BarRecord m_record;         // the bar being replayed
  int m_status = 0;           // the status code of the last mode-0 call
  bool m_pastWarmUp = false;  // an order could open on some tick so far
  Sync::Follower<RateInfo> m_follower;
  ReplayResult m_result;
};

}  // namespace

bool IsLevel(double v) { return v > 0.0 && std::isfinite(v); }

const char* CloseReasonName(CloseReason reason) {
  switch (reason) {
    case CloseReason::kOpen:
      return "open";
    case CloseReason::kExitLevel:
      return "exit";
    case CloseReason::kStop:
      return "stop";
  }
  return "?";
}

double TradePoints(const Trade& trade, double pointSize) {
  const double move = trade.closePrice - trade.openPrice;
  return (trade.side == OrderType::kBuy ? move : -move) / pointSize;
}

OrderGate GateOf(const Settings& settings) {
  OrderGate gate;
  const int breakoutBars = settings.Plain(Plain::kBreakoutBars);
  gate.breakoutLevels = breakoutBars > 0;
  gate.completedBars = std::max(0, breakoutBars);
  const int altBars = settings.Plain(Plain::kBreakoutBarsAlt);
  if (settings.symbolInts[SymbolInts::kRegimeFlag] == 1) {
    gate.completedBars = std::max(gate.completedBars, altBars);
  }
  const int m = settings.Plain(Plain::kExitMethod);
  if (m >= ExitMethod::kFirstRange && m <= ExitMethod::kLast &&
      settings.Method(MethodTable::kMethodFixed, m) != 1) {
    gate.completedBars = std::max(gate.completedBars, settings.Method(MethodTable::kMethodBars, m));
  }
  gate.rsi0Levels =
      settings.Plain(Plain::kRsi0Threshold) > 0 && settings.Replicated(Replicated::kRsi0Period) > 0;
  return gate;
}

ChartNeed SmallestChart(const Settings& settings) {
  constexpr int kBarsPerTick = 1;  // a replay's tick brings one bar at most
  const Sync::ChartNeed need =
      Sync::SmallestChart(settings.block.data(), settings.symbolInts.data(), kBarsPerTick);
  if (need.row < 0) {
    return {need.bars, "the engine reports a short history (status " +
                           std::to_string(Status::kShortHistory) + ") below " +
                           std::to_string(Status::kShortHistoryBars) + " bars"};
  }
  // The setting at the rule's place in the block, by its name in the settings file.
  const Target target = need.slot == Layout::kPlainSlot        ? Target::kPlain
                        : need.row == MethodTable::kMethodBars ? Target::kMethodTable
                                                               : Target::kReplicated;
  const int method = target == Target::kMethodTable ? need.slot : -1;
  std::string setting;
  for (const SettingName& name : SettingNames()) {
    if (name.target != target || name.position != need.row) continue;
    // As the file gives it, with the period the engine takes when it differs (line 1's 0).
    const int value = settings.Value(name, method);
    setting = SettingKey(name.name, method) + " = " + std::to_string(value) +
              (value != need.value ? " (" + std::to_string(need.value) + " bars)" : "");
  }
  const std::string p = std::to_string(need.value);
  const std::string k = std::to_string(kBarsPerTick);
  std::string why;
  switch (need.kind) {
    case Sync::NeedKind::kLine:
    case Sync::NeedKind::kExponentialLine:
      why = "the " + p + " bars of the period up to the last completed bar, and the forming bar";
      break;
    case Sync::NeedKind::kSmoothedLine:
      why = "a smoothed line needs its period, the " + k +
            " bar a tick brings and 4, or it starts over on the chart's oldest bars";
      break;
    case Sync::NeedKind::kRsiLine:
      why = "an RSI line needs its period, the " + k +
            " bar a tick brings and 3, or it seeds again on the chart's oldest bars";
      break;
    case Sync::NeedKind::kOtherLine:
      why =
          "a line whose method code has no meaning keeps its values: its period and the forming "
          "bar";
      break;
    case Sync::NeedKind::kScan:
      why = "the " + p + " completed bars it scans and the forming bar";
      break;
    case Sync::NeedKind::kFullHistory:
      break;
  }
  return {need.bars, setting + ": " + why};
}

std::vector<Tick> Ticks(const RateInfo& bar, int count) {
  if (count < 2) return {{bar.close, bar.low, bar.high}};
  const bool rising = bar.close >= bar.open;
  const double path[4] = {bar.open, rising ? bar.low : bar.high, rising ? bar.high : bar.low,
                          bar.close};
  double lengths[3];
  double total = 0.0;
  for (int i = 0; i < 3; ++i) total += lengths[i] = std::fabs(path[i + 1] - path[i]);

  // Positions along the path, as (leg, fraction of the leg). With four ticks or more every corner
  // is a tick and the others are shared out over the legs by their length; with two or three the
  // ticks are spaced evenly.
  std::vector<std::pair<int, double>> at;
  if (count >= 4) {
    int perLeg[3] = {1, 1, 1};
    const int spare = count - 4;
    int given = 0;
    for (int i = 0; i < 3; ++i) {
      const int share = total > 0.0 ? static_cast<int>(spare * lengths[i] / total) : 0;
      perLeg[i] += share;
      given += share;
    }
    for (int i = 0; given < spare; i = (i + 1) % 3, ++given) perLeg[i] += 1;
    at.push_back({0, 0.0});
    for (int leg = 0; leg < 3; ++leg) {
      for (int j = 1; j <= perLeg[leg]; ++j) at.push_back({leg, double(j) / perLeg[leg]});
    }
  } else {
    for (int t = 0; t < count; ++t) {
      double along = total * t / (count - 1);
      int leg = 0;
      while (leg < 2 && along > lengths[leg]) along -= lengths[leg++];
      at.push_back({leg, lengths[leg] > 0.0 ? std::min(1.0, along / lengths[leg]) : 1.0});
    }
  }

  std::vector<Tick> ticks;
  for (const auto& [leg, fraction] : at) {
    const double price = path[leg] + (path[leg + 1] - path[leg]) * fraction;
    Tick tick{price, price, price};
    for (int v = 0; v <= leg; ++v) {  // the corners of the path passed so far
      tick.low = std::min(tick.low, path[v]);
      tick.high = std::max(tick.high, path[v]);
    }
    ticks.push_back(tick);
  }
  ticks.back() = {bar.close, bar.low, bar.high};
  return ticks;
}

int BackfillBar(const ReplayOptions& options) {
  return options.backfillBars > 0 ? options.backfillAfter : -1;
}

ReplayResult Run(const std::vector<RateInfo>& history, const Settings& settings,
                 const ReplayOptions& options,
                 const std::function<void(std::size_t done)>& progress) {
  const std::int64_t size = static_cast<std::int64_t>(history.size());
  if (options.backfillBars < 0 || options.backfillAfter < 0 ||
      (options.backfillBars > 0 &&
       std::int64_t{options.backfillBars} + options.backfillAfter >= size)) {
    throw InputError("the backfill of the oldest " + std::to_string(options.backfillBars) +
                     " bars after " + std::to_string(options.backfillAfter) +
                     " bars of the run needs a history of more than " +
                     std::to_string(std::int64_t{options.backfillBars} + options.backfillAfter) +
                     " bars; it has " + std::to_string(size));
  }
  const bool regime = settings.symbolInts[SymbolInts::kRegimeFlag] == 1;
  const int period = static_cast<int>(BarSeconds(history) / 60);
  Replayer replayer(settings, options, regime ? history.front().time : 0, period);
  const auto first = static_cast<std::size_t>(options.backfillBars);
  ForEachTick(
      history, options,
      [&](int bar, int tick, const TickRates& chart) { replayer.Tick(bar, tick, chart); },
      [&](int bar) {
        replayer.EndBar(history[first + static_cast<std::size_t>(bar)]);
        if (progress) progress(static_cast<std::size_t>(bar) + 1);
      });
  return replayer.TakeResult();
}

}  // namespace Replay
