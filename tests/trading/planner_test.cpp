// VrPlanTrades call by call: its argument checks, the classes of the server's codes, the volume
// and tick-size rules, and what it does with a reported result.
#include "trading/planner.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace Trading;

struct Call {
  std::vector<double> orders;
  std::array<double, MarketField::kSize> market{};
  std::array<double, PolicyField::kSize> policy{};
  std::array<int, StateField::kSize> state{};
  std::array<double, RequestField::kSize> request{};

  Call() {
    market[MarketField::kBid] = 1.10000;
    market[MarketField::kAsk] = 1.10012;
    market[MarketField::kTime] = 1700000000;
    market[MarketField::kDigits] = 5;
    market[MarketField::kPoint] = 0.00001;
    market[MarketField::kTickSize] = 0.00001;
    market[MarketField::kStopLevel] = 10;
    market[MarketField::kFreezeLevel] = 5;
    market[MarketField::kMinLot] = 0.01;
    market[MarketField::kMaxLot] = 100;
    market[MarketField::kLotStep] = 0.01;
    market[MarketField::kHedging] = 1;
    market[MarketField::kTradeAllowed] = 1;
    market[MarketField::kBuyPrice] = 1.09800;
    policy = {0.01, 1, 1, 300, 10, 0, 3, 3, 2, 64};
  }
  int Plan() {
    return VrPlanTrades(orders.data(), static_cast<int>(orders.size() / OrderField::kSize),
                        market.data(), policy.data(), state.data(), request.data());
  }
  void Report(int code) { request[RequestField::kResult] = code; }
};

TEST(PlanTrades, NullBlocksAndANegativeCountAreBadArguments) {
  Call c;
  EXPECT_EQ(
      VrPlanTrades(nullptr, 0, c.market.data(), c.policy.data(), c.state.data(), c.request.data()),
      RequestKind::kSend);  // no orders: a null order block is fine
  EXPECT_EQ(
      VrPlanTrades(nullptr, 1, c.market.data(), c.policy.data(), c.state.data(), c.request.data()),
      RequestKind::kBadArgument);
  EXPECT_EQ(VrPlanTrades(c.orders.data(), -1, c.market.data(), c.policy.data(), c.state.data(),
                         c.request.data()),
            RequestKind::kBadArgument);
  for (int missing = 0; missing < 4; ++missing) {
    EXPECT_EQ(VrPlanTrades(nullptr, 0, missing == 0 ? nullptr : c.market.data(),
                           missing == 1 ? nullptr : c.policy.data(),
                           missing == 2 ? nullptr : c.state.data(),
                           missing == 3 ? nullptr : c.request.data()),
              RequestKind::kBadArgument)
        << missing;
  }
}

TEST(PlanTrades, ErrorCodesFallIntoTheirClasses) {
  const struct {
    int code;
    int errorClass;
  } cases[] = {
      {0, ErrorClass::kNone},         {138, ErrorClass::kTransient}, {146, ErrorClass::kTransient},
      {136, ErrorClass::kTransient},  {8, ErrorClass::kTransient},   {141, ErrorClass::kTransient},
      {130, ErrorClass::kInvalid},    {131, ErrorClass::kInvalid},   {129, ErrorClass::kInvalid},
      {1, ErrorClass::kInvalid},      {4108, ErrorClass::kInvalid},  {133, ErrorClass::kPermanent},
      {134, ErrorClass::kPermanent},  {149, ErrorClass::kPermanent}, {150, ErrorClass::kPermanent},
      {4109, ErrorClass::kPermanent}, {12345, ErrorClass::kInvalid}};
  for (const auto& c : cases) EXPECT_EQ(ClassOf(c.code), c.errorClass) << c.code;
}

// The lots asked for, made valid for the symbol: down to the step, at most the maximum; below the
// minimum trading stops.
TEST(PlanTrades, LotsFollowTheSymbolsVolumeRules) {
  const struct {
    double lots, minLot, step, maxLot;
    double sent;  // 0: trading stops
  } cases[] = {
      {0.01, 0.01, 0.01, 100, 0.01}, {0.015, 0.01, 0.01, 100, 0.01}, {0.15, 0.1, 0.1, 50, 0.1},
      {0.37, 0.1, 0.05, 50, 0.35},   {250, 0.01, 0.01, 100, 100},    {0.005, 0.01, 0.01, 100, 0},
  };
  for (const auto& k : cases) {
    Call c;
    c.policy[PolicyField::kLots] = k.lots;
    c.market[MarketField::kMinLot] = k.minLot;
    c.market[MarketField::kLotStep] = k.step;
    c.market[MarketField::kMaxLot] = k.maxLot;
    const int kind = c.Plan();
    if (k.sent == 0) {
      EXPECT_EQ(kind, RequestKind::kNone) << k.lots;
      EXPECT_EQ(c.state[StateField::kHalt], Halt::kVolume) << k.lots;
    } else {
      ASSERT_EQ(kind, RequestKind::kSend) << k.lots;
      EXPECT_NEAR(c.request[RequestField::kLots], k.sent, 1e-12) << k.lots;
    }
  }
}

// A CFD that moves in quarters: the price and the stop loss are whole ticks.
TEST(PlanTrades, PricesAreWholeTicks) {
  Call c;
  c.market[MarketField::kDigits] = 2;
  c.market[MarketField::kPoint] = 0.01;
  c.market[MarketField::kTickSize] = 0.25;
  c.market[MarketField::kBid] = 4500.00;
  c.market[MarketField::kAsk] = 4500.75;
  c.market[MarketField::kStopLevel] = 100;
  c.market[MarketField::kBuyPrice] = 4480.37;
  c.policy[PolicyField::kStopPoints] = 1010;  // 10.10: rounded up to 10.25
  ASSERT_EQ(c.Plan(), RequestKind::kSend);
  EXPECT_EQ(c.request[RequestField::kPrice], 4480.25);
  EXPECT_EQ(c.request[RequestField::kStopLoss], 4470.00);
  EXPECT_EQ(c.request[RequestField::kType], Op::kBuyLimit);
}

