#include "scenario.h"

#include <cstring>
#include <vector>

namespace E2E {

namespace {

using namespace ::Engine;

constexpr int kSymbol = 1;  // not row 0, which receives only the clock
constexpr int kStartBars = 240;
constexpr int kNewBars = 60;
constexpr int kTicksPerBar = 4;
constexpr int kBarSeconds = 3600;
constexpr std::int32_t kFirstBarTime = 1700000000;
constexpr double kPoint = 0.00001;

// A deterministic walk of its own, so that both builds see the same prices.
class Walk {
 public:
  int Step(int range) {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(2 * range + 1)) - range;
  }

 private:
  std::uint32_t state_ = 20240611u;
};

class History {
 public:
  void OpenBar(std::int32_t time) {
    const double open = bars_.empty() ? 1.10000 : bars_.back().close;
    bars_.push_back(RateInfo{time, open, open, open, open, 1.0});
  }
  void Tick(int points) {
    RateInfo& bar = bars_.back();
    bar.close = bar.close + points * kPoint;
    if (bar.close > bar.high) bar.high = bar.close;
    if (bar.close < bar.low) bar.low = bar.close;
    bar.volume += 1.0;
  }
  const std::vector<RateInfo>& Bars() const { return bars_; }

 private:
  std::vector<RateInfo> bars_;
};

void Put(Blocks& b, int row, int value) { b.settings[row * Layout::kSettingsSlots] = value; }
void PutReplicated(Blocks& b, int row, int value) {
  for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
    b.settings[row * Layout::kSettingsSlots + slot] = value;
  }
}
int& SymbolInt(Blocks& b, int element) {
  return b.symbolInts[kSymbol * Layout::kSymbolRowLength + element];
}
double& SymbolReal(Blocks& b, int element) {
  return b.symbolReals[kSymbol * Layout::kSymbolRowLength + element];
}
int& SymbolTime(Blocks& b, int element) {
  return b.symbolTimes[kSymbol * Layout::kSymbolRowLength + element];
}

// Every line and level switched on.
void Configure(Blocks& b) {
  PutReplicated(b, Replicated::kRsi0Period, 14);
  PutReplicated(b, Replicated::kRsi0Price, Price::kClose);
  PutReplicated(b, Replicated::kRsi1Period, 9);
  PutReplicated(b, Replicated::kRsi1Price, Price::kTypical);
  PutReplicated(b, Replicated::kLine0Period, 20);
  PutReplicated(b, Replicated::kLine0Method, Method::kExponential);
  PutReplicated(b, Replicated::kLine0Price, Price::kClose);
  PutReplicated(b, Replicated::kLine1Period, 50);
  PutReplicated(b, Replicated::kLine1Method, Method::kLinearWeighted);
  PutReplicated(b, Replicated::kLine1Price, Price::kWeighted);
  PutReplicated(b, Replicated::kLimitOffset, 2);
  PutReplicated(b, Replicated::kBreakoutOffset, 3);
  PutReplicated(b, Replicated::kLevelShift, 1);
  const int regimeMinutes[] = {30, 90, 240};
  const int regimeDistance[] = {0, 80, 40};  // level 1 at 0: the exit level fills it in
  for (int k = 0; k < Ladder::kRegimeLevelCount; ++k) {
    PutReplicated(b, Ladder::kRegimeMinutes[k], regimeMinutes[k]);
    PutReplicated(b, Ladder::kRegimeDistance[k], regimeDistance[k]);
  }
  const int ageMinutes[] = {60, 120, 240, 480, 960};
  const int ageDistance[] = {200, 150, 100, 60, 30};
  for (int k = 0; k < Ladder::kAgeLevelCount; ++k) {
    PutReplicated(b, Ladder::kAgeMinutes[k], ageMinutes[k]);
    PutReplicated(b, Ladder::kAgeDistance[k], ageDistance[k]);
  }

  Put(b, Plain::kExitMinPoints, 10);
  Put(b, Plain::kExitMaxPoints, 300);
  Put(b, Plain::kLimitLowBars, 24);
  Put(b, Plain::kLimitHighBars, 24);
  Put(b, Plain::kLine1LowerDistance, 15);
  Put(b, Plain::kLine1UpperDistance, 18);
  Put(b, Plain::kRsi1Threshold, 25);
  Put(b, Plain::kRsi0Threshold, 30);
  Put(b, Plain::kLine0LowerDistance, 12);
  Put(b, Plain::kLine0UpperDistance, 14);
  Put(b, Plain::kBreakoutBars, 20);
  Put(b, Plain::kBreakoutBarsAlt, 10);
  Put(b, Plain::kAgeLevels, 5);
  Put(b, Plain::kRegimeLevels, 3);
  Put(b, Plain::kBreakoutAltMinutes, 120);
  Put(b, Plain::kBuyLimitOffset, 5);
  Put(b, Plain::kSellLimitOffset, 6);
  Put(b, Plain::kBuyEntryPoints, 3);
  Put(b, Plain::kSellEntryPoints, 4);
  Put(b, Plain::kBuyEntryPointsAlt, 5);
  Put(b, Plain::kSellEntryPointsAlt, 6);
  Put(b, Plain::kExitAddExtra, 1);
  Put(b, Plain::kExitMinAdjust, 10);
  Put(b, Plain::kExitMaxAdjust, 20);
  for (int m = 0; m < Layout::kMethodTableSlots; ++m) {
    b.settings[MethodTable::kMethodBars * Layout::kSettingsSlots + m] = 5 + 3 * m;
    b.settings[MethodTable::kMethodPercent * Layout::kSettingsSlots + m] = 20 + 7 * m;
    b.settings[MethodTable::kMethodFixed * Layout::kSettingsSlots + m] = m == 4 ? 1 : 0;
  }

  SymbolInt(b, SymbolInts::kDistanceScale) = 10;
  SymbolInt(b, SymbolInts::kExitExtraPoints) = 7;
  SymbolInt(b, SymbolInts::kExitExtraPointsAlt) = 9;
  SymbolInt(b, SymbolInts::kSpreadPoints) = 12;
  SymbolReal(b, SymbolReals::kPointSize) = kPoint;
}

