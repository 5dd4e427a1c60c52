#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace Replay {

using namespace Engine;

const std::vector<SettingName>& SettingNames() {
  static const std::vector<SettingName> names = {
      {"exitMinPoints", Target::kPlain, Plain::kExitMinPoints},
      {"exitMaxPoints", Target::kPlain, Plain::kExitMaxPoints},
      {"exitMethod", Target::kPlain, Plain::kExitMethod},
      {"holdA", Target::kPlain, Plain::kHoldA},
      {"limitLowBars", Target::kPlain, Plain::kLimitLowBars},
      {"limitHighBars", Target::kPlain, Plain::kLimitHighBars},
      {"holdB", Target::kPlain, Plain::kHoldB},
      {"line1LowerDistance", Target::kPlain, Plain::kLine1LowerDistance},
      {"line1UpperDistance", Target::kPlain, Plain::kLine1UpperDistance},
      {"rsi1Threshold", Target::kPlain, Plain::kRsi1Threshold},
      {"rsi0Threshold", Target::kPlain, Plain::kRsi0Threshold},
      {"line0LowerDistance", Target::kPlain, Plain::kLine0LowerDistance},
      {"line0UpperDistance", Target::kPlain, Plain::kLine0UpperDistance},
      {"breakoutBars", Target::kPlain, Plain::kBreakoutBars},
      {"breakoutBarsAlt", Target::kPlain, Plain::kBreakoutBarsAlt},
      {"ageLevels", Target::kPlain, Plain::kAgeLevels},
      {"regimeLevels", Target::kPlain, Plain::kRegimeLevels},
      {"breakoutAltMinutes", Target::kPlain, Plain::kBreakoutAltMinutes},
      {"buyLimitOffset", Target::kPlain, Plain::kBuyLimitOffset},
      {"sellLimitOffset", Target::kPlain, Plain::kSellLimitOffset},
      {"buyEntryPoints", Target::kPlain, Plain::kBuyEntryPoints},
      {"sellEntryPoints", Target::kPlain, Plain::kSellEntryPoints},
      {"buyEntryPointsAlt", Target::kPlain, Plain::kBuyEntryPointsAlt},
      {"sellEntryPointsAlt", Target::kPlain, Plain::kSellEntryPointsAlt},
      {"exitAddExtra", Target::kPlain, Plain::kExitAddExtra},
      {"exitExtraSelect", Target::kPlain, Plain::kExitExtraSelect},
      {"exitMinAdjust", Target::kPlain, Plain::kExitMinAdjust},
      {"exitMaxAdjust", Target::kPlain, Plain::kExitMaxAdjust},

      {"rsi0Period", Target::kReplicated, Replicated::kRsi0Period},
      {"rsi0Price", Target::kReplicated, Replicated::kRsi0Price},
      {"rsi1Period", Target::kReplicated, Replicated::kRsi1Period},
      {"rsi1Price", Target::kReplicated, Replicated::kRsi1Price},
      {"line0Period", Target::kReplicated, Replicated::kLine0Period},
      {"line0Method", Target::kReplicated, Replicated::kLine0Method},
      {"line0Price", Target::kReplicated, Replicated::kLine0Price},
      {"limitOffset", Target::kReplicated, Replicated::kLimitOffset},
      {"breakoutOffset", Target::kReplicated, Replicated::kBreakoutOffset},
      {"levelShift", Target::kReplicated, Replicated::kLevelShift},
      {"regimeMinutes1", Target::kReplicated, Replicated::kRegimeMinutes1},
      {"regimeMinutes2", Target::kReplicated, Replicated::kRegimeMinutes2},
      {"regimeMinutes3", Target::kReplicated, Replicated::kRegimeMinutes3},
      {"ageMinutes1", Target::kReplicated, Replicated::kAgeMinutes1},
      {"ageDistance1", Target::kReplicated, Replicated::kAgeDistance1},
      {"ageMinutes2", Target::kReplicated, Replicated::kAgeMinutes2},
      {"ageDistance2", Target::kReplicated, Replicated::kAgeDistance2},
      {"ageMinutes3", Target::kReplicated, Replicated::kAgeMinutes3},
      {"ageDistance3", Target::kReplicated, Replicated::kAgeDistance3},
      {"ageMinutes4", Target::kReplicated, Replicated::kAgeMinutes4},
      {"ageDistance4", Target::kReplicated, Replicated::kAgeDistance4},
      {"ageMinutes5", Target::kReplicated, Replicated::kAgeMinutes5},
      {"ageDistance5", Target::kReplicated, Replicated::kAgeDistance5},
      {"regimeDistance1", Target::kReplicated, Replicated::kRegimeDistance1},
      {"regimeDistance2", Target::kReplicated, Replicated::kRegimeDistance2},
      {"line1Period", Target::kReplicated, Replicated::kLine1Period},
      {"regimeDistance3", Target::kReplicated, Replicated::kRegimeDistance3},
      {"line1Method", Target::kReplicated, Replicated::kLine1Method},
      {"line1Price", Target::kReplicated, Replicated::kLine1Price},

      {"methodBars", Target::kMethodTable, MethodTable::kMethodBars},
      {"methodPercent", Target::kMethodTable, MethodTable::kMethodPercent},
      {"methodFixed", Target::kMethodTable, MethodTable::kMethodFixed},

      {"regimeFlag", Target::kSymbolInt, SymbolInts::kRegimeFlag},
      {"distanceScale", Target::kSymbolInt, SymbolInts::kDistanceScale},
      {"exitExtraPoints", Target::kSymbolInt, SymbolInts::kExitExtraPoints},
      {"exitExtraPointsAlt", Target::kSymbolInt, SymbolInts::kExitExtraPointsAlt},
      {"spreadPoints", Target::kSymbolInt, SymbolInts::kSpreadPoints},

      {"pointSize", Target::kSymbolReal, SymbolReals::kPointSize},
  };
  return names;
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
  return "?";
}

