// The moving-average lines of mode 0, kept incrementally in the caller's 300-value blocks.
#pragma once

#include "engine/call.h"
#include "engine/line_steps.h"

namespace Engine {

// Begins a pass of averaging method `method` (a Method code of layout.h; any other code gives no
// steps) of the applied price `priceCode` over `line`, one stored row of a line of `period` bars,
// on the history `rates` of `rateCount` bars. `last` is the start hint: 0 computes from the oldest
// bar, a positive value says that values older than about rateCount - last are still valid. The
// row is first moved by `newBars` (the bars added since the previous pass) where the pass needs
// it. The caller gives a period of at least 1, below rateCount, and a hint of 0 or more.
void BeginLine(LineSteps& steps, double* line, int period, int method, int priceCode,
               const RateInfo* rates, int rateCount, int last, Index newBars);

// The same pass begun and stepped at once, from its first shift down to 0, with no rounds, the row
// moved by `newBars` where the pass needs it.
void RunLine(double* line, int period, int method, int priceCode, const RateInfo* rates,
             int rateCount, int last, Index newBars);

// Both moving-average lines of mode 0, in three parts, so that their stored shifts can be stepped
// in the same rounds as the RSI lines' (update.cpp): the constructor reads the settings, moves the
// lines on new bars and begins each line that computes; Steps steps every line that reaches the
// shifts `from` down to `to`; Finish writes the band levels and markers. Between them the lines'
// rows, band levels and markers belong to this object.
class MovingAverageUpdate {
 public:
  explicit MovingAverageUpdate(Call& call);
  // The highest shift that a line still has to step; -1: none.
  int Top() const {
    int top = -1;
    for (const Line& l : m_lines) {
      if (l.computing && l.steps.Top() > top) top = l.steps.Top();
    }
    return top;
  }
  void Steps(int from, int to) {
    for (Line& l : m_lines) {
      const int first = l.steps.Top() < from ? l.steps.Top() : from;
      if (l.computing && first >= to) l.steps.Steps(first, to);
    }
  }
  void Finish(Call& call);
  // True when a line that computes is a smoothed one: its steps are a chain of dependent
  // divisions, like the RSI lines' (update.cpp runs shorter rounds then).
  bool DividingChain() const { return m_dividingChain; }

 private:
  struct Line {
    bool computing = false;
    LineSteps steps;
  };
  Line m_lines[Layout::kLineCount];
  bool m_dividingChain = false;
};

// Both moving-average lines of mode 0 on a steady tick (update.cpp): a call on the same bar as
// the pass before it, which left each line's marker at rateCount - 2. Each line's pass (RunLine)
// then starts at shift 3 at most, with nothing to move, and runs without the rounds' bookkeeping:
// most lines recompute their newest two to four shifts from the values stored above them. Plan
// reads the settings and returns false, having written nothing, where a line is not in that state;
// Run then does what MovingAverageUpdate does on such a call.
class SteadyMovingAverages {
 public:
  // rateCount is at least kSteadyBars (update.h).
  bool Plan(const Call& call);
  void Run(Call& call) const;

 private:
  struct Line {
    int period;  // 0: the line is off
    int method;
    int priceCode;
    bool computing;  // false: the history is not longer than the period
  };
  Line m_lines[Layout::kLineCount];
};

}  // namespace Engine
