//+------------------------------------------------------------------+
//| ValdremSample.mq4                                                |
//| One tick with valdrem_r7000.dll: the chart's bars brought in     |
//| step (VrSyncChart), then mode 0, the buy and sell tests, the     |
//| pending prices and the exit level of each of its own orders.     |
//| With InpTrade on, VrPlanTrades decides every trade request: the  |
//| expert sends them as they stand and reports the results back.    |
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
input double InpLots          = 0.01;   // Trade: lots of each pending order (made valid for the symbol)
input int    InpMagic         = 7000;   // Trade: magic number that marks this expert's orders
input int    InpMaxPositions  = 1;      // Trade: open positions per side at most
input int    InpMaxPending    = 1;      // Trade: pending orders per side at most
input int    InpStopDistance  = 30;     // Trade: protective stop loss from the open price, in distance units
input int    InpModifyDistance = 1;     // Trade: an order moves only when its price moved this far, in distance units
input bool   InpKeepWithoutPrice = false; // Trade: keep a pending order when the engine gives no price
input int    InpSlippage      = 3;      // Trade: slippage allowed when a position is closed, in points
input bool   InpHedging       = false;  // Trade: the account allows buy and sell orders at once
input bool   InpFifo          = true;   // Trade: the account closes positions first in, first out
input bool   InpOpenOffline   = false;  // Open this symbol's offline chart (asked again if it fails)
input int    InpOfflinePeriod = 60;     // Offline chart: period in minutes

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
int      orderInts[1][VR_ORDER_ROW_LENGTH];   // one row: each order's mode-3 call in turn
double   orderReals[1][VR_ORDER_ROW_LENGTH];
int      orderTimes[1][VR_ORDER_ROW_LENGTH];
int      syncBlock[VR_SYNC_SIZE];
RateInfo rates[];
uchar    noText[1];
int      lastStatus = VR_STATUS_OK;
int      lastSync = VR_SYNC_IN_STEP;
//--- The trade planner's blocks: the own orders, the market, the policy, its state (kept from tick
//--- to tick: back-off, counters, the stop of trading) and the request it answers.
double   tradeOrders[];
double   tradeMarket[VR_TRADE_MARKET_SIZE];
double   tradePolicy[VR_TRADE_POLICY_SIZE];
int      tradeState[VR_TRADE_STATE_SIZE];
double   tradeRequest[VR_TRADE_REQUEST_SIZE];
int      lastHalt = VR_TRADE_HALT_NONE;
bool     offlineRequested = false;
int      offlineAttempts = 0;   // requests made for the offline chart since the expert started
datetime offlineRetryAt = 0;    // local time of the next request after one that failed; 0: none

//--- The chart's comment. Its text is built only on a tick whose figures differ from those it
//--- shows (the levels change with a new bar; the signals, prices, exits and the planner's
//--- counters on any tick), and Comment is called only when the text differs.
double   commentFigures[];   // this tick's figures
double   shownFigures[];     // the figures of the text shown
string   shownText = "";
double   exitFigures[];      // per open position: ticket, exit level, exit distance in points
int      exitRows = 0;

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
   //--- The planner starts afresh with the inputs of now: a stop of trading is lifted by attaching
   //--- the expert again once its cause is fixed.
   FillPolicy();
   ArrayInitialize(tradeState, 0);
   ArrayInitialize(tradeRequest, 0.0);
   lastHalt = VR_TRADE_HALT_NONE;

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
   shownText = "";
   ArrayResize(shownFigures, 0);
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

//--- Step 1: the chart's newest bars into rates[], the engine's work arrays in step with them.
//--- False while the chart is not in step (said once per change).
bool SyncStep()
  {
   int sync = VrSyncChart(syncBlock, rates, limitLevels, breakoutLevels, bandLevels, rsiLevels,
                          rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState,
                          InpMaxBars);
   if(sync != lastSync && sync != VR_SYNC_IN_STEP)
      Print("ValdremSample: the chart is not in step yet: ", VrSyncProblem(sync, syncBlock));
   lastSync = sync;
   return sync == VR_SYNC_IN_STEP;
  }

//--- Step 2: mode 0 first: it brings the lines up to date and stores the levels that modes 2 and
//--- 3 read. Without it they would answer from the previous tick's levels. Returns the status.
int UpdateStep(int count)
  {
   int now = (int)TimeCurrent();
   symbolReals[0][VR_SYMBOL_REAL_CURRENT_PRICE] = Bid;
   symbolInts[0][VR_SYMBOL_INT_SPREAD_POINTS] = (int)MarketInfo(Symbol(), MODE_SPREAD);
   symbolTimes[0][VR_SYMBOL_TIME_REGIME_CLOCK] = now;
   symbolTimes[0][VR_SYMBOL_TIME_SYMBOL_CLOCK] = now;
   CallEngine(VR_MODE_UPDATE, 0, 0, count);
   int status = VrStatus(settings);
   if(status != lastStatus && status != VR_STATUS_OK)
      Print("ValdremSample: engine status ", status,
            status == VR_STATUS_SHORT_HISTORY ? ": fewer than 30 bars, the levels are not settled"
                                              : ": no bars passed");
   lastStatus = status;
   return status;
  }

