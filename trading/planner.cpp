// VrPlanTrades: the next request of a tick, held to the trade server's documented rules.
//
// Prices are compared in whole ticks of the symbol (MODE_TICKSIZE), so that a price that the
// planner answers is a multiple of the tick size and every distance rule is an exact integer
// comparison. The rules, from the MQL4 book's "Requirements and Limitations in Making Trades"
// (book.mql4.com/appendix/limits):
//   stop level (">= StopLevel"): buy limit Ask - Open, Open - SL, TP - Open; sell limit
//     Open - Bid, SL - Open, Open - TP; buy position Bid - SL, TP - Bid; sell position SL - Ask,
//     Ask - TP;
//   freeze level ("> FreezeLevel"): a pending order is modified or deleted only while
//     Ask - Open (buy limit) or Open - Bid (sell limit) exceeds it; a position is modified or
//     closed only while its SL and TP (Bid - SL, TP - Bid for a buy; SL - Ask, Ask - TP for a sell)
//     exceed it.
// MODE_STOPLEVEL 0 may mean a floating level that the terminal does not show (MarketInfo's
// "Symbol Properties" page, docs.mql4.com/constants/environment_state/marketinfoconstants); the
// planner then keeps PolicyField::kFloatingStopSpreads times the current spread.
#include "trading/planner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/level_table.h"

namespace Trading {

namespace {

using Ticks = std::int64_t;
constexpr Ticks kNone = 0;  // no stop loss or take profit (a price of 0)

// The symbol's rules and the quote, in ticks.
struct Market {
  double tick = 0.0;
  int digits = 0;
  Ticks bid = 0;
  Ticks ask = 0;
  Ticks stop = 0;    // least distance of a price from the market, and of SL and TP from a price
  Ticks freeze = 0;  // a price this close to the market is frozen
  double point = 0.0;
  double lots = 0.0;  // the policy's lots, valid for the symbol
  bool hedging = false;
  bool fifo = false;
  std::int64_t now = 0;

  // Ticks of a price; false for a price that is not a finite positive number of a sane size.
  bool ToTicks(double price, Ticks& out) const {
    const double t = price / tick;
    if (!(t > 0.5) || !(t < 1e15)) return false;
    out = static_cast<Ticks>(std::llround(t));
    return true;
  }
  // A distance in points, in ticks, rounded up.
  Ticks Distance(double points) const {
    if (!(points > 0.0)) return 0;
    const double t = points * point / tick;
    return t < 1e15 ? static_cast<Ticks>(std::ceil(t - 1e-9)) : static_cast<Ticks>(1e15);
  }
  // The price of a tick count, rounded to the symbol's digits.
  double Price(Ticks t) const {
    if (t <= 0) return 0.0;
    const double scale = std::pow(10.0, digits);
    return std::round(static_cast<double>(t) * tick * scale) / scale;
  }
};

// One of the program's own orders, in ticks.
struct Own {
  int row = 0;
  int ticket = 0;
  int type = 0;
  double lots = 0.0;
  Ticks open = 0;
  Ticks sl = kNone;
  Ticks tp = kNone;
  double openTime = 0.0;
  double exitLevel = 0.0;
};

struct Candidate {
  int priority = std::numeric_limits<int>::max();
  double fields[RequestField::kSize] = {};
};

// Priorities of the requests of one call, most urgent first.
enum Priority {
  kProtect = 0,  // a close, or the first stop loss of a position
  kExit = 1,     // a position's stop loss or take profit moved
  kRemove = 2,   // a pending order deleted
  kMove = 3,     // a pending order moved
  kPlace = 4,    // a pending order placed
};

bool IsBuySide(int type) {
  return type == Op::kBuy || type == Op::kBuyLimit || type == Op::kBuyStop;
}
bool IsPosition(int type) { return type == Op::kBuy || type == Op::kSell; }

double At(const double* block, int field) { return block[field]; }

// A time or count of the double blocks as an int64, 0 when it is not a sane number.
std::int64_t Whole(double v) {
  return std::isfinite(v) && std::fabs(v) < 4e18 ? static_cast<std::int64_t>(v) : 0;
}

int ClampToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// FNV-1a over the request's fields, prices in ticks: the same request gives the same hash.
std::uint64_t HashOf(const double* r, const Market& m) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](std::int64_t v) {
    for (int i = 0; i < 8; ++i) {
      hash ^= static_cast<std::uint64_t>(v >> (8 * i)) & 0xffu;
      hash *= 1099511628211ull;
    }
  };
  mix(Whole(r[RequestField::kKind]));
  mix(Whole(r[RequestField::kTicket]));
  mix(Whole(r[RequestField::kType]));
  mix(Whole(std::round(r[RequestField::kLots] * 1e8)));
  for (int f : {RequestField::kPrice, RequestField::kStopLoss, RequestField::kTakeProfit}) {
    Ticks t = 0;
    mix(m.ToTicks(r[f], t) ? t : 0);
  }
  return hash;
}

