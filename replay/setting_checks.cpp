// The settings checked against what the engine does with each value: a value that selects nothing
// or cannot be meant is reported with what the engine makes of it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "setting_terms.h"
#include "settings.h"

namespace Replay {

using namespace Engine;

namespace {

using std::to_string;

// Widened to long long, so setting values can be compared with the int range without overflowing.
constexpr long long kIntMin = std::numeric_limits<int>::min();
constexpr long long kIntMax = std::numeric_limits<int>::max();

// Example: 2147483648 fails, while -2147483648 passes.
bool FitsInt(long long v) { return v >= kIntMin && v <= kIntMax; }

// The engine's int product, which wraps as the host's does.
int Wrapped(long long v) {
  // Keeps the low 32 bits as a signed int: 3000000000 becomes -1294967296.
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// The setting's name qualified by its method index; it starts every warning.
std::string Key(const SettingEntry& e) { return SettingKey(e.setting->name, e.method); }

// What a value of a line's or an RSI line's setting does when it selects nothing; "" when it is
// sound.
std::string LineProblem(const SettingEntry& e) {
  // e.value is a long long, so negative and oversized values reach these checks as they were
  // written.
  const long long v = e.value;
  const std::string subject = e.setting->subject;
  switch (e.setting->check) {
    case Check::kLinePeriod:
      if (v >= 0) return "";
      if (e.setting->position == Replicated::kLine1Period) {
        return "a negative period switches line 1 off (0 would give it the period " +
               to_string(Default::kLine1Period) + ")";
      }
      return "a negative period switches " + subject + " off, as 0 does";
    case Check::kRsiPeriod:
      return v < 0 ? "a negative period switches " + subject + " off, as 0 does" : "";
    case Check::kAverageMethod:
      // A code passes only when it fits an int and AverageMethodName yields a name for it.
      if (FitsInt(v) && AverageMethodName(static_cast<int>(v))) return "";
      return "no averaging method has code " + to_string(v) + ": " + subject +
             " stays as it is (no values, no band levels)";
    case Check::kLinePrice:
      if (FitsInt(v) && AppliedPriceName(static_cast<int>(v))) return "";
      return "no applied price has code " + to_string(v) + ": every price that " + subject +
             " reads is 0.0, so it has no values and no band levels";
    case Check::kRsiPrice:
      if (FitsInt(v) && AppliedPriceName(static_cast<int>(v))) return "";
      return "no applied price has code " + to_string(v) + ": every price that " + subject +
             " reads is 0.0, so its RSI stays 0 and it gives no price levels";
    // Thresholds 0 to 99 pass. Example: 120 is reported with levels at RSI 120 and -20.
    case Check::kThreshold:
      if (v < 0) return "a negative threshold gives " + subject + " no price levels, as 0 does";
      if (v < 100) return "";
      return "the threshold must lie below 100: the price levels of " + subject +
             " solve for an RSI of " + to_string(v) + " and " + to_string(100 - v) +
             ", at or beyond the ends of the scale, so they are no levels to trade on";
    default:
      return "";
  }
}

// What a value of an exit distance's setting (its method, bounds and ladders) does when it selects
// nothing or cannot be meant; "" when it is sound.
std::string ExitProblem(const SettingEntry& e) {
  const long long v = e.value;
  const std::string subject = e.setting->subject;
  const std::string m = to_string(e.method);
  switch (e.setting->check) {
    case Check::kMethodBars:
      return v < 0 ? "a negative bar count: exit method " + m +
                         " measures the last completed bar alone, as with 1"
                   : "";
    case Check::kExitBound:
      return v < 0 ? "a negative bound lets the exit distance fall below 0, which puts a buy's "
                     "exit level below its open price and a sell's above it"
                   : "";
    case Check::kExitMethod:
      // Any code from kNone to kLast is accepted.
      if (v >= ExitMethod::kNone && v <= ExitMethod::kLast) return "";
      return "no exit method has code " + to_string(v) +
             ": the exit distance starts from the lower bound, as with method 0";
    case Check::kAgeLevels:
    case Check::kRegimeLevels: {
      // The ladder's level count is the bound; a larger count is reported as acting as that count.
      const int levels = e.setting->check == Check::kAgeLevels ? Ladder::kAgeLevelCount
                                                               : Ladder::kRegimeLevelCount;
      if (v < 0) return "a negative count switches " + subject + " off, as 0 does";
      if (v <= levels) return "";
      return subject + " has " + to_string(levels) + " levels: " + to_string(v) + " acts as " +
             to_string(levels);
    }
    case Check::kMinutes:
      if (v < 0) {
        return "a negative age is reached at once: " + subject +
               " applies from the start, as with 0";
      }
      // The engine multiplies minutes by 60 as an int: 40000000 minutes are 2400000000 seconds,
      // which wrap to -1894967296.
      if (FitsInt(v * 60)) return "";
      return to_string(v) + " minutes are " + to_string(v * 60) +
             " seconds, beyond a 32-bit int: the engine's product wraps to " +
             to_string(Wrapped(v * 60)) + " seconds";
    case Check::kLadderDistance:
      return v < 0 ? "a negative cap makes the exit distance negative once " + subject +
                         " applies: a buy's exit level then lies below its open price"
                   : "";
    case Check::kPercent:
      return v < 0 ? "a negative percent gives exit method " + m +
                         " a negative base distance, which the lower bound replaces"
                   : "";
    case Check::kAdjust:
      // At -100 the factor (100 + adjust) is 0; below that it turns negative.
      return v < -100 ? "an adjustment below -100 percent turns " + subject + " negative" : "";
    default:
      return "";
  }
}

// What a switch, a bar count, a band distance or the spread does when it selects nothing or cannot
// be meant; "" when it is sound.
std::string SwitchProblem(const SettingEntry& e) {
  const long long v = e.value;
  const std::string subject = e.setting->subject;
  switch (e.setting->check) {
    case Check::kBarsSwitch:
      return v < 0 ? "a negative bar count switches " + subject + " off, as 0 does" : "";
    case Check::kBandDistance:
      return v < 0 ? "a negative distance switches " + subject + " off, as 0 does" : "";
    case Check::kHold:
      // Any nonzero value of this setting warns.
      return v != 0 ? "mode 0 does none of its work: no line, band, channel or RSI level is "
                      "ever computed"
                    : "";
    case Check::kFlag:
      // Only 0 and 1 pass; every other value is reported as 0.
      return v != 0 && v != 1 ? "only 1 switches it on: " + to_string(v) + " acts as 0" : "";
    case Check::kSpread:
      return v < 0 ? "a negative spread moves the bid-side levels the wrong way" : "";
    default:
      return "";
  }
}

// What a value of the entry's kind does in the engine when it selects nothing; "" when it is sound.
std::string ValueProblem(const SettingEntry& e) {
  // Sends each check kind to the group that knows it; kinds without a value rule give "". The
  // final return covers values outside the enumeration.
  switch (e.setting->check) {
    case Check::kLinePeriod:
    case Check::kRsiPeriod:
    case Check::kAverageMethod:
    case Check::kLinePrice:
    case Check::kRsiPrice:
    case Check::kThreshold:
      return LineProblem(e);
    case Check::kMethodBars:
    case Check::kExitBound:
    case Check::kExitMethod:
    case Check::kAgeLevels:
    case Check::kRegimeLevels:
    case Check::kMinutes:
    case Check::kLadderDistance:
    case Check::kPercent:
    case Check::kAdjust:
      return ExitProblem(e);
    case Check::kBarsSwitch:
    case Check::kBandDistance:
    case Check::kHold:
    case Check::kFlag:
    case Check::kSpread:
      return SwitchProblem(e);
    case Check::kNone:
    case Check::kOffset:
    case Check::kPoints:
    case Check::kDistanceScale:
    case Check::kPointSize:
      return "";
  }
  return "";
}

// These settings are in distance units, which the engine multiplies by distanceScale.
bool InDistanceUnits(const SettingEntry& e) {
  switch (e.setting->check) {
    case Check::kBandDistance:
    case Check::kExitBound:
    case Check::kLadderDistance:
    case Check::kOffset:
      return true;
    default:
      return false;
  }
}

// The engine turns a distance into points as an int product with distanceScale.
std::string ScaleProblem(const SettingEntry& e, int scale) {
  // Example: a value of 300000000 with distanceScale 10 is 3000000000 points, which wrap to
  // -1294967296.
  if (!InDistanceUnits(e) || FitsInt(e.value * scale)) return "";
  return Key(e) + " × distanceScale is " + to_string(e.value * scale) +
         " points, beyond a 32-bit int: the engine's product wraps to " +
         to_string(Wrapped(e.value * scale)) + " points";
}

Warning At(const SettingEntry& e, const std::string& what) {
  // The entry's line and column go with the warning, for sorting and for FormatWarning.
  return {e.line, e.column, Key(e) + " = " + e.text + ": " + what};
}

// The chosen exit method without the values it reads.
void CheckExitMethod(const Settings& s, std::vector<Warning>& warnings) {
  // Only methods from kFirstRange to kLast are looked at here; an out-of-range code is reported by
  // ValueProblem.
  const SettingEntry* method = s.Find("exitMethod");
  if (method == nullptr || method->value < ExitMethod::kFirstRange ||
      method->value > ExitMethod::kLast) {
    return;
  }
  const int m = static_cast<int>(method->value);
  // When the method table's fixed entry for this method is 1, neither check below applies.
  if (s.Method(MethodTable::kMethodFixed, m) == 1) return;
  const std::string index = "[" + to_string(m) + "]";
  // A missing percent is reported first; the bar count is checked only once the percent is set.
  if (s.Method(MethodTable::kMethodPercent, m) == 0) {
    warnings.push_back(At(*method, "methodPercent" + index +
                                       " is 0 or not set: the method's base distance is 0, so "
                                       "every exit distance is the lower bound"));
  } else if (s.Method(MethodTable::kMethodBars, m) == 0) {
    warnings.push_back(At(*method, "methodBars" + index +
                                       " is 0 or not set: the method measures the last "
                                       "completed bar alone"));
  }
}

// Bounds that cross: the upper one wins.
void CheckExitBounds(const Settings& s, std::vector<Warning>& warnings) {
  const SettingEntry* minimum = s.Find("exitMinPoints");
  if (minimum == nullptr) return;
  // Adjusted bounds in distance units. Example: min 200 with adjust 50 gives 300, and max 250 with
  // adjust 0 gives 250; they cross, so the message gives 250 × distanceScale points.
  const long long lower =
      (100LL + s.Plain(Plain::kExitMinAdjust)) * s.Plain(Plain::kExitMinPoints) / 100;
  const long long upper =
      (100LL + s.Plain(Plain::kExitMaxAdjust)) * s.Plain(Plain::kExitMaxPoints) / 100;
  // Equal bounds pass.
  if (lower <= upper) return;
  warnings.push_back(At(*minimum, "the lower bound (" + to_string(lower) +
                                      ") is above the upper bound (" + to_string(upper) +
                                      (s.Find("exitMaxPoints") ? "" : ", exitMaxPoints not set") +
                                      "): the upper bound wins, so every exit distance is " +
                                      to_string(upper * s.DistanceScale()) + " points"));
}

void CheckAlternateChannel(const Settings& s, std::vector<Warning>& warnings) {
  const SettingEntry* alt = s.Find("breakoutBarsAlt");
  // Only a positive alternate bar count is checked, and only when regimeFlag is not exactly 1.
  if (alt == nullptr || alt->value <= 0 || s.symbolInts[SymbolInts::kRegimeFlag] == 1) return;
  warnings.push_back(At(*alt, "never used: the alternate channel needs regimeFlag = 1"));
}

bool IsPowerOfTen(double v) {
  // Compares v with its nearest power of ten under a relative tolerance: 0.00001 passes, while
  // 0.00002 gives a ratio of 2 and fails.
  const double exponent = std::round(std::log10(v));
  return std::fabs(v / std::pow(10.0, exponent) - 1.0) < 1e-9;
}

std::vector<Warning> CheckValues(const Settings& settings) {
  std::vector<Warning> warnings;
  for (const SettingEntry& e : settings.entries) {
    // Each entry can give up to two warnings, the value's first and then the scale's.
    for (const std::string& what : {ValueProblem(e), ScaleProblem(e, settings.DistanceScale())}) {
      if (!what.empty()) warnings.push_back(At(e, what));
    }
  }
  const SettingEntry* point = settings.Find("pointSize");
  if (point != nullptr && !IsPowerOfTen(point->real)) {
    warnings.push_back(At(*point, "the terminal's points are powers of ten (0.01, 0.00001, ...)"));
  }
  // The checks that read several settings run after the per-entry ones; every warning is sorted by
  // line later.
  CheckExitMethod(settings, warnings);
  CheckExitBounds(settings, warnings);
  CheckAlternateChannel(settings, warnings);
  return warnings;
}

// A period that the history never exceeds: the line is never computed.
void CheckPeriod(const SettingEntry& e, std::size_t bars, std::vector<Warning>& warnings) {
  const Check check = e.setting->check;
  // Only positive line and RSI periods are checked. A period equal to the bar count also warns,
  // for example 500 with 500 bars.
  if ((check != Check::kLinePeriod && check != Check::kRsiPeriod) || e.value <= 0 ||
      static_cast<std::size_t>(e.value) < bars) {
    return;
  }
  warnings.push_back(At(e, "not shorter than the history (" + to_string(bars) +
                               " bars): " + e.setting->subject + " is never computed"));
}

// A bar count beyond the completed bars: the engine takes all there are. The bars that orders
// wait for are never all there.
void CheckBarCount(const Settings& s, const SettingEntry& e, std::size_t bars,
                   std::vector<Warning>& warnings) {
  const std::string name = e.setting->name;
  // methodBars counts only for the method that exitMethod selects.
  const bool exitBars = name == "methodBars" && e.method == s.Plain(Plain::kExitMethod);
  // breakoutBars and the selected method's bar count also hold orders back, so their message adds
  // that none opens.
  const bool gates = name == "breakoutBars" || exitBars;
  if (!(gates || name == "limitLowBars" || name == "limitHighBars") || e.value <= 0 ||
      static_cast<std::size_t>(e.value) < bars) {
    return;
  }
  // A count equal to the history's length also warns, because only bars - 1 of the bars are
  // counted as completed.
  warnings.push_back(At(e, "more than the history's " + to_string(bars - 1) +
                               " completed bars: the engine takes all of them" +
                               (gates ? "; orders wait for all the bars, so none opens" : "")));
}

// A pointSize that makes every price a handful of points: no distance of the settings fits.
void CheckPointSize(const Settings& settings, const std::vector<RateInfo>& history) {
  const SettingEntry* point = settings.Find("pointSize");
  double highest = 0.0;
  // The unary plus makes a copy of high, so std::max compares values rather than binding a
  // reference to the member.
  for (const RateInfo& bar : history) highest = std::max(highest, +bar.high);
  constexpr double kFewestPoints = 10.0;  // a price must be worth more points than this
  // Example: a highest price of 1.2 with pointSize 0.5 is worth 2.4 points, below 10, so the run
  // stops; with 0.00001 it is worth 120000 points. Without a pointSize entry there is no check.
  if (point == nullptr || highest / point->real >= kFewestPoints) return;
  char text[160];
  std::snprintf(text, sizeof text, "%g worth %g points", highest, highest / point->real);
  // Unlike the other checks, this one throws InputError, which ends the run instead of adding a
  // warning.
  throw InputError(settings.source + ":" + to_string(point->line) + ": column " +
                   to_string(point->column) + ": pointSize = " + point->text +
                   " makes the history's highest price " + text +
                   ": every distance of the settings dwarfs the prices, and no level means "
                   "anything (0.00001 for five-digit quotes)");
}

}  // namespace

std::string FormatWarning(const std::string& source, const Warning& w) {
  std::string place = source + ":";
  // A warning without a line (0) names only the source.
  if (w.line > 0) place += to_string(w.line) + ": column " + to_string(w.column) + ":";
  return place + " warning: " + w.what + "; the run goes on";
}

std::vector<Warning> CheckSettings(const Settings& settings, const std::vector<RateInfo>* history) {
  // The value checks need only the settings. The history checks run only when a history is given,
  // and CheckPointSize may throw before any of them adds a warning.
  std::vector<Warning> warnings = CheckValues(settings);
  if (history != nullptr) {
    CheckPointSize(settings, *history);
    for (const SettingEntry& e : settings.entries) {
      CheckPeriod(e, history->size(), warnings);
      CheckBarCount(settings, e, history->size(), warnings);
    }
  }
  // The stable sort keeps warnings on the same line in the order they were found, so a value
  // warning stays ahead of its scale warning.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const Warning& a, const Warning& b) { return a.line < b.line; });
  return warnings;
}

}  // namespace Replay
