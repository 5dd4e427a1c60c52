//+------------------------------------------------------------------+
//| ValdremSample.mq4                                                |
//| One tick with valdrem_r7000.dll: the chart's bars brought in     |
//| step (VrSyncChart), then mode 0, the buy and sell tests, the     |
//| pending prices and the exit level of each of its own orders.     |
//| With InpTrade on it places the pending orders and moves exits.   |
//+------------------------------------------------------------------+
#property strict
#property description "Sample of valdrem_r7000.dll: levels, signals, pending prices and exit levels"

#include <valdrem_r7000.mqh>

input int    InpLine0Period   = 20;     // Line 0: period of its exponential average (close)
input int    InpLine1Period   = 50;     // Line 1: period of its simple average (typical price)
input int    InpBandDistance  = 25;     // Band distance of both lines, in distance units
input int    InpRsiPeriod     = 14;     // RSI lines: period
input int    InpRsiThreshold  = 30;     // RSI lines: threshold (levels where RSI is 30 and 70)
input int    InpChannelBars   = 24;     // Channels: completed bars scanned for the extremes
input int    InpEntryPoints   = 5;      // Entry distance beyond the channel, in distance units
input int    InpExitMinPoints = 10;     // Exit distance: lower bound, in distance units
input int    InpExitMaxPoints = 60;     // Exit distance: upper bound, in distance units
input int    InpMaxBars       = 0;      // Bars followed: the newest ones only (0: all on the chart)
input bool   InpTrade         = false;  // Trade: place pending orders, move exits of own orders
input double InpLots          = 0.01;   // Trade: lots of each pending order
input int    InpMagic         = 7000;   // Trade: magic number that marks this expert's orders
input bool   InpOpenOffline   = false;  // Open this symbol's offline chart (asked again if it fails)
input int    InpOfflinePeriod = 60;     // Offline chart: period in minutes

#define SAMPLE_ORDER_ROWS 16

//--- The engine's blocks. The bars (rates), the sync block and the work arrays (lines, RSI
//--- buffers, markers) describe one history and are kept from tick to tick; VrSyncChart keeps them
//--- in step with the chart.
int      settings[VR_SETTINGS_ROWS][VR_SETTINGS_SLOTS];
double   limitLevels[VR_LIMIT_LEVEL_COUNT];
double   breakoutLevels[VR_BREAKOUT_LEVEL_COUNT];
double   bandLevels[VR_BAND_LEVEL_COUNT];
double   rsiLevels[VR_RSI_LEVEL_COUNT];
double   rsiBuffers[VR_LINE_BLOCK_SIZE];
double   rsiLossBuffers[VR_LINE_BLOCK_SIZE];
double   rsiGainBuffers[VR_LINE_BLOCK_SIZE];
double   lineBuffers[VR_LINE_BLOCK_SIZE];
int      engineState[VR_ENGINE_STATE_SIZE];
int      symbolInts[1][VR_SYMBOL_ROW_LENGTH];
double   symbolReals[1][VR_SYMBOL_ROW_LENGTH];
int      symbolTimes[1][VR_SYMBOL_ROW_LENGTH];
int      orderInts[SAMPLE_ORDER_ROWS][VR_ORDER_ROW_LENGTH];
double   orderReals[SAMPLE_ORDER_ROWS][VR_ORDER_ROW_LENGTH];
int      orderTimes[SAMPLE_ORDER_ROWS][VR_ORDER_ROW_LENGTH];
int      syncBlock[VR_SYNC_SIZE];
RateInfo rates[];
uchar    noText[1];
int      lastStatus = VR_STATUS_OK;
int      lastSync = VR_SYNC_IN_STEP;
datetime tradePausedBar = 0;   // after a trade error, no more requests until the next bar
bool     offlineRequested = false;
int      offlineAttempts = 0;   // requests made for the offline chart since the expert started
datetime offlineRetryAt = 0;    // local time of the next request after one that failed; 0: none

#define OFFLINE_ATTEMPTS      3    // requests at most for one offline chart
#define OFFLINE_RETRY_SECONDS 60   // between a failed request and the next

//--- One engine call on this chart's symbol (row 0 of the symbol tables).
double CallEngine(int mode, int orderType, int orderIndex, int rateCount)
  {
   return dllMF(mode, settings, limitLevels, breakoutLevels, bandLevels, rsiLevels, rsiBuffers,
                rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState, symbolInts, symbolReals,
                symbolTimes, orderInts, orderReals, orderTimes, rates, rateCount, 0, orderType,
                orderIndex, 0, noText);
  }