void StoreHash(int* state, std::uint64_t hash) {
  state[StateField::kRejectedLow] = static_cast<std::int32_t>(hash & 0xffffffffu);
  state[StateField::kRejectedHigh] = static_cast<std::int32_t>(hash >> 32);
}

std::uint64_t StoredHash(const int* state) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(state[StateField::kRejectedHigh]))
          << 32) |
         static_cast<std::uint32_t>(state[StateField::kRejectedLow]);
}

// The result of the previous answer, into the state: counters, back-off, halt.
void ReadResult(const double* request, const double* policy, const Market& m, int* state) {
  if (state[StateField::kAwaiting] != 1) return;
  state[StateField::kAwaiting] = 0;
  const double reported = request[RequestField::kResult];
  if (!std::isfinite(reported) || reported == ResultCode::kNotSent) return;
  const int code = ClampToInt(Whole(reported));
  const int kind = ClampToInt(Whole(request[RequestField::kKind]));
  state[StateField::kLastError] = code;
  const int errorClass = ClassOf(code);
  state[StateField::kLastClass] = errorClass;
  switch (errorClass) {
    case ErrorClass::kNone: {
      state[StateField::kRetrySeconds] = 0;
      const int counter = kind == RequestKind::kSend     ? StateField::kSends
                          : kind == RequestKind::kModify ? StateField::kModifies
                          : kind == RequestKind::kDelete ? StateField::kDeletes
                                                         : StateField::kCloses;
      ++state[counter];
      return;
    }
    case ErrorClass::kTransient: {
      ++state[StateField::kTransient];
      const std::int64_t first =
          std::max<std::int64_t>(1, Whole(policy[PolicyField::kRetrySeconds]));
      const std::int64_t longest =
          std::max<std::int64_t>(first, Whole(policy[PolicyField::kRetryMaxSeconds]));
      const std::int64_t before = state[StateField::kRetrySeconds];
      const std::int64_t wait = std::min(longest, before > 0 ? before * 2 : first);
      state[StateField::kRetrySeconds] = ClampToInt(wait);
      state[StateField::kRetryAt] = ClampToInt(m.now + wait);
      return;
    }
    case ErrorClass::kInvalid:
      ++state[StateField::kInvalid];
      StoreHash(state, HashOf(request, m));
      return;
    default:
      ++state[StateField::kPermanent];
      state[StateField::kHalt] = code;
      return;
  }
}

// The symbol's rules and the quote; false (nothing can be planned) when they are not usable.
bool ReadMarket(const double* market, const double* policy, Market& m) {
  m.point = At(market, MarketField::kPoint);
  const double tickSize = At(market, MarketField::kTickSize);
  m.tick = tickSize > 0.0 && std::isfinite(tickSize) ? tickSize : m.point;
  const double digits = At(market, MarketField::kDigits);
  if (!(m.point > 0.0) || !std::isfinite(m.point) || !(m.tick > 0.0) || !(digits >= 0.0) ||
      !(digits <= 10.0)) {
    return false;
  }
  m.digits = static_cast<int>(digits);
  if (!m.ToTicks(At(market, MarketField::kBid), m.bid) ||
      !m.ToTicks(At(market, MarketField::kAsk), m.ask) || m.ask < m.bid) {
    return false;
  }
  const double stopLevel = At(market, MarketField::kStopLevel);
  if (stopLevel > 0.0) {
    m.stop = m.Distance(stopLevel);
  } else {
    const double spreads = std::max(0.0, At(policy, PolicyField::kFloatingStopSpreads));
    const double ticks = std::ceil(spreads * static_cast<double>(m.ask - m.bid));
    m.stop = ticks < 1e15 ? static_cast<Ticks>(ticks) : static_cast<Ticks>(1e15);
  }
  m.freeze = m.Distance(At(market, MarketField::kFreezeLevel));
  m.hedging = At(market, MarketField::kHedging) == 1.0;
  m.fifo = At(market, MarketField::kFifo) == 1.0;
  m.now = Whole(At(market, MarketField::kTime));
  return true;
}

