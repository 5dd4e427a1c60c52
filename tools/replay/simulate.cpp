#include "simulate.h"

#include <algorithm>
#include <cmath>

#include "engine/layout.h"

namespace Replay {

using namespace Engine;

namespace {

// The caller's side of dllMF: every block, kept from call to call as the terminal keeps them.
struct Blocks {
  std::array<int, Layout::kSettingsSize> settings{};
  std::array<double, Layout::kLimitLevelCount> limitLevels{};
  std::array<double, Layout::kBreakoutLevelCount> breakoutLevels{};
  std::array<double, Layout::kBandLevelCount> bandLevels{};
  std::array<double, Layout::kRsiLevelCount> rsiLevels{};
  std::array<double, Layout::kLineBlockSize> rsiBuffers{};
  std::array<double, Layout::kLineBlockSize> rsiLossBuffers{};
  std::array<double, Layout::kLineBlockSize> rsiGainBuffers{};
  std::array<double, Layout::kLineBlockSize> lineBuffers{};
  std::array<int, Layout::kEngineStateSize> engineState{};
  std::array<int, Layout::kSymbolRowLength> symbolInts{};
  std::array<double, Layout::kSymbolRowLength> symbolReals{};
  std::array<int, Layout::kSymbolRowLength> symbolTimes{};
  std::vector<int> orderInts;
  std::vector<double> orderReals;
  std::vector<int> orderTimes;

  double Call(int mode, const std::vector<RateInfo>& rates, int rateCount, int orderType,
              int orderIndex) {
    return dllMF(mode, settings.data(), limitLevels.data(), breakoutLevels.data(),
                 bandLevels.data(), rsiLevels.data(), rsiBuffers.data(), rsiLossBuffers.data(),
                 rsiGainBuffers.data(), lineBuffers.data(), engineState.data(), symbolInts.data(),
                 symbolReals.data(), symbolTimes.data(), orderInts.data(), orderReals.data(),
                 orderTimes.data(), rates.data(), rateCount, 0, orderType, orderIndex, 0, "");
  }
  int Status() const { return settings[Plain::kStatus * Layout::kSettingsSlots]; }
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

}  // namespace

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
  ReplayResult result;
  Blocks b;
  b.settings = settings.block;
  b.symbolInts = settings.symbolInts;
  b.symbolReals = settings.symbolReals;
  const int rows = std::max(1, options.maxOrders);
  b.orderInts.assign(static_cast<std::size_t>(rows) * Layout::kOrderRowLength, 0);
  b.orderReals.assign(static_cast<std::size_t>(rows) * Layout::kOrderRowLength, 0.0);
  b.orderTimes.assign(static_cast<std::size_t>(rows) * Layout::kOrderRowLength, 0);
  const bool regime = settings.symbolInts[SymbolInts::kRegimeFlag] == 1;
  const std::int64_t barSeconds = BarSeconds(history);

  std::vector<RateInfo> rates;  // the completed bars and the forming one, as the terminal has them
  rates.reserve(history.size());
  std::vector<int> slotOfOrder(static_cast<std::size_t>(rows), -1);    // trade index per row
  std::vector<double> lastPrice(static_cast<std::size_t>(rows), 0.0);  // per row, previous tick
  result.bars.reserve(history.size());

