#include "server.h"

#include <algorithm>
#include <cmath>

namespace TradeServer {

namespace {

bool IsBuy(int type) { return type == Op::kBuy || type == Op::kBuyLimit || type == Op::kBuyStop; }
bool IsPosition(int type) { return type == Op::kBuy || type == Op::kSell; }

}  // namespace

Server::Server(const Rules& rules, const Behaviour& behaviour)
    : m_rules(rules), m_behaviour(behaviour), m_random(behaviour.seed) {}

int Server::Reject(int code) {
  m_lastError = code;
  ++rejectsByCode[code];
  return code;
}

bool Server::Accept(Request kind) {
  m_lastError = Code::kOk;
  ++accepted[kind];
  return true;
}

// A request that does not get through this time: the trade context or the server is busy, there
// are no quotes, or too many requests arrive [errors]; on instant execution a close may be
// requoted [close].
bool Server::Transient(bool marketPriced) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const bool troubled = m_behaviour.transientUntil < 0 || m_time < m_behaviour.transientUntil;
  if (troubled && u(m_random) < m_behaviour.transientRate) {
    static constexpr int kCodes[] = {Code::kContextBusy, Code::kServerBusy, Code::kOffQuotes,
                                     Code::kTooManyRequests};
    Reject(kCodes[m_random() % 4]);
    return true;
  }
  if (marketPriced && !m_rules.marketExecution && u(m_random) < m_behaviour.requoteRate) {
    Reject(Code::kRequote);
    return true;
  }
  return false;
}

// A price is a whole number of ticks (MODE_TICKSIZE); an unnormalised open price is error 129, an
// unnormalised stop 130 [send].
bool Server::OnTick(double price) const {
  const double t = price / m_rules.tickSize;
  return std::fabs(t - std::round(t)) < 1e-6;
}

bool Server::Normalised(double price) const { return price == 0.0 || OnTick(price); }

// The stop level of this request, as a price distance: MODE_STOPLEVEL, or on a floating level
// between one and two spreads [market].
double Server::StopDistance() {
  if (!m_rules.floatingStopLevel) return m_rules.stopLevel * m_rules.point;
  std::uniform_real_distribution<double> u(1.0, 2.0);
  return (m_ask - m_bid) * u(m_random);
}

// Without hedging an order opposite to an order of the account is rejected (149) [errors]: a fill
// of both sides could not be held.
bool Server::OppositeHeld(int type) const {
  if (m_rules.hedging) return false;
  for (const Order& o : m_orders) {
    if (!o.closed && IsBuy(o.type) != IsBuy(type)) return true;
  }
  return false;
}

// How far a pending order's price lies from the market it triggers on: buy limit Ask - Open, sell
// limit Open - Bid, buy stop Open - Ask, sell stop Bid - Open [limits].
double Server::PendingDistance(int type, double price) const {
  return type == Op::kBuyLimit    ? m_ask - price
         : type == Op::kSellLimit ? price - m_bid
         : type == Op::kBuyStop   ? price - m_ask
                                  : m_bid - price;
}

// Stops at least `stop` from `from`: Open - SL and TP - Open for a buy, SL - Open and Open - TP
// for a sell, measured from Bid or Ask for a position [limits].
bool Server::StopsApart(bool buy, double from, double stopLoss, double takeProfit,
                        double stop) const {
  if (stopLoss != 0.0 && (buy ? from - stopLoss : stopLoss - from) < stop) return false;
  if (takeProfit != 0.0 && (buy ? takeProfit - from : from - takeProfit) < stop) return false;
  return true;
}

// Within the freeze level ("> FreezeLevel" is required) [limits]: a position's SL or TP, a pending
// order's price.
bool Server::Frozen(const Order& o) const {
  const double freeze = m_rules.freezeLevel * m_rules.point + 1e-9 * m_rules.point;
  if (!IsPosition(o.type)) return PendingDistance(o.type, o.openPrice) <= freeze;
  const bool buy = o.type == Op::kBuy;
  return (o.stopLoss != 0.0 && (buy ? m_bid - o.stopLoss : o.stopLoss - m_ask) <= freeze) ||
         (o.takeProfit != 0.0 && (buy ? o.takeProfit - m_bid : m_ask - o.takeProfit) <= freeze);
}