// The policy's lots made valid for the symbol: down to the lot step, at most the maximum lot.
// False when they are below the minimum lot or the symbol gives no volume rules (lots 0).
bool ValidLots(const double* market, const double* policy, double& lots) {
  const double minLot = At(market, MarketField::kMinLot);
  const double maxLot = At(market, MarketField::kMaxLot);
  const double step = At(market, MarketField::kLotStep);
  const double wanted = At(policy, PolicyField::kLots);
  lots = 0.0;
  if (!(minLot > 0.0) || !(step > 0.0) || !(maxLot >= minLot) || !std::isfinite(maxLot)) {
    return false;
  }
  if (!(wanted >= minLot - 1e-9) || !std::isfinite(wanted)) return false;
  const double steps = std::floor((std::min(wanted, maxLot) - minLot) / step + 1e-7);
  lots = std::round((minLot + std::max(0.0, steps) * step) * 1e8) / 1e8;
  return true;
}

class Planner {
 public:
  Planner(const double* orders, int orderCount, const double* market, const double* policy,
          const Market& m, std::uint64_t rejected)
      : m_orders(orders),
        m_count(orderCount),
        m_market(market),
        m_policy(policy),
        m_m(m),
        m_rejected(rejected) {
    m_stopTicks = m.Distance(At(policy, PolicyField::kStopPoints));
    m_threshold = std::max<Ticks>(1, m.Distance(At(policy, PolicyField::kModifyPoints)));
    m_slippage = std::max(0.0, std::round(At(policy, PolicyField::kSlippagePoints)));
    m_maxPositions = std::max<std::int64_t>(0, Whole(At(policy, PolicyField::kMaxPositions)));
    m_maxPending = std::max<std::int64_t>(0, Whole(At(policy, PolicyField::kMaxPending)));
    m_keepWithoutPrice = At(policy, PolicyField::kKeepWithoutPrice) == 1.0;
  }

  // The most urgent request, or nullptr. `frozen` tells whether a due change had to wait.
  const Candidate* Plan(bool& frozen) {
    for (int i = 0; i < m_count; ++i) {
      Own o;
      if (!Read(i, o)) continue;
      if (IsPosition(o.type)) ManagePosition(o);
    }
    PlanSide(true);
    PlanSide(false);
    frozen = m_frozen;
    return m_best.priority == std::numeric_limits<int>::max() ? nullptr : &m_best;
  }

 private:
  bool Read(int i, Own& o) const {
    const double* row = m_orders + static_cast<std::ptrdiff_t>(i) * OrderField::kSize;
    const double type = row[OrderField::kType];
    if (!(type >= Op::kBuy && type <= Op::kSellStop) || !(row[OrderField::kLots] > 0.0)) {
      return false;
    }
    o.row = i;
    o.ticket = ClampToInt(Whole(row[OrderField::kTicket]));
    o.type = static_cast<int>(type);
    o.lots = row[OrderField::kLots];
    if (!m_m.ToTicks(row[OrderField::kOpenPrice], o.open)) return false;
    if (!m_m.ToTicks(row[OrderField::kStopLoss], o.sl)) o.sl = kNone;
    if (!m_m.ToTicks(row[OrderField::kTakeProfit], o.tp)) o.tp = kNone;
    o.openTime = row[OrderField::kOpenTime];
    o.exitLevel = row[OrderField::kExitLevel];
    return true;
  }

  // True when `a` opened before `b` (ties by ticket).
  static bool Older(const Own& a, const Own& b) {
    return a.openTime != b.openTime ? a.openTime < b.openTime : a.ticket < b.ticket;
  }

