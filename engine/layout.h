// Positions inside dllMF's argument blocks, and the codes, names, counts and defaults of the values
// they hold. No other file uses a bare position or code; the MQL4 include and the Python package
// take their copies from this file (tools/generate_constants.py).
//
// Settings block: 100 rows of 12 int slots; (row r, slot j) is element 12 * r + j. A plain setting
// lives in slot 0 of its row. A replicated setting lives in slots 1 to 9 of its row (the caller
// writes it nine times) and is read at the copy index N drawn on every call. Rows 43, 44 and 46 are
// tables indexed by the exit method m. The constants below are row numbers.
#pragma once

namespace Engine {

namespace Layout {
inline constexpr int kSettingsRows = 100;
inline constexpr int kSettingsSlots = 12;
inline constexpr int kPlainSlot = 0;
inline constexpr int kFirstCopySlot = 1;
inline constexpr int kLastCopySlot = 9;
inline constexpr int kSettingsSize = kSettingsRows * kSettingsSlots;

inline constexpr int kLineLength = 300;  // shifts 0 to 299 of every stored line
inline constexpr int kLineCount = 2;     // two rows per line block
inline constexpr int kLineBlockSize = kLineCount * kLineLength;
inline constexpr int kLineShiftDepth = 50;  // new bars move shifts 0..49 to 1..50 only

inline constexpr int kSymbolRowLength = 100;  // symbolInts, symbolReals, symbolTimes
inline constexpr int kOrderRowLength = 30;    // orderInts, orderReals, orderTimes

inline constexpr int kLimitLevelCount = 2;
inline constexpr int kBreakoutLevelCount = 2;
inline constexpr int kBandLevelCount = 4;
inline constexpr int kRsiLevelCount = 4;
inline constexpr int kEngineStateSize = 4;
inline constexpr int kMethodTableSlots = 12;  // exit methods 0..11 have a slot in rows 43, 44, 46
}  // namespace Layout

// Plain settings: slot 0 of the row.
namespace Plain {
inline constexpr int kStatus = 0;
inline constexpr int kExitMinPoints = 2;
inline constexpr int kExitMaxPoints = 3;
inline constexpr int kExitMethod = 4;
inline constexpr int kHoldA = 5;
inline constexpr int kLimitLowBars = 6;
inline constexpr int kLimitHighBars = 7;
inline constexpr int kHoldB = 8;
inline constexpr int kLine1LowerDistance = 9;
inline constexpr int kLine1UpperDistance = 10;
inline constexpr int kRsi1Threshold = 11;
inline constexpr int kRsi0Threshold = 12;
inline constexpr int kLine0LowerDistance = 14;
inline constexpr int kLine0UpperDistance = 15;
inline constexpr int kBreakoutBars = 16;
inline constexpr int kBreakoutBarsAlt = 17;
inline constexpr int kAgeLevels = 18;
inline constexpr int kRegimeLevels = 19;
inline constexpr int kBreakoutAltMinutes = 20;
inline constexpr int kBuyLimitOffset = 21;
inline constexpr int kSellLimitOffset = 22;
inline constexpr int kBuyEntryPoints = 24;
inline constexpr int kSellEntryPoints = 25;
inline constexpr int kBuyEntryPointsAlt = 27;
inline constexpr int kSellEntryPointsAlt = 28;
inline constexpr int kExitAddExtra = 36;
inline constexpr int kExitExtraSelect = 37;
inline constexpr int kExitMinAdjust = 39;
inline constexpr int kExitMaxAdjust = 40;
inline constexpr int kUtcSecond = 47;
inline constexpr int kUtcMinute = 48;
inline constexpr int kUtcHour = 49;
inline constexpr int kUtcMonth = 50;
inline constexpr int kUtcYear = 51;
inline constexpr int kUtcDay = 52;
}  // namespace Plain

// Replicated settings: slots 1 to 9 of the row, read at the copy index N.
namespace Replicated {
inline constexpr int kRsi0Period = 1;
inline constexpr int kRsi0Price = 2;
inline constexpr int kRsi1Period = 3;
inline constexpr int kRsi1Price = 4;
inline constexpr int kLine0Period = 5;
inline constexpr int kLine0Method = 6;
inline constexpr int kLine0Price = 7;
inline constexpr int kLimitOffset = 37;
inline constexpr int kBreakoutOffset = 38;
inline constexpr int kLevelShift = 47;
inline constexpr int kRegimeMinutes1 = 57;
inline constexpr int kRegimeMinutes2 = 58;
inline constexpr int kRegimeMinutes3 = 59;
inline constexpr int kAgeMinutes1 = 75;
inline constexpr int kAgeDistance1 = 76;
inline constexpr int kAgeMinutes2 = 77;
inline constexpr int kAgeDistance2 = 78;
inline constexpr int kAgeMinutes3 = 79;
inline constexpr int kAgeDistance3 = 80;
inline constexpr int kAgeMinutes4 = 81;
inline constexpr int kAgeDistance4 = 82;
inline constexpr int kAgeMinutes5 = 83;
inline constexpr int kAgeDistance5 = 84;
inline constexpr int kRegimeDistance1 = 85;
inline constexpr int kRegimeDistance2 = 86;
inline constexpr int kLine1Period = 87;
inline constexpr int kRegimeDistance3 = 88;
inline constexpr int kLine1Method = 89;
inline constexpr int kLine1Price = 90;
}  // namespace Replicated

// Method-indexed settings: read at slot m = exitMethod.
namespace MethodTable {
inline constexpr int kMethodBars = 43;
inline constexpr int kMethodPercent = 44;
inline constexpr int kMethodFixed = 46;
}  // namespace MethodTable

// The ladders, level 1 first.
namespace Ladder {
inline constexpr int kAgeLevelCount = 5;
inline constexpr int kRegimeLevelCount = 3;
inline constexpr int kAgeMinutes[kAgeLevelCount] = {
    Replicated::kAgeMinutes1, Replicated::kAgeMinutes2, Replicated::kAgeMinutes3,
    Replicated::kAgeMinutes4, Replicated::kAgeMinutes5};
inline constexpr int kAgeDistance[kAgeLevelCount] = {
    Replicated::kAgeDistance1, Replicated::kAgeDistance2, Replicated::kAgeDistance3,
    Replicated::kAgeDistance4, Replicated::kAgeDistance5};
inline constexpr int kRegimeMinutes[kRegimeLevelCount] = {
    Replicated::kRegimeMinutes1, Replicated::kRegimeMinutes2, Replicated::kRegimeMinutes3};
inline constexpr int kRegimeDistance[kRegimeLevelCount] = {
    Replicated::kRegimeDistance1, Replicated::kRegimeDistance2, Replicated::kRegimeDistance3};
}  // namespace Ladder

// Elements of a symbolInts row.
namespace SymbolInts {
inline constexpr int kRegimeFlag = 6;
inline constexpr int kDistanceScale = 46;
inline constexpr int kExitExtraPoints = 71;
inline constexpr int kExitExtraPointsAlt = 72;
inline constexpr int kSpreadPoints = 84;
}  // namespace SymbolInts

// Elements of a symbolReals row.
namespace SymbolReals {
inline constexpr int kCurrentPrice = 11;
inline constexpr int kPointSize = 12;
}  // namespace SymbolReals

// Elements of a symbolTimes row.
namespace SymbolTimes {
inline constexpr int kRegimeStart = 2;
inline constexpr int kRegimeClock = 3;
inline constexpr int kSymbolClock = 4;
inline constexpr int kUtcNow = 5;  // always written in row 0
}  // namespace SymbolTimes

// Elements of the per-order rows.
namespace OrderInts {
inline constexpr int kOrderSide = 1;
inline constexpr int kFixedExitPoints = 9;
inline constexpr int kExitPoints = 15;
}  // namespace OrderInts
namespace OrderReals {
inline constexpr int kOpenPrice = 1;
}  // namespace OrderReals
namespace OrderTimes {
inline constexpr int kOpenTime = 1;
}  // namespace OrderTimes

// Processed-bar markers in engineState.
namespace State {
inline constexpr int kRsiMarker0 = 0;
inline constexpr int kRsiMarker1 = 1;
inline constexpr int kLineMarker0 = 2;
inline constexpr int kLineMarker1 = 3;
}  // namespace State

namespace Mode {
inline constexpr int kUpdate = 0;
inline constexpr int kEntrySignal = 1;
inline constexpr int kPendingPrice = 2;
inline constexpr int kExitLevel = 3;
inline constexpr int kLastMode = 9;  // 4..9 do only the common steps; above 9 reads as 0
}  // namespace Mode

namespace Status {
inline constexpr int kOk = 0;
inline constexpr int kNoHistory = 5000;
inline constexpr int kShortHistory = 5001;
inline constexpr int kShortHistoryBars = 30;
}  // namespace Status

// Applied price codes: which price of a bar a line follows (price.h has the formulas). Codes 0 to
// kCount - 1 have a price; any other code reads 0.0 for every bar.
namespace Price {
inline constexpr int kClose = 0;
inline constexpr int kOpen = 1;
inline constexpr int kHigh = 2;
inline constexpr int kLow = 3;
inline constexpr int kMedian = 4;
inline constexpr int kTypical = 5;
inline constexpr int kWeighted = 6;
inline constexpr int kCount = 7;
inline constexpr const char* kNames[] = {"close",  "open",          "high",          "low",
                                         "median", "typical price", "weighted close"};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kCount, "one name per applied price code");
}  // namespace Price

