// The applied price of a bar: what a moving-average or RSI line follows, by applied-price code.
//
// A line resolves its price code once: WithPriceFormula hands its loop the formula of the code as
// a type of its own, so that every price read in the loop is a field load or two additions, with
// no switch and no range check per read.
#pragma once

#include "engine/arith.h"
#include "engine/layout.h"
#include "engine/rate_info.h"

namespace Engine {

// The formulas, one per code. The additions keep the written order (AddFirst: which NaN survives).
struct ClosePrice {
  double operator()(const RateInfo& bar) const { return bar.close; }
};
struct OpenPrice {
  double operator()(const RateInfo& bar) const { return bar.open; }
};
struct HighPrice {
  double operator()(const RateInfo& bar) const { return bar.high; }
};
struct LowPrice {
  double operator()(const RateInfo& bar) const { return bar.low; }
};
struct MedianPrice {
  double operator()(const RateInfo& bar) const { return AddFirst(bar.high, bar.low) * 0.5; }
};
struct TypicalPrice {
  double operator()(const RateInfo& bar) const {
    return AddFirst(AddFirst(bar.low, bar.high), bar.close) / 3.0;
  }
};
struct WeightedPrice {
  double operator()(const RateInfo& bar) const {
    return AddFirst(AddFirst(bar.low, bar.high), 2 * bar.close) * 0.25;
  }
};
struct NoPrice {  // codes outside 0 to 6
  double operator()(const RateInfo&) const { return 0.0; }
};

// Calls `work` with the formula of `priceCode`.
template <typename Work>
void WithPriceFormula(int priceCode, Work&& work) {
  static_assert(Price::kCount == 7, "one case per applied price code of layout.h");
  switch (priceCode) {
    case Price::kClose:
      return work(ClosePrice{});
    case Price::kOpen:
      return work(OpenPrice{});
    case Price::kHigh:
      return work(HighPrice{});
    case Price::kLow:
      return work(LowPrice{});
    case Price::kMedian:
      return work(MedianPrice{});
    case Price::kTypical:
      return work(TypicalPrice{});
    case Price::kWeighted:
      return work(WeightedPrice{});
    default:
      return work(NoPrice{});
  }
}

// The applied prices of one history (at least one bar) by shift: shifts past the oldest bar read
// the oldest bar. Shifts are never negative; an int shift keeps the arithmetic in 32 bits.
template <typename Formula>
class PriceSeries {
 public:
  PriceSeries(const RateInfo* rates, int rateCount)
      : m_newest(rates + (rateCount - 1)), m_oldestShift(rateCount - 1) {}

  template <typename Shift>
  double operator()(Shift shift) const {
    return Formula{}(m_newest[-(shift < m_oldestShift ? shift : Shift{m_oldestShift})]);
  }
  int RateCount() const { return m_oldestShift + 1; }
  int OldestShift() const { return m_oldestShift; }
  // The bar at shift 0: for walks that stay within the history.
  const RateInfo* Newest() const { return m_newest; }

 private:
  const RateInfo* m_newest;  // shift 0
  int m_oldestShift;
};

}  // namespace Engine
