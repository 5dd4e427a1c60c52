// A moving-average pass split in two: the work above the stored shifts (a seed, a window reaching
// past shift 299) done at once, then the stored shifts one at a time, from Top() down to 0. Mode 0
// steps both lines alongside the RSI smoothing (rsi.cpp), so that their chains of operations
// overlap instead of running one after the other.
#pragma once

#include "engine/engine.h"
#include "engine/line_storage.h"

namespace Engine {

struct LineSteps {
  using StepFunction = void (*)(LineSteps& steps, int from, int to);

  // Writes line[from] down to line[to] and moves the state on; the ranges come in turn, from
  // Top() down to 0, each starting below the last.
  void Steps(int from, int to) { step(*this, from, to); }
  int Top() const { return top; }
  // After the last step: clears the shifts whose window reaches past the oldest bar, where the
  // method asks for it.
  void Finish() const {
    if (clearTail) ClearTail(line, oldestShift + 1, period);
  }

  // Set by the method's Begin (top, clearTail, line, newest, oldestShift and newBars by BeginLine
  // first, for every method code): left uninitialised otherwise, so that beginning a pass writes
  // only what it uses.
  StepFunction step;
  int top;  // the first shift to step; -1: none
  double* line;
  const RateInfo* newest;  // the bar at shift 0
  int oldestShift;
  int period;
  bool clearTail;
  double c1, c2;  // the method's constants
  double s1, s2;  // its running state
  Index reach;    // how far behind the stepped shift a window reads
  // The bars added since the previous pass. Begin moves the row by them (ShiftNewest) before the
  // pass touches the row, unless the pass rewrites every moved shift (1 to 50) unread: its steps
  // start at shift 50 or above, and nothing before them touches the row below that.
  Index newBars;
  void MoveRow(Index firstStep) const {
    if (firstStep < Layout::kLineShiftDepth) ShiftNewest(line, newBars);
  }
};

}  // namespace Engine