//--- The exit level (mode 3) of the selected open order, through order row 0.
double ExitLevel(int count)
  {
   int side = OrderType() == OP_BUY ? VR_ORDER_TYPE_BUY : VR_ORDER_TYPE_SELL;
   orderInts[0][VR_ORDER_INT_ORDER_SIDE] = side;
   orderInts[0][VR_ORDER_INT_FIXED_EXIT_POINTS] = 0;
   orderReals[0][VR_ORDER_REAL_OPEN_PRICE] = OrderOpenPrice();
   orderTimes[0][VR_ORDER_TIME_OPEN_TIME] = (int)OrderOpenTime();
   return CallEngine(VR_MODE_EXIT_LEVEL, side, 0, count);
  }

//--- Step 5: every own order of this symbol into the planner's order block, each open position with
//--- its exit level (also into exitFigures, for the chart). Returns the rows.
int GatherOrders(int count)
  {
   int rows = 0;
   exitRows = 0;
   for(int i = OrdersTotal() - 1; i >= 0; i--)
     {
      if(!OrderSelect(i, SELECT_BY_POS, MODE_TRADES) || OrderSymbol() != Symbol() ||
         OrderMagicNumber() != InpMagic)
         continue;
      double exitLevel = 0.0;
      if(OrderType() == OP_BUY || OrderType() == OP_SELL)
        {
         exitLevel = ExitLevel(count);
         if(ArraySize(exitFigures) < (exitRows + 1) * 3)
            ArrayResize(exitFigures, (exitRows + 1) * 3, 48);
         exitFigures[exitRows * 3] = OrderTicket();
         exitFigures[exitRows * 3 + 1] = exitLevel;
         exitFigures[exitRows * 3 + 2] = orderInts[0][VR_ORDER_INT_EXIT_POINTS];
         exitRows++;
        }
      if(ArraySize(tradeOrders) < (rows + 1) * VR_TRADE_ORDER_SIZE)
         ArrayResize(tradeOrders, (rows + 1) * VR_TRADE_ORDER_SIZE, 16 * VR_TRADE_ORDER_SIZE);
      VrTradeOrderRow(tradeOrders, rows, exitLevel);
      rows++;
     }
   return rows;
  }

//--- The planner's policy from the inputs; distances in the engine's distance units become points.
void FillPolicy()
  {
   int scale = symbolInts[0][VR_SYMBOL_INT_DISTANCE_SCALE];
   tradePolicy[VR_TRADE_POLICY_LOTS] = InpLots;
   tradePolicy[VR_TRADE_POLICY_MAX_POSITIONS] = InpMaxPositions;
   tradePolicy[VR_TRADE_POLICY_MAX_PENDING] = InpMaxPending;
   tradePolicy[VR_TRADE_POLICY_STOP_POINTS] = InpStopDistance * scale;
   tradePolicy[VR_TRADE_POLICY_MODIFY_POINTS] = InpModifyDistance * scale;
   tradePolicy[VR_TRADE_POLICY_KEEP_WITHOUT_PRICE] = InpKeepWithoutPrice ? 1 : 0;
   tradePolicy[VR_TRADE_POLICY_SLIPPAGE_POINTS] = InpSlippage;
   tradePolicy[VR_TRADE_POLICY_FLOATING_STOP_SPREADS] = VR_TRADE_DEFAULT_FLOATING_STOP_SPREADS;
   tradePolicy[VR_TRADE_POLICY_RETRY_SECONDS] = VR_TRADE_DEFAULT_RETRY_SECONDS;
   tradePolicy[VR_TRADE_POLICY_RETRY_MAX_SECONDS] = VR_TRADE_DEFAULT_RETRY_MAX_SECONDS;
  }

//--- Step 5: the planner's requests of this tick, one at a time: fresh prices and orders, the
//--- planner asked, its request sent as it stands, the result reported on the next call. The
//--- expert decides nothing itself.
void TradeStep(int count, double buyLimit, double sellLimit)
  {
   for(int call = 0; call < VR_TRADE_REQUESTS_PER_TICK; call++)
     {
      RefreshRates();
      int rows = GatherOrders(count);
      if(!InpTrade)
         return;
      VrTradeMarket(tradeMarket, buyLimit, sellLimit, InpHedging, InpFifo);
      int kind = VrPlanTrades(tradeOrders, rows, tradeMarket, tradePolicy, tradeState,
                              tradeRequest);
      if(kind <= VR_TRADE_NONE)
         break;
      int code = VrTradeSend(tradeRequest, InpMagic, "valdrem sample");
      if(code != 0)
         Print("ValdremSample: ", VrTradeRequestText(tradeRequest, Digits), " failed, error ",
               code);
     }
   //--- A stop of trading is said once, in plain words; the chart keeps showing it.
   int halt = tradeState[VR_TRADE_STATE_HALT];
   if(halt != lastHalt && halt != VR_TRADE_HALT_NONE)
      Print("ValdremSample: TRADING STOPPED: ", VrTradeHaltText(halt));
   lastHalt = halt;
  }

