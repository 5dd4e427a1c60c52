// The classes of the codes GetLastError() gives after a trade call: the trade server's return
// codes (docs.mql4.com/trading/errors, "Trade Server Return Codes") and the runtime errors of the
// trade functions (docs.mql4.com/constants/errorswarnings/errorcodes).
#include "trading/planner.h"

namespace Trading {

int ClassOf(int errorCode) {
  switch (errorCode) {
    case 0:
      return ErrorClass::kNone;
    // The request did not reach a free server, or the market moved under it: the same request
    // may succeed a moment later, with fresh prices.
    case 4:    // ERR_SERVER_BUSY
    case 6:    // ERR_NO_CONNECTION
    case 8:    // ERR_TOO_FREQUENT_REQUESTS
    case 128:  // ERR_TRADE_TIMEOUT: the order list of the next tick tells whether it went through
    case 132:  // ERR_MARKET_CLOSED
    case 135:  // ERR_PRICE_CHANGED
    case 136:  // ERR_OFF_QUOTES
    case 137:  // ERR_BROKER_BUSY
    case 138:  // ERR_REQUOTE
    case 139:  // ERR_ORDER_LOCKED: the order is being processed
    case 141:  // ERR_TOO_MANY_REQUESTS
    case 146:  // ERR_TRADE_CONTEXT_BUSY
      return ErrorClass::kTransient;
    // Trading cannot go on without the trader: the account, the symbol or the terminal forbids
    // it, the money is missing, or the account's rules forbid what the settings ask for.
    case 2:     // ERR_COMMON_ERROR
    case 5:     // ERR_OLD_VERSION
    case 7:     // ERR_NOT_ENOUGH_RIGHTS
    case 9:     // ERR_MALFUNCTIONAL_TRADE
    case 64:    // ERR_ACCOUNT_DISABLED
    case 65:    // ERR_INVALID_ACCOUNT
    case 133:   // ERR_TRADE_DISABLED
    case 134:   // ERR_NOT_ENOUGH_MONEY
    case 140:   // ERR_LONG_POSITIONS_ONLY_ALLOWED
    case 148:   // ERR_TRADE_TOO_MANY_ORDERS
    case 149:   // ERR_TRADE_HEDGE_PROHIBITED
    case 150:   // ERR_TRADE_PROHIBITED_BY_FIFO
    case 4109:  // ERR_TRADE_NOT_ALLOWED: live trading is off in the program's properties
    case 4110:  // ERR_LONGS_NOT_ALLOWED
    case 4111:  // ERR_SHORTS_NOT_ALLOWED
      return ErrorClass::kPermanent;
    // Everything else says that this request was wrong (1 ERR_NO_RESULT: nothing to change, 3
    // ERR_INVALID_TRADE_PARAMETERS, 129 ERR_INVALID_PRICE, 130 ERR_INVALID_STOPS, 131
    // ERR_INVALID_TRADE_VOLUME, 145 ERR_TRADE_MODIFY_DENIED, 147 ERR_TRADE_EXPIRATION_DENIED, 4107
    // ERR_INVALID_PRICE_PARAM, 4108 ERR_INVALID_TICKET, ...): it is not sent again unchanged.
    default:
      return ErrorClass::kInvalid;
  }
}

}  // namespace Trading