int OnInit()
  {
   if(!MQLInfoInteger(MQL_DLLS_ALLOWED))
     {
      Alert("ValdremSample needs valdrem_r7000.dll, but DLL imports are not allowed: tick "
            "\"Allow DLL imports\" on the Common tab of its properties (or in Tools > Options > "
            "Expert Advisors) and attach it again.");
      return INIT_FAILED;
     }
   if(!VrCheckLayout())
     {
      Print("ValdremSample: this terminal lays out RateInfo or MqlRates unlike the DLL");
      return INIT_FAILED;
     }
   VrSampleSettings(settings, InpLine0Period, VR_METHOD_EXPONENTIAL, InpLine1Period,
                    VR_METHOD_SIMPLE, InpBandDistance, InpRsiPeriod, InpRsiThreshold,
                    InpChannelBars, InpEntryPoints, InpExitMinPoints, InpExitMaxPoints);
   VrSampleSymbol(symbolInts, symbolReals, symbolTimes);
   //--- OnInit runs again after a change of inputs, timeframe or account: the lines are computed
   //--- afresh with the settings of now, the levels of the old ones zeroed. (A new symbol or
   //--- timeframe alone VrSyncChart sees itself.)
   VrSyncReset(syncBlock);
   VrCheckChartRoom("ValdremSample", settings, symbolInts, InpMaxBars);
   lastStatus = VR_STATUS_OK;
   lastSync = VR_SYNC_IN_STEP;

   if(InpOpenOffline)
     {
      if(MQLInfoInteger(MQL_TESTER))
         Print("ValdremSample: no offline chart in the strategy tester");
      else
         RequestOfflineChart();
     }
   return INIT_SUCCEEDED;
  }

void OnDeinit(const int reason)
  {
   EventKillTimer();
   Comment("");
  }

//--- The temporary terminal variable that notes this chart's offline chart as opened: it lasts
//--- until the terminal closes, through every re-initialisation of the expert.
string OfflineKey()
  {
   return StringFormat("valdrem.offline.%I64d.%s.%d", ChartID(), Symbol(), InpOfflinePeriod);
  }

//--- True when an offline chart of this symbol and InpOfflinePeriod is open in the terminal.
bool OfflineChartOpen()
  {
   for(long chart = ChartFirst(); chart >= 0; chart = ChartNext(chart))
      if(ChartSymbol(chart) == Symbol() && ChartPeriod(chart) == InpOfflinePeriod &&
         ChartGetInteger(chart, CHART_IS_OFFLINE) != 0)
         return true;
   return false;
  }

//--- Asks for the offline chart of this symbol unless it is open or noted as opened. The request
//--- is noted as done only once the chart is seen open (OnTimer); a request that ended without it
//--- is made again from OnTick, OFFLINE_RETRY_SECONDS later, OFFLINE_ATTEMPTS times at most.
void RequestOfflineChart()
  {
   offlineRetryAt = 0;
   if(GlobalVariableCheck(OfflineKey()))
      return;
   if(offlineRequested)
     {
      EventSetTimer(1);  // a request still under way (from before a re-initialisation): watch it
      return;
     }
   if(OfflineChartOpen())
     {
      NoteOfflineChartOpen();
      return;
     }
   offlineAttempts++;
   //--- Worker mode (flag 1): the request runs on a thread of the DLL while the terminal's window
   //--- thread goes on processing the dialog's messages; OnTimer reports when it has ended.
   //--- An INDICATOR runs on the terminal's window thread: there, never pass flag 0 and never wait
   //--- on vadIsBusy, or the terminal hangs.
   uchar symbol[];
   VrText(Symbol(), symbol);
   vadOpenOffline(symbol, InpOfflinePeriod, 1);
   offlineRequested = true;
   EventSetTimer(1);
  }

//--- Notes this chart's offline chart as opened: no request is made for it again.
void NoteOfflineChartOpen()
  {
   if(!GlobalVariableTemp(OfflineKey()))
      Print("ValdremSample: cannot note the offline chart as opened, error ", GetLastError());
  }

//--- A request that ended: noted when the chart is open, else planned again while attempts remain.
void OnTimer()
  {
   if(!offlineRequested || vadIsBusy() != 0)
      return;
   offlineRequested = false;
   EventKillTimer();
   if(OfflineChartOpen())
     {
      Print("ValdremSample: offline chart ", Symbol(), ",", InpOfflinePeriod, " opened");
      NoteOfflineChartOpen();
      return;
     }
   if(offlineAttempts >= OFFLINE_ATTEMPTS)
     {
      Print("ValdremSample: offline chart ", Symbol(), ",", InpOfflinePeriod, " not opened after ",
            offlineAttempts, " requests: is it in File > Open Offline?");
      return;
     }
   offlineRetryAt = TimeLocal() + OFFLINE_RETRY_SECONDS;
   Print("ValdremSample: offline chart ", Symbol(), ",", InpOfflinePeriod, " not opened; asked ",
         "again in ", OFFLINE_RETRY_SECONDS, " s");
  }

