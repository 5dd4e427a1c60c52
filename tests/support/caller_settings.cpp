#include "caller_settings.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace TestData {

using namespace Engine;

namespace {

enum class Kind { kPlain, kReplicated, kMethodTable, kSymbolInt, kSymbolReal };

// Every setting of `s` once, in the order of a settings file: its name, where it goes and its
// value.
void ForEachSetting(const CallerSettings& s,
                    const std::function<void(const std::string& name, Kind kind, int position,
                                             double value)>& put) {
  const char* const lineNames[] = {"line0", "line1"};
  const int linePeriod[] = {Replicated::kLine0Period, Replicated::kLine1Period};
  const int lineMethod[] = {Replicated::kLine0Method, Replicated::kLine1Method};
  const int linePrice[] = {Replicated::kLine0Price, Replicated::kLine1Price};
  const int lower[] = {Plain::kLine0LowerDistance, Plain::kLine1LowerDistance};
  const int upper[] = {Plain::kLine0UpperDistance, Plain::kLine1UpperDistance};
  for (int k = 0; k < Layout::kLineCount; ++k) {
    const std::string n = lineNames[k];
    const CallerSettings::Line& l = s.lines[k];
    put(n + "Period", Kind::kReplicated, linePeriod[k], l.period);
    put(n + "Method", Kind::kReplicated, lineMethod[k], l.method);
    put(n + "Price", Kind::kReplicated, linePrice[k], l.price);
    put(n + "LowerDistance", Kind::kPlain, lower[k], l.lowerDistance);
    put(n + "UpperDistance", Kind::kPlain, upper[k], l.upperDistance);
  }
  const char* const rsiNames[] = {"rsi0", "rsi1"};
  const int rsiPeriod[] = {Replicated::kRsi0Period, Replicated::kRsi1Period};
  const int rsiPrice[] = {Replicated::kRsi0Price, Replicated::kRsi1Price};
  const int threshold[] = {Plain::kRsi0Threshold, Plain::kRsi1Threshold};
  for (int r = 0; r < Layout::kLineCount; ++r) {
    const std::string n = rsiNames[r];
    put(n + "Period", Kind::kReplicated, rsiPeriod[r], s.rsi[r].period);
    put(n + "Price", Kind::kReplicated, rsiPrice[r], s.rsi[r].price);
    put(n + "Threshold", Kind::kPlain, threshold[r], s.rsi[r].threshold);
  }
  put("limitLowBars", Kind::kPlain, Plain::kLimitLowBars, s.limitLowBars);
  put("limitHighBars", Kind::kPlain, Plain::kLimitHighBars, s.limitHighBars);
  put("breakoutBars", Kind::kPlain, Plain::kBreakoutBars, s.breakoutBars);
  put("breakoutBarsAlt", Kind::kPlain, Plain::kBreakoutBarsAlt, s.breakoutBarsAlt);
  put("breakoutAltMinutes", Kind::kPlain, Plain::kBreakoutAltMinutes, s.breakoutAltMinutes);
  put("limitOffset", Kind::kReplicated, Replicated::kLimitOffset, s.limitOffset);
  put("breakoutOffset", Kind::kReplicated, Replicated::kBreakoutOffset, s.breakoutOffset);
  put("levelShift", Kind::kReplicated, Replicated::kLevelShift, s.levelShift);
  put("buyEntryPoints", Kind::kPlain, Plain::kBuyEntryPoints, s.buyEntryPoints);
  put("sellEntryPoints", Kind::kPlain, Plain::kSellEntryPoints, s.sellEntryPoints);
  put("buyEntryPointsAlt", Kind::kPlain, Plain::kBuyEntryPointsAlt, s.buyEntryPointsAlt);
  put("sellEntryPointsAlt", Kind::kPlain, Plain::kSellEntryPointsAlt, s.sellEntryPointsAlt);
  put("buyLimitOffset", Kind::kPlain, Plain::kBuyLimitOffset, s.buyLimitOffset);
  put("sellLimitOffset", Kind::kPlain, Plain::kSellLimitOffset, s.sellLimitOffset);
  put("exitMethod", Kind::kPlain, Plain::kExitMethod, s.exitMethod);
  if (s.exitMethod >= 0 && s.exitMethod < Layout::kMethodTableSlots) {
    const std::string slot = "[" + std::to_string(s.exitMethod) + "]";
    put("methodBars" + slot, Kind::kMethodTable, MethodTable::kMethodBars, s.methodBars);
    put("methodPercent" + slot, Kind::kMethodTable, MethodTable::kMethodPercent, s.methodPercent);
    put("methodFixed" + slot, Kind::kMethodTable, MethodTable::kMethodFixed, s.methodFixed);
  }
  put("exitMinPoints", Kind::kPlain, Plain::kExitMinPoints, s.exitMinPoints);
  put("exitMaxPoints", Kind::kPlain, Plain::kExitMaxPoints, s.exitMaxPoints);
  put("exitMinAdjust", Kind::kPlain, Plain::kExitMinAdjust, s.exitMinAdjust);
  put("exitMaxAdjust", Kind::kPlain, Plain::kExitMaxAdjust, s.exitMaxAdjust);
  put("exitAddExtra", Kind::kPlain, Plain::kExitAddExtra, s.exitAddExtra);
  put("ageLevels", Kind::kPlain, Plain::kAgeLevels, s.ageLevels);
  for (int k = 0; k < Ladder::kAgeLevelCount; ++k) {
    const std::string level = std::to_string(k + 1);
    put("ageMinutes" + level, Kind::kReplicated, Ladder::kAgeMinutes[k], s.ageMinutes[k]);
    put("ageDistance" + level, Kind::kReplicated, Ladder::kAgeDistance[k], s.ageDistance[k]);
  }
  put("regimeLevels", Kind::kPlain, Plain::kRegimeLevels, s.regimeLevels);
  for (int k = 0; k < Ladder::kRegimeLevelCount; ++k) {
    const std::string level = std::to_string(k + 1);
    put("regimeMinutes" + level, Kind::kReplicated, Ladder::kRegimeMinutes[k], s.regimeMinutes[k]);
    put("regimeDistance" + level, Kind::kReplicated, Ladder::kRegimeDistance[k],
        s.regimeDistance[k]);
  }
  put("regimeFlag", Kind::kSymbolInt, SymbolInts::kRegimeFlag, s.regimeFlag);
  put("distanceScale", Kind::kSymbolInt, SymbolInts::kDistanceScale, s.distanceScale);
  put("exitExtraPoints", Kind::kSymbolInt, SymbolInts::kExitExtraPoints, s.exitExtraPoints);
  put("spreadPoints", Kind::kSymbolInt, SymbolInts::kSpreadPoints, s.spreadPoints);
  put("pointSize", Kind::kSymbolReal, SymbolReals::kPointSize, s.pointSize);
}

}  // namespace

