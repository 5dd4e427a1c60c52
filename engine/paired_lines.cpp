// A smoothed and a linear-weighted line stepped together (paired_lines.h). Each line's arithmetic
// is its own step's (smma.cpp, lwma.cpp), operation for operation; only the two divisions of a
// shift share one instruction, whose two lanes divide as two scalar divisions would.

#include "engine/paired_lines.h"

#include <emmintrin.h>

#include "engine/arith.h"
#include "engine/price.h"

namespace Engine {

namespace {

// Both lines' shifts lie within the history (smma.cpp and lwma.cpp say why), so the bars are
// walked without a clamp.
template <typename Formula>
void Steps(LineSteps& smoothed, LineSteps& weighted, int from, int to) {
  const RateInfo* bar = smoothed.newest - from;
  double* smoothedValue = smoothed.line + from;
  const double olderWeight = smoothed.olderWeight;
  double mean = smoothed.previous;

  const RateInfo* entering = weighted.newest - from;
  const RateInfo* leaving = entering - weighted.leavingLag;
  double* weightedValue = weighted.line + from;
  const int period = weighted.period;
  double wtotal = weighted.weightedSum;
  double sum = weighted.windowSum;

  // Lane 0 the smoothed line's, lane 1 the linear-weighted line's.
  const __m128d divisors = _mm_set_pd(weighted.weightTotal, static_cast<double>(smoothed.period));
  for (int n = from - to; n >= 0; --n) {
    // The smoothed line: the older neighbour's term first (where both are NaN, its NaN is kept).
    const double smoothedTotal = AddFirst(olderWeight * mean, Formula{}(*bar));
    // The linear-weighted line: the running total first, then the plain sum.
    const double pnew = Formula{}(*entering);
    wtotal = AddFirst(wtotal, period * pnew) - sum;
    sum = AddFirst(sum - Formula{}(*leaving), pnew);
    const __m128d means = _mm_div_pd(_mm_set_pd(wtotal, smoothedTotal), divisors);
    mean = _mm_cvtsd_f64(means);
    *smoothedValue = mean;
    _mm_storeh_pd(weightedValue, means);
    ++bar;
    ++entering;
    ++leaving;
    --smoothedValue;
    --weightedValue;
  }
  smoothed.previous = mean;
  weighted.weightedSum = wtotal;
  weighted.windowSum = sum;
}

}  // namespace

PairedStepFunction SmoothedWithWeightedSteps(int priceCode) {
  PairedStepFunction steps = nullptr;
  WithPriceFormula(priceCode, [&](auto formula) { steps = &Steps<decltype(formula)>; });
  return steps;
}

}  // namespace Engine
