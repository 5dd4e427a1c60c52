// The trade planner: what an expert advisor should ask of the trade server on this tick, decided
// from the engine's answers, the program's own orders, the quote, the symbol's trading rules and a
// policy. Every request it answers is one that the server's documented rules accept; it answers
// one request per call and nothing when nothing is due.
//
// One tick of a caller:
//   repeat (at most Limits::kRequestsPerTick times):
//     refresh the quote (RefreshRates), gather the own orders and the symbol's rules;
//     kind = VrPlanTrades(...);  if kind is RequestKind::kNone: stop;
//     send the request, write its error code (0 when it succeeded) into RequestField::kResult.
// The next call reads that result before it plans: a transient error (requote, busy context, off
// quotes, too frequent requests) holds every request back for a back-off that doubles up to
// PolicyField::kRetryMaxSeconds; a request that the server rejected as invalid is never answered
// again unchanged; a permanent error (trade disabled, not enough money, the account's rules) stops
// trading: StateField::kHalt holds its code and no request follows until the state is zeroed.
//
// The planner allocates nothing, keeps no state of its own (what must survive from call to call
// lives in the caller's state block, zeroed once) and never throws. Blocks hold doubles (order
// rows, market, policy, request) or ints (state); the positions below are generated into the
// MQL4 include.
#pragma once

#include "abi/entry.h"

