// The moving-average lines of mode 0, kept incrementally in the caller's 300-value blocks.
#pragma once

#include "engine/call.h"
#include "engine/line_steps.h"

namespace Engine {

// Recomputes line k of `lineBuffers` by `method` (0 simple, 1 exponential, 2 smoothed,
// 3 linear-weighted; any other code leaves the line alone). `last` is the start hint: 0 computes
// from the oldest bar, a positive value says that values older than about rateCount - last are
// still valid.
void ComputeLine(double* lineBuffers, int k, int period, int method, int priceCode,
                 const RateInfo* rates, int rateCount, int last);

// Mode 0 for both moving-average lines: the settings, the move on new bars, each line's pass, its
// band levels and marker, one line after the other. Mode 0 itself runs the same work through
// MovingAverageUpdate, with the lines' steps taken alongside the RSI smoothing (UpdateRsi).
void UpdateLines(Call& call);

// Mode 0 for both moving-average lines, in three parts, so that the lines' stored shifts can be
// stepped alongside the RSI smoothing: the constructor reads the settings, moves the lines on new
// bars and begins each line that computes; Steps steps every line that reaches the shifts `from`
// down to `to`; Finish writes the band levels and markers. Between them the lines' rows, band
// levels and markers belong to this object.
class MovingAverageUpdate {
 public:
  explicit MovingAverageUpdate(Call& call);
  // The highest shift that a line still has to step; -1: none.
  int Top() const;
  void Steps(int from, int to);
  void Finish(Call& call);

 private:
  struct Line {
    bool computing = false;
    LineSteps steps;
  };
  Line m_lines[Layout::kLineCount];
};

}  // namespace Engine
