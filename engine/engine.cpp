// dllMF (engine.h): the common steps of every call, then the operation of its mode.

#include "engine/engine.h"

#include <cstdint>

#include "engine/call.h"
#include "engine/channel.h"
#include "engine/clock.h"
#include "engine/copy_index.h"
#include "engine/exit.h"
#include "engine/pending.h"
#include "engine/update.h"

namespace Engine {

namespace {

// Writes the six clock fields into settings and, unless the conversion failed, the Unix time into
// row 0 of symbolTimes. Returns false when the conversion failed.
bool StampClock(int* settings, int* symbolTimes) {
  UtcTime now{};
  std::int64_t unixSeconds = 0;
  const bool converted = ReadUtcClock(now, unixSeconds);
  int* const plain = settings;
  const auto put = [plain](int row, int value) { plain[row * Layout::kSettingsSlots] = value; };
  put(Plain::kUtcSecond, now.second);
  put(Plain::kUtcMinute, now.minute);
  put(Plain::kUtcHour, now.hour);
  put(Plain::kUtcMonth, now.month);
  put(Plain::kUtcYear, now.year);
  put(Plain::kUtcDay, now.day);
  if (!converted) return false;
  // The low 32 bits of the Unix time.
  symbolTimes[SymbolTimes::kUtcNow] =
      static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(unixSeconds)));
  return true;
}

}  // namespace

}  // namespace Engine

extern "C" VALDREM_API VALDREM_ENTRY double VALDREM_STDCALL
dllMF(int mode, int* settings, double* limitLevels, double* breakoutLevels, double* bandLevels,
      double* rsiLevels, double* rsiBuffers, double* rsiLossBuffers, double* rsiGainBuffers,
      double* lineBuffers, int* engineState, int* symbolInts, double* symbolReals, int* symbolTimes,
      int* orderInts, double* orderReals, int* orderTimes, const RateInfo* rates, int rateCount,
      int symbolIndex, int orderType, int orderIndex, int /*reserved*/,
      const char* /*reservedText*/) {
  using namespace Engine;
  try {
    settings[Plain::kStatus * Layout::kSettingsSlots] = Status::kOk;
    const int copyIndex = DrawCopyIndex();
    // No row before the first exists: a negative row index is as unusable as a null history.
    if (rates == nullptr || symbolIndex < 0 || (orderIndex < 0 && mode == Mode::kExitLevel)) {
      settings[Plain::kStatus * Layout::kSettingsSlots] = Status::kNoHistory;
      return 0.0;
    }
    if (rateCount < Status::kShortHistoryBars) {
      settings[Plain::kStatus * Layout::kSettingsSlots] = Status::kShortHistory;
    }
    if (mode > Mode::kLastMode) mode = Mode::kUpdate;
    if (!StampClock(settings, symbolTimes)) return 0.0;

    Call call{settings,       limitLevels,    breakoutLevels, bandLevels,  rsiLevels,  rsiBuffers,
              rsiLossBuffers, rsiGainBuffers, lineBuffers,    engineState, symbolInts, symbolReals,
              symbolTimes,    orderInts,      orderReals,     orderTimes,  rates,      rateCount,
              symbolIndex,    orderType,      orderIndex,     copyIndex};
    switch (mode) {
      case Mode::kUpdate:
        if (call.Plain(Plain::kHoldA) != 0 || call.Plain(Plain::kHoldB) != 0) return 0.0;
        UpdatePass(call);
        return 0.0;
      case Mode::kEntrySignal:
        return EntrySignal(call);
      case Mode::kPendingPrice:
        return PendingPrice(call);
      case Mode::kExitLevel:
        return ExitLevel(call);
      default:
        return 0.0;
    }
  } catch (...) {
    // An exception that reached the terminal would end it. The engine throws nothing of its own;
    // this is the last line of defence.
    return 0.0;
  }
}
