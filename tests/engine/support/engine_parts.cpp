#include "engine_parts.h"

#include <cstddef>

#include "engine/layout.h"
#include "engine/line_steps.h"
#include "engine/lines.h"
#include "engine/price.h"
#include "engine/rsi.h"

namespace EngineTest {

using namespace Engine;

double AppliedPrice(const RateInfo* rates, int rateCount, int shift, int priceCode) {
  if (rates == nullptr || rateCount <= 0) return 0.0;
  const int s = shift < 0 ? 0 : (shift > rateCount - 1 ? rateCount - 1 : shift);
  const RateInfo& bar = rates[rateCount - 1 - s];
  double price = 0.0;
  WithPriceFormula(priceCode, [&bar, &price](auto formula) { price = formula(bar); });
  return price;
}

void ComputeLine(double* lineBuffers, int k, int period, int method, int priceCode,
                 const RateInfo* rates, int rateCount, int last) {
  if (period < 1 || rateCount <= period || k < 0 || k >= Layout::kLineCount) return;
  if (last < 0) last = 0;
  double* const line = lineBuffers + std::ptrdiff_t{k} * Layout::kLineLength;
  LineSteps steps;
  BeginLine(steps, line, period, method, priceCode, rates, rateCount, last, 0);
  if (steps.Top() >= 0) steps.Steps(steps.Top(), 0);
  steps.Finish();
}

void UpdateLines(Call& call) {
  MovingAverageUpdate update(call);
  if (update.Top() >= 0) update.Steps(update.Top(), 0);
  update.Finish(call);
}

void UpdateRsi(Call& call) {
  RsiUpdate update(call);
  if (update.Top() >= 0) update.Steps(update.Top(), 0);
  update.Finish(call);
}

}  // namespace EngineTest
