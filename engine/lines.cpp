// The moving-average lines of mode 0: applied prices, the four averaging methods and the per-call
// update of both lines with their band levels.
//
// Every method recomputes only the newest values of a line whose older values are still valid
// from earlier passes; the start hint `last` says how far back that is. The order of the
// floating-point operations is part of the result, so every expression keeps the order written
// here.

#include "engine/lines.h"

#include <algorithm>
#include <cstdint>

#include "engine/line_shift.h"

namespace Engine {

namespace {

using Index = std::int64_t;  // shift arithmetic that an int could overflow (huge periods, hints)

constexpr Index kStored = Layout::kLineLength;  // shifts 0..299 are stored

struct Source {
  const RateInfo* rates;
  int rateCount;
  int priceCode;

  double operator()(Index shift) const {
    // Shifts beyond the int range read the oldest bar, as every shift past it does.
    const Index clamped = std::min<Index>(shift, rateCount);
    return AppliedPrice(rates, rateCount, static_cast<int>(clamped), priceCode);
  }
};

// Clears the shifts whose window would reach past the oldest bar: rateCount - j for j = 1 to P - 1.
void ClearTail(double* line, int rateCount, int period) {
  // Only the stored shifts are touched: rateCount - j < 300, that is j > rateCount - 300.
  const Index first = std::max<Index>(1, Index{rateCount} - kStored + 1);
  for (Index j = first; j <= Index{period} - 1; ++j) {
    const Index shift = Index{rateCount} - j;
    if (shift >= 0 && shift < kStored) line[shift] = 0.0;
  }
}

void Simple(double* line, int period, const Source& price, Index d, int last, int rateCount) {
  const Index p = period;
  double sum = 0.0;
  Index i = std::max(d - 1, p);
  if (p > 1) {
    for (Index n = 0; n < p - 1; ++n) {
      sum = AddFirst(sum, price(i));
      i -= 1;
    }
  }
  while (i >= 0) {
    sum = AddFirst(sum, price(i));
    if (i < kStored) line[i] = sum / period;
    sum -= price(i + p - 1);
    i -= 1;
  }
  if (last < 1 && p > 1) ClearTail(line, rateCount, period);
}

void Exponential(double* line, int period, const Source& price, Index d, int last, int rateCount) {
  // 2.0 / (P + 1) with P + 1 taken exactly (P + 1 overflows an int at the largest period).
  const double alpha = 2.0 / (static_cast<double>(period) + 1.0);
  const Index fullStart = Index{rateCount} - 2;
  Index i = last <= 2 ? fullStart : d - 1;
  // Shifts whose older neighbour is not stored (i + 1 >= 300) compute nothing.
  i = std::min(i, kStored - 2);
  for (; i >= 0; --i) {
    if (i == fullStart) line[i + 1] = price(i + 1);
    line[i] = AddFirst(alpha * price(i), (1 - alpha) * line[i + 1]);
  }
}

void Smoothed(double* line, int period, const Source& price, Index d) {
  const Index p = period;
  double sum = 0.0;
  const Index seed = Index{price.rateCount} - p;
  Index i = std::min(seed, d);
  if (i < 0) return;
  // A pass that starts among the unstored shifts without reaching its seed would carry a sum it
  // never computed: it starts from the seed instead, as a computation from the oldest bar does.
  if (i >= kStored - 1 && i != seed) i = seed;
  const double older = static_cast<double>(period - 1);
  while (i >= 0) {
    if (i == seed) {
      for (Index j = 0; j < p; ++j) {
        sum = AddFirst(sum, price(i + j));
        if (i + j < kStored) line[i + j] = 0.0;
      }
    } else if (i + 1 < kStored) {
      // The older neighbour's term first: where both are NaN, its NaN is the one kept.
      sum = AddFirst(older * line[i + 1], price(i));
    }
    if (i < kStored) line[i] = sum / period;
    // From the seed down to shift 300 the sum is only carried and nothing is stored.
    if (i > kStored) i = kStored;
    i -= 1;
  }
}

void LinearWeighted(double* line, int period, const Source& price, Index d, int last,
                    int rateCount) {
  const Index p = period;
  // The weight total P(P + 1) / 2 is kept in 64 bits: an int would wrap from P = 65536 on.
  std::int64_t wsum = 0;
  double wtotal = 0.0;
  double sum = 0.0;
  Index i = std::max(d - 1, p);
  for (Index w = 1; w <= p; ++w) {
    const double value = price(i);
    wsum += w;
    wtotal = AddFirst(wtotal, static_cast<double>(w) * value);
    sum = AddFirst(sum, value);
    i -= 1;
  }
  i += 1;
  const double weights = static_cast<double>(wsum);
  for (;;) {
    if (i < kStored) line[i] = Divide(wtotal, weights);
    if (i == 0) break;
    i -= 1;
    const double pnew = price(i);
    // The running total first: where both are NaN, its NaN is the one kept.
    wtotal = AddFirst(wtotal, period * pnew) - sum;
    sum = AddFirst(sum - price(i + p), pnew);
  }
  if (last < 1 && p > 1) ClearTail(line, rateCount, period);
}

}  // namespace

double AppliedPrice(const RateInfo* rates, int rateCount, int shift, int priceCode) {
  if (priceCode < Price::kClose || priceCode > Price::kWeighted) return 0.0;
  if (rates == nullptr || rateCount <= 0) return 0.0;  // no bar to read
  // Shifts past the oldest bar read the oldest bar; a negative shift (never asked for) the newest.
  const int s = shift < 0 ? 0 : (shift > rateCount - 1 ? rateCount - 1 : shift);
  const RateInfo& bar = rates[rateCount - 1 - s];
  switch (priceCode) {
    case Price::kClose:
      return bar.close;
    case Price::kOpen:
      return bar.open;
    case Price::kHigh:
      return bar.high;
    case Price::kLow:
      return bar.low;
    case Price::kMedian:
      return AddFirst(bar.high, bar.low) * 0.5;
    case Price::kTypical:
      return AddFirst(AddFirst(bar.low, bar.high), bar.close) / 3.0;
    default:  // Price::kWeighted
      return AddFirst(AddFirst(bar.low, bar.high), 2 * bar.close) * 0.25;
  }
}

void ComputeLine(double* lineBuffers, int k, int period, int method, int priceCode,
                 const RateInfo* rates, int rateCount, int last) {
  // The caller gives a period of at least 1 and a history longer than it; anything else has no
  // window to average and is left alone, as is a row outside the block.
  if (period < 1 || rateCount <= period || k < 0 || k >= Layout::kLineCount) return;
  if (last < 0) last = 0;
  double* const line = lineBuffers + std::ptrdiff_t{k} * Layout::kLineLength;
  const Source price{rates, rateCount, priceCode};
  const Index d = Index{rateCount} - last;
  switch (method) {
    case Method::kSimple:
      Simple(line, period, price, d, last, rateCount);
      break;
    case Method::kExponential:
      Exponential(line, period, price, d, last, rateCount);
      break;
    case Method::kSmoothed:
      Smoothed(line, period, price, d);
      break;
    case Method::kLinearWeighted:
      LinearWeighted(line, period, price, d, last, rateCount);
      break;
    default:
      break;
  }
}

void UpdateLines(const Call& call) {
  struct LineRows {
    int period, method, price, lowerDistance, upperDistance, marker;
  };
  static constexpr LineRows kLines[Layout::kLineCount] = {
      {Replicated::kLine0Period, Replicated::kLine0Method, Replicated::kLine0Price,
       Plain::kLine0LowerDistance, Plain::kLine0UpperDistance, State::kLineMarker0},
      {Replicated::kLine1Period, Replicated::kLine1Method, Replicated::kLine1Price,
       Plain::kLine1LowerDistance, Plain::kLine1UpperDistance, State::kLineMarker1},
  };
  constexpr int kLine1DefaultPeriod = 8;

  const int rateCount = call.rateCount;
  for (int k = 0; k < Layout::kLineCount; ++k) {
    const LineRows& rows = kLines[k];
    int period = call.Replicated(rows.period);
    // Period 0 switches line 0 off and gives line 1 its default period; a negative period
    // switches either line off. A line that is off keeps its values, band levels and marker.
    if (period == 0 && k == 1) period = kLine1DefaultPeriod;
    if (period <= 0) continue;
    const int method = call.Replicated(rows.method);
    const int priceCode = call.Replicated(rows.price);

    double* const band = call.bandLevels + 2 * k;
    band[0] = 0.0;
    band[1] = 0.0;

    int& marker = call.engineState[rows.marker];
    double* const line = call.lineBuffers + std::ptrdiff_t{k} * Layout::kLineLength;
    const std::int64_t newBars = std::int64_t{rateCount} - 2 - marker;
    if (rateCount > period && newBars > 0) ShiftNewest(line, newBars);

    if (rateCount <= period || marker < 0) {
      marker = WrapSub(rateCount, 2);
      continue;
    }
    const int last = marker > 0 ? marker - 1 : 0;
    ComputeLine(call.lineBuffers, k, period, method, priceCode, call.rates, rateCount, last);

    // A NaN or a value of 0 or less at shift 1 gives no band levels.
    const double base = line[1];
    if (base > 0.0) {
      const int lower = call.Plain(rows.lowerDistance);
      const int upper = call.Plain(rows.upperDistance);
      if (lower > 0) band[0] = base - call.Distance(lower);
      if (upper > 0) band[1] = base + call.Distance(upper);
    }
    marker = WrapSub(rateCount, 2);
  }
}

}  // namespace Engine
