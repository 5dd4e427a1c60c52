// The terminal's bar record, as dllMF and the caller protocol read the history.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// 44 bytes, fields back to back. Low comes before high. The history is passed oldest first; the
// engine addresses a bar by its shift, 0 being the newest.
struct RateInfo {
  std::int32_t time;  // Unix seconds; the engine does not read it
  double open;
  double low;
  double high;
  double close;
  double volume;
};
#pragma pack(pop)

static_assert(sizeof(RateInfo) == 44, "RateInfo must match the terminal's 44-byte record");
static_assert(offsetof(RateInfo, open) == 4 && offsetof(RateInfo, low) == 12 &&
                  offsetof(RateInfo, high) == 20 && offsetof(RateInfo, close) == 28 &&
                  offsetof(RateInfo, volume) == 36,
              "RateInfo fields must be packed");