//--- On a tick, the request planned after one that failed, once its time has come.
void RetryOfflineRequest()
  {
   if(offlineRetryAt != 0 && TimeLocal() >= offlineRetryAt)
      RequestOfflineChart();
  }

//--- A trade request failed: its code is reported, and no request is sent again before the next bar.
void TradeFailed(string what)
  {
   Print("ValdremSample: ", what, " failed, error ", GetLastError());
   tradePausedBar = Time[0];
  }

//--- The ticket of this expert's pending order of `type` on this symbol, or -1.
int OwnPending(int type)
  {
   for(int i = OrdersTotal() - 1; i >= 0; i--)
      if(OrderSelect(i, SELECT_BY_POS, MODE_TRADES) && OrderMagicNumber() == InpMagic &&
         OrderSymbol() == Symbol() && OrderType() == type)
         return OrderTicket();
   return -1;
  }

//--- Places (or moves) this expert's limit order of `type` to the mode-2 price, where the broker
//--- accepts it: normalised to the symbol's digits, at least the stop level away from the market,
//--- and not moved while the order's price lies within the freeze level.
void PlacePending(int type, double price)
  {
   if(!VrIsPrice(price, Bid))
      return;
   price = NormalizeDouble(price, Digits);
   double stops = MarketInfo(Symbol(), MODE_STOPLEVEL) * Point;
   double freeze = MarketInfo(Symbol(), MODE_FREEZELEVEL) * Point;
   bool buy = type == OP_BUYLIMIT;
   double market = buy ? Ask : Bid;
   if(buy ? price > market - stops : price < market + stops)
      return;
   string what = StringFormat("%s at %s", buy ? "buy limit" : "sell limit",
                              DoubleToString(price, Digits));
   int ticket = OwnPending(type);
   if(ticket < 0)
     {
      if(OrderSend(Symbol(), type, InpLots, price, 0, 0, 0, "valdrem sample", InpMagic, 0,
                   buy ? clrDodgerBlue : clrTomato) < 0)
         TradeFailed("OrderSend " + what);
      return;
     }
   if(!OrderSelect(ticket, SELECT_BY_TICKET) || NormalizeDouble(OrderOpenPrice(), Digits) == price)
      return;
   if(MathAbs(OrderOpenPrice() - market) <= freeze)
      return;
   if(!OrderModify(ticket, price, OrderStopLoss(), OrderTakeProfit(), 0, clrNONE))
      TradeFailed(StringFormat("OrderModify #%d to %s", ticket, what));
  }

//--- Moves the exit of an open order to `level`: its take profit while the market has yet to reach
//--- the level, its stop loss once the market is past it; normalised, at least the stop level away
//--- from the market, and left alone while the order's stops lie within the freeze level.
void MoveExit(int ticket, double level)
  {
   if(!OrderSelect(ticket, SELECT_BY_TICKET) || !VrIsPrice(level, Bid))
      return;
   level = NormalizeDouble(level, Digits);
   double stops = MarketInfo(Symbol(), MODE_STOPLEVEL) * Point;
   double freeze = MarketInfo(Symbol(), MODE_FREEZELEVEL) * Point;
   bool buy = OrderType() == OP_BUY;
   double market = buy ? Bid : Ask;   // the price the order closes at
   double stopLoss = OrderStopLoss();
   double takeProfit = OrderTakeProfit();
   if(MathAbs(level - market) < stops)
      return;
   if((stopLoss != 0.0 && MathAbs(stopLoss - market) <= freeze) ||
      (takeProfit != 0.0 && MathAbs(takeProfit - market) <= freeze))
      return;
   if(buy ? level > market : level < market)
     {
      if(NormalizeDouble(takeProfit, Digits) == level)
         return;
      takeProfit = level;
     }
   else
     {
      if(NormalizeDouble(stopLoss, Digits) == level)
         return;
      stopLoss = level;
     }
   if(!OrderModify(ticket, OrderOpenPrice(), stopLoss, takeProfit, 0, clrNONE))
      TradeFailed(StringFormat("OrderModify #%d exit to %s", ticket, DoubleToString(level, Digits)));
  }