// FNV-1a, 64 bits.
std::uint64_t Hash(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

std::string Hex(std::uint64_t value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return text;
}

struct Field {
  const char* name;
  const void* data;
  std::size_t size;
};

std::vector<Field> Fields(const Blocks& b) {
  return {{"settings", b.settings, sizeof b.settings},
          {"limitLevels", b.limitLevels, sizeof b.limitLevels},
          {"breakoutLevels", b.breakoutLevels, sizeof b.breakoutLevels},
          {"bandLevels", b.bandLevels, sizeof b.bandLevels},
          {"rsiLevels", b.rsiLevels, sizeof b.rsiLevels},
          {"rsiBuffers", b.rsiBuffers, sizeof b.rsiBuffers},
          {"rsiLossBuffers", b.rsiLossBuffers, sizeof b.rsiLossBuffers},
          {"rsiGainBuffers", b.rsiGainBuffers, sizeof b.rsiGainBuffers},
          {"lineBuffers", b.lineBuffers, sizeof b.lineBuffers},
          {"engineState", b.engineState, sizeof b.engineState},
          {"symbolInts", b.symbolInts, sizeof b.symbolInts},
          {"symbolReals", b.symbolReals, sizeof b.symbolReals},
          {"symbolTimes", b.symbolTimes, sizeof b.symbolTimes},
          {"orderInts", b.orderInts, sizeof b.orderInts},
          {"orderReals", b.orderReals, sizeof b.orderReals},
          {"orderTimes", b.orderTimes, sizeof b.orderTimes}};
}

class Recorder {
 public:
  Recorder(Engine& engine, std::FILE* out, Summary& summary)
      : engine_(engine), out_(out), summary_(summary) {}

  // Runs one call and writes its line: the call's number and arguments, the result's bits, the
  // status and a hash of every block. The clock fields differ from run to run: they are checked
  // for a plausible time, then cleared in both builds.
  bool Call(Blocks& b, const Request& request) {
    double result = 0.0;
    std::string problem;
    if (!engine_.Run(b, request, result, problem)) {
      summary_.problem = "call " + std::to_string(summary_.calls) + ": " + problem;
      return false;
    }
    const int status = b.settings[Plain::kStatus * Layout::kSettingsSlots];
    if (status != Status::kNoHistory && !TakeClock(b)) {
      summary_.problem = "call " + std::to_string(summary_.calls) + ": implausible UTC clock";
      return false;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &result, sizeof bits);
    std::string line = std::to_string(summary_.calls) + " mode " + std::to_string(request.mode) +
                       " type " + std::to_string(request.orderType) + " order " +
                       std::to_string(request.orderIndex) + " bars " +
                       std::to_string(request.rates ? request.rateCount : -1) + " result " +
                       Hex(bits, 16) + " status " + std::to_string(status);
    for (const Field& f : Fields(b)) line += " " + Hex(Hash(f.data, f.size), 16);
    line += "\n";
    std::fputs(line.c_str(), out_);

    if (request.mode >= 0 && request.mode <= 3 && request.rates != nullptr) {
      ++summary_.callsByMode[request.mode];
      if (result != 0.0) ++summary_.nonzeroByMode[request.mode];
    }
    ++summary_.calls;
    return true;
  }

  // Every byte of every block, 32 bytes a line.
  void DumpAll(const Blocks& b, const char* label) {
    for (const Field& f : Fields(b)) {
      std::fprintf(out_, "%s %s\n", label, f.name);
      const auto* bytes = static_cast<const unsigned char*>(f.data);
      for (std::size_t i = 0; i < f.size; i += 32) {
        std::string line;
        for (std::size_t j = i; j < i + 32 && j < f.size; ++j) line += Hex(bytes[j], 2);
        std::fprintf(out_, "%s\n", line.c_str());
      }
    }
  }

 private:
  static bool TakeClock(Blocks& b) {
    int* const s = b.settings;
    const auto at = [s](int row) -> int& { return s[row * Layout::kSettingsSlots]; };
    const bool plausible =
        at(Plain::kUtcYear) >= 2024 && at(Plain::kUtcYear) <= 2200 && at(Plain::kUtcMonth) >= 1 &&
        at(Plain::kUtcMonth) <= 12 && at(Plain::kUtcDay) >= 1 && at(Plain::kUtcDay) <= 31 &&
        at(Plain::kUtcHour) >= 0 && at(Plain::kUtcHour) <= 23 && at(Plain::kUtcMinute) >= 0 &&
        at(Plain::kUtcMinute) <= 59 && at(Plain::kUtcSecond) >= 0 && at(Plain::kUtcSecond) <= 60 &&
        static_cast<std::uint32_t>(b.symbolTimes[SymbolTimes::kUtcNow]) > 1700000000u;
    for (int row : {Plain::kUtcYear, Plain::kUtcMonth, Plain::kUtcDay, Plain::kUtcHour,
                    Plain::kUtcMinute, Plain::kUtcSecond}) {
      at(row) = 0;
    }
    b.symbolTimes[SymbolTimes::kUtcNow] = 0;
    return plausible;
  }

  Engine& engine_;
  std::FILE* out_;
  Summary& summary_;
};

}  // namespace