void Server::Quote(double bid, double ask, std::int64_t time) {
  const double bid0 = m_time == 0 ? bid : m_bid;
  const double ask0 = m_time == 0 ? ask : m_ask;
  m_bid = bid;
  m_ask = ask;
  m_time = time;
  const auto within = [](double v, double a, double b) {
    return v >= std::min(a, b) && v <= std::max(a, b);
  };
  for (Order& o : m_orders) {
    if (o.closed) continue;
    // A buy limit fills when Ask reaches its price, a sell limit when Bid does [limits].
    if (o.type == Op::kBuyLimit && std::min(ask0, ask) <= o.openPrice) {
      o.openPrice = within(o.openPrice, ask0, ask) ? o.openPrice : ask;
      o.type = Op::kBuy;
      o.openTime = time;
      ++fills;
    } else if (o.type == Op::kSellLimit && std::max(bid0, bid) >= o.openPrice) {
      o.openPrice = within(o.openPrice, bid0, bid) ? o.openPrice : bid;
      o.type = Op::kSell;
      o.openTime = time;
      ++fills;
    }
    if (!IsPosition(o.type)) continue;
    // A buy closes at Bid, a sell at Ask: at its stop loss or take profit when the price reaches
    // it [limits].
    const bool buy = o.type == Op::kBuy;
    const double from = buy ? bid0 : ask0;
    const double to = buy ? bid : ask;
    const bool stopHit = o.stopLoss != 0.0 && (buy ? std::min(from, to) <= o.stopLoss
                                                   : std::max(from, to) >= o.stopLoss);
    const bool profitHit = o.takeProfit != 0.0 && (buy ? std::max(from, to) >= o.takeProfit
                                                       : std::min(from, to) <= o.takeProfit);
    if (!stopHit && !profitHit) continue;
    const double level = stopHit ? o.stopLoss : o.takeProfit;
    o.closed = true;
    o.closePrice = within(level, from, to) ? level : to;
    o.closeTime = time;
    ++stopCloses;
  }
}

int Server::Place(const Order& order) {
  Order o = order;
  o.ticket = ++m_nextTicket;
  m_orders.push_back(o);
  return o.ticket;
}

int Server::Send(int type, double lots, double price, int slippage, double stopLoss,
                 double takeProfit, int magic) {
  ++requests;
  if (m_behaviour.disabledFrom >= 0 && m_time >= m_behaviour.disabledFrom) {
    Reject(Code::kTradeDisabled);
    return -1;
  }
  if (Transient(IsPosition(type))) return -1;
  if (type < Op::kBuy || type > Op::kSellStop) return Reject(Code::kInvalidParameters), -1;
  // Volume: from MODE_MINLOT to MODE_MAXLOT in steps of MODE_LOTSTEP [market], else 131 [errors].
  const double steps = lots / m_rules.lotStep;
  if (lots < m_rules.minLot - 1e-9 || lots > m_rules.maxLot + 1e-9 ||
      std::fabs(steps - std::round(steps)) > 1e-6) {
    return Reject(Code::kInvalidVolume), -1;
  }
  double held = lots;
  for (const Order& o : m_orders) held += o.closed ? 0.0 : o.lots;
  if (held > m_behaviour.maxLots + 1e-9) return Reject(Code::kNotEnoughMoney), -1;
  if (OppositeHeld(type)) return Reject(Code::kHedgeProhibited), -1;
  if (!OnTick(price)) return Reject(Code::kInvalidPrice), -1;
  if (!Normalised(stopLoss) || !Normalised(takeProfit)) return Reject(Code::kInvalidStops), -1;
  const bool buy = IsBuy(type);
  const double stop = StopDistance() - 1e-9 * m_rules.point;
  double open = price;
  if (IsPosition(type)) {
    // A market order opens at Ask (buy) or Bid (sell): an older price within the slippage is
    // taken, one beyond it is requoted [send]. Market execution takes no stops on the order
    // that opens a position: they are set by a modification afterwards.
    const double market = buy ? m_ask : m_bid;
    if (std::fabs(price - market) > slippage * m_rules.point + 1e-9 * m_rules.point) {
      return Reject(Code::kRequote), -1;
    }
    if (m_rules.marketExecution && (stopLoss != 0.0 || takeProfit != 0.0)) {
      return Reject(Code::kInvalidStops), -1;
    }
    open = market;
  } else {
    // A pending order's price lies the stop level away from the market, else 130 [send].
    if (PendingDistance(type, price) < stop) return Reject(Code::kInvalidStops), -1;
  }
  const double from = IsPosition(type) ? (buy ? m_bid : m_ask) : price;
  if (!StopsApart(buy, from, stopLoss, takeProfit, stop)) return Reject(Code::kInvalidStops), -1;
  Order o;
  o.type = type;
  o.lots = lots;
  o.openPrice = open;
  o.stopLoss = stopLoss;
  o.takeProfit = takeProfit;
  o.openTime = m_time;
  o.magic = magic;
  const int ticket = Place(o);
  Accept(Request::kSend);
  return ticket;
}

