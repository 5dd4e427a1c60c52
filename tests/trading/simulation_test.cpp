// The planner against the trade-server model: random histories of every symbol kind with random
// server trouble, scripted scenarios, and each fault of the sample's former trading in a planner
// variant that the same checks catch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "harness.h"
#include "variants.h"

namespace TradingTest {
namespace {

using namespace Trading;

constexpr int kSeeds = 6;
constexpr int kBars = 2900;

RunOptions Options(std::uint32_t seed) {
  RunOptions o;
  o.seed = seed;
  o.bars = kBars;
  o.behaviour.seed = seed;
  o.behaviour.transientRate = 0.05;
  o.behaviour.requoteRate = 0.2;
  return o;
}

Figures RunKind(const SymbolKind& kind, Planner& planner, const RunOptions& options,
                const std::array<double, PolicyField::kSize>& policy) {
  Session run(kind, policy, planner, options);
  return run.RandomHistory();
}

void ExpectNoFault(const Figures& f, const std::string& what) {
  EXPECT_EQ(f.invalidRejects, 0) << what;
  EXPECT_LE(f.maxPositionsPerSide, Defaults::kMaxPositions) << what;
  EXPECT_LE(f.maxPendingPerSide, Defaults::kMaxPending) << what;
  EXPECT_EQ(f.barsWithoutStop, 0) << what;
  EXPECT_EQ(f.positionsFilledWithoutStop, 0) << what;
  EXPECT_EQ(f.stopsAgainst, 0) << what;
  EXPECT_EQ(f.smallModifications, 0) << what;
  EXPECT_EQ(f.requestsAfterPermanent, 0) << what;
  EXPECT_EQ(f.stalePending, 0) << what;
  EXPECT_EQ(f.bothSidesWithoutHedging, 0) << what;
}

// Every kind, six random histories each, with transient errors and requotes at random: the
// planner makes no request that the server rejects as invalid and breaks no promise. The figures
// of the planner and of the sample's former trading go to the test's output.
TEST(PlannerAgainstServer, RandomHistoriesOfEveryKindBreakNoRule) {
  Figures before;
  Figures after;
  for (const SymbolKind& kind : Kinds()) {
    Figures planned;
    Figures shipped;
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
      RealPlanner planner;
      const Figures f = RunKind(kind, planner, Options(seed), DefaultPolicy(kind));
      ExpectNoFault(f, kind.name + " seed " + std::to_string(seed));
      planned.Add(f);
      SampleAsShipped sample;
      shipped.Add(RunKind(kind, sample, Options(seed), DefaultPolicy(kind)));
    }
    // The runs trade: orders fill, and the server is asked often.
    EXPECT_GT(planned.fills, 20) << kind.name;
    EXPECT_GT(planned.requests, 200) << kind.name;
    std::printf("%s planner: %s\n%s sample as shipped: %s\n", kind.name.c_str(),
                planned.Describe().c_str(), kind.name.c_str(), shipped.Describe().c_str());
    after.Add(planned);
    before.Add(shipped);
  }
  std::printf("all kinds, planner: %s\nall kinds, sample as shipped: %s\n",
              after.Describe().c_str(), before.Describe().c_str());
}

// Trade disabled from the middle of the run on: the first refusal stops trading, said once in
// the state, and no request follows.
TEST(PlannerAgainstServer, APermanentErrorStopsEveryRequest) {
  const SymbolKind kind = KindNamed("fx5");
  RunOptions options = Options(3);
  options.bars = 600;
  options.behaviour.disabledFrom = 1640995200 + 300 * 3600;
  RealPlanner planner;
  Session run(kind, DefaultPolicy(kind), planner, options);
  const Figures f = run.RandomHistory();
  EXPECT_EQ(f.permanentErrors, 1);
  EXPECT_EQ(f.requestsAfterPermanent, 0);
  EXPECT_EQ(run.State()[StateField::kHalt], 133);
  EXPECT_EQ(run.State()[StateField::kPermanent], 1);
}

// A fault of the sample's former trading, the kind of account that shows it, and the figure that
// must catch it.
struct FaultCase {
  Fault fault;
  const char* kind;
  std::int64_t disabledFrom;  // -1: trade stays enabled
  int (*figure)(const Figures&);
};

int PositionsPerSide(const Figures& f) { return f.maxPositionsPerSide - Defaults::kMaxPositions; }
int FilledWithoutStop(const Figures& f) { return f.positionsFilledWithoutStop; }
int SmallModifications(const Figures& f) { return f.smallModifications; }
int StalePending(const Figures& f) { return f.stalePending; }
int AfterPermanent(const Figures& f) { return f.requestsAfterPermanent; }
int InvalidRejects(const Figures& f) { return f.invalidRejects; }
int Hedging(const Figures& f) { return f.bothSidesWithoutHedging + f.rejects.count(149); }

class FaultCaught : public testing::TestWithParam<FaultCase> {};

// The variant breaks the rule on its account; VrPlanTrades on the same history does not.
TEST_P(FaultCaught, ByTheChecksOfARandomHistory) {
  const FaultCase& c = GetParam();
  const SymbolKind kind = KindNamed(c.kind);
  RunOptions options = Options(2);
  options.behaviour.disabledFrom = c.disabledFrom;
  const std::unique_ptr<Planner> faulty = WithFault(c.fault);
  const Figures caught = RunKind(kind, *faulty, options, DefaultPolicy(kind));
  EXPECT_GT(c.figure(caught), 0) << FaultName(c.fault) << ": " << caught.Describe();
  RealPlanner planner;
  const Figures sound = RunKind(kind, planner, options, DefaultPolicy(kind));
  EXPECT_LE(c.figure(sound), 0) << sound.Describe();
  std::printf("%s (%s): caught, %s\n", FaultName(c.fault).c_str(), c.kind,
              caught.Describe().c_str());
}

constexpr std::int64_t kMidRun = 1640995200 + 1500 * 3600;

INSTANTIATE_TEST_SUITE_P(
    EachFault, FaultCaught,
    testing::Values(FaultCase{Fault::kPilesUp, "fx5", -1, PositionsPerSide},
                    FaultCase{Fault::kNoStopOnSend, "fx5", -1, FilledWithoutStop},
                    FaultCase{Fault::kModifiesEveryPoint, "fx5", -1, SmallModifications},
                    FaultCase{Fault::kKeepsStalePending, "fx5", -1, StalePending},
                    FaultCase{Fault::kPausesUntilNextBar, "fx5", kMidRun, AfterPermanent},
                    FaultCase{Fault::kRawLots, "cfd025", -1, InvalidRejects},
                    FaultCase{Fault::kNoFloatingStop, "ecn", -1, InvalidRejects},
                    FaultCase{Fault::kIgnoresHedging, "fifo", -1, Hedging},
                    FaultCase{Fault::kDigitsNotTicks, "cfd025", -1, InvalidRejects}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      std::string name = FaultName(info.param.fault);
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Fixed levels for the scenarios: no pending price, each position's exit level from a table.
Levels FixedLevels(const std::map<int, double>* exits) {
  Levels levels;
  levels.pending = [](double, double, int) { return std::make_pair(0.0, 0.0); };
  levels.exit = [exits](const TradeServer::Order& o, double) {
    const auto it = exits->find(o.ticket);
    return it == exits->end() ? 0.0 : it->second;
  };
  return levels;
}

TradeServer::Order Position(int type, double open, double sl, std::int64_t time) {
  TradeServer::Order o;
  o.type = type;
  o.lots = 0.01;
  o.openPrice = open;
  o.stopLoss = sl;
  o.openTime = time;
  o.magic = 7000;
  return o;
}

// Twenty buys (left by an earlier program): every one gets its exit level as take profit, the
// oldest too.
TEST(PlannerScenario, EveryPositionGetsItsExitLevelHowManyThereAre) {
  for (const bool faulty : {false, true}) {
    const SymbolKind kind = KindNamed("fx5");
    RunOptions options;
    options.quoteMovesBetweenRequests = false;
    std::unique_ptr<Planner> planner =
        faulty ? WithFault(Fault::kNewest16) : std::unique_ptr<Planner>(new RealPlanner);
    Session run(kind, DefaultPolicy(kind), *planner, options);
    std::map<int, double> exits;
    const std::int64_t t0 = 1640995200;
    for (int i = 0; i < 20; ++i) {
      const int ticket =
          run.Server().Place(Position(TradeServer::Op::kBuy, 1.10000, 1.09500, t0 + i));
      exits[ticket] = 1.10600 + 0.00010 * i;
    }
    const Levels levels = FixedLevels(&exits);
    for (int tick = 0; tick < 10; ++tick) run.Tick(1.10100, 1.10112, t0 + 100 + 10 * tick, levels);
    int withExit = 0;
    for (const auto& [ticket, level] : exits) {
      withExit += std::fabs(run.Server().Find(ticket)->takeProfit - level) < 1e-9 ? 1 : 0;
    }
    EXPECT_EQ(withExit, faulty ? 16 : 20) << (faulty ? FaultName(Fault::kNewest16) : "planner");
  }
}

// A buy whose stop loss trails above its exit level (and a sell below it): the stop stays where
// it is, whatever the level does.
TEST(PlannerScenario, AStopNeverMovesAgainstThePosition) {
  for (const bool faulty : {false, true}) {
    const SymbolKind kind = KindNamed("fx5");
    RunOptions options;
    options.quoteMovesBetweenRequests = false;
    std::unique_ptr<Planner> planner =
        faulty ? WithFault(Fault::kLowersStops) : std::unique_ptr<Planner>(new RealPlanner);
    Session run(kind, DefaultPolicy(kind), *planner, options);
    const std::int64_t t0 = 1640995200;
    std::map<int, double> exits;
    exits[run.Server().Place(Position(TradeServer::Op::kBuy, 1.10000, 1.10200, t0))] = 1.10100;
    exits[run.Server().Place(Position(TradeServer::Op::kSell, 1.10900, 1.10700, t0))] = 1.10800;
    for (int tick = 0; tick < 5; ++tick) {
      run.Tick(1.10500, 1.10512, t0 + 60 + 10 * tick, FixedLevels(&exits));
    }
    if (faulty) {
      EXPECT_GT(run.Result().stopsAgainst, 0) << FaultName(Fault::kLowersStops);
    } else {
      EXPECT_EQ(run.Result().stopsAgainst, 0);
      EXPECT_EQ(run.Result().requests, 0);
    }
  }
}

// Two buys whose stop losses trail as close to the market as the stop level allows, while the
// market falls between the requests of a tick: each request is decided on the quote it goes out
// on, and none is rejected.
TEST(PlannerScenario, EachRequestIsDecidedOnAFreshQuote) {
  for (const bool faulty : {false, true}) {
    const SymbolKind kind = KindNamed("fx5");
    RunOptions options;
    options.quoteMovesBetweenRequests = false;
    options.stepBetweenRequests = -0.00003;
    std::unique_ptr<Planner> planner =
        faulty ? WithFault(Fault::kStaleQuote) : std::unique_ptr<Planner>(new RealPlanner);
    Session run(kind, DefaultPolicy(kind), *planner, options);
    const std::int64_t t0 = 1640995200;
    std::map<int, double> exits;
    exits[run.Server().Place(Position(TradeServer::Op::kBuy, 1.10000, 1.09700, t0))] = 1.10490;
    exits[run.Server().Place(Position(TradeServer::Op::kBuy, 1.10010, 1.09710, t0 + 1))] = 1.10490;
    run.Tick(1.10500, 1.10512, t0 + 60, FixedLevels(&exits));
    if (faulty) {
      EXPECT_GT(run.Result().invalidRejects, 0) << FaultName(Fault::kStaleQuote);
    } else {
      EXPECT_EQ(run.Result().invalidRejects, 0);
      EXPECT_EQ(run.Result().requests, 2);
    }
  }
}

// A busy server: while every request fails, the back-off doubles; once requests go through
// again, the missing stop loss is set within the longest back-off, not an hour later.
TEST(PlannerScenario, ATransientErrorDelaysAnExitByTheBackOffOnly) {
  for (const bool faulty : {false, true}) {
    const SymbolKind kind = KindNamed("fx5");
    RunOptions options;
    options.quoteMovesBetweenRequests = false;
    const std::int64_t t0 = 1640995200 + 60;
    options.behaviour.transientRate = 1.0;
    options.behaviour.transientUntil = t0 + 300;
    std::unique_ptr<Planner> planner =
        faulty ? WithFault(Fault::kPausesUntilNextBar) : std::unique_ptr<Planner>(new RealPlanner);
    Session run(kind, DefaultPolicy(kind), *planner, options);
    const int ticket = run.Server().Place(Position(TradeServer::Op::kBuy, 1.10000, 0.0, t0));
    std::map<int, double> exits;
    const Levels levels = FixedLevels(&exits);
    std::int64_t protectedAt = -1;
    for (std::int64_t t = t0; t < t0 + 7200 && protectedAt < 0; t += 10) {
      run.Tick(1.10100, 1.10112, t, levels);
      if (run.Server().Find(ticket)->stopLoss != 0.0) protectedAt = t;
    }
    const std::int64_t lateBy = protectedAt - (t0 + 300);
    if (faulty) {
      EXPECT_GT(lateBy, 3000) << FaultName(Fault::kPausesUntilNextBar);
    } else {
      EXPECT_GE(protectedAt, t0 + 300);
      EXPECT_LE(lateBy, Defaults::kRetryMaxSeconds + 10);
      EXPECT_EQ(run.Server().Find(ticket)->stopLoss, 1.09700);
    }
  }
}

// Two buys past their protective stop without any stop loss on a FIFO account: both are closed,
// the older first.
TEST(PlannerScenario, ClosesOldestFirstOnAFifoAccount) {
  for (const bool faulty : {false, true}) {
    const SymbolKind kind = KindNamed("fifo");
    RunOptions options;
    options.quoteMovesBetweenRequests = false;
    std::unique_ptr<Planner> planner =
        faulty ? WithFault(Fault::kIgnoresFifo) : std::unique_ptr<Planner>(new RealPlanner);
    Session run(kind, DefaultPolicy(kind), *planner, options);
    const std::int64_t t0 = 1640995200;
    const int older = run.Server().Place(Position(TradeServer::Op::kBuy, 1.10000, 0.0, t0));
    const int newer = run.Server().Place(Position(TradeServer::Op::kBuy, 1.10050, 0.0, t0 + 60));
    std::map<int, double> exits;
    run.Tick(1.09500, 1.09512, t0 + 120, FixedLevels(&exits));
    const int fifoRejects = run.Result().rejects.count(150) ? run.Result().rejects.at(150) : 0;
    if (faulty) {
      EXPECT_GT(fifoRejects, 0) << FaultName(Fault::kIgnoresFifo);
    } else {
      EXPECT_EQ(fifoRejects, 0);
      EXPECT_TRUE(run.Server().Find(older)->closed);
      EXPECT_TRUE(run.Server().Find(newer)->closed);
      EXPECT_LE(run.Server().Find(older)->closeTime, run.Server().Find(newer)->closeTime);
    }
  }
}

}  // namespace
}  // namespace TradingTest
