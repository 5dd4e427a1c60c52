/*
 * Simulates the sample expert advisor's trading along a replayed price path. Move fills pending
 * limits and closes positions whose stop or target lies between the previous tick's price and this
 * one. Plan builds the market and order arrays and calls VrPlanTrades up to a per-tick limit,
 * handing each request it returns to Carry, which applies it to the order list. Orders point into
 * the caller's trade list by index, so that list must only grow and never be reordered.
 */
#include "sample_trading.h"

#include <algorithm>
#include <cmath>

#include "simulate.h"

namespace Replay {

using namespace Trading;

std::string DescribePolicy(const TradingPolicy& p) {
  // Integer arithmetic: with distanceScale 1, a default of 25 reads as "2 points" because the
  // division drops the fraction.
  const auto points = [&](int v) { return std::to_string(v * p.distanceScale / 10) + " points"; };
  return "the sample expert advisor's trading (the trade planner with its default inputs): at "
         "most " +
         std::to_string(p.maxPositions) + " position and " + std::to_string(Defaults::kMaxPending) +
         " pending limit order per side at the mode-2 price, one side at a time (no hedging), a "
         "protective stop loss " +
         points(Defaults::kStopPoints) +
         " from the open price, the exit level as take profit and, once the price is past it, as "
         "stop loss, orders moved by " +
         points(Defaults::kModifyPoints) + " at least, a pending order deleted without a price";
}

SampleTrader::SampleTrader(const TradingPolicy& policy) : m_policy(policy) {
  // m_block is the policy array that VrPlanTrades reads. With distanceScale 1, a default of 100
  // becomes 10.0; with 10 it stays 100.
  const double unit = policy.distanceScale / 10.0;  // the defaults are in points of a 5-digit quote
  m_block[PolicyField::kLots] = policy.lots;
  m_block[PolicyField::kMaxPositions] = policy.maxPositions;
  m_block[PolicyField::kMaxPending] = Defaults::kMaxPending;
  m_block[PolicyField::kStopPoints] = Defaults::kStopPoints * unit;
  m_block[PolicyField::kModifyPoints] = Defaults::kModifyPoints * unit;
  m_block[PolicyField::kKeepWithoutPrice] = Defaults::kKeepWithoutPrice;
  m_block[PolicyField::kSlippagePoints] = Defaults::kSlippagePoints;
  m_block[PolicyField::kFloatingStopSpreads] = Defaults::kFloatingStopSpreads;
  m_block[PolicyField::kRetrySeconds] = Defaults::kRetrySeconds;
  m_block[PolicyField::kRetryMaxSeconds] = Defaults::kRetryMaxSeconds;
  // No request has been sent before the first Plan.
  m_request[RequestField::kResult] = ResultCode::kNotSent;
}

std::vector<int> SampleTrader::OpenTrades() const {
  std::vector<int> open;
  for (const Order& o : m_orders) {
    // Only filled orders carry a trade index; pending limits keep -1 and are skipped.
    if (o.trade >= 0) open.push_back(o.trade);
  }
  return open;
}

void SampleTrader::CloseTrade(Order& order, Trade& trade, std::int32_t time, double at,
                              int reason) {
  // closedAtExit starts true here; Carry's close path resets it to false. A reason of 0 means the
  // exit level, and any other value means the stop.
  trade.closeBar = m_bar;
  trade.closePrice = at;
  trade.closedAtExit = true;
  trade.closeTime = time;
  trade.closeReason = reason == 0 ? CloseReason::kExitLevel : CloseReason::kStop;
  // A zero ticket marks the order for the remove_if at the end of Move.
  order.ticket = 0;
}

void SampleTrader::Move(int bar, std::int32_t time, double price, std::vector<Trade>& trades) {
  m_bar = bar;
  // On the first tick there is no previous price, so the path shrinks to the single point `price`.
  const double from = m_last == 0.0 ? price : m_last;
  m_last = price;
  const double spread = m_policy.spread;
  // True when v lies on the segment between a and b, in either direction.
  const auto on = [](double v, double a, double b) {
    return v >= std::min(a, b) && v <= std::max(a, b);
  };
  for (Order& o : m_orders) {
    // A buy limit fills when Ask reaches its price, a sell limit when Bid does.
    const bool buyFill = o.type == Op::kBuyLimit && std::min(from, price) + spread <= o.open;
    const bool sellFill = o.type == Op::kSellLimit && std::max(from, price) >= o.open;
    if (buyFill || sellFill) {
      Trade t;
      t.id = static_cast<int>(trades.size()) + 1;
      t.side = buyFill ? 0 : 1;
      t.openBar = bar;
      t.openTime = time;
      // The fill is at the limit price when it lies on the path, otherwise at the tick's end price
      // (plus spread for a buy). Example: a sell limit at 1.1000 with from = 1.1005 and price =
      // 1.1010 fills at 1.1010.
      t.openPrice = on(o.open, from + (buyFill ? spread : 0.0), price + (buyFill ? spread : 0.0))
                        ? o.open
                        : price + (buyFill ? spread : 0.0);
      o.type = buyFill ? Op::kBuy : Op::kSell;
      o.open = t.openPrice;
      o.openTime = time;
      // The trade about to be pushed gets this index in trades.
      o.trade = static_cast<int>(trades.size());
      trades.push_back(t);
    }
    // An order filled on this tick is checked for its stop and target along the same path.
    if (o.trade < 0) continue;
    // A buy closes at Bid, a sell at Ask.
    const bool buy = o.type == Op::kBuy;
    // A buy is checked against Bid and a sell against Ask (Bid plus spread), from the previous
    // tick to this one.
    const double a = buy ? from : from + spread;
    const double b = buy ? price : price + spread;
    const bool stop =
        o.stopLoss != 0.0 && (buy ? std::min(a, b) <= o.stopLoss : std::max(a, b) >= o.stopLoss);
    const bool profit = o.takeProfit != 0.0 &&
                        (buy ? std::max(a, b) >= o.takeProfit : std::min(a, b) <= o.takeProfit);
    if (!stop && !profit) continue;
    // When both the stop and the target lie on the path, the stop wins. The close is at the level
    // when it lies on the path, otherwise at the path's end b.
    const double level = stop ? o.stopLoss : o.takeProfit;
    CloseTrade(o, trades[static_cast<std::size_t>(o.trade)], time, on(level, a, b) ? level : b,
               stop ? 1 : 0);
  }
  // Orders closed in the loop are removed only afterwards, so the range-for never iterates an
  // erased element.
  m_orders.erase(std::remove_if(m_orders.begin(), m_orders.end(),
                                [](const Order& o) { return o.ticket == 0; }),
                 m_orders.end());
}

void SampleTrader::Plan(std::int32_t time, double price, double buyPrice, double sellPrice,
                        const std::function<double(int trade)>& exitLevel,
                        std::vector<Trade>& trades) {
  // The fields the planner reads about the market; lot limits, FIFO and trading-allowed are fixed
  // values for the replay's account.
  double market[MarketField::kSize] = {};
  market[MarketField::kBid] = price;
  market[MarketField::kAsk] = price + m_policy.spread;
  market[MarketField::kTime] = time;
  market[MarketField::kDigits] = m_policy.digits;
  market[MarketField::kPoint] = m_policy.pointSize;
  market[MarketField::kTickSize] = m_policy.pointSize;
  market[MarketField::kMinLot] = 0.01;
  market[MarketField::kMaxLot] = 100.0;
  market[MarketField::kLotStep] = 0.01;
  market[MarketField::kFifo] = 1;
  market[MarketField::kTradeAllowed] = 1;
  market[MarketField::kBuyPrice] = buyPrice;
  market[MarketField::kSellPrice] = sellPrice;
  // Exit levels are looked up once per tick for filled orders; pending orders get 0.0.
  std::vector<double> exits(m_orders.size(), 0.0);
  for (std::size_t i = 0; i < m_orders.size(); ++i) {
    if (m_orders[i].trade >= 0) exits[i] = exitLevel(m_orders[i].trade);
  }
  // Each call returns at most one request, which is carried out before the next call, so the
  // planner sees the updated order rows.
  for (int call = 0; call < Limits::kRequestsPerTick; ++call) {
    std::vector<double> rows;
    for (std::size_t i = 0; i < m_orders.size(); ++i) {
      const Order& o = m_orders[i];
      // One row per order in OrderField order. An order added by a send within this loop lies
      // beyond `exits` and gets 0.0.
      const double row[OrderField::kSize] = {static_cast<double>(o.ticket),
                                             static_cast<double>(o.type),
                                             m_policy.lots,
                                             o.open,
                                             o.stopLoss,
                                             o.takeProfit,
                                             static_cast<double>(o.openTime),
                                             i < exits.size() ? exits[i] : 0.0};
      rows.insert(rows.end(), row, row + OrderField::kSize);
    }
    const int kind = VrPlanTrades(rows.data(), static_cast<int>(m_orders.size()), market,
                                  m_block.data(), m_state.data(), m_request.data());
    // A kind at or below kNone means the planner has nothing more to do this tick.
    if (kind <= RequestKind::kNone) break;
    Carry(m_request.data(), time, price, trades);
    m_request[RequestField::kResult] = 0;  // the replay's server accepts every request
    // The request's kind indexes the five-slot count array.
    ++m_requests[static_cast<std::size_t>(kind)];
  }
}

void SampleTrader::Carry(const double* r, std::int32_t time, double price,
                         std::vector<Trade>& trades) {
  // A send creates a new order with the next ticket. Every other kind acts on the order with the
  // request's ticket and is ignored when no order has it.
  const int kind = static_cast<int>(r[RequestField::kKind]);
  const int ticket = static_cast<int>(r[RequestField::kTicket]);
  const auto it = std::find_if(m_orders.begin(), m_orders.end(),
                               [&](const Order& o) { return o.ticket == ticket; });
  if (kind == RequestKind::kSend) {
    Order o;
    o.ticket = m_nextTicket++;
    o.type = static_cast<int>(r[RequestField::kType]);
    o.open = r[RequestField::kPrice];
    o.stopLoss = r[RequestField::kStopLoss];
    o.takeProfit = r[RequestField::kTakeProfit];
    o.openTime = time;
    m_orders.push_back(o);
    return;
  }
  if (it == m_orders.end()) return;
  if (kind == RequestKind::kModify) {
    it->open = r[RequestField::kPrice];
    it->stopLoss = r[RequestField::kStopLoss];
    it->takeProfit = r[RequestField::kTakeProfit];
  } else if (kind == RequestKind::kDelete) {
    m_orders.erase(it);
  } else if (kind == RequestKind::kClose) {
    Trade& t = trades[static_cast<std::size_t>(it->trade)];
    // A close settles a buy at Bid and a sell at Ask and records the stop as its reason.
    // closedAtExit is then cleared because a request closed it, not a level.
    CloseTrade(*it, t, time, it->type == Op::kBuy ? price : price + m_policy.spread, 1);
    t.closedAtExit = false;
    m_orders.erase(it);
  }
}

}  // namespace Replay
