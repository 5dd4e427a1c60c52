// The RSI lines of mode 0 and the RSI price levels.
//
// Wilder's RSI: the average gain and the average loss are seeded with the plain means of the P
// oldest changes of the applied price, then smoothed as avg[i] = ((P - 1) * avg[i + 1] + change) /
// P; RSI = 100 - 100 / (1 + avgGain / avgLoss), 0.0 where the average loss is 0. As with the
// moving-average lines, a pass recomputes only the newest shifts; the stored averages at the older
// neighbour carry the smoothing from call to call. The order of the floating-point operations is
// part of the result.

#include "engine/rsi.h"

#include <algorithm>
#include <cstdint>

#include "engine/line_storage.h"
#include "engine/price.h"

namespace Engine {

namespace {

struct RsiRows {
  int period, price, threshold, marker;
};

constexpr RsiRows kRsiLines[Layout::kLineCount] = {
    {Replicated::kRsi0Period, Replicated::kRsi0Price, Plain::kRsi0Threshold, State::kRsiMarker0},
    {Replicated::kRsi1Period, Replicated::kRsi1Price, Plain::kRsi1Threshold, State::kRsiMarker1},
};

// The three stored rows of one RSI line.
struct RsiLine {
  double* rsi;
  double* loss;
  double* gain;
};

struct Averages {
  double gain;
  double loss;
};

// 100 - 100 / (1 + RS); an average loss of 0 gives 0.0 rather than a division.
double RsiValue(double avgGain, double avgLoss) {
  if (avgLoss == 0) return 0.0;
  return 100 - Divide(100, avgGain / avgLoss + 1);
}

// New bars move the newest values of all three rows.
void ShiftLine(const RsiLine& line, Index newBars) {
  if (newBars <= 0) return;
  ShiftNewest(line.gain, newBars);
  ShiftNewest(line.loss, newBars);
  ShiftNewest(line.rsi, newBars);
}

// A first pass clears the RSI values at rateCount - j for j = 1 to P, wherever they are stored.
void ClearFirstPass(double* rsi, int rateCount, Index period) {
  for (Index j = std::max<Index>(1, Index{rateCount} - kStored + 1); j <= period; ++j) {
    rsi[Index{rateCount} - j] = 0.0;
  }
}

// The seed: the plain means of the P changes from the oldest bar forward (shifts rateCount - 2 down
// to `seed`).
template <typename Prices>
Averages SeedAverages(const Prices& price, Index seed, int period) {
  double upSum = 0.0;
  double downSum = 0.0;
  for (Index j = Index{price.RateCount()} - 2; j >= seed; --j) {
    const double d = price(j) - price(j + 1);
    // A fall adds -d to the down sum, as a subtraction: a NaN change keeps its sign.
    if (d > 0) {
      upSum += d;
    } else {
      downSum = downSum - d;
    }
  }
  return {upSum / period, downSum / period};
}

// One step of Wilder's smoothing: the change at shift i applied to the averages of shift i + 1.
Averages SmoothAverages(const Averages& older, double change, double olderWeight, int period) {
  double g = 0.0;
  double l = 0.0;
  if (change > 0) {
    g = change;
  } else {
    l = -change;
  }
  // The older neighbour's term first: where both are NaN, its NaN is the one kept.
  return {AddFirst(olderWeight * older.gain, g) / period,
          AddFirst(olderWeight * older.loss, l) / period};
}

// The smoothing from shift `start` down to 0: the seed where i reaches it, Wilder's step where the
// older neighbour's averages are stored, and the averages carried unchanged where they are not
// (i + 1 >= 300: that bar's change is not applied).
template <typename Prices>
void SmoothLine(const RsiLine& line, const Prices& price, Index start, Index seed, int period) {
  const double older = static_cast<double>(period - 1);
  Averages averages{0.0, 0.0};
  for (Index i = start; i >= 0; --i) {
    if (i == seed) {
      averages = SeedAverages(price, seed, period);
    } else if (i + 1 < kStored) {
      const double d = price(i) - price(i + 1);
      averages = SmoothAverages({line.gain[i + 1], line.loss[i + 1]}, d, older, period);
    }
    if (i < kStored) {
      line.gain[i] = averages.gain;
      line.loss[i] = averages.loss;
      line.rsi[i] = RsiValue(averages.gain, averages.loss);
    }
    // Between the seed and shift 300 the averages are only carried: go straight to 299.
    if (i > kStored) i = kStored;
  }
}

// The prices of the current bar at which the RSI would stand at 100 - T and at T, from the close
// of shift 1 and the averages stored there: [0] the lower, [1] the upper level.
void PriceLevels(double c1, double g1, double l1, int period, int threshold, double* levels) {
  const double q = static_cast<double>(period - 1);
  const double t = threshold;
  const double r1 = Divide(100, 100 - (100 - t)) - 1;  // ratio for an RSI of 100 - T
  const double r2 = Divide(100, 100 - t) - 1;          // ratio for an RSI of T
  const double ratio = Divide(g1, l1);
  const double a = c1 + (r1 - ratio) * (l1 * q);
  const double b = c1 + (r2 - ratio) * (l1 * q);
  const double c = AddFirst(c1 - Divide(g1 * q, r1), l1 * q);
  const double d = AddFirst(c1 - Divide(g1 * q, r2), l1 * q);
  // A NaN candidate loses both comparisons.
  levels[0] = b < d ? b : d;
  levels[1] = c < a ? a : c;
}

void UpdateRsiLine(Call& call, int r) {
  const int rateCount = call.RateCount();
  const RsiRows& rows = kRsiLines[r];
  const int period = call.Replicated(rows.period);
  // Period 0, and any negative period, switches the line off: nothing of it changes.
  if (period <= 0) return;
  double* const levels = call.RsiLevels() + 2 * r;
  const int threshold = call.Plain(rows.threshold);
  if (threshold <= 0) {
    levels[0] = 0.0;
    levels[1] = 0.0;
    return;
  }

  const RsiLine line{call.RsiRow(r), call.RsiLossRow(r), call.RsiGainRow(r)};
  int& marker = call.Marker(rows.marker);
  ShiftLine(line, Index{rateCount} - 2 - marker);
  if (rateCount <= period) {
    marker = WrapSub(rateCount, 2);
    return;
  }

  const Index seed = Index{rateCount} - period - 1;  // 0 or more: rateCount > period
  Index start = marker < period ? seed : Index{rateCount} - marker - 1;
  // A pass that would start among the unstored shifts has no stored averages to continue from
  // (it would carry averages it never computed): it runs as a first pass from the seed.
  bool firstPass = marker < 1;
  if (start >= kStored - 1 && start != seed) {
    start = seed;
    firstPass = true;
  }
  if (firstPass) ClearFirstPass(line.rsi, rateCount, period);
  WithPriceFormula(call.Replicated(rows.price), [&](auto formula) {
    const PriceSeries<decltype(formula)> price(call.Rates(), rateCount);
    SmoothLine(line, price, start, seed, period);
    PriceLevels(price(1), line.gain[1], line.loss[1], period, threshold, levels);
  });
  marker = WrapSub(rateCount, 2);
}

}  // namespace

void UpdateRsi(Call& call) {
  for (int r = 0; r < Layout::kLineCount; ++r) UpdateRsiLine(call, r);
}

}  // namespace Engine
