// Histories, chart records and guarded caller memory for the caller-protocol tests.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "bar_history.h"
#include "caller/caller_blocks.h"
#include "engine/rate_info.h"
#include "sync/sync.h"

namespace SyncTest {

inline constexpr int kFirstTime = 1672617600;  // 2023-01-02 00:00 UTC
inline constexpr int kHour = 3600;

// The tests' bar history (bar_history.h) of `bars` hourly bars from `firstTime`, oldest first.
inline std::vector<RateInfo> MakeHistory(int bars, unsigned seed, int firstTime = kFirstTime) {
  TestData::HistoryShape shape;
  shape.firstTime = firstTime;
  shape.barSeconds = kHour;
  return TestData::MakeHistory(bars, seed, shape);
}

// A full set of settings: both lines with `method` (periods 20 and 50, close and typical price),
// both RSI lines, limit and breakout channels with offsets, pending offsets, and exit method 3 with
// its bounds, on a five-digit symbol (row 0) with distance units of 10 points; a buy order in row 0
// and a sell order in row 1.
void ApplySettings(Engine::CallerBlocks& b, int method);

// The bar as MQL4's CopyRates gives it; spread and real volume hold values the protocol ignores.
MqlRates ToMqlRates(const RateInfo& bar);

// `count` records from `first` in the chart's own kind.
template <typename Bar>
std::vector<Bar> ChartOf(const RateInfo* first, int count) {
  std::vector<Bar> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if constexpr (std::is_same_v<Bar, MqlRates>) {
      out.push_back(ToMqlRates(first[i]));
    } else {
      out.push_back(first[i]);
    }
  }
  return out;
}

// Records compared byte for byte (a NaN equals itself, 0.0 differs from -0.0).
inline bool SameBytes(const void* a, const void* b, std::size_t bytes) {
  return std::memcmp(a, b, bytes) == 0;
}

// Caller memory of exactly `size` elements with guard bytes on both sides: a write outside the
// block changes a guard.
template <typename T>
class Guarded {
 public:
  static constexpr std::size_t kGuardBytes = 64;
  static constexpr unsigned char kGuard = 0xA5;

  explicit Guarded(std::size_t size, T fill = T{})
      : m_size(size), m_bytes(kGuardBytes * 2 + size * sizeof(T), kGuard) {
    for (std::size_t i = 0; i < size; ++i) std::memcpy(Slot(i), &fill, sizeof(T));
  }

  // Null for an empty block, as a terminal may pass an empty array.
  T* data() { return m_size == 0 ? nullptr : reinterpret_cast<T*>(Slot(0)); }
  std::size_t size() const { return m_size; }
  T& operator[](std::size_t i) { return data()[i]; }

  bool GuardsIntact() const {
    const unsigned char* end = m_bytes.data() + kGuardBytes + m_size * sizeof(T);
    for (std::size_t i = 0; i < kGuardBytes; ++i) {
      if (m_bytes[i] != kGuard || end[i] != kGuard) return false;
    }
    return true;
  }

 private:
  unsigned char* Slot(std::size_t i) { return m_bytes.data() + kGuardBytes + i * sizeof(T); }

  std::size_t m_size;
  std::vector<unsigned char> m_bytes;
};

}  // namespace SyncTest
