#include "variants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "engine/level_table.h"

namespace TradingTest {

using namespace Trading;

namespace {

double Normalize(double v, double digits) {
  const double scale = std::pow(10.0, digits);
  return std::round(v * scale) / scale;
}

std::vector<double> RequestOf(int kind, double ticket, int type, double lots, double price,
                              double sl, double tp) {
  std::vector<double> r(RequestField::kSize, 0.0);
  r[RequestField::kKind] = kind;
  r[RequestField::kTicket] = ticket;
  r[RequestField::kType] = type;
  r[RequestField::kLots] = lots;
  r[RequestField::kPrice] = price;
  r[RequestField::kStopLoss] = sl;
  r[RequestField::kTakeProfit] = tp;
  r[RequestField::kResult] = ResultCode::kNotSent;
  return r;
}

}  // namespace

int SampleAsShipped::Plan(const double* orders, int count, const double* market,
                          const double* policy, int*, double* request) {
  const double time = market[MarketField::kTime];
  const std::int64_t bar = static_cast<std::int64_t>(time) / 3600;
  if (m_awaiting) {
    m_awaiting = false;
    const double result = request[RequestField::kResult];
    if (result != 0.0 && result != ResultCode::kNotSent) {
      m_pausedBar = bar;  // TradeFailed: no request before the next bar
      m_queue.clear();
    }
  }
  if (time != m_tickTime) {
    m_tickTime = time;
    m_queue.clear();
    if (bar != m_pausedBar) Build(orders, count, market, policy);
  }
  if (m_queue.empty()) return RequestKind::kNone;
  std::copy(m_queue.front().begin(), m_queue.front().end(), request);
  m_queue.erase(m_queue.begin());
  m_awaiting = true;
  return static_cast<int>(request[RequestField::kKind]);
}

void SampleAsShipped::Build(const double* orders, int count, const double* market,
                            const double* policy) {
  const double bid = market[MarketField::kBid];
  const double ask = market[MarketField::kAsk];
  const double digits = market[MarketField::kDigits];
  const double point = market[MarketField::kPoint];
  const double stops = market[MarketField::kStopLevel] * point;
  const double freeze = market[MarketField::kFreezeLevel] * point;
  const auto row = [&](int i) {
    return orders + static_cast<std::ptrdiff_t>(i) * OrderField::kSize;
  };
  // PlacePending for the buy and then the sell side.
  for (const int type : {Op::kBuyLimit, Op::kSellLimit}) {
    const bool buy = type == Op::kBuyLimit;
    double price = market[buy ? MarketField::kBuyPrice : MarketField::kSellPrice];
    if (!Engine::IsPrice(price, bid)) continue;
    price = Normalize(price, digits);
    const double at = buy ? ask : bid;
    if (buy ? price > at - stops : price < at + stops) continue;
    int own = -1;  // OwnPending: the newest first
    for (int i = 0; i < count && own < 0; ++i) {
      if (row(i)[OrderField::kType] == type) own = i;
    }
    if (own < 0) {
      m_queue.push_back(
          RequestOf(RequestKind::kSend, 0, type, policy[PolicyField::kLots], price, 0.0, 0.0));
      continue;
    }
    const double* o = row(own);
    if (Normalize(o[OrderField::kOpenPrice], digits) == price) continue;
    if (std::fabs(o[OrderField::kOpenPrice] - at) <= freeze) continue;
    m_queue.push_back(RequestOf(RequestKind::kModify, o[OrderField::kTicket], type,
                                o[OrderField::kLots], price, o[OrderField::kStopLoss],
                                o[OrderField::kTakeProfit]));
  }
  // The exit of each open position, newest first, 16 at most: MoveExit.
  int rows = 0;
  for (int i = 0; i < count && rows < 16; ++i) {
    const double* o = row(i);
    const int type = static_cast<int>(o[OrderField::kType]);
    if (type != Op::kBuy && type != Op::kSell) continue;
    ++rows;
    double level = o[OrderField::kExitLevel];
    if (!Engine::IsPrice(level, bid)) continue;
    level = Normalize(level, digits);
    const bool buy = type == Op::kBuy;
    const double at = buy ? bid : ask;
    double sl = o[OrderField::kStopLoss];
    double tp = o[OrderField::kTakeProfit];
    if (std::fabs(level - at) < stops) continue;
    if ((sl != 0.0 && std::fabs(sl - at) <= freeze) ||
        (tp != 0.0 && std::fabs(tp - at) <= freeze)) {
      continue;
    }
    if (buy ? level > at : level < at) {
      if (Normalize(tp, digits) == level) continue;
      tp = level;
    } else {
      if (Normalize(sl, digits) == level) continue;
      sl = level;
    }
    m_queue.push_back(RequestOf(RequestKind::kModify, o[OrderField::kTicket], type,
                                o[OrderField::kLots], o[OrderField::kOpenPrice], sl, tp));
  }
}

namespace {

// VrPlanTrades with one fault: its inputs or its answer changed on the way.
class Faulty : public Planner {
 public:
  explicit Faulty(Fault fault) : m_fault(fault) {}