bool Server::Modify(int ticket, double price, double stopLoss, double takeProfit) {
  ++requests;
  if (m_behaviour.disabledFrom >= 0 && m_time >= m_behaviour.disabledFrom) {
    return Reject(Code::kTradeDisabled), false;
  }
  if (Transient(false)) return false;
  auto it = std::find_if(m_orders.begin(), m_orders.end(),
                         [&](const Order& o) { return o.ticket == ticket && !o.closed; });
  if (it == m_orders.end()) return Reject(Code::kInvalidTicket), false;
  Order& o = *it;
  const bool buy = IsBuy(o.type);
  const bool position = IsPosition(o.type);
  // The open price of a position cannot change [limits].
  if (position && price != o.openPrice) return Reject(Code::kInvalidParameters), false;
  // Unchanged values: error 1 [modify].
  if (price == o.openPrice && stopLoss == o.stopLoss && takeProfit == o.takeProfit) {
    return Reject(Code::kNoResult), false;
  }
  // Not within the freeze level, else 145 [errors].
  if (Frozen(o)) return Reject(Code::kModifyDenied), false;
  if (!OnTick(price)) return Reject(Code::kInvalidPrice), false;
  if (!Normalised(stopLoss) || !Normalised(takeProfit)) return Reject(Code::kInvalidStops), false;
  const double stop = StopDistance() - 1e-9 * m_rules.point;
  if (!position && PendingDistance(o.type, price) < stop) return Reject(Code::kInvalidStops), false;
  const double from = position ? (buy ? m_bid : m_ask) : price;
  if (!StopsApart(buy, from, stopLoss, takeProfit, stop)) return Reject(Code::kInvalidStops), false;
  o.openPrice = price;
  o.stopLoss = stopLoss;
  o.takeProfit = takeProfit;
  return Accept(Request::kModify);
}

bool Server::Delete(int ticket) {
  ++requests;
  if (m_behaviour.disabledFrom >= 0 && m_time >= m_behaviour.disabledFrom) {
    return Reject(Code::kTradeDisabled), false;
  }
  if (Transient(false)) return false;
  auto it = std::find_if(m_orders.begin(), m_orders.end(),
                         [&](const Order& o) { return o.ticket == ticket && !o.closed; });
  if (it == m_orders.end()) return Reject(Code::kInvalidTicket), false;
  Order& o = *it;
  // Only a pending order is deleted [delete], and not within the freeze level [limits].
  if (IsPosition(o.type)) return Reject(Code::kInvalidParameters), false;
  if (Frozen(o)) return Reject(Code::kModifyDenied), false;
  o.closed = true;
  o.closeTime = m_time;
  return Accept(Request::kDelete);
}

bool Server::Close(int ticket, double lots, double price, int slippage) {
  ++requests;
  if (m_behaviour.disabledFrom >= 0 && m_time >= m_behaviour.disabledFrom) {
    return Reject(Code::kTradeDisabled), false;
  }
  if (Transient(true)) return false;
  auto it = std::find_if(m_orders.begin(), m_orders.end(),
                         [&](const Order& o) { return o.ticket == ticket && !o.closed; });
  if (it == m_orders.end()) return Reject(Code::kInvalidTicket), false;
  Order& o = *it;
  if (!IsPosition(o.type)) return Reject(Code::kInvalidParameters), false;
  if (std::fabs(lots - o.lots) > 1e-9) return Reject(Code::kInvalidVolume), false;
  const bool buy = o.type == Op::kBuy;
  const double market = buy ? m_bid : m_ask;
  // Instant execution closes at the price asked, Bid for a buy and Ask for a sell, within the
  // slippage [close]; market execution at the market's price.
  if (!m_rules.marketExecution) {
    if (!OnTick(price)) return Reject(Code::kInvalidPrice), false;
    if (std::fabs(price - market) > slippage * m_rules.point + 1e-9 * m_rules.point) {
      return Reject(Code::kRequote), false;
    }
  }
  // A position is not closed while its SL or TP lies within the freeze level [limits].
  if (Frozen(o)) return Reject(Code::kModifyDenied), false;
  // FIFO: the oldest position of the symbol closes first (150) [errors].
  if (m_rules.fifo) {
    for (const Order& other : m_orders) {
      if (!other.closed && IsPosition(other.type) && other.ticket != o.ticket &&
          (other.openTime < o.openTime ||
           (other.openTime == o.openTime && other.ticket < o.ticket))) {
        return Reject(Code::kFifo), false;
      }
    }
  }
  o.closed = true;
  o.closePrice = market;
  o.closeTime = m_time;
  return Accept(Request::kClose);
}

std::vector<Order> Server::Open() const {
  std::vector<Order> out;
  for (const Order& o : m_orders) {
    if (!o.closed) out.push_back(o);
  }
  return out;
}

const Order* Server::Find(int ticket) const {
  for (const Order& o : m_orders) {
    if (o.ticket == ticket) return &o;
  }
  return nullptr;
}

}  // namespace TradeServer