void OnTick()
  {
   RetryOfflineRequest();
   //--- 1. The chart's newest bars into rates[], the engine's work arrays in step with them.
   int sync = VrSyncChart(syncBlock, rates, limitLevels, breakoutLevels, bandLevels, rsiLevels,
                          rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState,
                          InpMaxBars);
   if(sync != lastSync && sync != VR_SYNC_IN_STEP)
      Print("ValdremSample: the chart is not in step yet: ", VrSyncProblem(sync, syncBlock));
   lastSync = sync;
   if(sync != VR_SYNC_IN_STEP)
      return;
   int count = syncBlock[VR_SYNC_COUNT];

   int now = (int)TimeCurrent();
   symbolReals[0][VR_SYMBOL_REAL_CURRENT_PRICE] = Bid;
   symbolInts[0][VR_SYMBOL_INT_SPREAD_POINTS] = (int)MarketInfo(Symbol(), MODE_SPREAD);
   symbolTimes[0][VR_SYMBOL_TIME_REGIME_CLOCK] = now;
   symbolTimes[0][VR_SYMBOL_TIME_SYMBOL_CLOCK] = now;

   //--- 2. Mode 0 first: it brings the lines up to date and stores the levels that modes 2 and 3
   //---    read. Without it they would answer from the previous tick's levels.
   CallEngine(VR_MODE_UPDATE, 0, 0, count);
   int status = VrStatus(settings);
   if(status != lastStatus && status != VR_STATUS_OK)
      Print("ValdremSample: engine status ", status,
            status == VR_STATUS_SHORT_HISTORY ? ": fewer than 30 bars, the levels are not settled"
                                              : ": no bars passed");
   lastStatus = status;
   if(status == VR_STATUS_NO_HISTORY)
      return;

   //--- 3. The buy and sell tests: 1.0 when the price has broken out of the channel.
   bool buySignal  = CallEngine(VR_MODE_ENTRY_SIGNAL, VR_ORDER_TYPE_BUY, 0, count) == 1.0;
   bool sellSignal = CallEngine(VR_MODE_ENTRY_SIGNAL, VR_ORDER_TYPE_SELL, 0, count) == 1.0;

   //--- 4. Pending-order prices. A side without any level answers a value far from the market.
   double buyLimit  = CallEngine(VR_MODE_PENDING_PRICE, VR_ORDER_TYPE_BUY, 0, count);
   double sellLimit = CallEngine(VR_MODE_PENDING_PRICE, VR_ORDER_TYPE_SELL, 0, count);
   bool trade = InpTrade && status == VR_STATUS_OK && Time[0] != tradePausedBar && IsTradeAllowed();
   if(trade)
     {
      PlacePending(OP_BUYLIMIT, buyLimit);
      if(Time[0] != tradePausedBar)
         PlacePending(OP_SELLLIMIT, sellLimit);
     }

   //--- 5. The exit level of each of this expert's open orders, one order row per order.
   string exits = "";
   int row = 0;
   for(int i = OrdersTotal() - 1; i >= 0 && row < SAMPLE_ORDER_ROWS; i--)
     {
      if(!OrderSelect(i, SELECT_BY_POS, MODE_TRADES) || OrderSymbol() != Symbol() ||
         OrderMagicNumber() != InpMagic)
         continue;
      int side;
      if(OrderType() == OP_BUY)
         side = VR_ORDER_TYPE_BUY;
      else if(OrderType() == OP_SELL)
         side = VR_ORDER_TYPE_SELL;
      else
         continue;
      int ticket = OrderTicket();
      orderInts[row][VR_ORDER_INT_ORDER_SIDE] = side;
      orderInts[row][VR_ORDER_INT_FIXED_EXIT_POINTS] = 0;
      orderReals[row][VR_ORDER_REAL_OPEN_PRICE] = OrderOpenPrice();
      orderTimes[row][VR_ORDER_TIME_OPEN_TIME] = (int)OrderOpenTime();
      double exitLevel = CallEngine(VR_MODE_EXIT_LEVEL, side, row, count);
      exits += StringFormat("#%d exit %s (%d points)\n", ticket, DoubleToString(exitLevel, Digits),
                            orderInts[row][VR_ORDER_INT_EXIT_POINTS]);
      if(trade && Time[0] != tradePausedBar)
         MoveExit(ticket, exitLevel);
      row++;
     }

   Comment(StringFormat("bars %d   bands %s / %s   RSI levels %s / %s\n", count,
                        DoubleToString(bandLevels[0], Digits), DoubleToString(bandLevels[1], Digits),
                        DoubleToString(rsiLevels[0], Digits), DoubleToString(rsiLevels[1], Digits)),
           StringFormat("channel %s / %s   signal buy %d sell %d\n",
                        DoubleToString(breakoutLevels[1], Digits),
                        DoubleToString(breakoutLevels[0], Digits), buySignal, sellSignal),
           StringFormat("buy limit %s   sell limit %s\n",
                        VrIsPrice(buyLimit, Bid) ? DoubleToString(buyLimit, Digits) : "none",
                        VrIsPrice(sellLimit, Bid) ? DoubleToString(sellLimit, Digits) : "none"),
           exits);
  }
//+------------------------------------------------------------------+
