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

// The method of each code, by code: Begin sets the steps of its pass (lines.h, BeginLine), Run
// begins and steps it at once (RunLine).
using BeginMethod = void (*)(LineSteps& steps, int priceCode, Index d, int last);
constexpr BeginMethod kBeginOfMethod[] = {&BeginSimpleLine, &BeginExponentialLine,
                                          &BeginSmoothedLine, &BeginLinearWeightedLine};
using RunMethod = void (*)(double* line, int period, int priceCode, const RateInfo* rates,
                           int rateCount, int last, Index newBars);
constexpr RunMethod kRunOfMethod[] = {&RunSimpleLine, &RunExponentialLine, &RunSmoothedLine,
                                      &RunLinearWeightedLine};
static_assert(sizeof(kBeginOfMethod) / sizeof(kBeginOfMethod[0]) == Method::kCount &&
                  sizeof(kRunOfMethod) / sizeof(kRunOfMethod[0]) == Method::kCount,
              "one Begin and one Run per method code of layout.h, in the order of the codes");

bool IsMethod(int method) { return method >= 0 && method < Method::kCount; }

// Band levels at a distance from the value of line k at shift 1; a NaN or a value of 0 or less
// gives none (the levels then stay as they are: 0.0 from the start of the pass).
void WriteBandLevels(Call& call, int k) {
  const double base = call.LineRow(k)[1];
  if (base > 0.0) {
    const LineRows& rows = kLines[k];
    double* const band = call.BandLevels() + 2 * k;
    const int lower = call.Plain(rows.lowerDistance);
    const int upper = call.Plain(rows.upperDistance);
    if (lower > 0) band[0] = base - call.Distance(lower);
    if (upper > 0) band[1] = base + call.Distance(upper);
  }
}

}  // namespace

void BeginLine(LineSteps& steps, double* line, int period, int method, int priceCode,
               const RateInfo* rates, int rateCount, int last, Index newBars) {
  steps.Start(line, period, rates, rateCount, newBars);
  if (IsMethod(method)) {
    kBeginOfMethod[method](steps, priceCode, Index{rateCount} - last, last);
  } else {
    // No pass: the row moves all the same.
    ShiftNewest(line, newBars);
  }
}

void RunLine(double* line, int period, int method, int priceCode, const RateInfo* rates,
             int rateCount, int last, Index newBars) {
  if (IsMethod(method)) {
    kRunOfMethod[method](line, period, priceCode, rates, rateCount, last, newBars);
  } else {
    ShiftNewest(line, newBars);
  }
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
    m_lines[k].steps.Finish();
    WriteBandLevels(call, k);
    call.Marker(kLines[k].marker) = WrapSub(call.RateCount(), 2);
  }
}

bool SteadyMovingAverages::Plan(const Call& call) {
  const int rateCount = call.RateCount();
  for (int k = 0; k < Layout::kLineCount; ++k) {
    Line& line = m_lines[k];
    line.period = LinePeriod(call, k);
    if (line.period == 0) continue;
    // New bars, a marker reset or a history that shrank: the general pass.
    if (call.Marker(kLines[k].marker) != rateCount - 2) return false;
    line.computing = rateCount > line.period;
    line.method = call.Replicated(kLines[k].method);
    line.priceCode = call.Replicated(kLines[k].price);
  }
  return true;
}

void SteadyMovingAverages::Run(Call& call) const {
  const int rateCount = call.RateCount();
  for (int k = 0; k < Layout::kLineCount; ++k) {
    const Line& line = m_lines[k];
    if (line.period == 0) continue;
    double* const band = call.BandLevels() + 2 * k;
    band[0] = 0.0;
    band[1] = 0.0;
    if (!line.computing) continue;
    // The start hint of a marker at rateCount - 2; nothing to move. The marker stays.
    RunLine(call.LineRow(k), line.period, line.method, line.priceCode, call.Rates(), rateCount,
            rateCount - 3, 0);
    WriteBandLevels(call, k);
  }
}

}  // namespace Engine
