// What both charts share: round axis steps, which pending values are prices, the settings read as
// sentences, and the SVG's limit on the bars it draws.

#include "chart_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "chart_svg.h"
#include "engine/layout.h"

namespace {

using namespace Engine;

// The cases expect the smallest step of 1, 2 or 5 times a power of ten that is not below span /
// ticks. For example, 1234 / 8 = 154.25 rounds up to 200, and 100 / 4 = 25 rounds up to 50. A raw
// step up to 0.1% above a round value keeps that value: 0.004004 / 8 = 0.0005005 stays 0.0005. A
// span of 0 or NaN gives a step of 1.
TEST(ChartAxis, RoundStepsAndTheirDecimals) {
  const struct {
    double span;
    int ticks;
    double step;
    int decimals;
  } cases[] = {
      {0.0123, 8, 0.002, 3},     // raw 0.0015 -> 2 x 10^-3
      {0.0080, 8, 0.001, 3},     // raw exactly 1 x 10^-3
      {0.0041, 8, 0.001, 3},     // raw 0.0005125, above 5 x 10^-4 -> 10^-3
      {0.004004, 8, 0.0005, 4},  // raw within 0.1% above 5 x 10^-4 still takes it
      {0.0039, 8, 0.0005, 4},    // raw 0.0004875 -> 5 x 10^-4
      {100.0, 4, 50.0, 0},       // raw 25 -> 50
      {1234.0, 8, 200.0, 0},
      {7.0, 8, 1.0, 0},
      {0.3, 8, 0.05, 2},
      {0.0, 8, 1.0, 0},  // no span: a step of 1
      {std::numeric_limits<double>::quiet_NaN(), 8, 1.0, 0},
  };
  for (const auto& c : cases) {
    const double step = Replay::RoundStep(c.span, c.ticks);
    // Streaming the span names the failing row, since every row runs inside this one loop.
    EXPECT_DOUBLE_EQ(step, c.step) << c.span;
    // The decimals are those the step's own digits need: 0.002 needs 3, 0.0005 needs 4, 0.05 needs
    // 2, and 50 or 1 need 0.
    EXPECT_EQ(Replay::StepDecimals(step), c.decimals) << c.span;
    // A round step: 1, 2 or 5 times a power of ten.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    // Adding 1e-9 to the logarithm above matters for exact powers. For a step such as 0.001, log10
    // can fall just under -3, and flooring it would go one power too low and give a mantissa of 10
    // instead of 1.
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                std::fabs(mantissa - 5) < 1e-9)
        << step;
  }
}

// Settings with the sample's values, then one changed.
Replay::Settings Sample() {
  // The text uses name = value lines; bracketed names such as methodBars[3] fill the column of
  // exit method 3, which is the method the sample selects.
  std::istringstream in(
      "pointSize = 0.00001\ndistanceScale = 10\nspreadPoints = 8\nline0Period = 20\n"
      "line0Method = 1\nline0LowerDistance = 15\nline0UpperDistance = 15\nline1Period = 50\n"
      "line1Price = 5\nline1LowerDistance = 30\nline1UpperDistance = 30\nrsi0Period = 14\n"
      "rsi0Threshold = 30\nrsi1Period = 21\nrsi1Threshold = 25\nlimitLowBars = 24\n"
      "limitHighBars = 24\nlimitOffset = 2\nbreakoutBars = 48\nbuyEntryPoints = 3\n"
      "sellEntryPoints = 3\nbuyLimitOffset = 2\nsellLimitOffset = 2\nexitMethod = 3\n"
      "methodBars[3] = 24\nmethodPercent[3] = 60\nexitMinPoints = 15\nexitMaxPoints = 80\n");
  return Replay::ReadSettings(in, "sample.settings");
}

