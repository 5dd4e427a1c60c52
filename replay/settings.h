// Engine settings from a readable file: one `name = value` per line, named as in the engine's
// header (line0Period, rsi1Threshold, distanceScale, pointSize...).
#pragma once

#include <array>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "engine/rate_info.h"
#include "replay_error.h"

namespace Replay {

// Where a named setting goes.
enum class Target {
  kPlain,        // settings row, slot 0
  kReplicated,   // settings row, slots 1 to 9
  kMethodTable,  // settings row, slot m: written `name[m] = value`
  kSymbolInt,    // element of the symbolInts row
  kSymbolReal,   // element of the symbolReals row
};

// How a value is checked against what the engine does with it.
enum class Check {
  kNone,
  kLinePeriod,      // moving-average period: 0 off (line 1: 8), negative off
  kRsiPeriod,       // RSI period: 0 or negative off
  kAverageMethod,   // 0 to 3
  kLinePrice,       // applied price 0 to 6 of a moving-average line
  kRsiPrice,        // applied price 0 to 6 of an RSI line
  kThreshold,       // RSI threshold: 1 to 99, 0 or less off
  kBarsSwitch,      // a bar count whose level is off at 0 or less
  kMethodBars,      // bars of an exit method
  kBandDistance,    // band distance: 0 or less, no band
  kExitBound,       // lower or upper bound of the exit distance
  kExitMethod,      // 0 to 11
  kHold,            // nonzero stops mode 0
  kFlag,            // only 1 switches on
  kAgeLevels,       // 0 to 5
  kRegimeLevels,    // 0 to 3
  kMinutes,         // an age in minutes (times 60 in the engine)
  kLadderDistance,  // a ladder's cap, in distance units
  kOffset,          // a signed distance: negative moves the other way
  kPercent,         // share of a range: 0 or more
  kAdjust,          // percent added to a bound: -100 or more
  kPoints,          // signed points
  kSpread,          // points, 0 or more
  kDistanceScale,   // symbol: 1 or more
  kPointSize,       // symbol: a positive, finite price step
};

struct SettingName {
  const char* name;
  Target target;
  int position;  // row of the settings block, or element of the symbol row
  Check check;
  const char* subject;  // what the setting acts on, for messages ("line 0", "RSI line 1")
  std::string meaning;
  const char* unit;
  std::string range;
  const char* defaultValue;
};

// Every setting a settings file may name, in the order of the engine's header.
const std::vector<SettingName>& SettingNames();

// The setting of that name; throws std::logic_error when there is none (a name in the code that
// the table lost).
const SettingName& SettingNamed(const std::string& name);

const char* TargetName(Target target);

// A setting as a file names it: "name", or "name[m]" for exit method m (0 or more).
std::string SettingKey(const std::string& name, int method);

// Every setting with its place, unit, range, default and meaning, as a table.
void WriteSettingList(std::ostream& out);

// A setting as the file gave it.
struct SettingEntry {
  const SettingName* setting = nullptr;
  int method = -1;  // the exit method of a method-indexed setting, else -1
  int line = 0;
  int column = 0;       // of the value
  std::string text;     // the value as written
  long long value = 0;  // whole-number settings
  double real = 0.0;    // pointSize
};

struct Settings {
  std::array<int, Engine::Layout::kSettingsSize> block{};
  std::array<int, Engine::Layout::kSymbolRowLength> symbolInts{};
  std::array<double, Engine::Layout::kSymbolRowLength> symbolReals{};
  // The lines as read, `name = value`, for the chart's caption.
  std::vector<std::string> lines;
  // The settings as read, in the file's order, with their places.
  std::vector<SettingEntry> entries;
  std::string source;

  int Plain(int row) const { return block[row * Engine::Layout::kSettingsSlots]; }
  int Replicated(int row) const {
    return block[row * Engine::Layout::kSettingsSlots + Engine::Layout::kFirstCopySlot];
  }
  int Method(int row, int method) const {
    return block[row * Engine::Layout::kSettingsSlots + method];
  }
  double PointSize() const { return symbolReals[Engine::SymbolReals::kPointSize]; }
  int DistanceScale() const { return symbolInts[Engine::SymbolInts::kDistanceScale]; }
  // The whole-number value at the place of `setting` (of a method-indexed one, at `method`); 0 for
  // pointSize, which is a price.
  int Value(const SettingName& setting, int method = -1) const;
  // The entry of `name` (with its method for a method-indexed one), or null when not set.
  const SettingEntry* Find(const std::string& name, int method = -1) const;
};

// Reads a settings file. A replicated setting is written once and lands in all nine slots; a
// method-indexed one is written `methodBars[3] = 24`. `#` starts a comment. distanceScale is 1
// unless set; pointSize must be set. Throws InputError naming `source`, the line and the column of
// an unknown name, a malformed line, a value out of range or a setting given twice, and of a symbol
// setting that makes a run meaningless (a pointSize that is not a plausible price step, a
// distanceScale below 1).
Settings ReadSettings(std::istream& in, const std::string& source);

// A value that the engine takes but that selects nothing or cannot be meant.
struct Warning {
  int line = 0;    // 0: about the file as a whole
  int column = 0;  // of the value
  std::string what;
};

// "source:line: column c: warning: what; the run goes on".
std::string FormatWarning(const std::string& source, const Warning& warning);

// The settings' values checked against what the engine does with them and against each other,
// and, given the history they are replayed over, against it: periods and bar counts that the
// history never reaches. In the order of the file's lines. Throws InputError for a pointSize that
// makes the history's prices worth a handful of points or fewer.
std::vector<Warning> CheckSettings(const Settings& settings,
                                   const std::vector<RateInfo>* history = nullptr);

}  // namespace Replay