  void Offer(int priority, int kind, const Own* order, int type, double lots, double price,
             Ticks sl, Ticks tp, double slippage) {
    if (priority >= m_best.priority) return;
    Candidate c;
    c.priority = priority;
    double* f = c.fields;
    f[RequestField::kKind] = kind;
    f[RequestField::kTicket] = order != nullptr ? order->ticket : 0;
    f[RequestField::kType] = type;
    f[RequestField::kLots] = lots;
    f[RequestField::kPrice] = price;
    f[RequestField::kStopLoss] = m_m.Price(sl);
    f[RequestField::kTakeProfit] = m_m.Price(tp);
    f[RequestField::kSlippage] = slippage;
    f[RequestField::kResult] = ResultCode::kNotSent;
    if (HashOf(f, m_m) == m_rejected) return;  // rejected as invalid: never again unchanged
    m_best = c;
  }

  // A position is frozen while its stop loss or take profit lies within the freeze level.
  bool PositionFrozen(const Own& o) const {
    const bool buy = o.type == Op::kBuy;
    if (o.sl != kNone && (buy ? m_m.bid - o.sl : o.sl - m_m.ask) <= m_m.freeze) return true;
    if (o.tp != kNone && (buy ? o.tp - m_m.bid : m_m.ask - o.tp) <= m_m.freeze) return true;
    return false;
  }

  // The stop loss and take profit of a position: a protective stop from its first tick, the exit
  // level as take profit while the market is short of it and as stop loss once the market is past
  // it; a stop loss only ever moves with the position.
  void ManagePosition(const Own& o) {
    const bool buy = o.type == Op::kBuy;
    const Ticks market = buy ? m_m.bid : m_m.ask;  // the price the position closes at
    const Ticks dir = buy ? 1 : -1;                // profit direction
    // The stop loss nearest to the market that the stop level allows.
    const Ticks nearestStop = market - dir * m_m.stop;
    Ticks level = 0;
    const bool hasLevel =
        Engine::IsPrice(o.exitLevel, m_m.Price(m_m.bid)) && m_m.ToTicks(o.exitLevel, level);

    Ticks sl = o.sl;
    // (A buy's stop farther below than its price itself cannot be placed.)
    if (o.sl == kNone && m_stopTicks > 0 && o.open - dir * m_stopTicks > 0) {
      const Ticks protective = o.open - dir * m_stopTicks;
      if (dir * (market - protective) <= 0) {
        // Past its protective stop without any stop: closed at the market.
        if (!PositionFrozen(o) && OldestPosition(o)) {
          Offer(kProtect, RequestKind::kClose, &o, o.type, o.lots, m_m.Price(market), kNone, kNone,
                m_slippage);
        } else {
          m_frozen = true;
        }
        return;
      }
      sl = dir > 0 ? std::min(protective, nearestStop) : std::max(protective, nearestStop);
    }
    if (hasLevel && dir * (market - level) > 0) {
      const Ticks trail = dir > 0 ? std::min(level, nearestStop) : std::max(level, nearestStop);
      if (sl == kNone || dir * (trail - sl) > 0) sl = trail;
    }
    if (sl != o.sl && o.sl != kNone && dir * (sl - o.sl) < m_threshold) sl = o.sl;

    Ticks tp = o.tp;
    if (hasLevel && dir * (level - market) >= m_m.stop &&
        (o.tp == kNone || std::llabs(level - o.tp) >= m_threshold)) {
      tp = level;
    }
    if (sl == o.sl && tp == o.tp) return;
    const bool valid = (sl == kNone || dir * (market - sl) >= m_m.stop) &&
                       (tp == kNone || dir * (tp - market) >= m_m.stop);
    if (!valid || PositionFrozen(o)) {
      m_frozen = true;
      return;
    }
    Offer(o.sl == kNone && sl != kNone ? kProtect : kExit, RequestKind::kModify, &o, o.type, o.lots,
          m_m.Price(o.open), sl, tp, 0.0);
  }

  // Under the FIFO rule only the oldest position of the symbol may be closed.
  bool OldestPosition(const Own& o) const {
    if (!m_m.fifo) return true;
    for (int i = 0; i < m_count; ++i) {
      Own other;
      if (Read(i, other) && IsPosition(other.type) && other.row != o.row && Older(other, o)) {
        return false;
      }
    }
    return true;
  }

  struct SideCount {
    int positions = 0;
    int pending = 0;
    const Own* oldestPending = nullptr;
  };

