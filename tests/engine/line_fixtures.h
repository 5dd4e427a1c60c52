// Small helpers shared by the tests of the moving-average and RSI lines: histories built from
// given closes, mode-0 blocks with the lines configured, and reads of one stored row.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "blocks.h"
#include "engine/layout.h"
#include "engine_parts.h"

namespace EngineTest {

constexpr int kRow = Layout::kLineLength;

// Bars whose open, low, high and close all equal the given closes (oldest first).
inline std::vector<RateInfo> FlatBars(const std::vector<double>& closes) {
  std::vector<RateInfo> bars;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const double c = closes[i];
    bars.push_back(RateInfo{static_cast<std::int32_t>(1700000000 + 60 * i), c, c, c, c, 1.0});
  }
  return bars;
}

// A random walk on a 0.00001 grid with flat stretches (close unchanged, high = low = close) and
// strictly rising stretches, oldest first.
inline std::vector<RateInfo> MixedWalk(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> step(-25, 25), up(1, 15), wick(0, 12), kind(0, 5), len(3, 25);
  std::vector<RateInfo> bars;
  int close = 120000;
  int stretch = 0, stretchKind = 0;
  for (int i = 0; i < count; ++i) {
    if (stretch == 0) {
      stretchKind = kind(random);  // 0 flat, 1 rising, else a plain walk
      stretch = len(random);
    }
    --stretch;
    const int open = close;
    int high, low;
    if (stretchKind == 0) {
      high = low = close;
    } else {
      close += stretchKind == 1 ? up(random) : step(random);
      high = std::max(open, close) + wick(random);
      low = std::min(open, close) - wick(random);
    }
    bars.push_back(
        RateInfo{1700000000 + 60 * i, open * 1e-5, low * 1e-5, high * 1e-5, close * 1e-5, 1.0});
  }
  return bars;
}

// Mode-0 blocks over `rates` with every line switched off (line 1 has period -1) and a symbol row
// with distanceScale 10 and pointSize 0.00001.
inline Blocks Mode0Blocks(std::vector<RateInfo> rates) {
  Blocks b;
  b.rates = std::move(rates);
  b.SetReplicated(Replicated::kLine1Period, -1);
  b.SymbolInt(SymbolInts::kDistanceScale) = 10;
  b.SymbolReal(SymbolReals::kPointSize) = 0.00001;
  return b;
}

inline void SetLine(Blocks& b, int k, int period, int method, int price) {
  b.SetReplicated(k == 0 ? Replicated::kLine0Period : Replicated::kLine1Period, period);
  b.SetReplicated(k == 0 ? Replicated::kLine0Method : Replicated::kLine1Method, method);
  b.SetReplicated(k == 0 ? Replicated::kLine0Price : Replicated::kLine1Price, price);
}

inline void SetRsi(Blocks& b, int r, int period, int price, int threshold) {
  b.SetReplicated(r == 0 ? Replicated::kRsi0Period : Replicated::kRsi1Period, period);
  b.SetReplicated(r == 0 ? Replicated::kRsi0Price : Replicated::kRsi1Price, price);
  b.SetPlain(r == 0 ? Plain::kRsi0Threshold : Plain::kRsi1Threshold, threshold);
}

// Row `k` of a 2 x 300 block.
inline std::vector<double> RowOf(const std::array<double, Layout::kLineBlockSize>& block, int k) {
  return std::vector<double>(block.begin() + k * kRow, block.begin() + (k + 1) * kRow);
}

// The price of the bar at `shift` by price code, read independently of the engine.
inline double PriceAt(const std::vector<RateInfo>& rates, int shift, int code = Price::kClose) {
  const int n = static_cast<int>(rates.size());
  const RateInfo& bar = rates[n - 1 - std::min(shift, n - 1)];
  switch (code) {
    case Price::kClose:
      return bar.close;
    case Price::kOpen:
      return bar.open;
    case Price::kHigh:
      return bar.high;
    case Price::kLow:
      return bar.low;
    case Price::kMedian:
      return (bar.high + bar.low) / 2;
    case Price::kTypical:
      return (bar.high + bar.low + bar.close) / 3;
    case Price::kWeighted:
      return (bar.high + bar.low + bar.close + bar.close) / 4;
    default:
      return 0.0;
  }
}

}  // namespace EngineTest