namespace {

// Names the engine writes or the replay fills in tick by tick: known, but not settings.
const char* const kNotSettings[] = {
    "status",    "utcSecond",       "utcMinute",    "utcHour",     "utcMonth",    "utcYear",
    "utcDay",    "utcNow",          "currentPrice", "regimeStart", "regimeClock", "symbolClock",
    "orderSide", "fixedExitPoints", "exitPoints",   "openPrice",   "openTime"};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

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

std::string Trim(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const std::size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

Settings ReadSettings(std::istream& in, const std::string& source) {
  Settings settings;
  settings.symbolInts[SymbolInts::kDistanceScale] = 1;
  std::map<std::string, int> seen;  // name (with method index) -> line
  bool pointSizeSet = false;
  std::string raw;
  int lineNumber = 0;
  while (std::getline(in, raw)) {
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (lineNumber == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    const std::string line = raw.substr(0, raw.find('#'));
    if (Trim(line).empty()) continue;
    const auto fail = [&](std::size_t column, const std::string& what) {
      throw InputError(source + ":" + std::to_string(lineNumber) + ": column " +
                       std::to_string(column + 1) + ": " + what);
    };
    const std::size_t equals = line.find('=');
    const std::size_t nameColumn = line.find_first_not_of(" \t");
    if (equals == std::string::npos) fail(nameColumn, "expected `name = value`");
    std::string name = Trim(line.substr(0, equals));
    const std::string valueText = Trim(line.substr(equals + 1));
    const std::size_t valueColumn = line.find_first_not_of(" \t", equals + 1);
    if (name.empty()) fail(nameColumn, "the setting's name is missing before '='");
    if (valueText.empty()) fail(equals, "the value of " + name + " is missing after '='");

    int method = -1;
    const std::size_t bracket = name.find('[');
    std::string key = name;
    if (bracket != std::string::npos) {
      const std::string index = name.substr(bracket + 1);
      if (index.size() < 2 || index.back() != ']' ||
          index.find_first_not_of("0123456789") != index.size() - 1) {
        fail(nameColumn + bracket, "expected a method number in brackets, as in methodBars[3]");
      }
      method = std::atoi(index.c_str());
      name = Trim(name.substr(0, bracket));
    }
    const auto found = std::find_if(SettingNames().begin(), SettingNames().end(),
                                    [&](const SettingName& s) { return name == s.name; });
    if (found == SettingNames().end()) {
      for (const char* output : kNotSettings) {
        if (name == output) {
          fail(nameColumn, name + " is not a setting: the engine or the replay fills it in");
        }
      }
      fail(nameColumn, "unknown setting '" + name + "'" + Suggestion(name));
    }
    if (found->target == Target::kMethodTable) {
      if (method < 0) {
        fail(nameColumn, name + " is indexed by the exit method: write " + name + "[m] = value");
      }
      if (method >= Layout::kMethodTableSlots) {
        fail(nameColumn + bracket + 1,
             "the method number must be 0 to " + std::to_string(Layout::kMethodTableSlots - 1));
      }
    } else if (method >= 0) {
      fail(nameColumn + bracket, name + " takes no method number");
    }
    const std::string seenKey = method >= 0 ? name + "[" + std::to_string(method) + "]" : name;
    if (!seen.emplace(seenKey, lineNumber).second) {
      fail(nameColumn,
           seenKey + " is set twice (first on line " + std::to_string(seen[seenKey]) + ")");
    }

    errno = 0;
    char* end = nullptr;
    if (found->target == Target::kSymbolReal) {
      const double value = std::strtod(valueText.c_str(), &end);
      if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        fail(valueColumn, "'" + valueText + "' is not a number");
      }
      if (found->position == SymbolReals::kPointSize) {
        if (value <= 0.0) fail(valueColumn, "pointSize must be above 0");
        pointSizeSet = true;
      }
      settings.symbolReals[found->position] = value;
    } else {
      const long long value = std::strtoll(valueText.c_str(), &end, 10);
      if (*end != '\0' || errno == ERANGE) {
        fail(valueColumn, "'" + valueText + "' is not a whole number");
      }
      if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        fail(valueColumn, "'" + valueText + "' does not fit in a 32-bit int");
      }
      const int v = static_cast<int>(value);
      int* const row = settings.block.data() + found->position * Layout::kSettingsSlots;
      switch (found->target) {
        case Target::kPlain:
          row[Layout::kPlainSlot] = v;
          break;
        case Target::kReplicated:
          for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
            row[slot] = v;
          }
          break;
        case Target::kMethodTable:
          row[method] = v;
          break;
        case Target::kSymbolInt:
          settings.symbolInts[found->position] = v;
          break;
        case Target::kSymbolReal:
          break;
      }
    }
    settings.lines.push_back(seenKey + " = " + valueText);
  }
  if (!pointSizeSet) {
    throw InputError(source + ": pointSize is not set (the price of one point, e.g. 0.00001)");
  }
  return settings;
}

}  // namespace Replay
