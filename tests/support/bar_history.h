// The bar history of the tests and the benchmarks: one deterministic random walk.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/rate_info.h"

namespace TestData {

// The bars' times and how far the price moves, in points of 0.00001.
struct HistoryShape {
  std::int32_t firstTime = 1700000000;  // of the oldest bar
  std::int32_t barSeconds = 60;         // from one bar to the next
  int maxMove = 20;                     // from a bar's open to its close, either way
  int maxWick = 15;                     // beyond the open and the close, on either side
};

// `count` bars, oldest first: a walk on the 0.00001 grid of a five-digit quote from 1.10000, each
// bar opening at the last close, its close, high and low drawn within the shape's moves; volumes
// 100, 101, ... The same count, seed and shape give the same bars, and a longer history starts
// with the bars of a shorter one.
std::vector<RateInfo> MakeHistory(int count, unsigned seed = 1, const HistoryShape& shape = {});

// Hourly bars from 2023-01-02 00:00 UTC with moves of up to 100 points and wicks of up to 80: wide
// enough for the signals and exits of a replay.
HistoryShape WideHourly();

}  // namespace TestData