  int Plan(const double* orders, int count, const double* market, const double* policy, int* state,
           double* request) override {
    std::vector<double> rows(orders,
                             orders + static_cast<std::ptrdiff_t>(count) * OrderField::kSize);
    std::array<double, MarketField::kSize> m;
    std::copy(market, market + MarketField::kSize, m.begin());
    std::array<double, PolicyField::kSize> p;
    std::copy(policy, policy + PolicyField::kSize, p.begin());
    const std::int64_t bar = static_cast<std::int64_t>(m[MarketField::kTime]) / 3600;
    switch (m_fault) {
      case Fault::kPilesUp:
        rows = Without(rows, [](int type) { return type == Op::kBuy || type == Op::kSell; });
        break;
      case Fault::kNewest16:
        rows.resize(std::min<std::size_t>(rows.size(), 16 * OrderField::kSize));
        break;
      case Fault::kModifiesEveryPoint:
        p[PolicyField::kModifyPoints] = 1;
        break;
      case Fault::kKeepsStalePending:
        p[PolicyField::kKeepWithoutPrice] = 1;
        break;
      case Fault::kNoFloatingStop:
        p[PolicyField::kFloatingStopSpreads] = 0;
        break;
      case Fault::kIgnoresHedging:
        m[MarketField::kHedging] = 1;
        break;
      case Fault::kIgnoresFifo:
        m[MarketField::kFifo] = 0;
        break;
      case Fault::kStaleQuote:
        if (m[MarketField::kTime] != m_tickTime) {
          m_tickTime = m[MarketField::kTime];
          m_bid = m[MarketField::kBid];
          m_ask = m[MarketField::kAsk];
        }
        m[MarketField::kBid] = m_bid;
        m[MarketField::kAsk] = m_ask;
        break;
      case Fault::kPausesUntilNextBar: {
        const double result = request[RequestField::kResult];
        if (state[StateField::kAwaiting] == 1 && result != 0.0 && result != ResultCode::kNotSent) {
          m_pausedBar = bar;
        }
        state[StateField::kHalt] = 0;
        state[StateField::kRetryAt] = 0;
        if (bar == m_pausedBar) {
          state[StateField::kAwaiting] = 0;
          return RequestKind::kNone;
        }
        break;
      }
      default:
        break;
    }
    if (m_fault == Fault::kLowersStops) {
      const int kind = LowerStop(rows.data(), count, m.data(), request);
      if (kind != RequestKind::kNone) {
        state[StateField::kAwaiting] = 0;
        return kind;
      }
    }
    const int n = static_cast<int>(rows.size() / OrderField::kSize);
    const int kind = VrPlanTrades(rows.data(), n, m.data(), p.data(), state, request);
    if (kind == RequestKind::kSend) {
      if (m_fault == Fault::kNoStopOnSend) request[RequestField::kStopLoss] = 0.0;
      if (m_fault == Fault::kRawLots) request[RequestField::kLots] = p[PolicyField::kLots];
    }
    if (m_fault == Fault::kDigitsNotTicks &&
        (kind == RequestKind::kSend || kind == RequestKind::kModify)) {
      const int type = static_cast<int>(request[RequestField::kType]);
      if (type == Op::kBuyLimit || type == Op::kSellLimit) {
        const double answer =
            m[type == Op::kBuyLimit ? MarketField::kBuyPrice : MarketField::kSellPrice];
        const double digits = m[MarketField::kDigits];
        const double shift = Normalize(answer, digits) - request[RequestField::kPrice];
        request[RequestField::kPrice] += shift;
        if (request[RequestField::kStopLoss] != 0.0) {
          request[RequestField::kStopLoss] =
              Normalize(request[RequestField::kStopLoss] + shift, digits);
        }
        request[RequestField::kPrice] = Normalize(request[RequestField::kPrice], digits);
      }
    }
    return kind;
  }

