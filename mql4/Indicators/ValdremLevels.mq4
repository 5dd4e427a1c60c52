//+------------------------------------------------------------------+
//| ValdremLevels.mq4                                                |
//| What valdrem_r7000.dll's engine computes, drawn bar by bar: both |
//| moving averages with their bands, the RSI price levels, the      |
//| limit and breakout levels and the pending prices. The history is |
//| replayed in the DLL when attached, then each tick adds its bars. |
//+------------------------------------------------------------------+
#property strict
#property indicator_chart_window
#property indicator_buffers 16
#property description "valdrem_r7000.dll: moving averages, bands, RSI, limit and breakout levels, pending prices"

#include <valdrem_r7000.mqh>

//--- An indicator runs on the terminal's window thread: it never calls vadOpenOffline or vadIsBusy.

input int InpLine0Period   = 20;  // Line 0: period of its exponential average (close)
input int InpLine1Period   = 50;  // Line 1: period of its simple average (typical price)
input int InpBandDistance  = 25;  // Band distance of both lines, in distance units
input int InpRsiPeriod     = 14;  // RSI lines: period
input int InpRsiThreshold  = 30;  // RSI lines: threshold (levels where RSI is 30 and 70)
input int InpChannelBars   = 24;  // Channels: completed bars scanned for the extremes
input int InpEntryPoints   = 5;   // Entry distance beyond the channel, in distance units
input int InpMaxBars       = 0;   // Bars drawn: the newest ones only (0: all on the chart)

//--- One buffer per level, in the order of the Data Window.
double line0[], line0Lower[], line0Upper[], line1[], line1Lower[], line1Upper[];
double rsi0Lower[], rsi0Upper[], rsi1Lower[], rsi1Upper[];
double limitLower[], limitUpper[], breakoutUpper[], breakoutLower[];
double pendingBuy[], pendingSell[];

//--- The engine's blocks, the bars followed and the level table of the bars to draw.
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
int      syncBlock[VR_SYNC_SIZE];
RateInfo rates[];
double   levels[];
int      lastSync = VR_SYNC_IN_STEP;

void Bind(int index, double &buffer[], string label, int draw, int style, int width, color clr)
  {
   SetIndexBuffer(index, buffer);
   SetIndexStyle(index, draw, style, width, clr);
   SetIndexLabel(index, label);
   SetIndexEmptyValue(index, EMPTY_VALUE);
   if(draw == DRAW_ARROW)
      SetIndexArrow(index, 159);  // a dot at the price
  }

int OnInit()
  {
   if(!MQLInfoInteger(MQL_DLLS_ALLOWED))
     {
      Alert("ValdremLevels needs valdrem_r7000.dll, but DLL imports are not allowed: tick "
            "\"Allow DLL imports\" on the Common tab of its properties and attach it again.");
      return INIT_FAILED;
     }
   if(!VrCheckLayout())
     {
      Print("ValdremLevels: this terminal lays out RateInfo or MqlRates unlike the DLL");
      return INIT_FAILED;
     }
   IndicatorShortName(StringFormat("Valdrem levels (EMA %d, SMA %d, RSI %d)", InpLine0Period,
                                   InpLine1Period, InpRsiPeriod));
   IndicatorDigits(Digits);
   string ema = StringFormat("EMA(%d)", InpLine0Period);
   string sma = StringFormat("SMA(%d)", InpLine1Period);
   Bind(0, line0, ema, DRAW_LINE, STYLE_SOLID, 2, clrDodgerBlue);
   Bind(1, line0Lower, ema + " lower band", DRAW_LINE, STYLE_DOT, 1, clrDodgerBlue);
   Bind(2, line0Upper, ema + " upper band", DRAW_LINE, STYLE_DOT, 1, clrDodgerBlue);
   Bind(3, line1, sma, DRAW_LINE, STYLE_SOLID, 2, clrOrange);
   Bind(4, line1Lower, sma + " lower band", DRAW_LINE, STYLE_DOT, 1, clrOrange);
   Bind(5, line1Upper, sma + " upper band", DRAW_LINE, STYLE_DOT, 1, clrOrange);
   Bind(6, rsi0Lower, StringFormat("RSI %d level %d", InpRsiPeriod, InpRsiThreshold), DRAW_LINE,
        STYLE_DASH, 1, clrMediumOrchid);
   Bind(7, rsi0Upper, StringFormat("RSI %d level %d", InpRsiPeriod, 100 - InpRsiThreshold),
        DRAW_LINE, STYLE_DASH, 1, clrMediumOrchid);
   Bind(8, rsi1Lower, StringFormat("RSI 1 level %d", InpRsiThreshold), DRAW_LINE, STYLE_DASHDOT, 1,
        clrPlum);
   Bind(9, rsi1Upper, StringFormat("RSI 1 level %d", 100 - InpRsiThreshold), DRAW_LINE,
        STYLE_DASHDOT, 1, clrPlum);
   Bind(10, limitLower, "Limit low", DRAW_LINE, STYLE_SOLID, 1, clrSeaGreen);
   Bind(11, limitUpper, "Limit high", DRAW_LINE, STYLE_SOLID, 1, clrIndianRed);
   Bind(12, breakoutUpper, "Breakout high", DRAW_LINE, STYLE_DASH, 1, clrDimGray);
   Bind(13, breakoutLower, "Breakout low", DRAW_LINE, STYLE_DASH, 1, clrDimGray);
   Bind(14, pendingBuy, "Buy limit price", DRAW_ARROW, STYLE_SOLID, 1, clrLime);
   Bind(15, pendingSell, "Sell limit price", DRAW_ARROW, STYLE_SOLID, 1, clrRed);

   VrSampleSettings(settings, InpLine0Period, VR_METHOD_EXPONENTIAL, InpLine1Period,
                    VR_METHOD_SIMPLE, InpBandDistance, InpRsiPeriod, InpRsiThreshold,
                    InpChannelBars, InpEntryPoints, 0, 0);
   VrSampleSymbol(symbolInts, symbolReals, symbolTimes);
   VrSyncReset(syncBlock);
   return INIT_SUCCEEDED;
  }

