// The trade planner run against the trade-server model, tick by tick, as the sample expert
// advisor runs it in the terminal: the quote refreshed before every request, the own orders
// gathered, the planner asked, its request sent to the server, the result reported back. Every
// tick is checked against what the trader must be able to rely on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "caller/caller_blocks.h"
#include "trade_server/server.h"
#include "trading/planner.h"

namespace TradingTest {

// A planner as the harness calls it: VrPlanTrades, or a variant of it.
class Planner {
 public:
  virtual ~Planner() = default;
  virtual int Plan(const double* orders, int count, const double* market, const double* policy,
                   int* state, double* request) = 0;
};

class RealPlanner : public Planner {
 public:
  int Plan(const double* orders, int count, const double* market, const double* policy, int* state,
           double* request) override {
    return VrPlanTrades(orders, count, market, policy, state, request);
  }
};

// A kind of symbol and account, with the prices and spreads of its random histories.
struct SymbolKind {
  std::string name;
  TradeServer::Rules rules;
  double startPrice = 1.1;
  double barRangePoints = 150.0;  // typical range of an H1 bar, in points
  int spreadMin = 10;             // floating spread, in points, drawn per tick
  int spreadMax = 14;
  double lots = 0.01;      // the policy's lots
  int distanceScale = 10;  // the engine's distance unit, in points
};

// The five kinds the tests cover: 5-digit FX, 3-digit JPY, a CFD with tick size 0.25, an ECN
// account (market execution, floating stop level reported as 0, no freeze level) and a FIFO
// account without hedging.
std::vector<SymbolKind> Kinds();
SymbolKind KindNamed(const std::string& name);

// The policy block: the planner's defaults, scaled to the symbol (the stop and the threshold are
// the same in pips on every kind).
std::array<double, Trading::PolicyField::kSize> DefaultPolicy(const SymbolKind& kind);

// What a run found. Counts of faults are 0 for a planner that has none.
struct Figures {
  int histories = 0;
  long long ticks = 0;
  long long bars = 0;
  int requests = 0;
  std::map<int, int> rejects;  // by code
  int invalidRejects = 0;      // rejects of the invalid class (the request was wrong)
  int fills = 0;
  int maxPositionsPerSide = 0;
  int maxPendingPerSide = 0;
  long long barsWithoutStop = 0;       // bars on which a position had no stop loss after a tick
  int positionsFilledWithoutStop = 0;  // positions whose first tick had no stop loss
  int stopsAgainst = 0;                // stop losses moved against their position (or removed)
  int smallModifications = 0;          // modifications that moved a price less than the threshold
  int requestsAfterPermanent = 0;      // requests after the server answered a permanent error
  int stalePending = 0;             // ticks ending with a pending order that mode 2 no longer backs
  int bothSidesWithoutHedging = 0;  // ticks with orders of both sides on an account without hedging
  int permanentErrors = 0;

  void Add(const Figures& other);
  std::string Describe() const;
};

// Where the planner's engine answers come from.
struct Levels {
  // mode-2 prices of the buy and the sell side on this tick
  std::function<std::pair<double, double>(double bid, double ask, int spreadPoints)> pending;
  // the exit level of an open position
  std::function<double(const TradeServer::Order& order, double bid)> exit;
};

struct RunOptions {
  std::uint32_t seed = 1;
  int bars = 2900;
  int ticksPerBar = 4;
  bool quoteMovesBetweenRequests = true;  // the market moves while a tick's requests go out
  double stepBetweenRequests = 0.0;       // and also by this much after each request
  TradeServer::Behaviour behaviour;
  int magic = 7000;
};

// One run: a random history of `kind`, the engine's levels (unless `levels` is given), the
// planner, the server.
class Session {
 public:
  Session(const SymbolKind& kind, const std::array<double, Trading::PolicyField::kSize>& policy,
          Planner& planner, const RunOptions& options);
  ~Session();

  // A whole random history.
  Figures RandomHistory();

  // One tick at the given quote (scenario tests), with the given levels.
  void Tick(double bid, double ask, std::int64_t time, const Levels& levels);

  TradeServer::Server& Server() { return m_server; }
  const Figures& Result() const { return m_figures; }
  const int* State() const { return m_state.data(); }

 private:
  void Plan(const Levels& levels, const std::map<int, double>& exits);
  void Check(double buyAnswer, double sellAnswer);
  void Execute(double* request);

  SymbolKind m_kind;
  std::array<double, Trading::PolicyField::kSize> m_policy;
  Planner& m_planner;
  RunOptions m_options;
  TradeServer::Server m_server;
  std::mt19937 m_random;
  std::array<int, Trading::StateField::kSize> m_state{};
  std::array<double, Trading::RequestField::kSize> m_request{};
  Figures m_figures;
  bool m_permanentSeen = false;
  std::map<int, double> m_lastStop;  // stop loss of each position seen, by ticket
  std::map<int, bool> m_seen;        // positions seen, by ticket
  std::int64_t m_bar = -1;
  bool m_barWithoutStop = false;
  double m_buyAnswer = 0.0;
  double m_sellAnswer = 0.0;
};

// The engine driven over the growing chart with the sample's settings.
class EngineLevels {
 public:
  explicit EngineLevels(const SymbolKind& kind);
  // A new tick of the forming bar (a new bar when `newBar`).
  void Tick(bool newBar, std::int32_t time, double price);
  Levels Get();

 private:
  SymbolKind m_kind;
  Engine::BlockStorage m_storage;
  std::vector<RateInfo> m_rates;
};

}  // namespace TradingTest
