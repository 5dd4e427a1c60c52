// Mode 0 takes a path of its own on a steady tick (update.h, SteadyTickPass). On random call
// sequences, every call is made both ways from the same blocks: the steady path, where it accepts
// the call, must leave every block as the general pass does, bit for bit, and where it declines it
// must have written nothing.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/update.h"
#include "levels_fixture.h"
#include "line_fixtures.h"

namespace EngineTest {
namespace {

class Draw {
 public:
  explicit Draw(unsigned seed) : m_random(seed) {}
  int Range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }
  bool Chance(int oneIn) { return Range(0, oneIn - 1) == 0; }

  // A period for a history of `bars` bars: mostly short, sometimes around the history's length
  // (where the seeds of the smoothed and RSI lines reach the newest shifts), off or negative.
  int Period(int bars) {
    switch (Range(0, 9)) {
      case 0:
        return bars - Range(0, 5);
      case 1:
        return Range(-2, 0);
      case 2:
        return Range(290, 1200);
      default:
        return Range(1, 40);
    }
  }

 private:
  std::mt19937 m_random;
};

// One replicated setting: mostly the same in all nine copies, sometimes different per copy.
void SetCopies(Blocks& b, Draw& draw, int row, int lo, int hi) {
  if (draw.Chance(5)) {
    for (int n = Layout::kFirstCopySlot; n <= Layout::kLastCopySlot; ++n) {
      b.At(row, n) = draw.Range(lo, hi);
    }
  } else {
    b.SetReplicated(row, draw.Range(lo, hi));
  }
}

void DrawSettings(Blocks& b, Draw& draw, int bars) {
  for (int k = 0; k < Layout::kLineCount; ++k) {
    const int period = draw.Period(bars);
    SetLine(b, k, period, draw.Range(-1, Method::kCount), draw.Range(-1, 7));
    if (draw.Chance(5)) {
      SetCopies(b, draw, k == 0 ? Replicated::kLine0Method : Replicated::kLine1Method, 0,
                Method::kCount - 1);
    }
    SetRsi(b, k, draw.Period(bars), draw.Range(-1, 7), draw.Chance(6) ? draw.Range(-5, 0) : 30);
    if (draw.Chance(5)) {
      SetCopies(b, draw, k == 0 ? Replicated::kRsi0Period : Replicated::kRsi1Period, 1, 30);
    }
  }
  // Two RSI lines alike (one shared chain), now and then.
  if (draw.Chance(3)) {
    b.SetReplicated(Replicated::kRsi1Period, b.At(Replicated::kRsi0Period, 1));
    b.SetReplicated(Replicated::kRsi1Price, b.At(Replicated::kRsi0Price, 1));
  }
  b.SetPlain(Plain::kLine0LowerDistance, draw.Range(-5, 30));
  b.SetPlain(Plain::kLine0UpperDistance, draw.Range(-5, 30));
  b.SetPlain(Plain::kLine1LowerDistance, draw.Range(-5, 30));
  b.SetPlain(Plain::kLine1UpperDistance, draw.Range(-5, 30));
  b.SetPlain(Plain::kLimitLowBars, draw.Range(-1, 30));
  b.SetPlain(Plain::kLimitHighBars, draw.Range(-1, 30));
  b.SetPlain(Plain::kBreakoutBars, draw.Range(-1, 30));
}

// The forming bar's close moves; now and then to a value no market gives.
void MoveClose(std::vector<RateInfo>& bars, Draw& draw) {
  static const double kOdd[] = {std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                0.0,
                                -0.0,
                                -1.0};
  RateInfo& bar = bars.back();
  double close = bar.open + draw.Range(-30, 30) * 1e-5;
  if (draw.Chance(15)) close = kOdd[draw.Range(0, 5)];
  const double high = bar.high, low = bar.low;
  bar.close = close;
  bar.high = close > high ? close : high;
  bar.low = close < low ? close : low;
}

struct Tally {
  int steady = 0;
  int declined = 0;
};

// One mode-0 call made both ways from the blocks `b`; `b` then holds what the general pass left.
void CompareOneCall(Blocks& b, int copy, const std::string& where, Tally& tally) {
  Blocks viaSteady = b;
  Call steadyCall = CallOver(viaSteady, copy);
  const bool steady = SteadyTickPass(steadyCall);

  Call generalCall = CallOver(b, copy);
  Blocks before = b;
  GeneralPass(generalCall);

  if (steady) {
    ++tally.steady;
    EXPECT_EQ(Differences(viaSteady, b), std::vector<std::string>{}) << where;
  } else {
    ++tally.declined;
    EXPECT_EQ(Differences(viaSteady, before), std::vector<std::string>{}) << where;
  }
}

TEST(SteadyTick, GivesTheGeneralPassOutputsBitForBitOrDeclinesWritingNothing) {
  Tally tally;
  for (unsigned sequence = 0; sequence < 300; ++sequence) {
    Draw draw(9000 + sequence);
    const int total = draw.Chance(4) ? draw.Range(1, 12) : draw.Range(20, 1100);
    const std::vector<RateInfo> walk = MixedWalk(total, 500 + sequence);
    int count = draw.Range(1, total);
    Blocks b = Mode0Blocks({walk.begin(), walk.begin() + count});
    DrawSettings(b, draw, total);
    for (int call = 0; call < 40; ++call) {
      const std::string where =
          "sequence " + std::to_string(sequence) + ", call " + std::to_string(call);
      CompareOneCall(b, draw.Range(1, 9), where, tally);
      // What the caller does before the next call: mostly a tick on the same bar.
      const int change = draw.Range(0, 19);
      if (change < 12) {
        MoveClose(b.rates, draw);
      } else if (change < 15 && count < total) {
        const int added = draw.Chance(4) ? draw.Range(2, 400) : 1;
        count = std::min(total, count + added);
        b.rates.insert(b.rates.end(), walk.begin() + static_cast<int>(b.rates.size()),
                       walk.begin() + count);
      } else if (change == 15 && count > 1) {
        // The history shrinks (the terminal dropped old bars or reloaded).
        count = draw.Range(1, count - 1);
        b.rates.resize(count);
      } else if (change == 16) {
        // A marker reset, or a marker that claims a pass on this bar over whatever the rows hold.
        const int marker = draw.Range(0, Layout::kEngineStateSize - 1);
        b.engineState[marker] = draw.Chance(2) ? 0 : static_cast<int>(b.rates.size()) - 2;
      } else if (change == 17) {
        DrawSettings(b, draw, total);
      } else if (change == 18) {
        // A value of the rows or the levels that the caller overwrote.
        const double value = draw.Chance(2) ? NAN : -1.0;
        switch (draw.Range(0, 3)) {
          case 0:
            b.lineBuffers[draw.Range(0, Layout::kLineBlockSize - 1)] = value;
            break;
          case 1:
            b.rsiGainBuffers[draw.Range(0, Layout::kLineBlockSize - 1)] = value;
            break;
          case 2:
            b.bandLevels[draw.Range(0, Layout::kBandLevelCount - 1)] = value;
            break;
          default:
            b.rsiLevels[draw.Range(0, Layout::kRsiLevelCount - 1)] = value;
            break;
        }
      }
    }
  }
  // Both outcomes are reached often enough for the comparison to mean something.
  EXPECT_GT(tally.steady, 2000);
  EXPECT_GT(tally.declined, 1000);
  std::printf("steady path taken on %d calls, declined on %d\n", tally.steady, tally.declined);
}

}  // namespace
}  // namespace EngineTest
