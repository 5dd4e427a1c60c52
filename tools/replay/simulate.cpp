#include "simulate.h"

#include <algorithm>
#include <cmath>

#include "engine/caller_blocks.h"
#include "engine/layout.h"

namespace Replay {

using namespace Engine;

namespace {

// What the engine is given on one tick: the history as the terminal has it then (oldest first,
// the forming bar last, grown to this tick) and the tick's price and time.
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

bool IsPrice(double v) { return v > 0.0 && std::isfinite(v); }

bool ArePrices(const double* levels, int count) {
  return std::all_of(levels, levels + count, IsPrice);
}

// The history grown bar by bar and tick by tick, as a terminal receives it: `onTick(bar, tick)`
// for every tick of every bar, then `onBar(bar)` after the bar's last tick.
template <typename OnTick, typename OnBar>
void ForEachTick(const std::vector<RateInfo>& history, int ticksPerBar, OnTick onTick,
                 OnBar onBar) {
  const std::int64_t barSeconds = BarSeconds(history);
  std::vector<RateInfo> rates;  // the completed bars and the forming one
  rates.reserve(history.size());
  for (std::size_t i = 0; i < history.size(); ++i) {
    const RateInfo& full = history[i];
    rates.push_back(full);
    RateInfo& forming = rates.back();
    const std::vector<Tick> ticks = Ticks(full, ticksPerBar);
    const auto count = static_cast<std::int64_t>(ticks.size());
    for (std::int64_t t = 0; t < count; ++t) {
      const Tick& tick = ticks[static_cast<std::size_t>(t)];
      forming.low = tick.low;
      forming.high = tick.high;
      forming.close = tick.price;
      const auto time = static_cast<std::int32_t>(full.time + barSeconds * t / count);
      onTick(static_cast<int>(i),
             TickRates{rates.data(), static_cast<int>(rates.size()), tick.price, time});
    }
    onBar(static_cast<int>(i));
  }
}

// The caller's side of a replay: the engine's blocks kept from call to call as an expert advisor
// keeps them, the calls of each tick in the terminal's order, and the orders it opens and closes.
class Replayer {
 public:
  Replayer(const Settings& settings, const ReplayOptions& options, std::int32_t regimeStart)
      : m_options(options),
        m_rows(std::max(1, options.maxOrders)),
        m_regimeStart(regimeStart),
        m_gate(GateOf(settings)),
        m_storage(1, m_rows),
        m_blocks(m_storage.Blocks()),
        m_tradeOfRow(static_cast<std::size_t>(m_rows), -1),
        m_lastPrice(static_cast<std::size_t>(m_rows), 0.0) {
    std::copy(settings.block.begin(), settings.block.end(), m_storage.settings.begin());
    std::copy(settings.symbolInts.begin(), settings.symbolInts.end(), m_storage.symbolInts.begin());
    std::copy(settings.symbolReals.begin(), settings.symbolReals.end(),
              m_storage.symbolReals.begin());
  }

  // One tick of bar `bar`: modes 0, 1 and 2, mode 3 for every open order and its close, then the
  // orders that the tick's signals open.
  void Tick(int bar, const TickRates& tick) {
    ++m_result.ticks;
    const Signals signals = CallEngine(tick);
    FollowOrders(bar, tick);
    if (!PastWarmUp(tick)) return;
    m_pastWarmUp = true;
    // One order per side and bar, on the first tick that signals.
    if (signals.buy && !m_openedBuy) m_openedBuy = OpenOrder(bar, OrderType::kBuy, tick);
    if (signals.sell && !m_openedSell) m_openedSell = OpenOrder(bar, OrderType::kSell, tick);
  }

  // After the last tick of a bar: its record.
  void EndBar(const RateInfo& full) {
    m_record.bar = full;
    m_record.warmUp = !m_pastWarmUp;
    m_result.warmUpBars += m_record.warmUp ? 1 : 0;
    RecordLevels();
    if (m_record.status == Status::kShortHistory) ++m_result.shortHistoryBars;
    m_result.buySignalBars += m_record.buySignal ? 1 : 0;
    m_result.sellSignalBars += m_record.sellSignal ? 1 : 0;
    m_result.bars.push_back(std::move(m_record));
    m_record = BarRecord{};
    m_openedBuy = m_openedSell = false;
  }