Summary RunScenario(Engine& engine, std::FILE* out) {
  Summary summary;
  Recorder recorder(engine, out, summary);
  Walk walk;

  // The history: kStartBars complete bars and the forming one.
  History history;
  for (int i = 0; i <= kStartBars; ++i) {
    history.OpenBar(kFirstBarTime + i * kBarSeconds);
    for (int t = 0; t < kTicksPerBar; ++t) history.Tick(walk.Step(40));
  }

  // The call contract on blocks of their own: no history, a short one, modes outside 0 to 3.
  {
    static Blocks side;
    Configure(side);
    const RateInfo* rates = history.Bars().data();
    const Request requests[] = {{0, nullptr, 100, kSymbol, 0, 0}, {0, rates, 29, kSymbol, 0, 0},
                                {12, rates, 100, kSymbol, 0, 0},  {-1, rates, 100, kSymbol, 0, 0},
                                {5, rates, 100, kSymbol, 0, 0},   {1, rates, 29, kSymbol, 1, 0}};
    for (const Request& r : requests) {
      if (!recorder.Call(side, r)) return summary;
    }
    recorder.DumpAll(side, "contract");
  }

  static Blocks b;
  Configure(b);
  // Orders: side, own exit points, open price and open time (bars back from the start).
  const struct {
    int side;
    int fixedPoints;
    double openPrice;
    int barsBack;
  } orders[Blocks::kOrders] = {{0, 150, 1.10010, 2},
                               {1, 180, 1.10120, 5},
                               {0, 90, 1.09950, 12},
                               {1, 250, 1.10300, 30},
                               {0, 120, 1.10000, 1}};
  for (int o = 0; o < Blocks::kOrders; ++o) {
    b.orderInts[o * Layout::kOrderRowLength + OrderInts::kOrderSide] = orders[o].side;
    b.orderInts[o * Layout::kOrderRowLength + OrderInts::kFixedExitPoints] = orders[o].fixedPoints;
    b.orderReals[o * Layout::kOrderRowLength + OrderReals::kOpenPrice] = orders[o].openPrice;
    b.orderTimes[o * Layout::kOrderRowLength + OrderTimes::kOpenTime] =
        kFirstBarTime + (kStartBars - orders[o].barsBack) * kBarSeconds;
  }

  for (int bar = 0; bar <= kNewBars; ++bar) {
    if (bar > 0) history.OpenBar(kFirstBarTime + (kStartBars + bar) * kBarSeconds);
    // A regime begins a few bars in; the exit method cycles through all methods; the extra points
    // alternate; halfway the lines change their method and are recomputed from the oldest bar.
    if (bar == 8) {
      SymbolInt(b, SymbolInts::kRegimeFlag) = 1;
      SymbolTime(b, SymbolTimes::kRegimeStart) = kFirstBarTime + (kStartBars + bar) * kBarSeconds;
    }
    if (bar == kNewBars / 2) {
      PutReplicated(b, Replicated::kLine0Method, Method::kSmoothed);
      PutReplicated(b, Replicated::kLine1Method, Method::kSimple);
      PutReplicated(b, Replicated::kLine1Price, Price::kMedian);
      b.engineState[State::kLineMarker0] = 0;
      b.engineState[State::kLineMarker1] = 0;
    }
    Put(b, Plain::kExitMethod, bar % Layout::kMethodTableSlots);
    Put(b, Plain::kExitExtraSelect, bar % 2);

    for (int tick = 0; tick < kTicksPerBar; ++tick) {
      if (bar > 0 || tick > 0) history.Tick(walk.Step(40));
      const std::vector<RateInfo>& bars = history.Bars();
      const int count = static_cast<int>(bars.size());
      const std::int32_t now = bars.back().time + tick * (kBarSeconds / kTicksPerBar);
      SymbolReal(b, SymbolReals::kCurrentPrice) = bars.back().close;
      SymbolTime(b, SymbolTimes::kRegimeClock) = now;
      SymbolTime(b, SymbolTimes::kSymbolClock) = now;

      std::vector<Request> requests = {{0, bars.data(), count, kSymbol, 0, 0}};
      for (int type : {OrderType::kBuy, OrderType::kSell}) {
        requests.push_back({1, bars.data(), count, kSymbol, type, 0});
      }
      for (int type :
           {OrderType::kBuy, OrderType::kSell, OrderType::kBuyPending, OrderType::kSellPending}) {
        requests.push_back({2, bars.data(), count, kSymbol, type, 0});
      }
      for (int o = 0; o < Blocks::kOrders; ++o) {
        // The last order is asked with a type that has no exit level.
        const int type = o == Blocks::kOrders - 1 ? 2 : orders[o].side;
        requests.push_back({3, bars.data(), count, kSymbol, type, o});
      }
      for (const Request& r : requests) {
        if (!recorder.Call(b, r)) return summary;
      }
    }
    if (bar % 20 == 0) recorder.DumpAll(b, ("bar " + std::to_string(bar)).c_str());
  }
  recorder.DumpAll(b, "end");
  return summary;
}

std::string Describe(const Summary& s) {
  std::string text = std::to_string(s.calls) + " engine calls";
  const char* const names[] = {"update", "entry signal", "pending price", "exit level"};
  for (int m = 0; m < 4; ++m) {
    text += "; mode " + std::to_string(m) + " (" + names[m] +
            "): " + std::to_string(s.callsByMode[m]) + " calls, " +
            std::to_string(s.nonzeroByMode[m]) + " nonzero results";
  }
  return text;
}

}  // namespace E2E