//--- Row `row` of the level table into the buffers at `shift`.
void Draw(int shift, int row)
  {
   line0[shift]         = VrLevel(levels, row, VR_LEVEL_LINE0);
   line0Lower[shift]    = VrLevel(levels, row, VR_LEVEL_BAND0_LOWER);
   line0Upper[shift]    = VrLevel(levels, row, VR_LEVEL_BAND0_UPPER);
   line1[shift]         = VrLevel(levels, row, VR_LEVEL_LINE1);
   line1Lower[shift]    = VrLevel(levels, row, VR_LEVEL_BAND1_LOWER);
   line1Upper[shift]    = VrLevel(levels, row, VR_LEVEL_BAND1_UPPER);
   rsi0Lower[shift]     = VrLevel(levels, row, VR_LEVEL_RSI0_LOWER);
   rsi0Upper[shift]     = VrLevel(levels, row, VR_LEVEL_RSI0_UPPER);
   rsi1Lower[shift]     = VrLevel(levels, row, VR_LEVEL_RSI1_LOWER);
   rsi1Upper[shift]     = VrLevel(levels, row, VR_LEVEL_RSI1_UPPER);
   limitLower[shift]    = VrLevel(levels, row, VR_LEVEL_LIMIT_LOWER);
   limitUpper[shift]    = VrLevel(levels, row, VR_LEVEL_LIMIT_UPPER);
   breakoutUpper[shift] = VrLevel(levels, row, VR_LEVEL_BREAKOUT_UPPER);
   breakoutLower[shift] = VrLevel(levels, row, VR_LEVEL_BREAKOUT_LOWER);
   pendingBuy[shift]    = VrLevel(levels, row, VR_LEVEL_PENDING_BUY);
   pendingSell[shift]   = VrLevel(levels, row, VR_LEVEL_PENDING_SELL);
  }

//--- No level at `shift`.
void Clear(int shift)
  {
   line0[shift] = line0Lower[shift] = line0Upper[shift] = EMPTY_VALUE;
   line1[shift] = line1Lower[shift] = line1Upper[shift] = EMPTY_VALUE;
   rsi0Lower[shift] = rsi0Upper[shift] = rsi1Lower[shift] = rsi1Upper[shift] = EMPTY_VALUE;
   limitLower[shift] = limitUpper[shift] = breakoutUpper[shift] = breakoutLower[shift] = EMPTY_VALUE;
   pendingBuy[shift] = pendingSell[shift] = EMPTY_VALUE;
  }

int OnCalculate(const int rates_total, const int prev_calculated, const datetime &time[],
                const double &open[], const double &high[], const double &low[],
                const double &close[], const long &tick_volume[], const long &volume[],
                const int &spread[])
  {
   //--- The terminal draws everything again (first call, or its history changed): so do we.
   if(prev_calculated == 0)
      VrSyncReset(syncBlock);
   symbolInts[0][VR_SYMBOL_INT_SPREAD_POINTS] = (int)MarketInfo(Symbol(), MODE_SPREAD);
   int sync = VrSyncChart(syncBlock, rates, rsiBuffers, rsiLossBuffers, rsiGainBuffers,
                          lineBuffers, engineState, InpMaxBars);
   if(sync != lastSync && sync != VR_SYNC_IN_STEP)
      Print("ValdremLevels: the chart is not in step yet: ", VrSyncText(sync));
   lastSync = sync;
   if(sync != VR_SYNC_IN_STEP)
      return prev_calculated;

   //--- The bars whose levels changed: all of them after a (re)load, else the previous newest bar
   //--- and the new ones. The DLL replays them bar by bar into the level table.
   int count = syncBlock[VR_SYNC_COUNT];
   int first = syncBlock[VR_SYNC_REPLAY_FROM];
   if(ArrayResize(levels, (count - first) * VR_LEVEL_COUNT) < 0)
      return prev_calculated;
   int written = VrReplay(settings, limitLevels, breakoutLevels, bandLevels, rsiLevels, rsiBuffers,
                          rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState, symbolInts,
                          symbolReals, symbolTimes, rates, count, 0, first, levels, count - first);
   if(written < 0)
     {
      Print("ValdremLevels: replay failed: ", VrSyncText(written));
      return prev_calculated;
     }
   //--- After a reload, bars older than those followed keep no levels of an earlier history.
   if(syncBlock[VR_SYNC_RESTARTED] == 1)
      for(int old = count; old < rates_total; old++)
         Clear(old);

   //--- rates[] holds the newest `count` bars of the chart: bar first + r is at shift
   //--- count - 1 - (first + r).
   for(int r = 0; r < written; r++)
     {
      int shift = count - 1 - (first + r);
      if(shift >= 0 && shift < rates_total)
         Draw(shift, r);
     }
   return rates_total;
  }
//+------------------------------------------------------------------+
