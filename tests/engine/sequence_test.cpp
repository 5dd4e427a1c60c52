// A caller's session over a growing history: mode 0 on every tick, then the entry tests, the
// pending prices and the exit levels of several orders, each checked against a direct
// recomputation from the bars, the settings and the band and RSI levels that mode 0 stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "levels_fixture.h"

namespace EngineTest {
namespace {

// The caller's settings for the session (distance units of 10 points at 0.00001).
struct Session {
  // Bar counts for the lower and upper limit levels: Limits takes the lowest low of the 12 newest
  // completed bars and the highest high of the 15 newest.
  int limitLowBars = 12;
  int limitHighBars = 15;
  int breakoutBars = 20;
  int breakoutBarsAlt = 8;
  int breakoutAltMinutes = 45;
  int buyEntry = 0;
  int sellEntry = 4;
  int buyEntryAlt = 2;
  int sellEntryAlt = 1;
  int limitOffset = 2;
  int breakoutOffset = 1;
  int levelShift = 1;
  int rsi0Threshold = 30;
  int rsi1Threshold = 30;
  int buyLimitOffset = 1;
  int sellLimitOffset = 2;
  // Exit distance bounds in distance units. LowerCount gives (10 + 100) * 5 / 100 = 5 in integer
  // arithmetic, so the lower bound is 5 * 10 = 50 points. The upper bound is (-10 + 100) * 60 /
  // 100 * 10 = 540 points.
  int exitMinPoints = 5;
  int exitMaxPoints = 60;
  int exitMinAdjust = 10;
  int exitMaxAdjust = -10;
  // Only the first three age levels are in use: after 30, 60 and 100 minutes the exit distance is
  // capped at 450, 300 and 200 points. Levels 4 and 5 are written to the blocks but never reached.
  int ageLevels = 3;
  std::array<int, 5> ageMinutes = {30, 60, 100, 200, 400};
  std::array<int, 5> ageDistance = {45, 30, 20, 10, 5};
  // Two regime levels are in use. After 20 minutes of regime the cap is LowerCount (5) * 10 = 50
  // points, and after 40 minutes it is 25 * 10 = 250 points. The 80-minute level 3 is never
  // reached.
  int regimeLevels = 2;
  std::array<int, 3> regimeMinutes = {20, 40, 80};
  std::array<int, 3> regimeDistance = {0, 25, 15};  // level 1 is left for the engine to fill
  int extraPoints = 7;
  int extraPointsAlt = 11;
  // One distance unit is scale * point, so Units(2) = 20 * 0.00001 = 0.0002.
  int scale = 10;
  double point = 0.00001;
  // The spread is 12 * 0.00001 = 0.00012 in price.
  int spreadPoints = 12;
  // Exit methods in use: 3 (range of 24 bars, 60 percent), 8 (room to the extreme over 30 bars,
  // 80 percent) and 5 (the order's fixed distance).
  int rangeMethod = 3, rangeBars = 24, rangePercent = 60;
  int roomMethod = 8, roomBars = 30, roomPercent = 80;
  int fixedMethod = 5;
};

struct Order {
  int side;  // 0 buy, 1 sell
  // Index into the full history. The bar's time is the open time and OpenPrice derives the open
  // price from it.
  int openBar;
  // Distance in points, used only when the tick's exit method is the fixed one (5).
  int fixedPoints;
};

// The symbol's state on one tick.
struct Tick {
  std::vector<RateInfo> bars;
  double price;
  // In seconds. Minute settings are compared as minutes * 60.
  int clock;
  int regimeFlag;
  // A value of 0 means no regime start. The alternate channel and the regime caps both require a
  // nonzero start.
  int regimeStart;
  int exitMethod;
};

// The recomputation: plain code over the bars and the session's settings.
class Expected {
 public:
  Expected(const Session& s, const Tick& t) : m_session(s), m_tick(t) {}

  // The integer product is formed first and only then converted and scaled by the point.
  double Units(int units) const {
    return static_cast<double>(units * m_session.scale) * m_session.point;
  }
  double Spread() const { return m_session.spreadPoints * m_session.point; }