CallerSettings AllOff() {
  CallerSettings s{};
  s.distanceScale = 10;
  s.pointSize = 0.00001;
  return s;
}

CallerSettings Typical() {
  CallerSettings s = AllOff();
  s.lines[0] = {21, Method::kExponential, Price::kClose, 15, 15};
  s.lines[1] = {34, Method::kLinearWeighted, Price::kTypical, 25, 25};
  s.rsi[0] = {14, Price::kClose, 30};
  s.rsi[1] = {21, Price::kWeighted, 25};
  s.limitLowBars = 12;
  s.limitHighBars = 15;
  s.breakoutBars = 20;
  s.breakoutBarsAlt = 10;
  s.breakoutAltMinutes = 120;
  s.limitOffset = 2;
  s.breakoutOffset = 1;
  s.levelShift = 1;
  s.buyEntryPoints = 3;
  s.sellEntryPoints = 3;
  s.buyEntryPointsAlt = 5;
  s.sellEntryPointsAlt = 5;
  s.buyLimitOffset = 1;
  s.sellLimitOffset = 1;
  s.exitMethod = 3;
  s.methodBars = 24;
  s.methodPercent = 60;
  s.exitMinPoints = 5;
  s.exitMaxPoints = 60;
  s.exitMinAdjust = 10;
  s.exitMaxAdjust = -10;
  s.exitAddExtra = 1;
  s.ageLevels = 3;
  for (int k = 0; k < Ladder::kAgeLevelCount; ++k) {
    s.ageMinutes[k] = 60 * (k + 1);
    s.ageDistance[k] = 45 - 8 * k;
  }
  s.regimeLevels = 2;
  for (int k = 0; k < Ladder::kRegimeLevelCount; ++k) {
    s.regimeMinutes[k] = 90 * (k + 1);
    s.regimeDistance[k] = k == 0 ? 0 : 30 - 5 * k;  // level 1 at 0: the exit level fills it in
  }
  s.regimeFlag = 1;
  s.exitExtraPoints = 7;
  s.spreadPoints = 12;
  return s;
}

void Apply(const CallerSettings& s, CallerBlocks b, int symbolRow) {
  ForEachSetting(s, [&](const std::string&, Kind kind, int position, double value) {
    const int v = static_cast<int>(value);
    switch (kind) {
      case Kind::kPlain:
        return b.SetPlain(position, v);
      case Kind::kReplicated:
        return b.SetReplicated(position, v);
      case Kind::kMethodTable:
        b.Setting(position, s.exitMethod) = v;
        return;
      case Kind::kSymbolInt:
        b.SymbolInt(symbolRow, position) = v;
        return;
      case Kind::kSymbolReal:
        b.SymbolReal(symbolRow, position) = value;
        return;
    }
  });
}

std::string SettingsText(const CallerSettings& s) {
  std::string text;
  ForEachSetting(s, [&text](const std::string& name, Kind kind, int, double value) {
    char number[32];
    if (kind == Kind::kSymbolReal) {
      // The shortest text that reads back as the same double.
      for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(number, sizeof number, "%.*g", digits, value);
        if (std::strtod(number, nullptr) == value) break;
      }
    } else {
      std::snprintf(number, sizeof number, "%d", static_cast<int>(value));
    }
    text += name + " = " + number + "\n";
  });
  return text;
}

}  // namespace TestData
