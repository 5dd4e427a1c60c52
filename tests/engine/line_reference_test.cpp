// What mode 0 stores, against the averages recomputed naively from their definitions over random
// walks with flat and strictly rising stretches: window means, weighted means, the smoothed and
// exponential recurrences from the oldest bar and Wilder's RSI.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "line_fixtures.h"

namespace EngineTest {
namespace {

constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();  // a shift with no value

// Worst difference between what was stored and what the definition gives, with its shift.
struct Check {
  std::string name;
  double worst = 0;
  int at = -1;
  void Compare(int shift, double stored, double expected) {
    const double diff =
        std::isnan(expected) ? (std::isnan(stored) ? 0.0 : INFINITY) : std::fabs(stored - expected);
    if (!(diff <= worst)) {
      worst = diff;
      at = shift;
    }
  }
};

void ExpectClose(const Check& c, double tolerance) {
  EXPECT_LE(c.worst, tolerance) << c.name << " worst at shift " << c.at;
}

struct Naive {
  const std::vector<RateInfo>& rates;
  int code;
  int n() const { return static_cast<int>(rates.size()); }
  double price(int shift) const { return PriceAt(rates, shift, code); }

  // Stored shifts 0..299: the mean of the P prices from each shift back; 0.0 where the window
  // would reach past the oldest bar.
  std::vector<double> Simple(int p) const {
    std::vector<double> out(kRow, kUnset);
    for (int s = 0; s < std::min(n(), kRow); ++s) {
      if (s + p > n()) {
        out[s] = p > 1 ? 0.0 : kUnset;
        continue;
      }
      double sum = 0;
      for (int j = 0; j < p; ++j) sum += price(s + j);
      out[s] = sum / p;
    }
    return out;
  }

  // Weights P for the newest price of the window down to 1 for the oldest.
  std::vector<double> LinearWeighted(int p) const {
    std::vector<double> out(kRow, kUnset);
    for (int s = 0; s < std::min(n(), kRow); ++s) {
      if (s + p > n()) {
        out[s] = p > 1 ? 0.0 : kUnset;
        continue;
      }
      double total = 0, weights = 0;
      for (int j = 0; j < p; ++j) {
        total += (p - j) * price(s + j);
        weights += p - j;
      }
      out[s] = total / weights;
    }
    return out;
  }

  // The mean of the P oldest prices at shift n - P (its older slots 0.0), then
  // value(s) = (price(s) + (P - 1) value(s + 1)) / P. A seed beyond the stored shifts is carried
  // to shift 299 as it is.
  std::vector<double> Smoothed(int p) const {
    std::vector<double> out(kRow, kUnset);
    const int seed = n() - p;
    double mean = 0;
    for (int j = 0; j < p; ++j) mean += price(n() - 1 - j);
    mean /= p;
    const int anchor = std::min(seed, kRow - 1);
    for (int s = anchor + 1; s < std::min(n(), kRow); ++s) out[s] = 0.0;
    out[anchor] = mean;
    for (int s = anchor - 1; s >= 0; --s) out[s] = (price(s) + (p - 1) * out[s + 1]) / p;
    return out;
  }

  // Seeded with the oldest price; a history longer than 300 bars starts from shift 299 holding
  // `held` (a fresh block's 0.0).
  std::vector<double> Exponential(int p, double held) const {
    std::vector<double> out(kRow, kUnset);
    const double alpha = 2.0 / (p + 1);
    const int anchor = std::min(n() - 1, kRow - 1);
    out[anchor] = n() <= kRow ? price(n() - 1) : held;
    for (int s = anchor - 1; s >= 0; --s) out[s] = alpha * price(s) + (1 - alpha) * out[s + 1];
    return out;
  }

