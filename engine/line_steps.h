// A moving-average pass split in two: the work above the stored shifts (a seed, a window reaching
// past shift 299) done when the pass begins, then the stored shifts one at a time, from Top() down
// to 0, in ranges that the update pass (update.cpp) takes in turn with the RSI lines' steps.
#pragma once

#include "engine/layout.h"
#include "engine/line_storage.h"
#include "engine/rate_info.h"

namespace Engine {

struct LineSteps {
  using StepFunction = void (*)(LineSteps& steps, int from, int to);

  // A pass of `period` bars over `line` (one stored row) on the history `rates` of `rateCount`
  // bars, the row to be moved by `newBars`: what every method's Begin starts from, with no steps.
  void Start(double* row, int bars, const RateInfo* rates, int count, Index added) {
    top = -1;
    clearTail = false;
    line = row;
    newest = rates + (count - 1);
    oldestShift = count - 1;
    newBars = added;
    period = bars;
  }

  // Writes line[from] down to line[to] and moves the state on; the ranges come in turn, from
  // Top() down to 0, each starting below the last.
  void Steps(int from, int to) { step(*this, from, to); }
  int Top() const { return top; }
  // After the last step: clears the shifts whose window reaches past the oldest bar, where the
  // method asks for it.
  void Finish() const {
    if (clearTail) ClearTail(line, oldestShift + 1, period);
  }

  // The pass, set by Start for every method code, then by the method's Begin.
  int top;  // the first shift to step; -1: none
  double* line;
  const RateInfo* newest;  // the bar at shift 0
  int oldestShift;
  const RateInfo* Rates() const { return newest - oldestShift; }  // the history, oldest first
  int RateCount() const { return oldestShift + 1; }
  int period;
  bool clearTail;
  // The bars added since the previous pass. Begin moves the row by them (ShiftNewest) before the
  // pass touches the row, unless the pass rewrites every moved shift (1 to 50) unread: its steps
  // start at shift 50 or above, and nothing before them touches the row below that.
  Index newBars;
  void MoveRow(Index firstStep) const {
    if (firstStep < Layout::kLineShiftDepth) ShiftNewest(line, newBars);
  }

  // Set by the method's Begin; each method sets and reads only the members it names, so beginning
  // a pass writes only what it uses.
  StepFunction step;
  // The method's constants.
  double alpha;          // exponential: 2 / (P + 1)
  double oneMinusAlpha;  // exponential: 1 - alpha
  double olderWeight;    // smoothed: P - 1, the weight of the older neighbour's value
  double weightTotal;    // linear-weighted: P(P + 1) / 2, the sum of the weights
  Index leavingLag;      // simple: P - 1, linear-weighted: P: the bar leaving the window lies this
                         // many shifts above the bar entering it
  // The running state, carried from one range of steps to the next.
  double previous;     // exponential, smoothed: the value of the shift above the next one stepped
  double windowSum;    // simple, linear-weighted: the plain sum of the window's prices
  double weightedSum;  // linear-weighted: the sum of the window's prices times their weights
};

// A method's pass begun and stepped at once, from its first shift down to 0, with no rounds:
// `begin` is the method's Begin (d = rateCount - last) and `step` its step function, both for one
// applied price, called directly so that a flattened caller (a method's Run) keeps the pass's state
// in registers.
template <void (*begin)(LineSteps& steps, Index d, int last), LineSteps::StepFunction step>
void RunPass(double* line, int period, const RateInfo* rates, int rateCount, int last,
             Index newBars) {
  LineSteps steps;
  steps.Start(line, period, rates, rateCount, newBars);
  begin(steps, Index{rateCount} - last, last);
  if (steps.top >= 0) step(steps, steps.top, 0);
  steps.Finish();
}

}  // namespace Engine