  ReplayResult TakeResult() { return std::move(m_result); }

 private:
  struct Signals {
    bool buy = false;
    bool sell = false;
  };

  double Call(int mode, const TickRates& tick, int orderType = 0, int orderIndex = 0) {
    ++m_result.callsByMode[static_cast<std::size_t>(mode)];
    return Invoke(m_blocks, mode, tick.rates, tick.rateCount,
                  Engine::Target{0, orderType, orderIndex});
  }

  Signals CallEngine(const TickRates& tick) {
    m_blocks.SymbolReal(0, SymbolReals::kCurrentPrice) = tick.price;
    m_blocks.SymbolTime(0, SymbolTimes::kRegimeStart) = m_regimeStart;
    m_blocks.SymbolTime(0, SymbolTimes::kRegimeClock) = tick.time;
    m_blocks.SymbolTime(0, SymbolTimes::kSymbolClock) = tick.time;
    Call(Mode::kUpdate, tick);
    m_record.status = m_blocks.Status();
    Signals signals;
    signals.buy = Call(Mode::kEntrySignal, tick, OrderType::kBuy) == 1.0;
    signals.sell = Call(Mode::kEntrySignal, tick, OrderType::kSell) == 1.0;
    m_record.buySignal |= signals.buy;
    m_record.sellSignal |= signals.sell;
    m_record.buyPending = Call(Mode::kPendingPrice, tick, OrderType::kBuy);
    m_record.sellPending = Call(Mode::kPendingPrice, tick, OrderType::kSell);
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

  // Mode 3 for each open order, then the close of those that reached their exit level or are too
  // old.
  void FollowOrders(int bar, const TickRates& tick) {
    m_record.exits.clear();
    for (int row = 0; row < m_rows; ++row) {
      const int index = m_tradeOfRow[static_cast<std::size_t>(row)];
      if (index < 0) continue;
      Trade& trade = m_result.trades[static_cast<std::size_t>(index)];
      const double exit = Call(Mode::kExitLevel, tick, trade.side, row);
      m_record.exits.push_back(
          {trade.id, trade.side, exit, m_blocks.OrderInt(row, OrderInts::kExitPoints)});
      // The price reaches the exit level when it touches or crosses it since the last tick,
      // from either side: the level may lie beyond the open price or short of it.
      double& before = m_lastPrice[static_cast<std::size_t>(row)];
      const bool reached =
          IsPrice(exit) && trade.openBar != bar && (before - exit) * (tick.price - exit) <= 0.0;
      before = tick.price;
      const bool tooOld = bar - trade.openBar >= m_options.orderLifeBars;
      if (reached || tooOld) Close(row, trade, bar, tick, reached ? exit : 0.0);
    }
  }

  // Closes `trade` at `exit` when the forming bar traded there, else (a gap, or an order closed
  // for its age with `exit` 0) at the tick's price.
  void Close(int row, Trade& trade, int bar, const TickRates& tick, double exit) {
    const RateInfo& forming = tick.rates[tick.rateCount - 1];
    const bool traded = exit != 0.0 && exit >= forming.low && exit <= forming.high;
    trade.closeBar = bar;
    trade.closePrice = traded ? exit : tick.price;
    trade.closedAtExit = exit != 0.0;
    trade.closeTime = tick.time;
    trade.closeReason = trade.closedAtExit ? CloseReason::kExitLevel : CloseReason::kAge;
    m_tradeOfRow[static_cast<std::size_t>(row)] = -1;
  }

  // Opens an order of `side` at the tick's price in a free row; false when none is free.
  bool OpenOrder(int bar, int side, const TickRates& tick) {
    const auto free = std::find(m_tradeOfRow.begin(), m_tradeOfRow.end(), -1);
    if (m_options.maxOrders <= 0 || free == m_tradeOfRow.end()) return false;
    const int row = static_cast<int>(free - m_tradeOfRow.begin());
    Trade trade;
    trade.id = static_cast<int>(m_result.trades.size()) + 1;
    trade.side = side;
    trade.openBar = bar;
    trade.openTime = tick.time;
    trade.openPrice = tick.price;
    for (int element = 0; element < Layout::kOrderRowLength; ++element) {
      m_blocks.OrderInt(row, element) = 0;
      m_blocks.OrderReal(row, element) = 0.0;
      m_blocks.OrderTime(row, element) = 0;
    }
    m_blocks.OrderInt(row, OrderInts::kOrderSide) = side;
    m_blocks.OrderReal(row, OrderReals::kOpenPrice) = tick.price;
    m_blocks.OrderTime(row, OrderTimes::kOpenTime) = tick.time;
    *free = static_cast<int>(m_result.trades.size());
    m_lastPrice[static_cast<std::size_t>(row)] = tick.price;
    m_result.trades.push_back(trade);
    return true;
  }

  // The lines at shift 0 and the levels, as the bar's last mode-0 call left them.
  void RecordLevels() {
    for (int k = 0; k < Layout::kLineCount; ++k) {
      const std::size_t start = static_cast<std::size_t>(k) * Layout::kLineLength;
      m_record.line[static_cast<std::size_t>(k)] = m_storage.lineBuffers[start];
      m_record.rsi[static_cast<std::size_t>(k)] = m_storage.rsiBuffers[start];
    }
    std::copy_n(m_blocks.bandLevels, Layout::kBandLevelCount, m_record.bandLevels.begin());
    std::copy_n(m_blocks.rsiLevels, Layout::kRsiLevelCount, m_record.rsiLevels.begin());
    std::copy_n(m_blocks.limitLevels, Layout::kLimitLevelCount, m_record.limitLevels.begin());
    std::copy_n(m_blocks.breakoutLevels, Layout::kBreakoutLevelCount,
                m_record.breakoutLevels.begin());
  }

  const ReplayOptions m_options;
  const int m_rows;  // order rows: the open orders at most
  const std::int32_t m_regimeStart;
  const OrderGate m_gate;
  BlockStorage m_storage;
  CallerBlocks& m_blocks;
  std::vector<int> m_tradeOfRow;    // index of the trade in each order row, -1 when free
  std::vector<double> m_lastPrice;  // per order row, the price at the previous tick
  BarRecord m_record;               // the bar being replayed
  bool m_openedBuy = false;
  bool m_openedSell = false;
  bool m_pastWarmUp = false;  // an order could open on some tick so far
  ReplayResult m_result;
};

}  // namespace

const char* CloseReasonName(CloseReason reason) {
  switch (reason) {
    case CloseReason::kOpen:
      return "open";
    case CloseReason::kExitLevel:
      return "exit";
    case CloseReason::kAge:
      return "age";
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
  if (m >= 1 && m < Layout::kMethodTableSlots &&
      settings.Method(MethodTable::kMethodFixed, m) != 1) {
    gate.completedBars = std::max(gate.completedBars, settings.Method(MethodTable::kMethodBars, m));
  }
  gate.rsi0Levels =
      settings.Plain(Plain::kRsi0Threshold) > 0 && settings.Replicated(Replicated::kRsi0Period) > 0;
  return gate;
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

ReplayResult Run(const std::vector<RateInfo>& history, const Settings& settings,
                 const ReplayOptions& options,
                 const std::function<void(std::size_t done)>& progress) {
  const bool regime = settings.symbolInts[SymbolInts::kRegimeFlag] == 1;
  Replayer replayer(settings, options, regime ? history.front().time : 0);
  ForEachTick(
      history, options.ticksPerBar,
      [&](int bar, const TickRates& tick) { replayer.Tick(bar, tick); },
      [&](int bar) {
        replayer.EndBar(history[static_cast<std::size_t>(bar)]);
        if (progress) progress(static_cast<std::size_t>(bar) + 1);
      });
  return replayer.TakeResult();
}

}  // namespace Replay
