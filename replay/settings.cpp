/*
 * Reads a settings text of `name = value` lines into a Settings value, and describes every known
 * setting for listings and messages. A single table, built once, gives each setting its name, the
 * target and position where its value lives, its check kind and its explanatory texts. Lookup, the
 * list writer and the reader all go through that table. ReadSettings drives reading: it strips
 * each '#' comment, then Split, Lookup, value parsing, CheckSymbolValue and Store run in that
 * order. Each accepted line becomes an entry with its line and column. Reading stops at the first
 * error, reported through the LineReader, and pointSize must be set.
 */
#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>

#include "line_reader.h"
#include "setting_terms.h"

namespace Replay {

using namespace Engine;

namespace {

// Each row holds, in order: name, target, position within that target, check kind, a short subject
// text (empty for some rows), meaning, unit, range text and default text. Row order sets the row
// order of the written list. It also decides which name Suggestion offers when two names are
// equally close, because the first one found is kept.
std::vector<SettingName> MakeSettingNames() {
  using T = Target;
  using C = Check;
  using std::to_string;
  const char* const kUnits = "distance units";
  // Both texts are built once and shared by every price row.
  const std::string prices = AppliedPriceCodes();
  const std::string priceRange = AppliedPriceRange();
  const auto averageMethod = [](const char* line) {
    return std::string("averaging method of ") + line + ": " + AverageMethodCodes();
  };
  // Exit methods from kFirstRange up to kFirstRoom - 1 share the recent range, and kFirstRoom to
  // kLast share the room. These texts appear in the exitMethod and methodPercent meanings.
  const std::string rangeMethods =
      to_string(ExitMethod::kFirstRange) + " to " + to_string(ExitMethod::kFirstRoom - 1);
  const std::string roomMethods =
      to_string(ExitMethod::kFirstRoom) + " to " + to_string(ExitMethod::kLast);
  // This range runs up to the count itself, not count - 1 as the code ranges in setting_terms do.
  // For example, count 5 reads "0 to 5".
  const auto levels = [](int count) { return "0 to " + to_string(count); };
  // Rows are grouped by target: plain, replicated, method table, symbol int, symbol real. The
  // default and range columns are text for the list. Among defaults, only distanceScale's "1" is
  // applied in ReadSettings, and pointSize's "required" matches the check at the end of
  // ReadSettings.
  return {
      {"exitMinPoints", T::kPlain, Plain::kExitMinPoints, C::kExitBound, "the lower bound",
       "lower bound of an order's exit distance", kUnits, "0 or more", "0"},
      {"exitMaxPoints", T::kPlain, Plain::kExitMaxPoints, C::kExitBound, "the upper bound",
       "upper bound of an order's exit distance; it wins over the lower bound", kUnits, "0 or more",
       "0"},
      {"exitMethod", T::kPlain, Plain::kExitMethod, C::kExitMethod, "the exit distance",
       "exit-distance method m: 0 the lower bound alone, " + rangeMethods +
           " a share of the recent range, " + roomMethods +
           " a share of the room to the recent extreme on the order's side",
       "code", "0 to " + to_string(ExitMethod::kLast), "0"},
      {"holdA", T::kPlain, Plain::kHoldA, C::kHold, "mode 0",
       "nonzero: mode 0 does none of its work", "switch", "0 (nonzero holds)", "0"},
      {"limitLowBars", T::kPlain, Plain::kLimitLowBars, C::kBarsSwitch, "the lower limit level",
       "completed bars scanned for the lowest low of the lower limit level", "bars",
       "1 or more; 0: no level", "0"},
      {"limitHighBars", T::kPlain, Plain::kLimitHighBars, C::kBarsSwitch, "the upper limit level",
       "completed bars scanned for the highest high of the upper limit level", "bars",
       "1 or more; 0: no level", "0"},
      {"holdB", T::kPlain, Plain::kHoldB, C::kHold, "mode 0",
       "nonzero: mode 0 does none of its work", "switch", "0 (nonzero holds)", "0"},
      {"line1LowerDistance", T::kPlain, Plain::kLine1LowerDistance, C::kBandDistance,
       "the lower band of line 1", "distance of line 1's lower band below the line", kUnits,
       "1 or more; 0: no band", "0"},
      {"line1UpperDistance", T::kPlain, Plain::kLine1UpperDistance, C::kBandDistance,
       "the upper band of line 1", "distance of line 1's upper band above the line", kUnits,
       "1 or more; 0: no band", "0"},
      {"rsi1Threshold", T::kPlain, Plain::kRsi1Threshold, C::kThreshold, "RSI line 1",
       "threshold T of RSI line 1: its price levels are where its RSI would reach T and 100 - T",
       "RSI value", "1 to 99; 0: no levels", "0"},
      {"rsi0Threshold", T::kPlain, Plain::kRsi0Threshold, C::kThreshold, "RSI line 0",
       "threshold T of RSI line 0: its price levels are where its RSI would reach T and 100 - T",
       "RSI value", "1 to 99; 0: no levels", "0"},
      {"line0LowerDistance", T::kPlain, Plain::kLine0LowerDistance, C::kBandDistance,
       "the lower band of line 0", "distance of line 0's lower band below the line", kUnits,
       "1 or more; 0: no band", "0"},
      {"line0UpperDistance", T::kPlain, Plain::kLine0UpperDistance, C::kBandDistance,
       "the upper band of line 0", "distance of line 0's upper band above the line", kUnits,
       "1 or more; 0: no band", "0"},
      {"breakoutBars", T::kPlain, Plain::kBreakoutBars, C::kBarsSwitch, "the breakout levels",
       "completed bars of the breakout channel: its levels, the entry test and the exit bound (at "
       "0 the entry test takes the last completed bar)",
       "bars", "1 or more; 0: no levels", "0"},
      {"breakoutBarsAlt", T::kPlain, Plain::kBreakoutBarsAlt, C::kBarsSwitch,
       "the alternate channel",
       "bars of the channel once the regime is older than breakoutAltMinutes (regimeFlag 1)",
       "bars", "1 or more; 0: not used", "0"},
      {"ageLevels", T::kPlain, Plain::kAgeLevels, C::kAgeLevels, "the age ladder",
       "levels of the age ladder in use", "levels", levels(Ladder::kAgeLevelCount), "0"},
      {"regimeLevels", T::kPlain, Plain::kRegimeLevels, C::kRegimeLevels, "the regime ladder",
       "levels of the regime ladder in use", "levels", levels(Ladder::kRegimeLevelCount), "0"},
      {"breakoutAltMinutes", T::kPlain, Plain::kBreakoutAltMinutes, C::kMinutes,
       "the alternate channel", "regime age from which breakoutBarsAlt applies", "minutes",
       "0 or more", "0"},
      {"buyLimitOffset", T::kPlain, Plain::kBuyLimitOffset, C::kOffset, "",
       "distance of the buy-side pending price below its level", kUnits, "any; negative: above",
       "0"},
      {"sellLimitOffset", T::kPlain, Plain::kSellLimitOffset, C::kOffset, "",
       "distance of the sell-side pending price above its level", kUnits, "any; negative: below",
       "0"},
      {"buyEntryPoints", T::kPlain, Plain::kBuyEntryPoints, C::kOffset, "",
       "how far above the channel the price must go for a buy signal; also added to a buy's exit "
       "level",
       kUnits, "any", "0"},
      {"sellEntryPoints", T::kPlain, Plain::kSellEntryPoints, C::kOffset, "",
       "how far below the channel the price must go for a sell signal; also subtracted from a "
       "sell's exit level",
       kUnits, "any", "0"},
      {"buyEntryPointsAlt", T::kPlain, Plain::kBuyEntryPointsAlt, C::kOffset, "",
       "buyEntryPoints while regimeFlag is 1", kUnits, "any", "0"},
      {"sellEntryPointsAlt", T::kPlain, Plain::kSellEntryPointsAlt, C::kOffset, "",
       "sellEntryPoints while regimeFlag is 1", kUnits, "any", "0"},
      {"exitAddExtra", T::kPlain, Plain::kExitAddExtra, C::kFlag, "",
       "1: the symbol's extra points are added to the exit distance", "switch", "0 or 1", "0"},
      {"exitExtraSelect", T::kPlain, Plain::kExitExtraSelect, C::kFlag, "",
       "1: the extra points are exitExtraPointsAlt, else exitExtraPoints", "switch", "0 or 1", "0"},
      {"exitMinAdjust", T::kPlain, Plain::kExitMinAdjust, C::kAdjust, "the lower bound",
       "percent added to exitMinPoints", "percent", "-100 or more", "0"},
      {"exitMaxAdjust", T::kPlain, Plain::kExitMaxAdjust, C::kAdjust, "the upper bound",
       "percent added to exitMaxPoints", "percent", "-100 or more", "0"},

      {"rsi0Period", T::kReplicated, Replicated::kRsi0Period, C::kRsiPeriod, "RSI line 0",
       "period of RSI line 0 (Wilder smoothing)", "bars", "1 or more; 0: off", "0"},
      {"rsi0Price", T::kReplicated, Replicated::kRsi0Price, C::kRsiPrice, "RSI line 0", prices,
       "code", priceRange, "0"},
      {"rsi1Period", T::kReplicated, Replicated::kRsi1Period, C::kRsiPeriod, "RSI line 1",
       "period of RSI line 1 (Wilder smoothing)", "bars", "1 or more; 0: off", "0"},
      {"rsi1Price", T::kReplicated, Replicated::kRsi1Price, C::kRsiPrice, "RSI line 1", prices,
       "code", priceRange, "0"},
      {"line0Period", T::kReplicated, Replicated::kLine0Period, C::kLinePeriod, "line 0",
       "period of moving-average line 0", "bars", "1 or more; 0: off", "0"},
      {"line0Method", T::kReplicated, Replicated::kLine0Method, C::kAverageMethod, "line 0",
       averageMethod("line 0"), "code", AverageMethodRange(), "0"},
      {"line0Price", T::kReplicated, Replicated::kLine0Price, C::kLinePrice, "line 0", prices,
       "code", priceRange, "0"},
      {"limitOffset", T::kReplicated, Replicated::kLimitOffset, C::kOffset, "",
       "moves both limit levels outward", kUnits, "any; negative: inward", "0"},
      {"breakoutOffset", T::kReplicated, Replicated::kBreakoutOffset, C::kOffset, "",
       "moves both breakout levels outward", kUnits, "any; negative: inward", "0"},
      {"levelShift", T::kReplicated, Replicated::kLevelShift, C::kOffset, "",
       "moves the limit and breakout levels inward", kUnits, "any; negative: outward", "0"},
      {"regimeMinutes1", T::kReplicated, Replicated::kRegimeMinutes1, C::kMinutes,
       "regime-ladder level 1",
       "regime age from which regime-ladder level 1 caps the exit distance", "minutes", "0 or more",
       "0"},
      {"regimeMinutes2", T::kReplicated, Replicated::kRegimeMinutes2, C::kMinutes,
       "regime-ladder level 2",
       "regime age from which regime-ladder level 2 caps the exit distance", "minutes", "0 or more",
       "0"},
      {"regimeMinutes3", T::kReplicated, Replicated::kRegimeMinutes3, C::kMinutes,
       "regime-ladder level 3",
       "regime age from which regime-ladder level 3 caps the exit distance", "minutes", "0 or more",
       "0"},
      {"ageMinutes1", T::kReplicated, Replicated::kAgeMinutes1, C::kMinutes, "age-ladder level 1",
       "order age from which age-ladder level 1 caps the exit distance", "minutes", "0 or more",
       "0"},
      {"ageDistance1", T::kReplicated, Replicated::kAgeDistance1, C::kLadderDistance,
       "age-ladder level 1", "exit-distance cap of age-ladder level 1", kUnits, "0 or more", "0"},
      {"ageMinutes2", T::kReplicated, Replicated::kAgeMinutes2, C::kMinutes, "age-ladder level 2",
       "order age from which age-ladder level 2 caps the exit distance", "minutes", "0 or more",
       "0"},
      {"ageDistance2", T::kReplicated, Replicated::kAgeDistance2, C::kLadderDistance,
       "age-ladder level 2", "exit-distance cap of age-ladder level 2", kUnits, "0 or more", "0"},
      {"ageMinutes3", T::kReplicated, Replicated::kAgeMinutes3, C::kMinutes, "age-ladder level 3",
       "order age from which age-ladder level 3 caps the exit distance", "minutes", "0 or more",
       "0"},
      {"ageDistance3", T::kReplicated, Replicated::kAgeDistance3, C::kLadderDistance,
       "age-ladder level 3", "exit-distance cap of age-ladder level 3", kUnits, "0 or more", "0"},
      {"ageMinutes4", T::kReplicated, Replicated::kAgeMinutes4, C::kMinutes, "age-ladder level 4",
       "order age from which age-ladder level 4 caps the exit distance", "minutes", "0 or more",
       "0"},
      {"ageDistance4", T::kReplicated, Replicated::kAgeDistance4, C::kLadderDistance,
       "age-ladder level 4", "exit-distance cap of age-ladder level 4", kUnits, "0 or more", "0"},
      {"ageMinutes5", T::kReplicated, Replicated::kAgeMinutes5, C::kMinutes, "age-ladder level 5",
       "order age from which age-ladder level 5 caps the exit distance", "minutes", "0 or more",
       "0"},
      {"ageDistance5", T::kReplicated, Replicated::kAgeDistance5, C::kLadderDistance,
       "age-ladder level 5", "exit-distance cap of age-ladder level 5", kUnits, "0 or more", "0"},
      {"regimeDistance1", T::kReplicated, Replicated::kRegimeDistance1, C::kLadderDistance,
       "regime-ladder level 1",
       "exit-distance cap of regime-ladder level 1; 0: the lower bound's count", kUnits,
       "0 or more", "0"},
      {"regimeDistance2", T::kReplicated, Replicated::kRegimeDistance2, C::kLadderDistance,
       "regime-ladder level 2", "exit-distance cap of regime-ladder level 2", kUnits, "0 or more",
       "0"},
      {"line1Period", T::kReplicated, Replicated::kLine1Period, C::kLinePeriod, "line 1",
       "period of moving-average line 1", "bars",
       "1 or more; 0: " + to_string(Default::kLine1Period), "0"},
      {"regimeDistance3", T::kReplicated, Replicated::kRegimeDistance3, C::kLadderDistance,
       "regime-ladder level 3", "exit-distance cap of regime-ladder level 3", kUnits, "0 or more",
       "0"},
      {"line1Method", T::kReplicated, Replicated::kLine1Method, C::kAverageMethod, "line 1",
       averageMethod("line 1"), "code", AverageMethodRange(), "0"},
      {"line1Price", T::kReplicated, Replicated::kLine1Price, C::kLinePrice, "line 1", prices,
       "code", priceRange, "0"},

      {"methodBars", T::kMethodTable, MethodTable::kMethodBars, C::kMethodBars, "",
       "completed bars scanned by exit method m", "bars", "1 or more", "0"},
      {"methodPercent", T::kMethodTable, MethodTable::kMethodPercent, C::kPercent, "",
       "share of the range (methods " + rangeMethods + ") or of the room (" + roomMethods +
           ") that exit method m takes",
       "percent", "0 or more", "0"},
      {"methodFixed", T::kMethodTable, MethodTable::kMethodFixed, C::kFlag, "",
       "1: exit method m takes the order's own fixed distance", "switch", "0 or 1", "0"},

      {"regimeFlag", T::kSymbolInt, SymbolInts::kRegimeFlag, C::kFlag, "",
       "1: the alternate entry distances, the alternate channel and the regime ladder apply; the "
       "replay starts the regime at the first bar",
       "switch", "0 or 1", "0"},
      {"distanceScale", T::kSymbolInt, SymbolInts::kDistanceScale, C::kDistanceScale, "",
       "price points per distance unit of the settings", "points", "1 or more", "1"},
      {"exitExtraPoints", T::kSymbolInt, SymbolInts::kExitExtraPoints, C::kPoints, "",
       "points added to the exit distance when exitAddExtra is 1", "points", "any", "0"},
      {"exitExtraPointsAlt", T::kSymbolInt, SymbolInts::kExitExtraPointsAlt, C::kPoints, "",
       "points added instead when exitExtraSelect is 1", "points", "any", "0"},
      {"spreadPoints", T::kSymbolInt, SymbolInts::kSpreadPoints, C::kSpread, "",
       "the symbol's spread, applied to bid-side levels of pending and exit prices", "points",
       "0 or more", "0"},

      {"pointSize", T::kSymbolReal, SymbolReals::kPointSize, C::kPointSize, "",
       "price of one point (0.00001 for five-digit quotes)", "price", "1e-10 to 10000", "required"},
  };
}

}  // namespace

// The table is built on the first call as a function-local static, so it is initialized once. It
// then lives until the program ends, which keeps the SettingEntry::setting pointers and the
// references returned here valid.
const std::vector<SettingName>& SettingNames() {
  static const std::vector<SettingName> names = MakeSettingNames();
  return names;
}

// Exact, case-sensitive search. An unknown name throws logic_error, marking it as an error in the
// program, unlike Lookup, which reports bad input at its line and column.
const SettingName& SettingNamed(const std::string& name) {
  for (const SettingName& s : SettingNames()) {
    if (name == s.name) return s;
  }
  throw std::logic_error("no setting named '" + name + "'");
}

// Reads an int back from the place Store wrote it. A block-backed setting at position p owns
// kSettingsSlots ints starting at p * kSettingsSlots. A replicated setting reads only its first
// copy, since Store writes every copy alike.
int Settings::Value(const SettingName& setting, int method) const {
  const int row = setting.position * Layout::kSettingsSlots;
  switch (setting.target) {
    case Target::kPlain:
      return block[row + Layout::kPlainSlot];
    case Target::kReplicated:
      return block[row + Layout::kFirstCopySlot];
    case Target::kMethodTable:
      // A method outside 0 to kMethodTableSlots - 1, such as -1 for "no index", yields 0 rather
      // than touching another setting's row.
      return method >= 0 && method < Layout::kMethodTableSlots ? block[row + method] : 0;
    case Target::kSymbolInt:
      return symbolInts[setting.position];
    case Target::kSymbolReal:
      // Real symbol settings have no int value and live in symbolReals.
      return 0;
  }
  return 0;
}

// SettingKey("methodBars", 3) gives "methodBars[3]", and a negative method gives the bare name.
// This is the form used in duplicate messages and in the recorded lines.
std::string SettingKey(const std::string& name, int method) {
  return method >= 0 ? name + "[" + std::to_string(method) + "]" : name;
}

const char* TargetName(Target target) {
  switch (target) {
    case Target::kPlain:
      return "plain";
    case Target::kReplicated:
      return "replicated";
    case Target::kMethodTable:
      return "method";
    case Target::kSymbolInt:
      return "symbolInt";
    case Target::kSymbolReal:
      return "symbolReal";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

// Writes a header row plus one row per setting. The first five columns are padded to their widest
// cell, header included, plus two spaces. The meaning goes last, unpadded, so its long text never
// widens the other columns.
void WriteSettingList(std::ostream& out) {
  struct Row {
    std::string name, place, unit, range, defaultValue, meaning;
  };
  std::vector<Row> rows = {{"setting", "place", "unit", "range", "default", "meaning"}};
  for (const SettingName& s : SettingNames()) {
    // Method-table settings are shown as name[m], the form the reader requires for them.
    const std::string name =
        s.target == Target::kMethodTable ? std::string(s.name) + "[m]" : s.name;
    // The place column pairs the target name with the position, for example "plain 3".
    rows.push_back({name, std::string(TargetName(s.target)) + ' ' + std::to_string(s.position),
                    s.unit, s.range, s.defaultValue, s.meaning});
  }
  std::size_t widths[5] = {};
  for (const Row& r : rows) {
    const std::string* cells[] = {&r.name, &r.place, &r.unit, &r.range, &r.defaultValue};
    for (int i = 0; i < 5; ++i) widths[i] = std::max(widths[i], cells[i]->size());
  }
  for (const Row& r : rows) {
    const std::string* cells[] = {&r.name, &r.place, &r.unit, &r.range, &r.defaultValue};
    for (int i = 0; i < 5; ++i)
      out << *cells[i] << std::string(widths[i] + 2 - cells[i]->size(), ' ');
    out << r.meaning << '\n';
  }
}

// Linear search over the entries read so far. The pair (name, method) identifies an entry, so
// methodBars[1] and methodBars[2] are distinct. It is used for the duplicate check and the
// pointSize presence check.
const SettingEntry* Settings::Find(const std::string& name, int method) const {
  for (const SettingEntry& e : entries) {
    if (e.setting->name == name && e.method == method) return &e;
  }
  return nullptr;
}

namespace {

// Names the engine writes or the replay fills in tick by tick: known, but not settings.
const char* const kNotSettings[] = {
    "status",    "utcSecond",       "utcMinute",    "utcHour",     "utcMonth",    "utcYear",
    "utcDay",    "utcNow",          "currentPrice", "regimeStart", "regimeClock", "symbolClock",
    "orderSide", "fixedExitPoints", "exitPoints",   "openPrice",   "openTime"};

// A plausible price of one point: the terminal's points are powers of ten of this range.
constexpr double kSmallestPointSize = 1e-10;
// These bounds are used only by the pointSize check, and its message repeats them as text.
constexpr double kLargestPointSize = 1e4;

std::string Lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 127, which a signed char would
  // pass as negative.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Levenshtein distance kept in one rolling row: after pass i, row[j] is the distance between the
// first i characters of a and the first j of b. diagonal carries the previous pass's row[j - 1].
// For example, "holda" against "holdb" gives 1.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The three choices are deletion, insertion, and substitution or match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Compares both sides in lower case, so a case-only slip such as "exitmethod" has distance 0 and
// suggests "exitMethod". The starting bound of 4 limits suggestions to distance 3 or less. The
// strict < keeps the earliest such name in the table. Returns an empty string when nothing is
// close, so callers can append it unconditionally.
std::string Suggestion(const std::string& name) {
  const std::string lower = Lower(name);
  std::string best;
  std::size_t bestDistance = 4;  // suggest only names that are close
  for (const SettingName& s : SettingNames()) {
    const std::size_t d = EditDistance(lower, Lower(s.name));
    if (d < bestDistance) {
      bestDistance = d;
      best = s.name;
    }
  }
  return best.empty() ? std::string() : " (did you mean " + best + "?)";
}

// Strips only spaces and tabs. A line of nothing but those gives an empty string, which
// ReadSettings treats as blank.
std::string Trim(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const std::size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// One `name = value` line taken apart; columns are 0-based offsets into the line.
struct Assignment {
  std::string name;  // without a method index
  // Stays -1 when the name has no bracket, which SettingKey and Find read as "no index".
  int method = -1;
  std::string valueText;
  std::size_t nameColumn = 0;
  // Offset of '[' in the whole line, used to point errors at the index.
  std::size_t bracketColumn = 0;
  std::size_t valueColumn = 0;
  // Gives the key exactly as the user wrote it once trimmed, with the index if any.
  std::string Key() const { return SettingKey(name, method); }
};

// Reports at a 0-based offset of the current line.
[[noreturn]] void FailAt(const LineReader& reader, std::size_t offset, const std::string& what) {
  // LineReader columns are 1-based, so the 0-based offset is shifted by one.
  reader.Fail(offset + 1, what);
}

// Splits at the first '=', so any later '=' stays in the value text. The caller passes only
// non-blank, comment-free lines, so nameColumn always finds a character. For example,
// "methodBars[3] = 40" gives name methodBars, method 3 and valueText "40", with valueColumn at the
// '4'.
Assignment Split(const LineReader& reader, const std::string& line) {
  Assignment a;
  const std::size_t equals = line.find('=');
  a.nameColumn = line.find_first_not_of(" \t");
  if (equals == std::string::npos) FailAt(reader, a.nameColumn, "expected `name = value`");
  a.name = Trim(line.substr(0, equals));
  a.valueText = Trim(line.substr(equals + 1));
  a.valueColumn = line.find_first_not_of(" \t", equals + 1);
  if (a.name.empty()) FailAt(reader, a.nameColumn, "the setting's name is missing before '='");
  if (a.valueText.empty()) {
    // The missing value is reported at the '=' itself, since there is no value column to point at.
    FailAt(reader, equals, "the value of " + a.name + " is missing after '='");
  }
  const std::size_t bracket = a.name.find('[');
  if (bracket != std::string::npos) {
    const std::string index = a.name.substr(bracket + 1);
    a.bracketColumn = a.nameColumn + bracket;
    // The text after '[' must be one or more digits ending in a single ']'. The first non-digit
    // must be the final character. "methodBars[]" fails on size, and "methodBars[3 ]" fails
    // because the space is the first non-digit.
    if (index.size() < 2 || index.back() != ']' ||
        index.find_first_not_of("0123456789") != index.size() - 1) {
      FailAt(reader, a.bracketColumn, "expected a method number in brackets, as in methodBars[3]");
    }
    // atoi stops at the closing ']', so "3]" gives 3. Range is checked later in Lookup.
    a.method = std::atoi(index.c_str());
    // Trimming here accepts "methodBars [3]" with a space before the bracket.
    a.name = Trim(a.name.substr(0, bracket));
  }
  return a;
}

// Matches names exactly and case-sensitively. Names the engine or the replay fills in get their
// own message, and other unknown names get a close-name suggestion. Method-table settings then
// need an index from 0 to kMethodTableSlots - 1, and every other setting must have none. This
// keeps Store's row[method] inside the setting's row.
const SettingName& Lookup(const LineReader& reader, const Assignment& a) {
  const auto found = std::find_if(SettingNames().begin(), SettingNames().end(),
                                  [&](const SettingName& s) { return a.name == s.name; });
  if (found == SettingNames().end()) {
    for (const char* output : kNotSettings) {
      if (a.name == output) {
        FailAt(reader, a.nameColumn,
               a.name + " is not a setting: the engine or the replay fills it in");
      }
    }
    FailAt(reader, a.nameColumn, "unknown setting '" + a.name + "'" + Suggestion(a.name));
  }
  if (found->target == Target::kMethodTable) {
    if (a.method < 0) {
      FailAt(reader, a.nameColumn,
             a.name + " is indexed by the exit method: write " + a.name + "[m] = value");
    }
    if (a.method >= Layout::kMethodTableSlots) {
      // The offset after '[' points at the first digit of the index.
      FailAt(reader, a.bracketColumn + 1,
             "the method number must be 0 to " + std::to_string(Layout::kMethodTableSlots - 1));
    }
  } else if (a.method >= 0) {
    FailAt(reader, a.bracketColumn, a.name + " takes no method number");
  }
  return *found;
}

// Only '#' is stripped as a comment, so a ';' left in a value makes it fail to parse. The hint
// explains why.
std::string NumberHint(const std::string& text) {
  return text.find(';') != std::string::npos
             ? " (';' starts no comment here: comments start with '#')"
             : std::string();
}

// strtod must consume the whole trimmed text, so "1e-5x" fails. Infinities, NaN and overflow are
// refused. An underflow that comes back as exactly 0 passes here and is left to CheckSymbolValue,
// which rejects a zero pointSize.
double RealValue(const LineReader& reader, const Assignment& a) {
  // strtod sets errno only on error, so it is cleared first to keep a stale ERANGE from failing a
  // good value.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(a.valueText.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || (errno == ERANGE && value != 0.0)) {
    FailAt(reader, a.valueColumn,
           "'" + a.valueText + "' is not a number" + NumberHint(a.valueText));
  }
  return value;
}

// Base 10 only, and the whole text must be consumed: "1.5" fails at the '.', while a leading '+'
// or '-' is accepted. The value goes through long long so that, for example, "3000000000" parses
// but is then refused for exceeding 2147483647.
int IntValue(const LineReader& reader, const Assignment& a) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(a.valueText.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE) {
    FailAt(reader, a.valueColumn,
           "'" + a.valueText + "' is not a whole number" + NumberHint(a.valueText));
  }
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    FailAt(reader, a.valueColumn, "'" + a.valueText + "' does not fit in a 32-bit int");
  }
  return static_cast<int>(value);
}

// The symbol settings without which a run means nothing.
void CheckSymbolValue(const LineReader& reader, const Assignment& a, const SettingName& s,
                      double value) {
  // Only pointSize and distanceScale are checked at reading. Every other value is stored whatever
  // its range text says. Int values arrive converted to double.
  if (s.check == Check::kPointSize) {
    // The sign test comes first, so 0 and negatives get their own message before the range
    // message.
    if (value <= 0.0) FailAt(reader, a.valueColumn, "pointSize must be above 0");
    if (value < kSmallestPointSize || value > kLargestPointSize) {
      FailAt(reader, a.valueColumn,
             "pointSize = " + a.valueText + " is no price step of a quoted symbol: it must lie " +
                 "between 1e-10 and 10000 (0.00001 for five-digit quotes)");
    }
  } else if (s.check == Check::kDistanceScale && value < 1) {
    FailAt(reader, a.valueColumn,
           "distanceScale must be 1 or more: it is the number of points in one distance unit, "
           "and " +
               a.valueText + " would turn every distance of the settings into " +
               (value == 0 ? "0 points" : "its opposite"));
  }
}

// Writes through the same row layout Value reads, p * kSettingsSlots. A replicated setting fills
// every slot from kFirstCopySlot to kLastCopySlot. A method-table setting writes slot method,
// already range-checked by Lookup. Real symbol settings do nothing here because ReadAssignment
// stores them itself.
void Store(Settings& settings, const SettingName& s, int method, int value) {
  int* const row = settings.block.data() + s.position * Layout::kSettingsSlots;
  switch (s.target) {
    case Target::kPlain:
      row[Layout::kPlainSlot] = value;
      break;
    case Target::kReplicated:
      for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
        row[slot] = value;
      }
      break;
    case Target::kMethodTable:
      row[method] = value;
      break;
    case Target::kSymbolInt:
      settings.symbolInts[s.position] = value;
      break;
    case Target::kSymbolReal:
      break;
  }
}

// Lookup runs first, so an unknown name is reported before any duplicate or value error. The
// duplicate check keys on name and method together. The value is parsed and checked before
// anything is stored or recorded, so a failing line changes neither the block nor the entries.
void ReadAssignment(Settings& settings, const LineReader& reader, const Assignment& a) {
  const SettingName& s = Lookup(reader, a);
  if (const SettingEntry* first = settings.Find(s.name, a.method)) {
    FailAt(reader, a.nameColumn,
           a.Key() + " is set twice (first on line " + std::to_string(first->line) + ")");
  }
  SettingEntry entry;
  entry.setting = &s;
  entry.method = a.method;
  entry.line = reader.Number();
  // Stored 1-based, matching the columns LineReader reports.
  entry.column = static_cast<int>(a.valueColumn) + 1;
  entry.text = a.valueText;
  if (s.target == Target::kSymbolReal) {
    entry.real = RealValue(reader, a);
    CheckSymbolValue(reader, a, s, entry.real);
    settings.symbolReals[s.position] = entry.real;
  } else {
    const int value = IntValue(reader, a);
    CheckSymbolValue(reader, a, s, value);
    entry.value = value;
    Store(settings, s, a.method, value);
  }
  settings.entries.push_back(entry);
  // Keeps the line in a normalized form: trimmed key, " = ", trimmed value, with any comment
  // already gone.
  settings.lines.push_back(a.Key() + " = " + a.valueText);
}

}  // namespace

// Reads every line before checking for required settings, so a file missing pointSize fails only
// at the end, as an InputError naming the source.
Settings ReadSettings(std::istream& in, const std::string& source) {
  Settings settings;
  settings.source = source;
  // distanceScale starts at 1 before reading, so a file that never sets it still gets one point
  // per distance unit, the table's default.
  settings.symbolInts[SymbolInts::kDistanceScale] = 1;
  LineReader reader(in, source);
  while (reader.Next()) {
    // Everything from the first '#' on is dropped, even a '#' inside a value. Lines left blank or
    // empty are skipped.
    const std::string line = reader.Text().substr(0, reader.Text().find('#'));
    if (Trim(line).empty()) continue;
    ReadAssignment(settings, reader, Split(reader, line));
  }
  if (settings.Find("pointSize") == nullptr) {
    throw InputError(source + ": pointSize is not set (the price of one point, e.g. 0.00001)");
  }
  return settings;
}

}  // namespace Replay