  // Extremes of the completed bars, shifts 1 to n (at least 1, at most the oldest).
  double Lowest(int n) const {
    // Completed clamps n to the bars that exist, so a long lookback on a short history uses every
    // completed bar.
    const auto range = Completed(n);
    return std::min_element(range.first, range.second,
                            [](const RateInfo& a, const RateInfo& b) { return a.low < b.low; })
        ->low;
  }
  double Highest(int n) const {
    const auto range = Completed(n);
    return std::max_element(range.first, range.second,
                            [](const RateInfo& a, const RateInfo& b) { return a.high < b.high; })
        ->high;
  }

  // Only the value 1 counts as regime on.
  bool RegimeOn() const { return m_tick.regimeFlag == 1; }
  int RegimeAge() const { return m_tick.clock - m_tick.regimeStart; }
  // The alternate 8-bar channel applies only when the regime is on, has a start, and has lasted at
  // least 45 * 60 = 2700 seconds. Otherwise the 20-bar channel is used.
  int ChannelBars() const {
    const bool old =
        m_tick.regimeStart != 0 && RegimeOn() && RegimeAge() >= m_session.breakoutAltMinutes * 60;
    return old ? m_session.breakoutBarsAlt : m_session.breakoutBars;
  }
  int EntryUp() const { return RegimeOn() ? m_session.buyEntryAlt : m_session.buyEntry; }
  int EntryDown() const { return RegimeOn() ? m_session.sellEntryAlt : m_session.sellEntry; }

  std::array<double, 2> Limits() const {
    // The steps are bracketed one by one because ASSERT_EQ compares doubles exactly, and another
    // order of additions can round differently. Index 0 is the lower limit and index 1 the upper.
    const double shift = Units(m_session.levelShift), offset = Units(m_session.limitOffset);
    return {(Lowest(m_session.limitLowBars) + shift) - offset,
            (Highest(m_session.limitHighBars) - shift) + offset};
  }
  std::array<double, 2> Breakout() const {
    const double shift = Units(m_session.levelShift), offset = Units(m_session.breakoutOffset);
    // Index 0 is the channel top lowered by the shift and raised by the offset. Index 1 is the
    // channel bottom moved the other way.
    return {(Highest(ChannelBars()) - shift) + offset, (Lowest(ChannelBars()) + shift) - offset};
  }

  double Signal(int side) const {
    const double shift = Units(m_session.levelShift), offset = Units(m_session.breakoutOffset);
    // A buy fires when the price is strictly above the channel top plus the entry units, less
    // shift, plus offset, less one point. A sell mirrors this below the channel bottom.
    if (side == 0) {
      const double edge =
          (((Highest(ChannelBars()) + Units(EntryUp())) - shift) + offset) - m_session.point;
      return m_tick.price > edge ? 1.0 : 0.0;
    }
    const double edge =
        (((Lowest(ChannelBars()) - Units(EntryDown())) + shift) - offset) + m_session.point;
    return m_tick.price < edge ? 1.0 : 0.0;
  }

  // Never below 0, so two negative inputs give 0.
  static double Higher(double x, double y) { return std::max({0.0, x, y}); }
  // The smaller of the positive inputs. Zero or negative values are skipped: (0, 1.2) gives 1.2
  // and (-1, -2) gives 0.
  static double LowerPositive(double x, double y) {
    if (x > 0 && y > 0) return std::min(x, y);
    return x > 0 ? x : (y > 0 ? y : 0.0);
  }

  double Pending(int orderType, const Blocks& b) const {
    const double sp = Spread();
    // Types 0 and 2 take the buy formula. The band levels are lowered by the spread before
    // comparison, and the spread is added back to the result. A band level of 0 becomes negative
    // after the subtraction and so drops out of LowerPositive.
    if (orderType == 0 || orderType == 2) {
      const double a = LowerPositive(b.limitLevels[0], b.bandLevels[2] - sp);
      const double c = LowerPositive(b.rsiLevels[2], b.bandLevels[0] - sp);
      return (Higher(a, c) + sp) - Units(m_session.buyLimitOffset);
    }
    // Sell types take the higher of each pair, then the lower positive of the two results, then
    // add the sell offset.
    const double a = Higher(b.limitLevels[1], b.bandLevels[3]);
    const double c = Higher(b.rsiLevels[3], b.bandLevels[1]);
    return LowerPositive(a, c) + Units(m_session.sellLimitOffset);
  }

  // Left unscaled here because ExitPoints also uses it as the raw value of regime level 1.
  int LowerCount() const { return (m_session.exitMinAdjust + 100) * m_session.exitMinPoints / 100; }