  // Wilder's averages: the seed at shift n - P - 1 is the plain mean of the P oldest gains and
  // losses (carried to shift 299 when it lies beyond), then avg(s) = (x(s) + (P - 1) avg(s + 1)) /
  // P; RSI = 100 - 100 / (1 + gain / loss), 0 without losses. The P oldest shifts have an RSI of 0.
  void Rsi(int p, std::vector<double>& gain, std::vector<double>& loss,
           std::vector<double>& rsi) const {
    gain.assign(kRow, kUnset);
    loss.assign(kRow, kUnset);
    rsi.assign(kRow, kUnset);
    const int seed = n() - p - 1;
    double g = 0, l = 0;
    for (int s = seed; s <= n() - 2; ++s) {
      const double change = price(s) - price(s + 1);
      g += std::max(change, 0.0);
      l += std::max(-change, 0.0);
    }
    g /= p;
    l /= p;
    const auto value = [](double up, double down) {
      return down == 0 ? 0.0 : 100 - 100 / (1 + up / down);
    };
    const int anchor = std::min(seed, kRow - 1);
    for (int s = seed + 1; s < std::min(n(), kRow); ++s) rsi[s] = 0.0;
    for (int s = anchor; s >= 0; --s) {
      if (s < anchor) {
        const double change = price(s) - price(s + 1);
        g = (std::max(change, 0.0) + (p - 1) * g) / p;
        l = (std::max(-change, 0.0) + (p - 1) * l) / p;
      }
      gain[s] = g;
      loss[s] = l;
      rsi[s] = value(g, l);
    }
  }
};

struct History {
  int bars;
  int period;
  int code;
  unsigned seed;
};

std::string Describe(const History& s) {
  std::ostringstream out;
  out << s.bars << " bars, period " << s.period << ", price " << s.code << ", seed " << s.seed;
  return out.str();
}

const History kSetups[] = {
    {40, 1, Price::kClose, 1},   {40, 2, Price::kTypical, 2},  {150, 5, Price::kWeighted, 3},
    {150, 14, Price::kClose, 4}, {299, 30, Price::kMedian, 5}, {301, 14, Price::kClose, 6},
    {320, 5, Price::kOpen, 7},   {700, 14, Price::kClose, 8},  {700, 30, Price::kTypical, 9},
    {1500, 2, Price::kLow, 10},  {60, 59, Price::kHigh, 11},
};

TEST(LineReference, WindowedMeansMatchTheirDefinitions) {
  for (const History& s : kSetups) {
    Blocks b = Mode0Blocks(MixedWalk(s.bars, s.seed));
    SetLine(b, 0, s.period, Method::kSimple, s.code);
    SetLine(b, 1, s.period, Method::kLinearWeighted, s.code);
    b.Run(0);
    const Naive naive{b.rates, s.code};
    const std::vector<double> simple = naive.Simple(s.period);
    const std::vector<double> weighted = naive.LinearWeighted(s.period);
    Check cs{"simple, " + Describe(s)}, cw{"linear-weighted, " + Describe(s)};
    for (int i = 0; i < std::min(s.bars, kRow); ++i) {
      cs.Compare(i, b.lineBuffers[i], simple[i]);
      cw.Compare(i, b.lineBuffers[kRow + i], weighted[i]);
    }
    ExpectClose(cs, 1e-10);
    ExpectClose(cw, 1e-10);
  }
}

TEST(LineReference, RecurrencesMatchTheirDefinitions) {
  for (const History& s : kSetups) {
    Blocks b = Mode0Blocks(MixedWalk(s.bars, s.seed));
    SetLine(b, 0, s.period, Method::kSmoothed, s.code);
    SetLine(b, 1, s.period, Method::kExponential, s.code);
    b.Run(0);
    const Naive naive{b.rates, s.code};
    const std::vector<double> smoothed = naive.Smoothed(s.period);
    const std::vector<double> exponential = naive.Exponential(s.period, 0.0);
    Check cs{"smoothed, " + Describe(s)}, ce{"exponential, " + Describe(s)};
    for (int i = 0; i < std::min(s.bars, kRow); ++i) {
      cs.Compare(i, b.lineBuffers[i], smoothed[i]);
      if (!std::isnan(exponential[i])) ce.Compare(i, b.lineBuffers[kRow + i], exponential[i]);
    }
    ExpectClose(cs, 1e-10);
    ExpectClose(ce, 1e-10);
  }
}

TEST(LineReference, RsiMatchesWildersDefinition) {
  for (const History& s : kSetups) {
    Blocks b = Mode0Blocks(MixedWalk(s.bars, s.seed));
    SetRsi(b, 0, s.period, s.code, 30);
    SetRsi(b, 1, s.period + 3, Price::kClose, 25);
    b.Run(0);
    for (int r = 0; r < 2; ++r) {
      const int p = r == 0 ? s.period : s.period + 3;
      if (p >= s.bars) continue;  // not computed
      const Naive naive{b.rates, r == 0 ? s.code : Price::kClose};
      std::vector<double> gain, loss, rsi;
      naive.Rsi(p, gain, loss, rsi);
      const std::string what = "line " + std::to_string(r) + ", " + Describe(s);
      Check cg{"gain, " + what}, cl{"loss, " + what}, cr{"rsi, " + what};
      for (int i = 0; i < std::min(s.bars, kRow); ++i) {
        if (!std::isnan(gain[i])) {
          cg.Compare(i, b.rsiGainBuffers[r * kRow + i], gain[i]);
          cl.Compare(i, b.rsiLossBuffers[r * kRow + i], loss[i]);
        }
        cr.Compare(i, b.rsiBuffers[r * kRow + i], rsi[i]);
      }
      ExpectClose(cg, 1e-13);
      ExpectClose(cl, 1e-13);
      ExpectClose(cr, 1e-8);
    }
  }
}

}  // namespace
}  // namespace EngineTest
