// The RSI lines of mode 0 and the RSI price levels derived from them.
#pragma once

#include "engine/call.h"
#include "engine/line_storage.h"
#include "engine/rsi_smoothing.h"

namespace Engine {

// Both RSI lines of mode 0 (Wilder smoothing of gains and losses), in three parts, so that their
// stored shifts can be smoothed in the same rounds as the moving-average lines' steps
// (update.cpp): the constructor reads the settings, moves the rows on new bars, seeds each line
// that computes and walks the changes of its applied price; Steps smooths every line that reaches
// the shifts `from` down to `to`; Finish writes the price levels and markers. Between them the
// lines' rows, levels and markers belong to this object.
class RsiUpdate {
 public:
  explicit RsiUpdate(Call& call);
  // The highest shift that a line still has to smooth; -1: none.
  int Top() const { return m_top; }
  // True when the two lines are one computation (the same period and changes, from the same shift
  // and averages), smoothed as one chain stored in both lines' rows.
  bool OneChain() const { return m_oneChain; }
  void Steps(int from, int to) { RsiSmoothing::Smooth(m_passes, m_active, m_oneChain, from, to); }
  void Finish(Call& call);

 private:
  RsiSmoothing::RsiPass m_passes[Layout::kLineCount];
  bool m_active[Layout::kLineCount];
  double m_shiftOnePrice[Layout::kLineCount];
  bool m_oneChain;
  int m_top;
  // The walked changes, by line (row 0 alone where both lines follow the same price). Left
  // uninitialised: a pass writes the shifts it reads.
  double m_changes[Layout::kLineCount][kStored - 1];
};

// Both RSI lines of mode 0 on a steady tick (update.cpp): a call on the same bar as the pass
// before it, which left each line's marker at rateCount - 2. Each line then smooths shifts 1 and
// 0 from the averages stored at shift 2. Plan reads the settings and returns false, having written
// nothing, where a line is not in that state; Run then does what RsiUpdate does on such a call.
class SteadyRsi {
 public:
  // rateCount is at least kSteadyBars (update.h).
  bool Plan(const Call& call);
  void Run(Call& call);

 private:
  RsiSmoothing::RsiPass m_passes[Layout::kLineCount];
  bool m_active[Layout::kLineCount];
  bool m_levelsOff[Layout::kLineCount];  // a threshold of 0 or less: levels 0.0, nothing else
  double m_changes[Layout::kLineCount][2];
};

}  // namespace Engine
