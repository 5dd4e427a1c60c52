// The moving-average lines of mode 0: the method of each line, and the per-call update of both
// lines with their band levels and processed-bar markers.
//
// Every method recomputes only the newest values of a line whose older values are still valid
// from earlier passes; the start hint `last` says how far back that is. The order of the
// floating-point operations is part of the result, so every expression keeps the order written.

#include "engine/lines.h"

#include <cstdint>

#include "engine/ema.h"
#include "engine/line_storage.h"
#include "engine/lwma.h"
#include "engine/sma.h"
#include "engine/smma.h"

namespace Engine {

void ComputeLine(double* lineBuffers, int k, int period, int method, int priceCode,
                 const RateInfo* rates, int rateCount, int last) {
  // The caller gives a period of at least 1 and a history longer than it; anything else has no
  // window to average and is left alone, as is a row outside the block.
  if (period < 1 || rateCount <= period || k < 0 || k >= Layout::kLineCount) return;
  if (last < 0) last = 0;
  double* const line = lineBuffers + std::ptrdiff_t{k} * Layout::kLineLength;
  const Index d = Index{rateCount} - last;
  switch (method) {
    case Method::kSimple:
      SimpleLine(line, period, rates, rateCount, priceCode, d, last);
      break;
    case Method::kExponential:
      ExponentialLine(line, period, rates, rateCount, priceCode, d, last);
      break;
    case Method::kSmoothed:
      SmoothedLine(line, period, rates, rateCount, priceCode, d);
      break;
    case Method::kLinearWeighted:
      LinearWeightedLine(line, period, rates, rateCount, priceCode, d, last);
      break;
    default:
      break;
  }
}

void UpdateLines(Call& call) {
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

  const int rateCount = call.RateCount();
  for (int k = 0; k < Layout::kLineCount; ++k) {
    const LineRows& rows = kLines[k];
    int period = call.Replicated(rows.period);
    // Period 0 switches line 0 off and gives line 1 its default period; a negative period
    // switches either line off. A line that is off keeps its values, band levels and marker.
    if (period == 0 && k == 1) period = kLine1DefaultPeriod;
    if (period <= 0) continue;
    const int method = call.Replicated(rows.method);
    const int priceCode = call.Replicated(rows.price);

    double* const band = call.BandLevels() + 2 * k;
    band[0] = 0.0;
    band[1] = 0.0;

    int& marker = call.Marker(rows.marker);
    double* const line = call.LineRow(k);
    const std::int64_t newBars = std::int64_t{rateCount} - 2 - marker;
    if (rateCount > period && newBars > 0) ShiftNewest(line, newBars);

    if (rateCount <= period || marker < 0) {
      marker = WrapSub(rateCount, 2);
      continue;
    }
    const int last = marker > 0 ? marker - 1 : 0;
    ComputeLine(call.LineBuffers(), k, period, method, priceCode, call.Rates(), rateCount, last);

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
