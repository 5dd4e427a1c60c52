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
//--- Drawing of each buffer, in the order of the Data Window. Set here rather than in OnInit, so that
//--- the colours, styles and widths a user picks in the Colors tab stay when the indicator restarts.
#property indicator_type1   DRAW_LINE
#property indicator_color1  clrDodgerBlue
#property indicator_width1  2
#property indicator_type2   DRAW_LINE
#property indicator_color2  clrDodgerBlue
#property indicator_style2  STYLE_DOT
#property indicator_type3   DRAW_LINE
#property indicator_color3  clrDodgerBlue
#property indicator_style3  STYLE_DOT
#property indicator_type4   DRAW_LINE
#property indicator_color4  clrOrange
#property indicator_width4  2
#property indicator_type5   DRAW_LINE
#property indicator_color5  clrOrange
#property indicator_style5  STYLE_DOT
#property indicator_type6   DRAW_LINE
#property indicator_color6  clrOrange
#property indicator_style6  STYLE_DOT
#property indicator_type7   DRAW_LINE
#property indicator_color7  clrMediumOrchid
#property indicator_style7  STYLE_DASH
#property indicator_type8   DRAW_LINE
#property indicator_color8  clrMediumOrchid
#property indicator_style8  STYLE_DASH
#property indicator_type9   DRAW_LINE
#property indicator_color9  clrPlum
#property indicator_style9  STYLE_DASHDOT
#property indicator_type10  DRAW_LINE
#property indicator_color10 clrPlum
#property indicator_style10 STYLE_DASHDOT
#property indicator_type11  DRAW_LINE
#property indicator_color11 clrSeaGreen
#property indicator_type12  DRAW_LINE
#property indicator_color12 clrIndianRed
#property indicator_type13  DRAW_LINE
#property indicator_color13 clrDimGray
#property indicator_style13 STYLE_DASH
#property indicator_type14  DRAW_LINE
#property indicator_color14 clrDimGray
#property indicator_style14 STYLE_DASH
#property indicator_type15  DRAW_ARROW
#property indicator_color15 clrLime
#property indicator_type16  DRAW_ARROW
#property indicator_color16 clrRed

#include <valdrem_r7000.mqh>

//--- An indicator runs on the terminal's window thread: it never calls vadOpenOffline or vadIsBusy.

input int InpLine0Period   = 20;  // Line 0: period of its exponential average (close)
input int InpLine1Period   = 50;  // Line 1: period of its simple average (typical price)
input int InpBandDistance  = 25;  // Band distance of both lines, in distance units
input int InpRsiPeriod     = 14;  // RSI lines: period
input int InpRsiThreshold  = 30;  // RSI lines: threshold (levels where RSI is 30 and 70)
input int InpChannelBars   = 24;  // Channels: completed bars scanned for the extremes
input int InpEntryPoints   = 5;   // Entry distance beyond the channel, in distance units
input int InpMaxBars       = 10000; // Bars drawn: the newest ones, replayed when attached (0: all)

//--- One buffer per level, in the order of the Data Window.
double line0[], line0Lower[], line0Upper[], line1[], line1Lower[], line1Upper[];
double rsi0Lower[], rsi0Upper[], rsi1Lower[], rsi1Upper[];
double limitLower[], limitUpper[], breakoutUpper[], breakoutLower[];
double pendingBuy[], pendingSell[];

//--- The engine's blocks, the bars followed and one row of the level table.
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
double   levels[VR_LEVEL_COUNT];
int      lastSync = VR_SYNC_IN_STEP;

//--- Buffer `index` with its Data Window label; its drawing comes from the #property lines above.
void Bind(int index, double &buffer[], string label)
  {
   SetIndexBuffer(index, buffer);
   SetIndexLabel(index, label);
   SetIndexEmptyValue(index, EMPTY_VALUE);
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
   //--- Every label names its line by what the Data Window shows elsewhere: the average with its
   //--- period, the RSI line with its number and period.
   string ema = StringFormat("EMA(%d)", InpLine0Period);
   string sma = StringFormat("SMA(%d)", InpLine1Period);
   string rsi0 = StringFormat("RSI line 0 (%d)", InpRsiPeriod);
   string rsi1 = StringFormat("RSI line 1 (%d)", InpRsiPeriod);
   Bind(0, line0, ema);
   Bind(1, line0Lower, ema + " lower band");
   Bind(2, line0Upper, ema + " upper band");
   Bind(3, line1, sma);
   Bind(4, line1Lower, sma + " lower band");
   Bind(5, line1Upper, sma + " upper band");
   Bind(6, rsi0Lower, StringFormat("%s level %d", rsi0, InpRsiThreshold));
   Bind(7, rsi0Upper, StringFormat("%s level %d", rsi0, 100 - InpRsiThreshold));
   Bind(8, rsi1Lower, StringFormat("%s level %d", rsi1, InpRsiThreshold));
   Bind(9, rsi1Upper, StringFormat("%s level %d", rsi1, 100 - InpRsiThreshold));
   Bind(10, limitLower, "Limit low");
   Bind(11, limitUpper, "Limit high");
   Bind(12, breakoutUpper, "Breakout high");
   Bind(13, breakoutLower, "Breakout low");
   Bind(14, pendingBuy, "Buy limit price");
   Bind(15, pendingSell, "Sell limit price");
   SetIndexArrow(14, 159);  // a dot at the price
   SetIndexArrow(15, 159);

   VrSampleSettings(settings, InpLine0Period, VR_METHOD_EXPONENTIAL, InpLine1Period,
                    VR_METHOD_SIMPLE, InpBandDistance, InpRsiPeriod, InpRsiThreshold,
                    InpChannelBars, InpEntryPoints, 0, 0);
   VrSampleSymbol(symbolInts, symbolReals, symbolTimes);
   VrSyncReset(syncBlock);
   VrCheckChartRoom("ValdremLevels", settings, symbolInts, InpMaxBars);
   return INIT_SUCCEEDED;
  }