// Moving-average method codes. Codes 0 to kCount - 1 have a method; any other code computes
// nothing and leaves the line as it is.
namespace Method {
inline constexpr int kSimple = 0;
inline constexpr int kExponential = 1;
inline constexpr int kSmoothed = 2;
inline constexpr int kLinearWeighted = 3;
inline constexpr int kCount = 4;
inline constexpr const char* kNames[] = {"simple", "exponential", "smoothed", "linear-weighted"};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kCount, "one name per method code");
}  // namespace Method

// Exit-distance method codes (exitMethod; slot m of the method rows). kNone has no base distance:
// the distance starts from the lower bound. kFirstRange to kFirstRoom - 1 take a share of the range
// of the completed bars they scan, kFirstRoom to kLast a share of the room between the current
// price and the extreme on the order's side. Codes below kFirstRange or above kLast (no slot in
// the method rows) act as kNone.
namespace ExitMethod {
inline constexpr int kNone = 0;
inline constexpr int kFirstRange = 1;
inline constexpr int kFirstRoom = 7;
inline constexpr int kLast = Layout::kMethodTableSlots - 1;
}  // namespace ExitMethod

// What the engine takes where a setting leaves it the choice.
namespace Default {
inline constexpr int kLine1Period = 8;  // line 1's period when line1Period is 0
}  // namespace Default

namespace OrderType {
inline constexpr int kBuy = 0;
inline constexpr int kSell = 1;
inline constexpr int kBuyPending = 2;  // mode 2 reads 2 as 0 and 3 as 1
inline constexpr int kSellPending = 3;
}  // namespace OrderType

}  // namespace Engine
