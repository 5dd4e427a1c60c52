// A model of a MetaTrader 4 trade server for one symbol and one account, for tests: it takes the
// requests of MQL4's trade functions (OrderSend, OrderModify, OrderDelete, OrderClose) and answers
// them as the documentation says the server does, fills pending orders and closes positions at
// their stops as the quote moves.
//
// Every rule cites its page of the MQL4 reference or book:
//   [limits]  book.mql4.com/appendix/limits        "Requirements and Limitations in Making Trades"
//   [errors]  docs.mql4.com/trading/errors         "Trade Server Return Codes"
//   [send]    docs.mql4.com/trading/ordersend      OrderSend
//   [modify]  docs.mql4.com/trading/ordermodify    OrderModify
//   [delete]  docs.mql4.com/trading/orderdelete    OrderDelete
//   [close]   docs.mql4.com/trading/orderclose     OrderClose
//   [market]  docs.mql4.com/constants/environment_state/marketinfoconstants   MarketInfo MODE_*
//
// Not modelled: margin beyond a fixed limit of lots, swaps and commissions, partial closes,
// close-by, expiration of pending orders, stop orders' fills (the planner places limit orders
// only), netting of an opposite fill (the model rejects the opposite order instead), the delay
// between a request and its execution (a request is executed at the quote it was sent on), rate
// limits as a rule (too frequent requests arrive among the random transient errors), and other
// programs' orders.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace TradeServer {

// MQL4's order types and the codes the model answers ([errors], runtime errors of the trade
// functions).
namespace Op {
inline constexpr int kBuy = 0, kSell = 1, kBuyLimit = 2, kSellLimit = 3, kBuyStop = 4,
                     kSellStop = 5;
}
namespace Code {
inline constexpr int kOk = 0;
inline constexpr int kNoResult = 1;  // OrderModify with unchanged values [modify]
inline constexpr int kInvalidParameters = 3;
inline constexpr int kServerBusy = 4;
inline constexpr int kTooManyRequests = 141;
inline constexpr int kInvalidPrice = 129;
inline constexpr int kInvalidStops = 130;
inline constexpr int kInvalidVolume = 131;
inline constexpr int kTradeDisabled = 133;
inline constexpr int kNotEnoughMoney = 134;
inline constexpr int kOffQuotes = 136;
inline constexpr int kRequote = 138;
inline constexpr int kModifyDenied = 145;  // too close to the market (freeze level)
inline constexpr int kContextBusy = 146;
inline constexpr int kHedgeProhibited = 149;
inline constexpr int kFifo = 150;
inline constexpr int kInvalidTicket = 4108;
}  // namespace Code

// The symbol's and the account's rules, as MarketInfo reports them and as the server applies them.
struct Rules {
  int digits = 5;
  double point = 0.00001;
  double tickSize = 0.00001;
  int stopLevel = 10;  // points; MarketInfo reports 0 when floatingStopLevel is set
  // The server enforces a stop level that floats between one and two spreads, which the terminal
  // cannot show: MODE_STOPLEVEL reports 0 [market].
  bool floatingStopLevel = false;
  int freezeLevel = 5;
  double minLot = 0.01;
  double maxLot = 100.0;
  double lotStep = 0.01;
  bool hedging = true;
  bool fifo = false;
  bool marketExecution = false;
};

// Random and scripted trouble.
struct Behaviour {
  std::uint32_t seed = 1;
  double transientRate = 0.0;        // share of requests answered with a random transient code
  std::int64_t transientUntil = -1;  // >= 0: only requests before this time meet them
  double requoteRate = 0.0;          // share of closes answered with a requote (instant execution)
  double maxLots = 1e9;              // open and pending lots beyond this: not enough money (134)
  std::int64_t disabledFrom = -1;    // from this time on every request: trade disabled (133)
};

struct Order {
  int ticket = 0;
  int type = 0;
  double lots = 0.0;
  double openPrice = 0.0;
  double stopLoss = 0.0;
  double takeProfit = 0.0;
  std::int64_t openTime = 0;
  int magic = 0;
  bool closed = false;
  double closePrice = 0.0;
  std::int64_t closeTime = 0;
};

enum class Request { kSend, kModify, kDelete, kClose };

class Server {
 public:
  Server(const Rules& rules, const Behaviour& behaviour);

  // A new tick: the quote moves from the last one to (bid, ask); pending orders whose price lies
  // on the way fill, positions whose stop loss or take profit lies on the way close.
  void Quote(double bid, double ask, std::int64_t time);

  // MQL4's trade functions. Send answers the ticket or -1; the others true on success. The code
  // of the last request is LastError() (0 after a success).
  int Send(int type, double lots, double price, int slippage, double stopLoss, double takeProfit,
           int magic);
  bool Modify(int ticket, double price, double stopLoss, double takeProfit);
  bool Delete(int ticket);
  bool Close(int ticket, double lots, double price, int slippage);
  int LastError() const { return m_lastError; }

  // An order placed by hand (or by an older program), bypassing the rules.
  int Place(const Order& order);

  // What MarketInfo reports: the stop level (0 when it floats).
  int ReportedStopLevel() const { return m_rules.floatingStopLevel ? 0 : m_rules.stopLevel; }
  const Rules& GetRules() const { return m_rules; }
  double Bid() const { return m_bid; }
  double Ask() const { return m_ask; }
  std::int64_t Time() const { return m_time; }

  // Open positions and pending orders, oldest first; and every order ever closed or deleted.
  std::vector<Order> Open() const;
  const Order* Find(int ticket) const;

  // Figures of the run.
  int requests = 0;
  std::map<int, int> rejectsByCode;
  std::map<Request, int> accepted;
  int fills = 0;
  int stopCloses = 0;

 private:
  int Reject(int code);
  bool Accept(Request kind);
  bool Transient(bool marketPriced);
  bool OnTick(double price) const;
  bool Normalised(double price) const;
  double StopDistance();
  bool OppositeHeld(int type) const;
  double PendingDistance(int type, double price) const;
  bool StopsApart(bool buy, double from, double stopLoss, double takeProfit, double stop) const;
  bool Frozen(const Order& order) const;

  Rules m_rules;
  Behaviour m_behaviour;
  std::mt19937 m_random;
  double m_bid = 0.0;
  double m_ask = 0.0;
  std::int64_t m_time = 0;
  int m_lastError = 0;
  int m_nextTicket = 1000;
  std::vector<Order> m_orders;  // in ticket order: open, pending, closed and deleted
};

}  // namespace TradeServer