namespace Trading {

// MQL4's order types (OP_BUY ... OP_SELLSTOP), as OrderType() gives them.
namespace Op {
inline constexpr int kBuy = 0;
inline constexpr int kSell = 1;
inline constexpr int kBuyLimit = 2;
inline constexpr int kSellLimit = 3;
inline constexpr int kBuyStop = 4;
inline constexpr int kSellStop = 5;
}  // namespace Op

// One row of the caller's own orders (double[count][OrderField::kSize]): its open positions and
// pending orders on this symbol, selected by magic number.
namespace OrderField {
inline constexpr int kTicket = 0;
inline constexpr int kType = 1;  // Op::*
inline constexpr int kLots = 2;
inline constexpr int kOpenPrice = 3;   // OrderOpenPrice(): a pending order's price
inline constexpr int kStopLoss = 4;    // 0: none
inline constexpr int kTakeProfit = 5;  // 0: none
inline constexpr int kOpenTime = 6;    // Unix seconds
inline constexpr int kExitLevel = 7;   // an open position's mode-3 exit level (0: none)
inline constexpr int kSize = 8;
}  // namespace OrderField

// The market block (double[MarketField::kSize]): the quote, MarketInfo's trading rules of the
// symbol, the account's rules and the engine's mode-2 prices.
namespace MarketField {
inline constexpr int kBid = 0;
inline constexpr int kAsk = 1;
inline constexpr int kTime = 2;              // server time of the quote, Unix seconds
inline constexpr int kDigits = 3;            // MODE_DIGITS
inline constexpr int kPoint = 4;             // MODE_POINT
inline constexpr int kTickSize = 5;          // MODE_TICKSIZE; 0: the point
inline constexpr int kStopLevel = 6;         // MODE_STOPLEVEL, points; 0: unknown (floating)
inline constexpr int kFreezeLevel = 7;       // MODE_FREEZELEVEL, points
inline constexpr int kMinLot = 8;            // MODE_MINLOT
inline constexpr int kMaxLot = 9;            // MODE_MAXLOT
inline constexpr int kLotStep = 10;          // MODE_LOTSTEP
inline constexpr int kHedging = 11;          // 1: the account holds buy and sell orders at once
inline constexpr int kFifo = 12;             // 1: positions close oldest first (FIFO rule)
inline constexpr int kMarketExecution = 13;  // 1: market execution, else instant or request
inline constexpr int kTradeAllowed = 14;     // 1: the terminal lets this program trade now
inline constexpr int kBuyPrice = 15;         // mode-2 answer of the buy side
inline constexpr int kSellPrice = 16;        // mode-2 answer of the sell side
inline constexpr int kSize = 17;
}  // namespace MarketField

// The policy block (double[PolicyField::kSize]). Distances are in points of the symbol.
namespace PolicyField {
inline constexpr int kLots = 0;                 // volume of each order, before the symbol's rules
inline constexpr int kMaxPositions = 1;         // open positions per side at most
inline constexpr int kMaxPending = 2;           // pending orders per side at most
inline constexpr int kStopPoints = 3;           // protective stop loss from the open price; 0: none
inline constexpr int kModifyPoints = 4;         // a price moves only when the target moved this far
inline constexpr int kKeepWithoutPrice = 5;     // 1: keep a pending order when mode 2 has no price
inline constexpr int kSlippagePoints = 6;       // slippage allowed on a close
inline constexpr int kFloatingStopSpreads = 7;  // stop level taken when MODE_STOPLEVEL is 0
inline constexpr int kRetrySeconds = 8;         // first back-off after a transient error
inline constexpr int kRetryMaxSeconds = 9;      // longest back-off
inline constexpr int kSize = 10;
}  // namespace PolicyField

// The safe defaults of the policy (the sample's inputs start from them).
namespace Defaults {
inline constexpr int kMaxPositions = 1;
inline constexpr int kMaxPending = 1;
inline constexpr int kStopPoints = 300;
inline constexpr int kModifyPoints = 10;
inline constexpr int kKeepWithoutPrice = 0;
inline constexpr int kSlippagePoints = 3;
inline constexpr int kFloatingStopSpreads = 3;
inline constexpr int kRetrySeconds = 2;
inline constexpr int kRetryMaxSeconds = 64;
}  // namespace Defaults

// The caller's state block (int[StateField::kSize], zeroed once; zeroed again to start over).
namespace StateField {
inline constexpr int kAwaiting = 0;      // 1: the last answer's result is read on the next call
inline constexpr int kHalt = 1;          // 0: trading; else why trading stopped (Halt, or a code)
inline constexpr int kRetryAt = 2;       // no request before this server time (back-off)
inline constexpr int kRetrySeconds = 3;  // the back-off now; 0 after a success
inline constexpr int kLastError = 4;     // the last error code the caller reported
inline constexpr int kLastClass = 5;     // its ErrorClass
inline constexpr int kSends = 6;         // requests that succeeded, by kind
inline constexpr int kModifies = 7;
inline constexpr int kDeletes = 8;
inline constexpr int kCloses = 9;
inline constexpr int kTransient = 10;  // failed requests, by ErrorClass
inline constexpr int kInvalid = 11;
inline constexpr int kPermanent = 12;
inline constexpr int kRejectedLow = 13;  // the request last rejected as invalid (a hash)
inline constexpr int kRejectedHigh = 14;
inline constexpr int kWaiting = 15;  // why the last call answered no request (Waiting)
inline constexpr int kSize = 16;
}  // namespace StateField

// The request block (double[RequestField::kSize]) that a call fills in when it answers a request;
// the caller writes the server's answer into kResult.
namespace RequestField {
inline constexpr int kKind = 0;        // RequestKind
inline constexpr int kTicket = 1;      // the order to modify, delete or close
inline constexpr int kType = 2;        // Op:: of the order
inline constexpr int kLots = 3;        // OrderSend's and OrderClose's volume
inline constexpr int kPrice = 4;       // open price (send, modify) or close price
inline constexpr int kStopLoss = 5;    // send and modify
inline constexpr int kTakeProfit = 6;  // send and modify
inline constexpr int kSlippage = 7;    // points, send and close
inline constexpr int kResult = 8;      // the caller's: the error code, 0 on success
inline constexpr int kSize = 9;
}  // namespace RequestField

// What VrPlanTrades answers (and RequestField::kKind holds).
namespace RequestKind {
inline constexpr int kNone = 0;
inline constexpr int kSend = 1;    // OrderSend(type, lots, price, slippage, stop loss, take profit)
inline constexpr int kModify = 2;  // OrderModify(ticket, price, stop loss, take profit, 0)
inline constexpr int kDelete = 3;  // OrderDelete(ticket)
inline constexpr int kClose = 4;   // OrderClose(ticket, lots, price, slippage)
inline constexpr int kBadArgument = -1;  // a null block, or a negative order count
}  // namespace RequestKind

// RequestField::kResult before the caller has sent the request: a request left unsent.
namespace ResultCode {
inline constexpr int kNotSent = -1;
}  // namespace ResultCode

// Classes of the trade server's return codes.
namespace ErrorClass {
inline constexpr int kNone = 0;
inline constexpr int kTransient = 1;  // retried on a later tick, after the back-off
inline constexpr int kInvalid = 2;    // the request was wrong: never repeated unchanged
inline constexpr int kPermanent = 3;  // trading stops
}  // namespace ErrorClass

// StateField::kHalt values of the planner's own (a permanent server error halts with its code).
namespace Halt {
inline constexpr int kNone = 0;
inline constexpr int kVolume = -1;  // the policy's lots are below the symbol's minimum lot
}  // namespace Halt

// StateField::kWaiting: why the last call answered no request.
namespace Waiting {
inline constexpr int kNothingDue = 0;
inline constexpr int kHalted = 1;      // trading stopped (StateField::kHalt)
inline constexpr int kBackOff = 2;     // after a transient error, until StateField::kRetryAt
inline constexpr int kNotAllowed = 3;  // MarketField::kTradeAllowed is 0
inline constexpr int kNoQuote = 4;     // no usable quote or symbol rules yet
inline constexpr int kFrozen = 5;      // a due change waits for the freeze or the stop level
}  // namespace Waiting

// What the caller does on every tick.
namespace Limits {
inline constexpr int kRequestsPerTick = 8;  // calls that may answer a request, per tick
}  // namespace Limits

// The class of a trade server return code or MQL4 runtime error after a trade call.
int ClassOf(int errorCode);

}  // namespace Trading

extern "C" {

// Reads the result of the previous answer (RequestField::kResult) into `state`, then plans: fills
// `request` and answers its RequestKind, or RequestKind::kNone. `orders` holds `orderCount` rows of
// OrderField::kSize doubles; `market`, `policy`, `state` and `request` are the blocks above.
// Answers RequestKind::kBadArgument for a null block or a negative count. Never throws.
VALDREM_API VALDREM_ENTRY int VALDREM_STDCALL VrPlanTrades(const double* orders, int orderCount,
                                                           const double* market,
                                                           const double* policy, int* state,
                                                           double* request);

}  // extern "C"