void OnTick()
  {
   RetryOfflineRequest();
   if(!SyncStep())
      return;
   int count = syncBlock[VR_SYNC_COUNT];
   int status = UpdateStep(count);
   if(status == VR_STATUS_NO_HISTORY)
      return;

   //--- Step 3: the buy and sell tests: 1.0 when the price has broken out of the channel.
   bool buySignal  = CallEngine(VR_MODE_ENTRY_SIGNAL, VR_ORDER_TYPE_BUY, 0, count) == 1.0;
   bool sellSignal = CallEngine(VR_MODE_ENTRY_SIGNAL, VR_ORDER_TYPE_SELL, 0, count) == 1.0;

   //--- Step 4: pending-order prices. A side without any level answers a value far from the
   //--- market, which the planner takes as no price.
   double buyLimit  = CallEngine(VR_MODE_PENDING_PRICE, VR_ORDER_TYPE_BUY, 0, count);
   double sellLimit = CallEngine(VR_MODE_PENDING_PRICE, VR_ORDER_TYPE_SELL, 0, count);

   //--- Step 5: the exit level of each own open order (mode 3), and the planner's requests.
   TradeStep(count, status == VR_STATUS_OK ? buyLimit : 0.0,
             status == VR_STATUS_OK ? sellLimit : 0.0);

   ShowComment(count, buySignal, sellSignal, buyLimit, sellLimit);
  }

//--- The chart's comment: the figures of this tick into commentFigures; the text built from them
//--- only when they differ from those of the text shown, and shown only when it differs.
void ShowComment(int count, bool buySignal, bool sellSignal, double buyLimit, double sellLimit)
  {
   bool buyPrice = VrIsPrice(buyLimit, Bid);
   bool sellPrice = VrIsPrice(sellLimit, Bid);
   int size = 14 + exitRows * 3 + (InpTrade ? VR_TRADE_STATE_SIZE : 0);
   if(ArraySize(commentFigures) != size)
      ArrayResize(commentFigures, size, 64);
   commentFigures[0] = Digits;
   commentFigures[1] = count;
   commentFigures[2] = bandLevels[0];
   commentFigures[3] = bandLevels[1];
   commentFigures[4] = rsiLevels[0];
   commentFigures[5] = rsiLevels[1];
   commentFigures[6] = breakoutLevels[1];
   commentFigures[7] = breakoutLevels[0];
   commentFigures[8] = buySignal;
   commentFigures[9] = sellSignal;
   commentFigures[10] = buyPrice;
   commentFigures[11] = buyPrice ? buyLimit : 0.0;
   commentFigures[12] = sellPrice;
   commentFigures[13] = sellPrice ? sellLimit : 0.0;
   for(int i = 0; i < exitRows * 3; i++)
      commentFigures[14 + i] = exitFigures[i];
   if(InpTrade)
      for(int k = 0; k < VR_TRADE_STATE_SIZE; k++)
         commentFigures[14 + exitRows * 3 + k] = tradeState[k];
   if(SameFigures(commentFigures, shownFigures))
      return;
   ArrayResize(shownFigures, size, 64);
   for(int j = 0; j < size; j++)
      shownFigures[j] = commentFigures[j];

   string exits = "";
   for(int row = 0; row < exitRows; row++)
      exits += StringFormat("#%d exit %s (%d points)\n", (int)exitFigures[row * 3],
                            DoubleToString(exitFigures[row * 3 + 1], Digits),
                            (int)exitFigures[row * 3 + 2]);
   string text =
      StringFormat("bars %d   bands %s / %s   RSI levels %s / %s\n", count,
                   DoubleToString(bandLevels[0], Digits), DoubleToString(bandLevels[1], Digits),
                   DoubleToString(rsiLevels[0], Digits), DoubleToString(rsiLevels[1], Digits)) +
      StringFormat("channel %s / %s   signal buy %d sell %d\n",
                   DoubleToString(breakoutLevels[1], Digits),
                   DoubleToString(breakoutLevels[0], Digits), buySignal, sellSignal) +
      StringFormat("buy limit %s   sell limit %s\n",
                   buyPrice ? DoubleToString(buyLimit, Digits) : "none",
                   sellPrice ? DoubleToString(sellLimit, Digits) : "none") +
      exits + (InpTrade ? VrTradeStatus(tradeState) : "trade: off (input Trade)");
   if(text == shownText)
      return;
   shownText = text;
   Comment(text);
  }

//--- True when both arrays hold the same figures.
bool SameFigures(double &a[], double &b[])
  {
   int size = ArraySize(a);
   if(ArraySize(b) != size)
      return false;
   for(int i = 0; i < size; i++)
      if(a[i] != b[i])
         return false;
   return true;
  }
//+------------------------------------------------------------------+