  for (std::size_t i = 0; i < history.size(); ++i) {
    const RateInfo& full = history[i];
    rates.push_back(full);
    RateInfo& forming = rates.back();
    const int rateCount = static_cast<int>(rates.size());
    BarRecord record;
    const std::vector<Tick> ticks = Ticks(full, options.ticksPerBar);
    bool openedBuy = false;
    bool openedSell = false;
    for (std::size_t t = 0; t < ticks.size(); ++t) {
      const double price = ticks[t].price;
      forming.low = ticks[t].low;
      forming.high = ticks[t].high;
      forming.close = price;
      const auto tickTime =
          static_cast<std::int32_t>(full.time + barSeconds * static_cast<std::int64_t>(t) /
                                                    static_cast<std::int64_t>(ticks.size()));
      b.symbolReals[SymbolReals::kCurrentPrice] = price;
      b.symbolTimes[SymbolTimes::kRegimeStart] = regime ? history.front().time : 0;
      b.symbolTimes[SymbolTimes::kRegimeClock] = tickTime;
      b.symbolTimes[SymbolTimes::kSymbolClock] = tickTime;
      ++result.ticks;

      b.Call(Mode::kUpdate, rates, rateCount, 0, 0);
      record.status = b.Status();
      const double buy = b.Call(Mode::kEntrySignal, rates, rateCount, OrderType::kBuy, 0);
      const double sell = b.Call(Mode::kEntrySignal, rates, rateCount, OrderType::kSell, 0);
      record.buySignal |= buy == 1.0;
      record.sellSignal |= sell == 1.0;
      record.buyPending = b.Call(Mode::kPendingPrice, rates, rateCount, OrderType::kBuy, 0);
      record.sellPending = b.Call(Mode::kPendingPrice, rates, rateCount, OrderType::kSell, 0);
      result.callsByMode[Mode::kUpdate] += 1;
      result.callsByMode[Mode::kEntrySignal] += 2;
      result.callsByMode[Mode::kPendingPrice] += 2;

      // Mode 3 for each open order, then close what reached its exit level or is too old.
      record.exits.clear();
      for (int row = 0; row < rows; ++row) {
        const int index = slotOfOrder[static_cast<std::size_t>(row)];
        if (index < 0) continue;
        Trade& trade = result.trades[static_cast<std::size_t>(index)];
        const std::size_t base = static_cast<std::size_t>(row) * Layout::kOrderRowLength;
        const double exit = b.Call(Mode::kExitLevel, rates, rateCount, trade.side, row);
        ++result.callsByMode[Mode::kExitLevel];
        record.exits.push_back(
            {trade.id, trade.side, exit, b.orderInts[base + OrderInts::kExitPoints]});
        // The price reaches the exit level when it touches or crosses it since the last tick,
        // from either side: the level may lie beyond the open price or short of it.
        const double before = lastPrice[static_cast<std::size_t>(row)];
        const bool reached = IsPrice(exit) && trade.openBar != static_cast<int>(i) &&
                             (before - exit) * (price - exit) <= 0.0;
        lastPrice[static_cast<std::size_t>(row)] = price;
        const bool tooOld = static_cast<int>(i) - trade.openBar >= options.orderLifeBars;
        if (reached || tooOld) {
          trade.closeBar = static_cast<int>(i);
          // At the level when the bar traded there, else (a gap) at the price of the tick.
          const bool traded = reached && exit >= forming.low && exit <= forming.high;
          trade.closePrice = traded ? exit : price;
          trade.closedAtExit = reached;
          slotOfOrder[static_cast<std::size_t>(row)] = -1;
        }
      }
      const auto open = [&](int side) {
        const auto free = std::find(slotOfOrder.begin(), slotOfOrder.end(), -1);
        if (options.maxOrders <= 0 || free == slotOfOrder.end()) return false;
        const int row = static_cast<int>(free - slotOfOrder.begin());
        Trade trade;
        trade.id = static_cast<int>(result.trades.size()) + 1;
        trade.side = side;
        trade.openBar = static_cast<int>(i);
        trade.openTime = tickTime;
        trade.openPrice = price;
        const std::size_t base = static_cast<std::size_t>(row) * Layout::kOrderRowLength;
        std::fill(b.orderInts.begin() + base, b.orderInts.begin() + base + Layout::kOrderRowLength,
                  0);
        b.orderInts[base + OrderInts::kOrderSide] = side;
        b.orderReals[base + OrderReals::kOpenPrice] = price;
        b.orderTimes[base + OrderTimes::kOpenTime] = tickTime;
        *free = static_cast<int>(result.trades.size());
        lastPrice[static_cast<std::size_t>(row)] = price;
        result.trades.push_back(trade);
        return true;
      };
      // One order per side and bar, on the first tick that signals.
      if (buy == 1.0 && !openedBuy) openedBuy = open(OrderType::kBuy);
      if (sell == 1.0 && !openedSell) openedSell = open(OrderType::kSell);
    }

    record.bar = full;
    for (int k = 0; k < 2; ++k) {
      record.line[k] = b.lineBuffers[static_cast<std::size_t>(k) * Layout::kLineLength];
      record.rsi[k] = b.rsiBuffers[static_cast<std::size_t>(k) * Layout::kLineLength];
    }
    std::copy(b.bandLevels.begin(), b.bandLevels.end(), record.bandLevels.begin());
    std::copy(b.rsiLevels.begin(), b.rsiLevels.end(), record.rsiLevels.begin());
    std::copy(b.limitLevels.begin(), b.limitLevels.end(), record.limitLevels.begin());
    std::copy(b.breakoutLevels.begin(), b.breakoutLevels.end(), record.breakoutLevels.begin());
    if (record.status == Status::kShortHistory) ++result.shortHistoryBars;
    result.buySignalBars += record.buySignal ? 1 : 0;
    result.sellSignalBars += record.sellSignal ? 1 : 0;
    result.bars.push_back(std::move(record));
    if (progress) progress(i + 1);
  }
  return result;
}

}  // namespace Replay