// Each caption line comes out as its sentence, " | ", then the setting names with their values.
// This lets an expected part check a sentence together with the names that produced it.
std::string Caption(const Replay::Settings& s) {
  std::string text;
  for (const Replay::CaptionLine& line : Replay::DescribeSettings(s)) {
    text += line.text + " | " + line.names + "\n";
  }
  return text;
}

// Replicated settings keep one value per copy slot, and every copy slot from kFirstCopySlot to
// kLastCopySlot is set. Plain settings, as the cases below show, use only slot 0 of their row, at
// row * kSettingsSlots.
void SetReplicated(Replay::Settings& s, int row, int value) {
  for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
    s.block[row * Layout::kSettingsSlots + slot] = value;
  }
}

TEST(ChartCaption, SaysWhatTheSettingsMeanAndNamesThem) {
  const std::string sample = Caption(Sample());
  for (const char* part : {
           "Symbol: one point is 0.00001, one distance unit 10 points, spread 8 points",
           "Line 0: exponential average of the close over 20 bars, bands 15 units below, 15 units "
           "above | line0Period 20, line0Method 1, line0Price 0",
           "Line 1: simple average of the typical price over 50 bars",
           "RSI 0: 14 bars of the close; price levels where it would reach 30 and 70",
           "RSI 1: 21 bars of the close; price levels where it would reach 25 and 75",
           "limit levels at the lowest low of 24 bars and the highest high of 24 bars, 2 units "
           "outside; breakout channel of 48 bars",
           "Pending orders: 2 units below the buy level, 2 units above the sell level",
           "Exit: 60% of the range of the last 24 bars, kept between 15 and 80 units | "
           "exitMethod 3, methodPercent[3] 60, methodBars[3] 24",
       }) {
    // Each part only has to appear somewhere in the caption, so its order and the text around it
    // stay free.
    EXPECT_NE(sample.find(part), std::string::npos) << part << "\nin\n" << sample;
  }
  // The sample leaves holdA and holdB at 0, which gives no Held line; the case that sets holdB to
  // 1 makes one appear.
  EXPECT_EQ(sample.find("Held"), std::string::npos);

  // Codes without a meaning say so; switches that turn a part off say that.
  const struct {
    // The lambdas capture nothing, so each one converts to this plain function pointer.
    void (*change)(Replay::Settings&);
    const char* expected;
  } cases[] = {
      {[](Replay::Settings& s) { SetReplicated(s, Replicated::kLine0Method, 7); },
       "Line 0: no average (method code 7 has no meaning: the line keeps its values) of the close"},
      {[](Replay::Settings& s) { SetReplicated(s, Replicated::kLine0Method, 3); },
       "Line 0: linear-weighted average of the close"},
      {[](Replay::Settings& s) { SetReplicated(s, Replicated::kLine1Price, 6); },
       "Line 1: simple average of the weighted close"},
      {[](Replay::Settings& s) {
         // With nonzero adjustments, the caption adds the percentages to the exit sentence and
         // lists the exit settings that were left out of the sample's names.
         s.block[Plain::kExitMinAdjust * Layout::kSettingsSlots] = -20;
         s.block[Plain::kExitMaxAdjust * Layout::kSettingsSlots] = 10;
       },
       "kept between 15 and 80 units (adjusted by -20% and 10%) | exitMethod 3, methodPercent[3] "
       "60, methodBars[3] 24, exitMinPoints 15, exitMaxPoints 80, ageLevels 0, regimeLevels 0, "
       "exitMinAdjust -20, exitMaxAdjust 10"},
      {[](Replay::Settings& s) { SetReplicated(s, Replicated::kLine1Price, 9); },
       "of no price (price code 9 has no meaning: the line is 0) over 50 bars"},
      {[](Replay::Settings& s) { SetReplicated(s, Replicated::kLine0Period, 0); }, "Line 0: off"},
      {[](Replay::Settings& s) { SetReplicated(s, Replicated::kLine1Period, 0); },
       "over 8 bars (a period of 0)"},
      {[](Replay::Settings& s) { s.block[Plain::kRsi1Threshold * Layout::kSettingsSlots] = 0; },
       "RSI 1: off"},
      {[](Replay::Settings& s) { s.block[Plain::kRsi0Threshold * Layout::kSettingsSlots] = 150; },
       "reach 150 and -50 (a threshold of 100 or more has no meaning)"},
      {[](Replay::Settings& s) { s.block[Plain::kExitMethod * Layout::kSettingsSlots] = 20; },
       "Exit: no base distance (method 20 has no meaning), kept between 15 and 80 units"},
      {[](Replay::Settings& s) { s.block[Plain::kExitMethod * Layout::kSettingsSlots] = 0; },
       "Exit: no base distance, kept"},
      {[](Replay::Settings& s) {
         // Exit method 8 reads its bars and percent from column 8 of the method table, so both are
         // set next to the method.
         s.block[Plain::kExitMethod * Layout::kSettingsSlots] = 8;
         s.block[MethodTable::kMethodBars * Layout::kSettingsSlots + 8] = 12;
         s.block[MethodTable::kMethodPercent * Layout::kSettingsSlots + 8] = 40;
       },
       "Exit: 40% of the room from the price to the extreme of the last 12 bars"},
      {[](Replay::Settings& s) {
         // methodFixed for method 3 switches the exit to the order's own distance, even though
         // method 3's bars and percent are still set.
         s.block[MethodTable::kMethodFixed * Layout::kSettingsSlots + 3] = 1;
       },
       "Exit: the order's own distance"},
      {[](Replay::Settings& s) { s.block[Plain::kBreakoutBars * Layout::kSettingsSlots] = 0; },
       "breakout channel off"},
      {[](Replay::Settings& s) { s.block[Plain::kHoldB * Layout::kSettingsSlots] = 1; },
       "Held: mode 0 updates no line or level | holdA 0, holdB 1"},
      {[](Replay::Settings& s) { s.symbolReals[SymbolReals::kPointSize] = 0.01; },
       "one point is 0.01,"},
  };
  for (const auto& c : cases) {
    // Every case starts from a fresh sample, so no change carries over into the next case.
    Replay::Settings s = Sample();
    c.change(s);
    const std::string caption = Caption(s);
    EXPECT_NE(caption.find(c.expected), std::string::npos) << c.expected << "\nin\n" << caption;
  }
}

