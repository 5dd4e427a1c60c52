// The RSI lines of mode 0 (Wilder smoothing of gains and losses) and the RSI price levels derived
// from them.
//
// As with the moving-average lines, a pass recomputes only the newest shifts; the stored averages
// at the older neighbour carry the smoothing from call to call. The order of the floating-point
// operations is part of the result.

#include <algorithm>
#include <cstdint>

#include "engine/line_shift.h"
#include "engine/lines.h"

namespace Engine {

namespace {

using Index = std::int64_t;  // shift arithmetic that an int could overflow

constexpr Index kStored = Layout::kLineLength;

struct RsiRows {
  int period, price, threshold, marker;
};

constexpr RsiRows kRsiLines[Layout::kLineCount] = {
    {Replicated::kRsi0Period, Replicated::kRsi0Price, Plain::kRsi0Threshold, State::kRsiMarker0},
    {Replicated::kRsi1Period, Replicated::kRsi1Price, Plain::kRsi1Threshold, State::kRsiMarker1},
};

// 100 - 100 / (1 + RS); an average loss of 0 gives 0.0 rather than a division.
double RsiValue(double avgGain, double avgLoss) {
  if (avgLoss == 0) return 0.0;
  return 100 - Divide(100, avgGain / avgLoss + 1);
}

}  // namespace

void UpdateRsi(const Call& call) {
  const int rateCount = call.rateCount;
  for (int r = 0; r < Layout::kLineCount; ++r) {
    const RsiRows& rows = kRsiLines[r];
    const int period = call.Replicated(rows.period);
    // Period 0, and any negative period, switches the line off: nothing of it changes.
    if (period <= 0) continue;
    const int priceCode = call.Replicated(rows.price);
    const int threshold = call.Plain(rows.threshold);
    double* const levels = call.rsiLevels + 2 * r;
    if (threshold <= 0) {
      levels[0] = 0.0;
      levels[1] = 0.0;
      continue;
    }

    const std::ptrdiff_t row = std::ptrdiff_t{r} * Layout::kLineLength;
    double* const rsi = call.rsiBuffers + row;
    double* const loss = call.rsiLossBuffers + row;
    double* const gain = call.rsiGainBuffers + row;
    int& marker = call.engineState[rows.marker];

    const Index newBars = Index{rateCount} - 2 - marker;
    if (newBars > 0) {
      ShiftNewest(gain, newBars);
      ShiftNewest(loss, newBars);
      ShiftNewest(rsi, newBars);
    }
    if (rateCount <= period) {
      marker = WrapSub(rateCount, 2);
      continue;
    }

    const auto price = [&](Index shift) {
      return AppliedPrice(call.rates, rateCount, static_cast<int>(shift), priceCode);
    };
    const Index p = period;
    const double older = static_cast<double>(period - 1);

    const Index seed = Index{rateCount} - p - 1;  // 0 or more: rateCount > period
    Index start = marker < period ? seed : Index{rateCount} - marker - 1;
    // A pass that would start among the unstored shifts has no stored averages to continue from
    // (it would carry averages it never computed): it runs as a first pass from the seed.
    bool firstPass = marker < 1;
    if (start >= kStored - 1 && start != seed) {
      start = seed;
      firstPass = true;
    }
    if (firstPass) {
      // rsi[rateCount - j] = 0.0 for j = 1 to P, where that shift is stored (j > rateCount - 300).
      for (Index j = std::max<Index>(1, Index{rateCount} - kStored + 1); j <= p; ++j) {
        rsi[Index{rateCount} - j] = 0.0;
      }
    }

    double avgGain = 0.0;
    double avgLoss = 0.0;
    for (Index i = start; i >= 0; --i) {
      if (i == seed) {
        double upSum = 0.0;
        double downSum = 0.0;
        for (Index j = Index{rateCount} - 2; j >= seed; --j) {
          const double d = price(j) - price(j + 1);
          // A fall adds -d to the down sum, as a subtraction: a NaN change keeps its sign.
          if (d > 0) {
            upSum += d;
          } else {
            downSum = downSum - d;
          }
        }
        avgGain = upSum / period;
        avgLoss = downSum / period;
      } else if (i + 1 < kStored) {
        const double d = price(i) - price(i + 1);
        double g = 0.0;
        double l = 0.0;
        if (d > 0) {
          g = d;
        } else {
          l = -d;
        }
        // The older neighbour's term first: where both are NaN, its NaN is the one kept.
        avgGain = AddFirst(older * gain[i + 1], g) / period;
        avgLoss = AddFirst(older * loss[i + 1], l) / period;
      }
      // Where the older neighbour is not stored (i + 1 >= 300) the averages are carried over
      // unchanged and this bar's change is not applied.
      if (i < kStored) {
        gain[i] = avgGain;
        loss[i] = avgLoss;
        rsi[i] = RsiValue(avgGain, avgLoss);
      }
      // Between the seed and shift 300 the averages are only carried: go straight to 299.
      if (i > kStored) i = kStored;
    }

    // The prices of the current bar at which the RSI would stand at 100 - T and at T.
    const double c1 = price(1);
    const double g1 = gain[1];
    const double l1 = loss[1];
    const double q = older;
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

    marker = WrapSub(rateCount, 2);
  }
}

}  // namespace Engine
