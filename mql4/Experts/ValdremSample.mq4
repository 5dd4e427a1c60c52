//+------------------------------------------------------------------+
//| ValdremSample.mq4                                                |
//| The call sequence of one tick with valdrem_r7000.dll: mode 0,    |
//| the buy and sell tests, the pending prices and the exit level of |
//| each open order. It trades nothing: it shows the answers.        |
//+------------------------------------------------------------------+
#property strict
#property description "Sample of valdrem_r7000.dll: levels, signals, pending prices and exit levels"

#include <valdrem_r7000.mqh>

input int  InpLine0Period      = 20;  // moving-average line 0: period
input int  InpLine1Period      = 50;  // moving-average line 1: period
input int  InpBandDistance     = 25;  // band distance of both lines, distance units
input int  InpRsiPeriod        = 14;  // RSI lines: period
input int  InpRsiThreshold     = 30;  // RSI lines: threshold (levels for RSI 30 and 70)
input int  InpChannelBars      = 24;  // breakout channel: bars
input int  InpEntryPoints      = 5;   // entry distance, distance units
input int  InpExitMinPoints    = 10;  // exit distance bounds, distance units
input int  InpExitMaxPoints    = 60;
input bool InpOpenOffline      = false;  // open the offline chart of this symbol once
input int  InpOfflinePeriod    = 60;     // its period in minutes

#define SAMPLE_ORDER_ROWS 16

//--- The engine's blocks. The work arrays (lines, RSI buffers, markers) describe one history and
//--- are kept from tick to tick; they are zeroed when the history starts over.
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
RateInfo rates[];
uchar    noText[1];
int      lastBarCount = 0;
bool     offlineRequested = false;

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
   if(!VrCheckLayout())
      return INIT_FAILED;
   ArrayInitialize(settings, 0);
   VrSetReplicated(settings, VR_REPL_LINE0_PERIOD, InpLine0Period);
   VrSetReplicated(settings, VR_REPL_LINE0_METHOD, VR_METHOD_EXPONENTIAL);
   VrSetReplicated(settings, VR_REPL_LINE0_PRICE, VR_PRICE_CLOSE);
   VrSetReplicated(settings, VR_REPL_LINE1_PERIOD, InpLine1Period);
   VrSetReplicated(settings, VR_REPL_LINE1_METHOD, VR_METHOD_SIMPLE);
   VrSetReplicated(settings, VR_REPL_LINE1_PRICE, VR_PRICE_TYPICAL);
   VrSetPlain(settings, VR_PLAIN_LINE0_LOWER_DISTANCE, InpBandDistance);
   VrSetPlain(settings, VR_PLAIN_LINE0_UPPER_DISTANCE, InpBandDistance);
   VrSetPlain(settings, VR_PLAIN_LINE1_LOWER_DISTANCE, InpBandDistance);
   VrSetPlain(settings, VR_PLAIN_LINE1_UPPER_DISTANCE, InpBandDistance);
   VrSetReplicated(settings, VR_REPL_RSI0_PERIOD, InpRsiPeriod);
   VrSetReplicated(settings, VR_REPL_RSI0_PRICE, VR_PRICE_CLOSE);
   VrSetReplicated(settings, VR_REPL_RSI1_PERIOD, InpRsiPeriod);
   VrSetReplicated(settings, VR_REPL_RSI1_PRICE, VR_PRICE_CLOSE);
   VrSetPlain(settings, VR_PLAIN_RSI0_THRESHOLD, InpRsiThreshold);
   VrSetPlain(settings, VR_PLAIN_RSI1_THRESHOLD, InpRsiThreshold);
   VrSetPlain(settings, VR_PLAIN_LIMIT_LOW_BARS, InpChannelBars);
   VrSetPlain(settings, VR_PLAIN_LIMIT_HIGH_BARS, InpChannelBars);
   VrSetPlain(settings, VR_PLAIN_BREAKOUT_BARS, InpChannelBars);
   VrSetPlain(settings, VR_PLAIN_BUY_ENTRY_POINTS, InpEntryPoints);
   VrSetPlain(settings, VR_PLAIN_SELL_ENTRY_POINTS, InpEntryPoints);
   VrSetPlain(settings, VR_PLAIN_EXIT_MIN_POINTS, InpExitMinPoints);
   VrSetPlain(settings, VR_PLAIN_EXIT_MAX_POINTS, InpExitMaxPoints);
   VrSetPlain(settings, VR_PLAIN_EXIT_METHOD, 3);
   VrSetMethodTable(settings, VR_TABLE_METHOD_BARS, 3, InpChannelBars);
   VrSetMethodTable(settings, VR_TABLE_METHOD_PERCENT, 3, 50);

   ArrayInitialize(symbolInts, 0);
   ArrayInitialize(symbolReals, 0.0);
   ArrayInitialize(symbolTimes, 0);
   //--- Settings in distance units of 10 points on 5- and 3-digit quotes, 1 point otherwise.
   symbolInts[0][VR_SYMBOL_INT_DISTANCE_SCALE] = (Digits == 5 || Digits == 3) ? 10 : 1;
   symbolReals[0][VR_SYMBOL_REAL_POINT_SIZE] = Point;

   VrResetHistory(rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState);
   lastBarCount = 0;

   if(InpOpenOffline)
     {
      //--- Worker mode (flag 1): the request runs on a thread of the DLL while the terminal's window
      //--- thread goes on processing the dialog's messages; OnTimer reports when it has ended.
      //--- An expert advisor may also wait on vadIsBusy, since it runs on a thread of its own.
      //--- An INDICATOR runs on the terminal's window thread: there, never pass flag 0 and never
      //--- wait on vadIsBusy, or the terminal hangs.
      uchar symbol[];
      VrText(Symbol(), symbol);
      vadOpenOffline(symbol, InpOfflinePeriod, 1);
      offlineRequested = true;
      EventSetTimer(1);
     }
   return INIT_SUCCEEDED;
  }