// The 3000 bars lie one hour apart and are flat around 1.1, which leaves plenty of bars on either
// side of the cap.
TEST(ChartSvg, DrawsAtMostTheCapOfBars) {
  Replay::ReplayResult run;
  run.bars.resize(3000);
  for (std::size_t i = 0; i < run.bars.size(); ++i) {
    RateInfo& b = run.bars[i].bar;
    b.time = 1672617600 + 3600 * static_cast<int>(i);
    b.open = b.close = 1.1;
    b.high = 1.1005;
    b.low = 1.0995;
  }
  const Replay::Settings settings = Sample();
  std::ostringstream out;
  try {
    // The second option is the number of bars to draw. One more than kMaxChartBars has to throw an
    // InputError that gives both the limit and the number asked for.
    Replay::WriteChartSvg(out, run, settings, {"t", Replay::kMaxChartBars + 1, 5});
    FAIL() << "no error above the cap";
  } catch (const Replay::InputError& e) {
    EXPECT_NE(std::string(e.what()).find("at most 2000 bars, not 2001"), std::string::npos)
        << e.what();
  }
  // The refusal comes before any output, so an over-cap request leaves the stream empty.
  EXPECT_TRUE(out.str().empty());
  // Exactly kMaxChartBars is accepted, and the closing tag shows that the SVG was written to its
  // end.
  Replay::WriteChartSvg(out, run, settings, {"t", Replay::kMaxChartBars, 5});
  EXPECT_NE(out.str().find("</svg>"), std::string::npos);
}

}  // namespace
