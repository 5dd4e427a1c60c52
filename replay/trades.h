// The replay's orders as a list, and the figures people look at first. All in points: the replay
// has no spread, slippage, commission or money management.
#pragma once

#include <ostream>
#include <vector>

#include "number_format.h"
#include "simulate.h"

namespace Replay {

struct TradeStats {
  int opened = 0;
  int closed = 0;
  int stillOpen = 0;
  int atExitLevel = 0;
  int atStop = 0;
  int won = 0;   // closed with more than 0 points
  int lost = 0;  // closed with less than 0 points
  double net = 0.0;
  double grossWin = 0.0;
  double grossLoss = 0.0;  // the sum of the losses, as a positive number
  // The deepest fall of the running net from its highest value before, taking the closed orders in
  // the order they closed (the running net starts at 0).
  double largestDrawdown = 0.0;

  double WinRate() const;      // percent of the closed orders; 0 without any
  double AverageWin() const;   // 0 without a win
  double AverageLoss() const;  // negative; 0 without a loss
  // grossWin / grossLoss: infinite with wins and no loss, NaN with neither.
  double ProfitFactor() const;
};

TradeStats ComputeTradeStats(const std::vector<Trade>& trades, double pointSize);

// One line per order: id, side, open time and price, close time, price and reason, points. An
// order still open at the end has reason "open" and empty close and points cells.
void WriteTradesCsv(std::ostream& out, const std::vector<Trade>& trades, double pointSize,
                    const NumberFormat& format);

}  // namespace Replay