  // exitPoints of an order: base, bounds, age cap, regime cap.
  int ExitPoints(const Order& o, int openTime) const {
    int dist = 0;
    if (m_tick.exitMethod == m_session.fixedMethod) {
      dist = o.fixedPoints;
    } else if (m_tick.exitMethod == m_session.rangeMethod) {
      // The range over 24 bars is converted to points, then 60 percent of it is rounded. For
      // example, a range of 0.0040 is 400 points, giving 240.
      const double points =
          (Highest(m_session.rangeBars) - Lowest(m_session.rangeBars)) / m_session.point;
      dist = static_cast<int>(std::lround(points * m_session.rangePercent / 100));
    } else {
      // The room runs from the price to the extreme on the order's side. It can be negative, and
      // the clamp below then raises it to 50.
      const double room = o.side == 0 ? Highest(m_session.roomBars) - m_tick.price
                                      : m_tick.price - Lowest(m_session.roomBars);
      dist = static_cast<int>(std::lround(room / m_session.point * m_session.roomPercent / 100));
    }
    const int lower = LowerCount() * m_session.scale;
    const int upper =
        (m_session.exitMaxAdjust + 100) * m_session.exitMaxPoints / 100 * m_session.scale;
    // Clamped to [50, 540]. The fixed distances of the four orders (150, 120, 400, 80) all lie
    // inside this range.
    dist = std::min(std::max(dist, lower), upper);

    const int age = m_tick.clock - openTime;
    int reached = 0;
    // The levels rise with age, so the last level reached wins. An order aged 70 minutes reaches
    // level 2 and is capped at 300.
    for (int k = 0; k < m_session.ageLevels; ++k) {
      if (age >= m_session.ageMinutes[k] * 60) reached = k + 1;
    }
    // The age cap can only lower the distance, never raise it.
    if (reached > 0) dist = std::min(dist, m_session.ageDistance[reached - 1] * m_session.scale);

    if (RegimeOn() && m_tick.regimeStart != 0) {
      std::array<int, 3> distance = m_session.regimeDistance;
      // Level 1 takes the unscaled lower count (5) and is scaled below like the other levels,
      // giving 50.
      distance[0] = LowerCount();
      reached = 0;
      for (int k = 0; k < m_session.regimeLevels; ++k) {
        if (RegimeAge() >= m_session.regimeMinutes[k] * 60) reached = k + 1;
      }
      if (reached > 0) dist = std::min(dist, distance[reached - 1] * m_session.scale);
    }
    return dist;
  }

  double ExitLevel(const Order& o, int exitPoints, const Blocks& b) const {
    // With kExitAddExtra set to 1, the 7 extra points are added, not the alternate 11. Order 0
    // opens at 1.006, so at 150 points the buy level starts at 1.006 + 157 * 0.00001 = 1.00757.
    const double d = exitPoints + m_session.extraPoints;
    if (o.side == 0) {
      double v = d * m_session.point + OpenPrice(o);
      // A positive channel top caps the buy level and rsiLevels[1] floors it. For a sell, the
      // channel bottom plus spread floors the level and rsiLevels[0] caps it.
      v = LowerPositive(v, b.breakoutLevels[0]);
      v = Higher(v, b.rsiLevels[1]);
      return v + Units(EntryUp());
    }
    double v = OpenPrice(o) - d * m_session.point;
    v = Higher(v, b.breakoutLevels[1] + Spread());
    v = LowerPositive(v, b.rsiLevels[0]);
    return v - Units(EntryDown());
  }

  // A synthetic price taken from the bar index, so openBar 60 gives 1.006.
  static double OpenPrice(const Order& o) { return 1.0 + o.openBar * 0.0001; }

 private:
  // Completed bars at shifts 1 to min(n, count - 1), as an iterator range.
  std::pair<std::vector<RateInfo>::const_iterator, std::vector<RateInfo>::const_iterator> Completed(
      int n) const {
    const int count = static_cast<int>(m_tick.bars.size());
    // n is clamped to 1 through count - 1. With 100 bars and n = 12 the range is indices 87 to 98,
    // so the forming bar at index 99 is excluded.
    const int last = std::max(1, std::min(n, count - 1));
    const auto newest = m_tick.bars.end() - 1;  // shift 0
    return {newest - last, newest};
  }

