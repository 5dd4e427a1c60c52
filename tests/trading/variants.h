// Planners with faults, for showing that the tests catch them: the sample expert advisor's trading
// as it was before the planner (its MQL4 logic, request by request), and VrPlanTrades with one
// fault each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace TradingTest {

// The sample's trading functions as they were (OwnPending, PlacePending, MoveExit and the order
// loop of OnTick): a limit order at the mode-2 price normalised to Digits, moved whenever it
// differs by a point; the exit level set as take profit while the market is short of it and as
// stop loss once past it; at most 16 positions, newest first; every request of a tick decided on
// the quote of its start; after any failure no request until the next bar.
class SampleAsShipped : public Planner {
 public:
  int Plan(const double* orders, int count, const double* market, const double* policy, int* state,
           double* request) override;

 private:
  void Build(const double* orders, int count, const double* market, const double* policy);
  std::vector<std::vector<double>> m_queue;  // the tick's requests, in order
  double m_tickTime = -1.0;
  std::int64_t m_pausedBar = -1;
  bool m_awaiting = false;
};

// The faults, each in a variant of VrPlanTrades.
enum class Fault {
  kPilesUp,             // places a pending order while the side's position is open
  kNoStopOnSend,        // pending orders without their protective stop loss
  kLowersStops,         // moves a stop loss to the exit level even against the position
  kNewest16,            // sees only the 16 newest orders
  kModifiesEveryPoint,  // a modification threshold of one point
  kKeepsStalePending,   // leaves a pending order without a price in place
  kPausesUntilNextBar,  // every failure alike: no request until the next bar, then again
  kRawLots,             // the policy's lots unchecked against the volume rules
  kStaleQuote,          // every request of a tick decided on the quote of its start
  kNoFloatingStop,      // a MODE_STOPLEVEL of 0 taken as no limit
  kIgnoresHedging,      // both sides at once on an account without hedging
  kIgnoresFifo,         // closes without regard to the FIFO rule
  kDigitsNotTicks,      // prices rounded to Digits instead of the tick size
};

std::string FaultName(Fault fault);
std::unique_ptr<Planner> WithFault(Fault fault);

}  // namespace TradingTest
