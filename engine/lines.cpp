// The moving-average lines of mode 0: the method of each code, and the per-call update of both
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

namespace {

struct LineRows {
  int period, method, price, lowerDistance, upperDistance, marker;
};
constexpr LineRows kLines[Layout::kLineCount] = {
    {Replicated::kLine0Period, Replicated::kLine0Method, Replicated::kLine0Price,
     Plain::kLine0LowerDistance, Plain::kLine0UpperDistance, State::kLineMarker0},
    {Replicated::kLine1Period, Replicated::kLine1Method, Replicated::kLine1Price,
     Plain::kLine1LowerDistance, Plain::kLine1UpperDistance, State::kLineMarker1},
};

// The period of line k: period 0 switches line 0 off and gives line 1 its default period; a
// negative period switches either line off (0 returned).
int LinePeriod(const Call& call, int k) {
  const int period = call.Replicated(kLines[k].period);
  if (period == 0 && k == 1) return Default::kLine1Period;
  return period > 0 ? period : 0;
}

// The method of each code, by code: Begin sets the steps of its pass (lines.h, BeginLine).
using BeginMethod = void (*)(LineSteps& steps, int priceCode, Index d, int last);
constexpr BeginMethod kBeginOfMethod[] = {&BeginSimpleLine, &BeginExponentialLine,
                                          &BeginSmoothedLine, &BeginLinearWeightedLine};
static_assert(sizeof(kBeginOfMethod) / sizeof(kBeginOfMethod[0]) == Method::kCount,
              "one Begin per method code of layout.h, in the order of the codes");

}  // namespace

void BeginLine(LineSteps& steps, double* line, int period, int method, int priceCode,
               const RateInfo* rates, int rateCount, int last, Index newBars) {
  steps.top = -1;
  steps.clearTail = false;
  steps.line = line;
  steps.newest = rates + (rateCount - 1);
  steps.oldestShift = rateCount - 1;
  steps.newBars = newBars;
  steps.period = period;
  if (method < 0 || method >= Method::kCount) {
    // No pass: the row moves all the same.
    ShiftNewest(line, newBars);
    return;
  }
  kBeginOfMethod[method](steps, priceCode, Index{rateCount} - last, last);
}

MovingAverageUpdate::MovingAverageUpdate(Call& call) {
  const int rateCount = call.RateCount();
  for (int k = 0; k < Layout::kLineCount; ++k) {
    const LineRows& rows = kLines[k];
    const int period = LinePeriod(call, k);
    // A line that is off keeps its values, band levels and marker.
    if (period == 0) continue;
    double* const band = call.BandLevels() + 2 * k;
    band[0] = 0.0;
    band[1] = 0.0;

    int& marker = call.Marker(rows.marker);
    double* const line = call.LineRow(k);
    const std::int64_t newBars = std::int64_t{rateCount} - 2 - marker;
    if (rateCount <= period || marker < 0) {
      // No values on this call; band levels 0.0.
      if (rateCount > period) ShiftNewest(line, newBars);
      marker = WrapSub(rateCount, 2);
      continue;
    }
    const int last = marker > 0 ? marker - 1 : 0;
    const int method = call.Replicated(rows.method);
    m_lines[k].computing = true;
    m_dividingChain = m_dividingChain || method == Method::kSmoothed;
    BeginLine(m_lines[k].steps, line, period, method, call.Replicated(rows.price), call.Rates(),
              rateCount, last, newBars);
  }
}

void MovingAverageUpdate::Finish(Call& call) {
  for (int k = 0; k < Layout::kLineCount; ++k) {
    if (!m_lines[k].computing) continue;
    const LineRows& rows = kLines[k];
    m_lines[k].steps.Finish();
    // Band levels at a distance from the value at shift 1; a NaN or a value of 0 or less gives
    // none.
    const double base = call.LineRow(k)[1];
    if (base > 0.0) {
      double* const band = call.BandLevels() + 2 * k;
      const int lower = call.Plain(rows.lowerDistance);
      const int upper = call.Plain(rows.upperDistance);
      if (lower > 0) band[0] = base - call.Distance(lower);
      if (upper > 0) band[1] = base + call.Distance(upper);
    }
    call.Marker(rows.marker) = WrapSub(call.RateCount(), 2);
  }
}

}  // namespace Engine