// A transient error holds every request back, for a back-off that doubles up to its bound; a
// success resets it.
TEST(PlanTrades, TransientErrorsBackOffBoundedly) {
  Call c;
  ASSERT_EQ(c.Plan(), RequestKind::kSend);
  int expected = 2;
  for (int failure = 0; failure < 8; ++failure) {
    c.Report(146);
    const double now = c.market[MarketField::kTime];
    EXPECT_EQ(c.Plan(), RequestKind::kNone);
    EXPECT_EQ(c.state[StateField::kWaiting], Waiting::kBackOff);
    EXPECT_EQ(c.state[StateField::kRetryAt] - now, expected) << failure;
    c.market[MarketField::kTime] = c.state[StateField::kRetryAt] - 1;
    EXPECT_EQ(c.Plan(), RequestKind::kNone);
    c.market[MarketField::kTime] = c.state[StateField::kRetryAt];
    ASSERT_EQ(c.Plan(), RequestKind::kSend);
    expected = std::min(expected * 2, 64);
  }
  EXPECT_EQ(c.state[StateField::kTransient], 8);
  c.Report(0);
  EXPECT_EQ(c.Plan(), RequestKind::kSend);  // nothing was added to the orders here
  EXPECT_EQ(c.state[StateField::kRetrySeconds], 0);
  EXPECT_EQ(c.state[StateField::kSends], 1);
}

// A request rejected as invalid is not answered again unchanged; a changed one is.
TEST(PlanTrades, AnInvalidRequestIsNeverRepeatedUnchanged) {
  Call c;
  ASSERT_EQ(c.Plan(), RequestKind::kSend);
  c.Report(130);
  EXPECT_EQ(c.Plan(), RequestKind::kNone);
  EXPECT_EQ(c.state[StateField::kInvalid], 1);
  c.market[MarketField::kTime] += 60;
  EXPECT_EQ(c.Plan(), RequestKind::kNone);
  c.market[MarketField::kBuyPrice] = 1.09790;
  ASSERT_EQ(c.Plan(), RequestKind::kSend);
  EXPECT_EQ(c.request[RequestField::kPrice], 1.09790);
}

// A permanent error stops trading for good: no request until the state is zeroed.
TEST(PlanTrades, APermanentErrorStopsTrading) {
  Call c;
  ASSERT_EQ(c.Plan(), RequestKind::kSend);
  c.Report(134);
  for (int tick = 0; tick < 5; ++tick) {
    c.market[MarketField::kTime] += 3600;
    EXPECT_EQ(c.Plan(), RequestKind::kNone);
    EXPECT_EQ(c.state[StateField::kWaiting], Waiting::kHalted);
  }
  EXPECT_EQ(c.state[StateField::kHalt], 134);
  EXPECT_EQ(c.state[StateField::kPermanent], 1);
}

// A pending order within the freeze level is neither moved nor deleted; once outside it is.
TEST(PlanTrades, AFrozenPendingOrderWaits) {
  Call c;
  c.market[MarketField::kBuyPrice] = 0.0;  // no price: the order is to be deleted
  c.orders = {77, Op::kBuyLimit, 0.01, 1.10008, 1.09708, 0, 1699999000, 0};
  EXPECT_EQ(c.Plan(), RequestKind::kNone);
  EXPECT_EQ(c.state[StateField::kWaiting], Waiting::kFrozen);
  c.market[MarketField::kAsk] = 1.10020;  // 12 points away: beyond the freeze level of 5
  c.market[MarketField::kBid] = 1.10008;
  ASSERT_EQ(c.Plan(), RequestKind::kDelete);
  EXPECT_EQ(c.request[RequestField::kTicket], 77);
}

// Input out of any sane range is no quote or no usable price: no request, and no arithmetic on it
// that overflows (the sanitizer build runs this too).
TEST(PlanTrades, InsaneInputsAnswerNoRequest) {
  const struct {
    int field;  // of the market block, or -1 - field of the policy block
    double value;
    int waiting;
  } cases[] = {
      {MarketField::kBid, std::nan(""), Waiting::kNoQuote},
      {MarketField::kAsk, 1e300, Waiting::kNoQuote},
      {MarketField::kPoint, 0.0, Waiting::kNoQuote},
      {MarketField::kDigits, 40, Waiting::kNoQuote},
      {MarketField::kTradeAllowed, 0, Waiting::kNotAllowed},
      {MarketField::kMinLot, 0, Waiting::kNoQuote},
      {MarketField::kBuyPrice, std::numeric_limits<double>::infinity(), Waiting::kNothingDue},
      {MarketField::kStopLevel, 1e300, Waiting::kNothingDue},
      {-1 - PolicyField::kFloatingStopSpreads, 1e300, Waiting::kNothingDue},
  };
  for (const auto& k : cases) {
    Call c;
    if (k.field == -1 - PolicyField::kFloatingStopSpreads) c.market[MarketField::kStopLevel] = 0;
    (k.field >= 0 ? c.market[static_cast<std::size_t>(k.field)]
                  : c.policy[static_cast<std::size_t>(-1 - k.field)]) = k.value;
    EXPECT_EQ(c.Plan(), RequestKind::kNone) << k.field;
    EXPECT_EQ(c.state[StateField::kWaiting], k.waiting) << k.field;
    EXPECT_EQ(c.state[StateField::kHalt], Halt::kNone) << k.field;
  }
}

}  // namespace