//--- The row of the level table into the buffers at `shift`.
void Draw(int shift)
  {
   line0[shift]         = VrLevel(levels, 0, VR_LEVEL_LINE0);
   line0Lower[shift]    = VrLevel(levels, 0, VR_LEVEL_BAND0_LOWER);
   line0Upper[shift]    = VrLevel(levels, 0, VR_LEVEL_BAND0_UPPER);
   line1[shift]         = VrLevel(levels, 0, VR_LEVEL_LINE1);
   line1Lower[shift]    = VrLevel(levels, 0, VR_LEVEL_BAND1_LOWER);
   line1Upper[shift]    = VrLevel(levels, 0, VR_LEVEL_BAND1_UPPER);
   rsi0Lower[shift]     = VrLevel(levels, 0, VR_LEVEL_RSI0_LOWER);
   rsi0Upper[shift]     = VrLevel(levels, 0, VR_LEVEL_RSI0_UPPER);
   rsi1Lower[shift]     = VrLevel(levels, 0, VR_LEVEL_RSI1_LOWER);
   rsi1Upper[shift]     = VrLevel(levels, 0, VR_LEVEL_RSI1_UPPER);
   limitLower[shift]    = VrLevel(levels, 0, VR_LEVEL_LIMIT_LOWER);
   limitUpper[shift]    = VrLevel(levels, 0, VR_LEVEL_LIMIT_UPPER);
   breakoutUpper[shift] = VrLevel(levels, 0, VR_LEVEL_BREAKOUT_UPPER);
   breakoutLower[shift] = VrLevel(levels, 0, VR_LEVEL_BREAKOUT_LOWER);
   pendingBuy[shift]    = VrLevel(levels, 0, VR_LEVEL_PENDING_BUY);
   pendingSell[shift]   = VrLevel(levels, 0, VR_LEVEL_PENDING_SELL);
  }

//--- The spread the terminal recorded for the bar at `shift`, whichever way spread[] is indexed.
int BarSpread(const int &spread[], int shift, int rates_total)
  {
   return ArrayGetAsSeries(spread) ? spread[shift] : spread[rates_total - 1 - shift];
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
   //--- The terminal draws everything again (first call, or its history changed): so do we, over
   //--- the newest InpMaxBars bars (the replay runs on the terminal's window thread).
   if(prev_calculated == 0)
      VrSyncReset(syncBlock);
   int sync = VrSyncChart(syncBlock, rates, limitLevels, breakoutLevels, bandLevels, rsiLevels,
                          rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState,
                          InpMaxBars);
   if(sync != lastSync && sync != VR_SYNC_IN_STEP)
      Print("ValdremLevels: the chart is not in step yet: ", VrSyncProblem(sync, syncBlock));
   lastSync = sync;
   if(sync != VR_SYNC_IN_STEP)
      return prev_calculated;

   //--- After a reload, bars older than those followed keep no levels of an earlier history.
   int count = syncBlock[VR_SYNC_COUNT];
   if(syncBlock[VR_SYNC_RESTARTED] == 1)
      for(int old = count; old < rates_total; old++)
         Clear(old);

   //--- The bars whose levels changed: all of them after a (re)load, else the previous newest bar
   //--- and the new ones. The DLL replays them one by one, each bar's pending prices with the
   //--- spread recorded for it, so that a reload draws the same past prices. rates[] holds the
   //--- newest `count` bars of the chart: bar b is at shift count - 1 - b.
   for(int bar = syncBlock[VR_SYNC_REPLAY_FROM]; bar < count; bar++)
     {
      int shift = count - 1 - bar;
      symbolInts[0][VR_SYMBOL_INT_SPREAD_POINTS] = BarSpread(spread, shift, rates_total);
      int written = VrReplay(settings, limitLevels, breakoutLevels, bandLevels, rsiLevels,
                             rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers, engineState,
                             symbolInts, symbolReals, symbolTimes, rates, count, 0, bar, levels, 1);
      if(written != 1)
        {
         Print("ValdremLevels: replay failed: ", VrSyncText(written));
         VrSyncReset(syncBlock);  // the lines may be part-way: load them again on the next tick
         return prev_calculated;
        }
      if(shift < rates_total)
         Draw(shift);
     }
   return rates_total;
  }
//+------------------------------------------------------------------+