  // The side's mode-2 price as a usable limit price in ticks: a price, on the right side of the
  // market by the stop level.
  bool Target(bool buy, Ticks& price) const {
    const double answer = At(m_market, buy ? MarketField::kBuyPrice : MarketField::kSellPrice);
    if (!Engine::IsPrice(answer, m_m.Price(m_m.bid)) || !m_m.ToTicks(answer, price)) return false;
    return buy ? m_m.ask - price >= m_m.stop : price - m_m.bid >= m_m.stop;
  }

  // The protective stop loss of a limit order at `price` (kNone without one).
  Ticks StopFor(bool buy, Ticks price) const {
    if (m_stopTicks <= 0) return kNone;
    const Ticks distance = std::max(m_stopTicks, m_m.stop);
    return buy ? std::max<Ticks>(kNone, price - distance) : price + distance;
  }

  bool PendingFrozen(const Own& o) const {
    return (IsBuySide(o.type) ? m_m.ask - o.open : o.open - m_m.bid) <= m_m.freeze;
  }

  // How many pending orders the side may hold now.
  std::int64_t AllowedPending(bool buy, const SideCount& mine, const SideCount& other,
                              bool hasTarget, Ticks target, bool otherHasTarget,
                              Ticks otherTarget) const {
    if (!m_m.hedging) {
      // Without hedging a fill of both sides cannot be held: one side at a time.
      if (other.positions > 0) return 0;
      if (other.pending > 0) {
        if (mine.pending == 0) return 0;
        // Both sides hold one (placed before): the older stays.
        if (Older(*other.oldestPending, *mine.oldestPending)) return 0;
      } else if (mine.pending == 0 && hasTarget && otherHasTarget) {
        // Neither holds one: the side whose price lies nearer the market.
        const Ticks near = buy ? m_m.ask - target : target - m_m.bid;
        const Ticks otherNear = buy ? otherTarget - m_m.bid : m_m.ask - otherTarget;
        if (otherNear < near || (otherNear == near && !buy)) return 0;
      }
    }
    return std::min<std::int64_t>(m_maxPending,
                                  std::max<std::int64_t>(0, m_maxPositions - mine.positions));
  }

  void PlanSide(bool buy) {
    Own mineOldest;
    Own otherOldest;
    const SideCount mine = CountSide(buy, mineOldest);
    const SideCount other = CountSide(!buy, otherOldest);
    Ticks target = 0;
    Ticks otherTarget = 0;
    const bool hasTarget = Target(buy, target);
    const bool otherHasTarget = Target(!buy, otherTarget);
    const std::int64_t allowed =
        AllowedPending(buy, mine, other, hasTarget, target, otherHasTarget, otherTarget);
    const int limitType = buy ? Op::kBuyLimit : Op::kSellLimit;

    // The side's pending orders, oldest first: the first `allowed` limit orders are kept, the
    // others deleted.
    std::int64_t kept = 0;
    for (int pass = 0; pass < m_count; ++pass) {
      const Own* next = NextPending(buy, pass);
      if (next == nullptr) break;
      const Own& o = *next;
      const bool keep = kept < allowed && o.type == limitType && (hasTarget || m_keepWithoutPrice);
      if (kept < allowed && o.type == limitType) ++kept;
      if (!keep) {
        if (PendingFrozen(o)) {
          m_frozen = true;
        } else {
          Offer(kRemove, RequestKind::kDelete, &o, o.type, o.lots, m_m.Price(o.open), o.sl, o.tp,
                0.0);
        }
        continue;
      }
      if (!hasTarget) continue;  // kept without a price, as the policy asks
      const Ticks sl = StopFor(buy, target);
      const bool move = std::llabs(target - o.open) >= m_threshold;
      const bool protect = o.sl == kNone && sl != kNone;
      if (!move && !protect) continue;
      const Ticks price = move ? target : o.open;
      const Ticks newSl = move ? sl : StopFor(buy, o.open);
      if (PendingFrozen(o) || !PendingValid(buy, price, newSl, o.tp)) {
        m_frozen = true;
        continue;
      }
      Offer(kMove, RequestKind::kModify, &o, o.type, o.lots, m_m.Price(price), newSl, o.tp, 0.0);
    }
    if (kept < allowed && hasTarget && m_m.lots > 0.0) {
      Offer(kPlace, RequestKind::kSend, nullptr, limitType, m_m.lots, m_m.Price(target),
            StopFor(buy, target), kNone, 0.0);
    }
  }

