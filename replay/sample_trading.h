// The sample expert advisor's trading in the replay: the trade planner (VrPlanTrades) with the
// sample's default policy decides every request on every tick, a server that accepts them fills
// the limit orders and closes the positions at their stop loss or take profit as the price moves.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "trading/planner.h"

namespace Replay {

struct Trade;

// The account and the policy the replay trades with: the sample expert advisor's defaults.
struct TradingPolicy {
  double lots = 0.01;
  int maxPositions = Trading::Defaults::kMaxPositions;  // per side
  int distanceScale = 1;                                // points per distance unit
  double pointSize = 0.00001;
  int digits = 5;
  double spread = 0.0;  // Ask above the tick's price (Bid), from the settings' spreadPoints
};

// One sentence: the policy and the account.
std::string DescribePolicy(const TradingPolicy& policy);

class SampleTrader {
 public:
  explicit SampleTrader(const TradingPolicy& policy);

  // The price moves to `price` (Bid) at `time`: limit orders on the way fill (a trade opens),
  // positions whose stop loss or take profit lies on the way close.
  void Move(int bar, std::int32_t time, double price, std::vector<Trade>& trades);

  // The requests of this tick, planned and carried out one by one. `exitLevel` gives the mode-3
  // level of an open trade (by its index in `trades`); the mode-2 prices are 0 before the
  // warm-up ends.
  void Plan(std::int32_t time, double price, double buyPrice, double sellPrice,
            const std::function<double(int trade)>& exitLevel, std::vector<Trade>& trades);

  // The trades open now (indices into the trade list).
  std::vector<int> OpenTrades() const;

  // Requests carried out, by RequestKind (1 send, 2 modify, 3 delete, 4 close).
  const std::array<long long, 5>& Requests() const { return m_requests; }

 private:
  struct Order {
    int ticket = 0;
    int type = 0;
    double open = 0.0;
    double stopLoss = 0.0;
    double takeProfit = 0.0;
    std::int32_t openTime = 0;
    int trade = -1;  // index of its trade once filled
  };

  void Carry(const double* request, std::int32_t time, double price, std::vector<Trade>& trades);
  void CloseTrade(Order& order, Trade& trade, std::int32_t time, double at, int reason);

  TradingPolicy m_policy;
  std::array<double, Trading::PolicyField::kSize> m_block{};
  std::array<int, Trading::StateField::kSize> m_state{};
  std::array<double, Trading::RequestField::kSize> m_request{};
  std::vector<Order> m_orders;  // open positions and pending orders
  std::array<long long, 5> m_requests{};
  double m_last = 0.0;  // the price (Bid) of the last tick
  int m_bar = 0;
  int m_nextTicket = 1;
};

}  // namespace Replay