void OnDeinit(const int reason)
  {
   EventKillTimer();
  }

void OnTimer()
  {
   if(offlineRequested && vadIsBusy() == 0)
     {
      Print("offline chart request for ", Symbol(), " ended");
      offlineRequested = false;
      EventKillTimer();
     }
  }

void OnTick()
  {
   int count = VrFillRates(Symbol(), Period(), Bars, rates);
   if(count < 2)
      return;
   //--- A history that got shorter is not the continuation of the one the work arrays describe.
   if(count < lastBarCount)
      VrResetHistory(rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState);
   lastBarCount = count;

   int now = (int)TimeCurrent();
   symbolReals[0][VR_SYMBOL_REAL_CURRENT_PRICE] = Bid;
   symbolInts[0][VR_SYMBOL_INT_SPREAD_POINTS] = (int)MarketInfo(Symbol(), MODE_SPREAD);
   symbolTimes[0][VR_SYMBOL_TIME_REGIME_CLOCK] = now;
   symbolTimes[0][VR_SYMBOL_TIME_SYMBOL_CLOCK] = now;

   //--- 1. Mode 0 first: it brings the lines up to date and stores the levels that modes 2 and 3
   //---    read. Without it they would answer from the previous tick's levels.
   CallEngine(VR_MODE_UPDATE, 0, 0, count);
   if(VrStatus(settings) == VR_STATUS_NO_HISTORY)
      return;

   //--- 2. The buy and sell tests: 1.0 when the price has broken out of the channel.
   bool buySignal  = CallEngine(VR_MODE_ENTRY_SIGNAL, VR_ORDER_TYPE_BUY, 0, count) == 1.0;
   bool sellSignal = CallEngine(VR_MODE_ENTRY_SIGNAL, VR_ORDER_TYPE_SELL, 0, count) == 1.0;

   //--- 3. Pending-order prices. A side without any level answers a value far from the market.
   double buyLimit  = CallEngine(VR_MODE_PENDING_PRICE, VR_ORDER_TYPE_BUY, 0, count);
   double sellLimit = CallEngine(VR_MODE_PENDING_PRICE, VR_ORDER_TYPE_SELL, 0, count);

   //--- 4. The exit level of each open order of this symbol, one order row per order.
   string exits = "";
   int row = 0;
   for(int i = OrdersTotal() - 1; i >= 0 && row < SAMPLE_ORDER_ROWS; i--)
     {
      if(!OrderSelect(i, SELECT_BY_POS, MODE_TRADES) || OrderSymbol() != Symbol())
         continue;
      int side;
      if(OrderType() == OP_BUY)
         side = VR_ORDER_TYPE_BUY;
      else if(OrderType() == OP_SELL)
         side = VR_ORDER_TYPE_SELL;
      else
         continue;
      orderInts[row][VR_ORDER_INT_ORDER_SIDE] = side;
      orderInts[row][VR_ORDER_INT_FIXED_EXIT_POINTS] = 0;
      orderReals[row][VR_ORDER_REAL_OPEN_PRICE] = OrderOpenPrice();
      orderTimes[row][VR_ORDER_TIME_OPEN_TIME] = (int)OrderOpenTime();
      double exitLevel = CallEngine(VR_MODE_EXIT_LEVEL, side, row, count);
      exits += StringFormat("#%d exit %s (%d points)\n", OrderTicket(),
                            DoubleToString(exitLevel, Digits),
                            orderInts[row][VR_ORDER_INT_EXIT_POINTS]);
      row++;
     }

   Comment(StringFormat("bands %s / %s   RSI levels %s / %s\n",
                        DoubleToString(bandLevels[0], Digits), DoubleToString(bandLevels[1], Digits),
                        DoubleToString(rsiLevels[0], Digits), DoubleToString(rsiLevels[1], Digits)),
           StringFormat("channel %s / %s   signal buy %d sell %d\n",
                        DoubleToString(breakoutLevels[1], Digits),
                        DoubleToString(breakoutLevels[0], Digits), buySignal, sellSignal),
           StringFormat("buy limit %s   sell limit %s\n", DoubleToString(buyLimit, Digits),
                        DoubleToString(sellLimit, Digits)),
           exits);
  }
//+------------------------------------------------------------------+