  // Held by reference, so the Session and Tick must outlive the Expected. The test builds a new
  // one each tick after the Tick is filled.
  const Session& m_session;
  const Tick& m_tick;
};

// Rewrites every setting the engine reads before each mode-0 call. Replicated rows go to all copy
// slots. The exit method comes from the tick, so it can change from call to call.
void WriteSettings(Blocks& b, const Session& s, const Tick& t) {
  b.SetPlain(Plain::kLimitLowBars, s.limitLowBars);
  b.SetPlain(Plain::kLimitHighBars, s.limitHighBars);
  b.SetPlain(Plain::kBreakoutBars, s.breakoutBars);
  b.SetPlain(Plain::kBreakoutBarsAlt, s.breakoutBarsAlt);
  b.SetPlain(Plain::kBreakoutAltMinutes, s.breakoutAltMinutes);
  b.SetPlain(Plain::kBuyEntryPoints, s.buyEntry);
  b.SetPlain(Plain::kSellEntryPoints, s.sellEntry);
  b.SetPlain(Plain::kBuyEntryPointsAlt, s.buyEntryAlt);
  b.SetPlain(Plain::kSellEntryPointsAlt, s.sellEntryAlt);
  b.SetReplicated(Replicated::kLimitOffset, s.limitOffset);
  b.SetReplicated(Replicated::kBreakoutOffset, s.breakoutOffset);
  b.SetReplicated(Replicated::kLevelShift, s.levelShift);
  b.SetPlain(Plain::kRsi0Threshold, s.rsi0Threshold);
  b.SetPlain(Plain::kRsi1Threshold, s.rsi1Threshold);
  b.SetPlain(Plain::kBuyLimitOffset, s.buyLimitOffset);
  b.SetPlain(Plain::kSellLimitOffset, s.sellLimitOffset);
  b.SetPlain(Plain::kExitMinPoints, s.exitMinPoints);
  b.SetPlain(Plain::kExitMaxPoints, s.exitMaxPoints);
  b.SetPlain(Plain::kExitMinAdjust, s.exitMinAdjust);
  b.SetPlain(Plain::kExitMaxAdjust, s.exitMaxAdjust);
  b.SetPlain(Plain::kExitMethod, t.exitMethod);
  b.SetPlain(Plain::kAgeLevels, s.ageLevels);
  b.SetPlain(Plain::kRegimeLevels, s.regimeLevels);
  for (int k = 0; k < Ladder::kAgeLevelCount; ++k) {
    b.SetReplicated(Ladder::kAgeMinutes[k], s.ageMinutes[k]);
    b.SetReplicated(Ladder::kAgeDistance[k], s.ageDistance[k]);
  }
  // Regime levels 2 and 3; level 1 stays as the engine leaves it.
  for (int k = 0; k < Ladder::kRegimeLevelCount; ++k) {
    b.SetReplicated(Ladder::kRegimeMinutes[k], s.regimeMinutes[k]);
    if (k > 0) b.SetReplicated(Ladder::kRegimeDistance[k], s.regimeDistance[k]);
  }
  // Method-table rows are indexed by method number. Methods 3 and 8 get their bar counts and
  // percents, and method 5 is marked as fixed.
  b.At(MethodTable::kMethodBars, s.rangeMethod) = s.rangeBars;
  b.At(MethodTable::kMethodPercent, s.rangeMethod) = s.rangePercent;
  b.At(MethodTable::kMethodBars, s.roomMethod) = s.roomBars;
  b.At(MethodTable::kMethodPercent, s.roomMethod) = s.roomPercent;
  b.At(MethodTable::kMethodFixed, s.fixedMethod) = 1;
  b.SetPlain(Plain::kExitAddExtra, 1);
  b.SymbolInt(SymbolInts::kExitExtraPoints) = s.extraPoints;
  b.SymbolInt(SymbolInts::kExitExtraPointsAlt) = s.extraPointsAlt;
  b.SymbolInt(SymbolInts::kDistanceScale) = s.scale;
  b.SymbolInt(SymbolInts::kSpreadPoints) = s.spreadPoints;
  b.SymbolReal(SymbolReals::kPointSize) = s.point;

  // The moving-average and RSI lines behind bandLevels and rsiLevels.
  b.SetReplicated(Replicated::kLine0Period, 14);
  b.SetReplicated(Replicated::kLine0Method, Method::kExponential);
  b.SetReplicated(Replicated::kLine0Price, Price::kClose);
  b.SetReplicated(Replicated::kLine1Period, 21);
  b.SetReplicated(Replicated::kLine1Method, Method::kSimple);
  b.SetReplicated(Replicated::kLine1Price, Price::kTypical);
  // The recomputation never recomputes the bands or RSI lines. Pending and ExitLevel read the
  // levels that mode 0 stored in b.
  b.SetPlain(Plain::kLine0LowerDistance, 15);
  b.SetPlain(Plain::kLine0UpperDistance, 15);
  b.SetPlain(Plain::kLine1LowerDistance, 20);
  b.SetPlain(Plain::kLine1UpperDistance, 20);
  b.SetReplicated(Replicated::kRsi0Period, 14);
  b.SetReplicated(Replicated::kRsi0Price, Price::kClose);
  b.SetReplicated(Replicated::kRsi1Period, 10);
  b.SetReplicated(Replicated::kRsi1Price, Price::kClose);

  // The symbol on this tick.
  b.SymbolReal(SymbolReals::kCurrentPrice) = t.price;
  b.SymbolInt(SymbolInts::kRegimeFlag) = t.regimeFlag;
  b.SymbolTime(SymbolTimes::kRegimeStart) = t.regimeStart;
  // Both clocks carry the tick time, which ages the regime and the orders alike.
  b.SymbolTime(SymbolTimes::kRegimeClock) = t.clock;
  b.SymbolTime(SymbolTimes::kSymbolClock) = t.clock;
}

TEST(Sequence, EveryTickAgreesWithARecomputation) {
  // The history grows from 100 to 260 bars with three ticks per bar. The regime switches on once
  // the history reaches 150 bars.
  constexpr int kFirstBars = 100, kLastBars = 260, kTicksPerBar = 3, kRegimeBar = 150;
  const Session s;
  const std::vector<RateInfo> full = MakeHistory(kLastBars, 5);
  // Each order is {side, openBar, fixedPoints}.
  const std::vector<Order> orders = {{0, 60, 150}, {1, 80, 120}, {0, 90, 400}, {1, 99, 80}};
  // The exit method cycles with count + tick, so each method is used on every bar across its three
  // ticks.
  const int methods[] = {s.rangeMethod, s.roomMethod, s.fixedMethod};

  // A single Blocks is used for the whole session, so state left by earlier calls carries into
  // later ones.
  Blocks b;
  b.symbolIndex = 1;
  // Order rows are written once. Per tick, only orderIndex selects which row a call reads.
  for (std::size_t i = 0; i < orders.size(); ++i) {
    b.orderIndex = static_cast<int>(i);
    b.OrderInt(OrderInts::kOrderSide) = orders[i].side;
    b.OrderInt(OrderInts::kFixedExitPoints) = orders[i].fixedPoints;
    b.OrderReal(OrderReals::kOpenPrice) = Expected::OpenPrice(orders[i]);
    b.OrderTime(OrderTimes::kOpenTime) = full[orders[i].openBar].time;
  }

  // What the session went through, so that a quiet run cannot pass for a checked one.
  int signals[2][2] = {};
  // signals is indexed as [side][fired]. The other counters record how often each branch of the
  // exit and channel logic actually applied.
  int altChannelTicks = 0, ageCaps = 0, regimeCaps = 0, channelBounds = 0;

  for (int count = kFirstBars; count <= kLastBars; ++count) {
    for (int tick = 0; tick < kTicksPerBar; ++tick) {
      // The forming bar grows toward its final shape over the bar's ticks.
      Tick t;
      t.bars.assign(full.begin(), full.begin() + count);
      RateInfo& forming = t.bars.back();
      // f runs through 1/3, 2/3 and 1, so the close reaches the history's close on the last tick.
      const double f = (tick + 1.0) / kTicksPerBar;
      const double open = forming.open;  // a copy: the packed record's fields are unaligned
      const double close = open + (forming.close - open) * f;
      forming.close = close;
      // On the last tick the bar keeps the history's own high and low. On earlier ticks they span
      // only the open and the current close.
      if (tick + 1 < kTicksPerBar) {
        forming.high = std::max(open, close);
        forming.low = std::min(open, close);
      }
      t.price = close;
      // Ticks fall 20 seconds apart after the bar's open time.
      t.clock = forming.time + 20 * tick;
      t.regimeFlag = count >= kRegimeBar ? 1 : 0;
      // The regime starts at the time of bar 149, which is the forming bar on the first regime
      // tick.
      t.regimeStart = count >= kRegimeBar ? full[kRegimeBar - 1].time : 0;
      t.exitMethod = methods[(count + tick) % 3];
      const Expected e(s, t);
      const std::string where = "bars " + std::to_string(count) + " tick " + std::to_string(tick);

      b.rates = t.bars;
      WriteSettings(b, s, t);

      // Mode 0 stores the limit and breakout levels, checked exactly, along with the band and RSI
      // levels that the later modes read.
      b.Run(Mode::kUpdate);
      const std::array<double, 2> limits = e.Limits(), breakout = e.Breakout();
      ASSERT_EQ(b.limitLevels, limits) << where;
      ASSERT_EQ(b.breakoutLevels, breakout) << where;
      altChannelTicks += e.ChannelBars() == s.breakoutBarsAlt;

      for (int side : {OrderType::kBuy, OrderType::kSell}) {
        b.orderType = side;
        const double signal = b.Run(Mode::kEntrySignal);
        ASSERT_EQ(signal, e.Signal(side)) << where << " side " << side;
        // Counts each side's outcome, whether fired or not.
        ++signals[side][signal == 1.0];
      }
      for (int type : {0, 1, 2, 3}) {
        b.orderType = type;
        // Pending reads b's levels after mode 0, so it checks mode 2 against what mode 0 actually
        // stored.
        ASSERT_EQ(b.Run(Mode::kPendingPrice), e.Pending(type, b)) << where << " type " << type;
      }
      for (std::size_t i = 0; i < orders.size(); ++i) {
        const Order& o = orders[i];
        b.orderIndex = static_cast<int>(i);
        b.orderType = o.side;
        const double level = b.Run(Mode::kExitLevel);
        const int points = e.ExitPoints(o, full[o.openBar].time);
        // The engine writes the exit distance into the order row, and it is checked before the
        // level built from it.
        ASSERT_EQ(b.OrderInt(OrderInts::kExitPoints), points) << where << " order " << i;
        ASSERT_EQ(level, e.ExitLevel(o, points, b)) << where << " order " << i;
        // Counts exits whose distance equals one of the three age caps in use: 450, 300 or 200.
        ageCaps += points == s.ageDistance[0] * s.scale || points == s.ageDistance[1] * s.scale ||
                   points == s.ageDistance[2] * s.scale;
        // Counts regime ticks whose distance equals a regime cap: 50 or 250.
        regimeCaps += t.regimeFlag == 1 && (points == e.LowerCount() * s.scale ||
                                            points == s.regimeDistance[1] * s.scale);
        const double open = Expected::OpenPrice(o);
        // The exit level before the channel and RSI bounds are applied.
        const double unbounded = o.side == 0 ? (points + s.extraPoints) * s.point + open
                                             : open - (points + s.extraPoints) * s.point;
        // Counts cases where the channel bound would cut the level, meaning ExitLevel's first
        // bound took effect.
        channelBounds += o.side == 0 ? unbounded > b.breakoutLevels[0]
                                     : unbounded < b.breakoutLevels[1] + e.Spread();
      }
      // Modes 1 to 3 leave the channel levels as mode 0 stored them.
      ASSERT_EQ(b.limitLevels, limits) << where;
      ASSERT_EQ(b.breakoutLevels, breakout) << where;
      // Regime level 1 holds, in every slot, either nothing yet or the lower bound's count.
      for (int n = Layout::kFirstCopySlot; n <= Layout::kLastCopySlot; ++n) {
        // WriteSettings never writes regime level 1, so whatever is in any copy slot was written
        // by the engine.
        const int v = b.At(Replicated::kRegimeDistance1, n);
        ASSERT_TRUE(v == 0 || (t.regimeFlag == 1 && v == e.LowerCount())) << where << " N " << n;
      }
    }
  }

  // Every side must have both fired and stayed quiet at least once over the session.
  for (int side : {0, 1}) {
    EXPECT_GT(signals[side][0], 0) << "side " << side;
    EXPECT_GT(signals[side][1], 0) << "side " << side;
  }
  // Each counter must be nonzero, so every path the recomputation models was actually exercised.
  EXPECT_GT(altChannelTicks, 0);
  EXPECT_GT(ageCaps, 0);
  EXPECT_GT(regimeCaps, 0);
  EXPECT_GT(channelBounds, 0);
}

}  // namespace
}  // namespace EngineTest