  bool PendingValid(bool buy, Ticks price, Ticks sl, Ticks tp) const {
    const Ticks dir = buy ? 1 : -1;
    if ((buy ? m_m.ask - price : price - m_m.bid) < m_m.stop) return false;
    if (sl != kNone && dir * (price - sl) < m_m.stop) return false;
    if (tp != kNone && dir * (tp - price) < m_m.stop) return false;
    return true;
  }

  // The side's positions and pending orders; `oldest` receives its oldest pending order.
  SideCount CountSide(bool buy, Own& oldest) const {
    SideCount c;
    for (int i = 0; i < m_count; ++i) {
      Own o;
      if (!Read(i, o) || IsBuySide(o.type) != buy) continue;
      if (IsPosition(o.type)) {
        ++c.positions;
        continue;
      }
      ++c.pending;
      if (c.oldestPending == nullptr || Older(o, *c.oldestPending)) {
        oldest = o;
        c.oldestPending = &oldest;
      }
    }
    return c;
  }

  // The side's pending order of rank `rank` by age (0: the oldest), or nullptr.
  const Own* NextPending(bool buy, int rank) {
    int found = -1;
    for (int i = 0; i < m_count; ++i) {
      Own o;
      if (!Read(i, o) || IsBuySide(o.type) != buy || IsPosition(o.type)) continue;
      int older = 0;
      for (int j = 0; j < m_count; ++j) {
        Own p;
        if (j != i && Read(j, p) && IsBuySide(p.type) == buy && !IsPosition(p.type) &&
            Older(p, o)) {
          ++older;
        }
      }
      if (older == rank) {
        found = i;
        m_rank = o;
        break;
      }
    }
    return found < 0 ? nullptr : &m_rank;
  }

  const double* m_orders;
  int m_count;
  const double* m_market;
  const double* m_policy;
  const Market& m_m;
  std::uint64_t m_rejected;
  Ticks m_stopTicks = 0;
  Ticks m_threshold = 1;
  double m_slippage = 0.0;
  std::int64_t m_maxPositions = 0;
  std::int64_t m_maxPending = 0;
  bool m_keepWithoutPrice = false;
  bool m_frozen = false;
  Own m_rank;
  Candidate m_best;
};

int Answer(int* state, int waiting) {
  state[StateField::kWaiting] = waiting;
  return RequestKind::kNone;
}

}  // namespace

}  // namespace Trading

extern "C" VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL VrPlanTrades(const double* orders,
                                                                      int orderCount,
                                                                      const double* market,
                                                                      const double* policy,
                                                                      int* state, double* request) {
  using namespace Trading;
  if (market == nullptr || policy == nullptr || state == nullptr || request == nullptr ||
      orderCount < 0 || (orders == nullptr && orderCount > 0)) {
    return RequestKind::kBadArgument;
  }
  Market m;
  const bool quoted = ReadMarket(market, policy, m);
  ReadResult(request, policy, m, state);
  if (state[StateField::kHalt] != Halt::kNone) return Answer(state, Waiting::kHalted);
  if (market[MarketField::kTradeAllowed] != 1.0) return Answer(state, Waiting::kNotAllowed);
  if (!quoted) return Answer(state, Waiting::kNoQuote);
  if (m.now < state[StateField::kRetryAt]) return Answer(state, Waiting::kBackOff);
  if (!ValidLots(market, policy, m.lots)) {
    if (market[MarketField::kMinLot] > 0.0 && market[MarketField::kLotStep] > 0.0) {
      state[StateField::kHalt] = Halt::kVolume;
      return Answer(state, Waiting::kHalted);
    }
    return Answer(state, Waiting::kNoQuote);
  }
  Planner planner(orders, orderCount, market, policy, m, StoredHash(state));
  bool frozen = false;
  const Candidate* next = planner.Plan(frozen);
  if (next == nullptr) return Answer(state, frozen ? Waiting::kFrozen : Waiting::kNothingDue);
  std::copy(next->fields, next->fields + RequestField::kSize, request);
  state[StateField::kAwaiting] = 1;
  state[StateField::kWaiting] = Waiting::kNothingDue;
  return static_cast<int>(request[RequestField::kKind]);
}