 private:
  template <typename Drop>
  static std::vector<double> Without(const std::vector<double>& rows, Drop drop) {
    std::vector<double> out;
    for (std::size_t i = 0; i + OrderField::kSize <= rows.size(); i += OrderField::kSize) {
      if (!drop(static_cast<int>(rows[i + OrderField::kType]))) {
        out.insert(out.end(), rows.begin() + i, rows.begin() + i + OrderField::kSize);
      }
    }
    return out;
  }

  // The exit level below a buy's stop loss (above a sell's) taken as the new stop loss, once per
  // order and tick, as the sample's MoveExit did.
  int LowerStop(const double* rows, int count, const double* m, double* request) {
    const double time = m[MarketField::kTime];
    for (int i = 0; i < count; ++i) {
      const double* o = rows + static_cast<std::ptrdiff_t>(i) * OrderField::kSize;
      const int type = static_cast<int>(o[OrderField::kType]);
      const double sl = o[OrderField::kStopLoss];
      const double level = Normalize(o[OrderField::kExitLevel], m[MarketField::kDigits]);
      if ((type != Op::kBuy && type != Op::kSell) || sl == 0.0 ||
          !Engine::IsPrice(level, m[MarketField::kBid])) {
        continue;
      }
      const bool buy = type == Op::kBuy;
      const double room = 3.0 * std::max(1.0, m[MarketField::kStopLevel]) * m[MarketField::kPoint];
      const bool against = buy ? level < sl && level < m[MarketField::kBid] - room
                               : level > sl && level > m[MarketField::kAsk] + room;
      double& done = m_lowered[static_cast<int>(o[OrderField::kTicket])];
      if (!against || done == time) continue;
      done = time;
      const std::vector<double> r =
          RequestOf(RequestKind::kModify, o[OrderField::kTicket], type, o[OrderField::kLots],
                    o[OrderField::kOpenPrice], level, o[OrderField::kTakeProfit]);
      std::copy(r.begin(), r.end(), request);
      return RequestKind::kModify;
    }
    return RequestKind::kNone;
  }

  Fault m_fault;
  double m_tickTime = -1.0;
  double m_bid = 0.0;
  double m_ask = 0.0;
  std::int64_t m_pausedBar = -1;
  std::map<int, double> m_lowered;
};

}  // namespace

std::string FaultName(Fault fault) {
  switch (fault) {
    case Fault::kPilesUp:
      return "piles up orders";
    case Fault::kNoStopOnSend:
      return "no protective stop";
    case Fault::kLowersStops:
      return "moves a stop against the position";
    case Fault::kNewest16:
      return "manages only the 16 newest orders";
    case Fault::kModifiesEveryPoint:
      return "modifies on every point";
    case Fault::kKeepsStalePending:
      return "keeps stale pending orders";
    case Fault::kPausesUntilNextBar:
      return "every failure alike, until the next bar";
    case Fault::kRawLots:
      return "lots unchecked";
    case Fault::kStaleQuote:
      return "no RefreshRates between requests";
    case Fault::kNoFloatingStop:
      return "stop level 0 taken as no limit";
    case Fault::kIgnoresHedging:
      return "ignores an account without hedging";
    case Fault::kIgnoresFifo:
      return "ignores the FIFO rule";
    case Fault::kDigitsNotTicks:
      return "rounds to Digits, not the tick size";
  }
  return "?";
}

std::unique_ptr<Planner> WithFault(Fault fault) { return std::make_unique<Faulty>(fault); }

}  // namespace TradingTest
