//+------------------------------------------------------------------+
//| valdrem_r7000.mqh                                                |
//| Imports of valdrem_r7000.dll, the layout of its argument blocks  |
//| and a few helpers. Copy it to MQL4\Include and the DLL to        |
//| MQL4\Libraries; allow DLL imports for the program that uses it.  |
//+------------------------------------------------------------------+
#property strict

//--- The terminal's bar record as the engine reads it: 44 bytes, fields back to back, low before
//--- high, time in Unix seconds as a 32-bit int. MQL4 structures have no padding between their
//--- members, so this is exactly the record the DLL expects (VrCheckLayout tells).
struct RateInfo
  {
   int               time;
   double            open;
   double            low;
   double            high;
   double            close;
   double            volume;
  };

//--- Texts go to the DLL as narrow (ANSI) characters in a uchar array ending with 0: since build
//--- 600 an MQL4 string reaches a DLL as UTF-16, so the DLL would see only its first letter.
//--- Build such texts with VrText.
#import "valdrem_r7000.dll"
//--- The trading engine. mode: VR_MODE_*. All arrays are the caller's and are passed again on
//--- every call; the layout of each block is given by the constants below. Returns 0.0 (mode 0),
//--- 1.0 or 0.0 (mode 1), a price or 0.0 (modes 2 and 3); the status code lands in
//--- settings[VR_PLAIN_STATUS][VR_PLAIN_SLOT].
double dllMF(int mode,
             int &settings[][12],
             double &limitLevels[],
             double &breakoutLevels[],
             double &bandLevels[],
             double &rsiLevels[],
             double &rsiBuffers[],
             double &rsiLossBuffers[],
             double &rsiGainBuffers[],
             double &lineBuffers[],
             int &engineState[],
             int &symbolInts[][100],
             double &symbolReals[][100],
             int &symbolTimes[][100],
             int &orderInts[][30],
             double &orderReals[][30],
             int &orderTimes[][30],
             RateInfo &rates[],
             int rateCount,
             int symbolIndex,
             int orderType,
             int orderIndex,
             int reserved,
             uchar &reservedText[]);
//--- Opens the offline chart of a symbol and period (minutes) through the terminal's Open Offline
//--- dialog. flag 0 runs the request on the calling thread and returns when it has ended; any other
//--- value runs it on a worker thread and returns once the request is accepted (after the request
//--- in progress, if any, has ended). Requests run one at a time.
//--- Indicators run on the terminal's window thread, which the request needs for the dialog's
//--- messages. There the call never waits: it accepts the request at once and runs it on a worker
//--- thread, also with flag 0 (the debugger output says so). Expert advisors and scripts run on
//--- threads of their own.
void   vadOpenOffline(uchar &symbol[], int period, int flag);
//--- 1 while an offline-open request is accepted or in progress, else 0. On the terminal's window
//--- thread (indicators) it answers at once; never wait there for 0 in a loop, ask again on the
//--- next timer or tick. On other threads, while a request is being worked on, the call waits until
//--- it has ended.
int    vadIsBusy();
//--- The caller protocol: brings rates[] (capacity records, syncBlock[VR_SYNC_COUNT] in use), the
//--- engine's work arrays and its level arrays in step with a chart of chartBars bars whose oldest
//--- bar opened at oldestTime; fresh holds the chart's newest freshCount bars as CopyRates gives
//--- them. A history loaded from scratch zeroes the work arrays and the four level arrays. Returns
//--- a VR_SYNC_* answer. Call it through VrSyncChart, which does what the answers ask.
int    VrSync(int &syncBlock[],
              RateInfo &rates[],
              int capacity,
              MqlRates &fresh[],
              int freshCount,
              int chartBars,
              int oldestTime,
              uchar &symbol[],
              int period,
              double &limitLevels[],
              double &breakoutLevels[],
              double &bandLevels[],
              double &rsiLevels[],
              double &rsiBuffers[],
              double &rsiLossBuffers[],
              double &rsiGainBuffers[],
              double &lineBuffers[],
              int &engineState[]);
//--- VrSync for fresh bars that are already RateInfo records.
int    VrSyncRates(int &syncBlock[],
                   RateInfo &rates[],
                   int capacity,
                   RateInfo &fresh[],
                   int freshCount,
                   int chartBars,
                   int oldestTime,
                   uchar &symbol[],
                   int period,
                   double &limitLevels[],
                   double &breakoutLevels[],
                   double &bandLevels[],
                   double &rsiLevels[],
                   double &rsiBuffers[],
                   double &rsiLossBuffers[],
                   double &rsiGainBuffers[],
                   double &lineBuffers[],
                   int &engineState[]);
//--- Drives the engine bar by bar over bars firstBar to rateCount - 1 (mode 0, then mode 2 for both
//--- sides) and writes one row of VR_LEVEL_COUNT levels per bar into levels (room for levelRows
//--- rows). Returns the rows written, or VR_SYNC_BAD_ARGUMENT. After VrSyncChart, replay from
//--- syncBlock[VR_SYNC_REPLAY_FROM]: the table then holds every bar whose levels changed.
int    VrReplay(int &settings[][12],
                double &limitLevels[],
                double &breakoutLevels[],
                double &bandLevels[],
                double &rsiLevels[],
                double &rsiBuffers[],
                double &rsiLossBuffers[],
                double &rsiGainBuffers[],
                double &lineBuffers[],
                int &engineState[],
                int &symbolInts[][100],
                double &symbolReals[][100],
                int &symbolTimes[][100],
                RateInfo &rates[],
                int rateCount,
                int symbolIndex,
                int firstBar,
                double &levels[],
                int levelRows);
//--- The fewest bars a chart capped at that many ("Max bars in chart") must hold for the engine's
//--- levels to be those of the whole history with these settings (symbol row symbolIndex), when
//--- one tick brings up to barsPerTick new bars. Returns the bars, or VR_SYNC_BAD_ARGUMENT. The
//--- include's VrCheckChartRoom asks it with a reconnect's worth of bars.
int    VrSmallestChart(int &settings[][12],
                       int &symbolInts[][100],
                       int symbolIndex,
                       int barsPerTick);
//--- The trade planner: reads the result of its previous answer (request[VR_TRADE_REQUEST_RESULT]),
//--- then answers the next request of this tick in request[] (VR_TRADE_SEND, VR_TRADE_MODIFY,
//--- VR_TRADE_DELETE, VR_TRADE_CLOSE), or VR_TRADE_NONE. orders holds orderCount rows of
//--- VR_TRADE_ORDER_SIZE values; state (VR_TRADE_STATE_SIZE ints) is zeroed once and kept. Every
//--- request it answers is one the trade server's rules accept; call it through VrTradeTick.
int    VrPlanTrades(double &orders[],
                    int orderCount,
                    double &market[],
                    double &policy[],
                    int &state[],
                    double &request[]);
#import

// ---- constants generated from engine/layout.h, engine/level_table.h, sync/sync.h and trading/planner.h by tools/generate_constants.py; do not edit ----

// Sizes of the argument blocks.
#define VR_SETTINGS_ROWS                         100
#define VR_SETTINGS_SLOTS                        12
#define VR_PLAIN_SLOT                            0
#define VR_FIRST_COPY_SLOT                       1
#define VR_LAST_COPY_SLOT                        9
#define VR_SETTINGS_SIZE                         1200
#define VR_LINE_LENGTH                           300
#define VR_LINE_COUNT                            2
#define VR_LINE_BLOCK_SIZE                       600
#define VR_LINE_SHIFT_DEPTH                      50
#define VR_SYMBOL_ROW_LENGTH                     100
#define VR_ORDER_ROW_LENGTH                      30
#define VR_LIMIT_LEVEL_COUNT                     2
#define VR_BREAKOUT_LEVEL_COUNT                  2
#define VR_BAND_LEVEL_COUNT                      4
#define VR_RSI_LEVEL_COUNT                       4
#define VR_ENGINE_STATE_SIZE                     4
#define VR_METHOD_TABLE_SLOTS                    12

// Plain settings: slot 0 of the row (VrSetPlain).
#define VR_PLAIN_STATUS                          0
#define VR_PLAIN_EXIT_MIN_POINTS                 2
#define VR_PLAIN_EXIT_MAX_POINTS                 3
#define VR_PLAIN_EXIT_METHOD                     4
#define VR_PLAIN_HOLD_A                          5
#define VR_PLAIN_LIMIT_LOW_BARS                  6
#define VR_PLAIN_LIMIT_HIGH_BARS                 7
#define VR_PLAIN_HOLD_B                          8
#define VR_PLAIN_LINE1_LOWER_DISTANCE            9
#define VR_PLAIN_LINE1_UPPER_DISTANCE            10
#define VR_PLAIN_RSI1_THRESHOLD                  11
#define VR_PLAIN_RSI0_THRESHOLD                  12
#define VR_PLAIN_LINE0_LOWER_DISTANCE            14
#define VR_PLAIN_LINE0_UPPER_DISTANCE            15
#define VR_PLAIN_BREAKOUT_BARS                   16
#define VR_PLAIN_BREAKOUT_BARS_ALT               17
#define VR_PLAIN_AGE_LEVELS                      18
#define VR_PLAIN_REGIME_LEVELS                   19
#define VR_PLAIN_BREAKOUT_ALT_MINUTES            20
#define VR_PLAIN_BUY_LIMIT_OFFSET                21
#define VR_PLAIN_SELL_LIMIT_OFFSET               22
#define VR_PLAIN_BUY_ENTRY_POINTS                24
#define VR_PLAIN_SELL_ENTRY_POINTS               25
#define VR_PLAIN_BUY_ENTRY_POINTS_ALT            27
#define VR_PLAIN_SELL_ENTRY_POINTS_ALT           28
#define VR_PLAIN_EXIT_ADD_EXTRA                  36
#define VR_PLAIN_EXIT_EXTRA_SELECT               37
#define VR_PLAIN_EXIT_MIN_ADJUST                 39
#define VR_PLAIN_EXIT_MAX_ADJUST                 40
#define VR_PLAIN_UTC_SECOND                      47
#define VR_PLAIN_UTC_MINUTE                      48
#define VR_PLAIN_UTC_HOUR                        49
#define VR_PLAIN_UTC_MONTH                       50
#define VR_PLAIN_UTC_YEAR                        51
#define VR_PLAIN_UTC_DAY                         52

// Replicated settings: slots 1 to 9 of the row (VrSetReplicated).
#define VR_REPL_RSI0_PERIOD                      1
#define VR_REPL_RSI0_PRICE                       2
#define VR_REPL_RSI1_PERIOD                      3
#define VR_REPL_RSI1_PRICE                       4
#define VR_REPL_LINE0_PERIOD                     5
#define VR_REPL_LINE0_METHOD                     6
#define VR_REPL_LINE0_PRICE                      7
#define VR_REPL_LIMIT_OFFSET                     37
#define VR_REPL_BREAKOUT_OFFSET                  38
#define VR_REPL_LEVEL_SHIFT                      47
#define VR_REPL_REGIME_MINUTES1                  57
#define VR_REPL_REGIME_MINUTES2                  58
#define VR_REPL_REGIME_MINUTES3                  59
#define VR_REPL_AGE_MINUTES1                     75
#define VR_REPL_AGE_DISTANCE1                    76
#define VR_REPL_AGE_MINUTES2                     77
#define VR_REPL_AGE_DISTANCE2                    78
#define VR_REPL_AGE_MINUTES3                     79
#define VR_REPL_AGE_DISTANCE3                    80
#define VR_REPL_AGE_MINUTES4                     81
#define VR_REPL_AGE_DISTANCE4                    82
#define VR_REPL_AGE_MINUTES5                     83
#define VR_REPL_AGE_DISTANCE5                    84
#define VR_REPL_REGIME_DISTANCE1                 85
#define VR_REPL_REGIME_DISTANCE2                 86
#define VR_REPL_LINE1_PERIOD                     87
#define VR_REPL_REGIME_DISTANCE3                 88
#define VR_REPL_LINE1_METHOD                     89
#define VR_REPL_LINE1_PRICE                      90

// Method-indexed settings: slot m = exitMethod of the row (VrSetMethodTable).
#define VR_TABLE_METHOD_BARS                     43
#define VR_TABLE_METHOD_PERCENT                  44
#define VR_TABLE_METHOD_FIXED                    46

// Number of levels of the exit ladders.
#define VR_LADDER_AGE_LEVEL_COUNT                5
#define VR_LADDER_REGIME_LEVEL_COUNT             3

// Elements of a symbolInts row.
#define VR_SYMBOL_INT_REGIME_FLAG                6
#define VR_SYMBOL_INT_DISTANCE_SCALE             46
#define VR_SYMBOL_INT_EXIT_EXTRA_POINTS          71
#define VR_SYMBOL_INT_EXIT_EXTRA_POINTS_ALT      72
#define VR_SYMBOL_INT_SPREAD_POINTS              84

// Elements of a symbolReals row.
#define VR_SYMBOL_REAL_CURRENT_PRICE             11
#define VR_SYMBOL_REAL_POINT_SIZE                12

// Elements of a symbolTimes row (utcNow is written in row 0).
#define VR_SYMBOL_TIME_REGIME_START              2
#define VR_SYMBOL_TIME_REGIME_CLOCK              3
#define VR_SYMBOL_TIME_SYMBOL_CLOCK              4
#define VR_SYMBOL_TIME_UTC_NOW                   5

// Elements of an orderInts row.
#define VR_ORDER_INT_ORDER_SIDE                  1
#define VR_ORDER_INT_FIXED_EXIT_POINTS           9
#define VR_ORDER_INT_EXIT_POINTS                 15

// Elements of an orderReals row.
#define VR_ORDER_REAL_OPEN_PRICE                 1

// Elements of an orderTimes row.
#define VR_ORDER_TIME_OPEN_TIME                  1

// Processed-bar markers in engineState.
#define VR_STATE_RSI_MARKER0                     0
#define VR_STATE_RSI_MARKER1                     1
#define VR_STATE_LINE_MARKER0                    2
#define VR_STATE_LINE_MARKER1                    3

// Modes of dllMF.
#define VR_MODE_UPDATE                           0
#define VR_MODE_ENTRY_SIGNAL                     1
#define VR_MODE_PENDING_PRICE                    2
#define VR_MODE_EXIT_LEVEL                       3
#define VR_MODE_LAST_MODE                        9

// Status codes in settings row 0, slot 0.
#define VR_STATUS_OK                             0
#define VR_STATUS_NO_HISTORY                     5000
#define VR_STATUS_SHORT_HISTORY                  5001
#define VR_STATUS_SHORT_HISTORY_BARS             30

// Applied price codes.
#define VR_PRICE_CLOSE                           0
#define VR_PRICE_OPEN                            1
#define VR_PRICE_HIGH                            2
#define VR_PRICE_LOW                             3
#define VR_PRICE_MEDIAN                          4
#define VR_PRICE_TYPICAL                         5
#define VR_PRICE_WEIGHTED                        6
#define VR_PRICE_COUNT                           7
#define VR_PRICE_NAMES                           "close,open,high,low,median,typical price,weighted close"

// Moving-average method codes.
#define VR_METHOD_SIMPLE                         0
#define VR_METHOD_EXPONENTIAL                    1
#define VR_METHOD_SMOOTHED                       2
#define VR_METHOD_LINEAR_WEIGHTED                3
#define VR_METHOD_COUNT                          4
#define VR_METHOD_NAMES                          "simple,exponential,smoothed,linear-weighted"

// Exit-distance method codes: the ranges of exitMethod.
#define VR_EXIT_METHOD_NONE                      0
#define VR_EXIT_METHOD_FIRST_RANGE               1
#define VR_EXIT_METHOD_FIRST_ROOM                7
#define VR_EXIT_METHOD_LAST                      11

// What the engine takes where a setting leaves it the choice.
#define VR_DEFAULT_LINE1_PERIOD                  8

// orderType values of modes 1 to 3.
#define VR_ORDER_TYPE_BUY                        0
#define VR_ORDER_TYPE_SELL                       1
#define VR_ORDER_TYPE_BUY_PENDING                2
#define VR_ORDER_TYPE_SELL_PENDING               3

// What a column of the level table holds.
#define VR_COLUMN_KIND_STATUS                    0
#define VR_COLUMN_KIND_LEVEL                     1
#define VR_COLUMN_KIND_RSI                       2
#define VR_COLUMN_KIND_PENDING                   3

// What a column of the level table is about.
#define VR_COLUMN_GROUP_BAR                      0
#define VR_COLUMN_GROUP_LINES                    1
#define VR_COLUMN_GROUP_RSI                      2
#define VR_COLUMN_GROUP_CHANNEL                  3
#define VR_COLUMN_GROUP_PENDING                  4
#define VR_COLUMN_GROUP_COUNT                    5
#define VR_COLUMN_GROUP_NAMES                    "Bar,Moving averages,RSI,Channel,Pending prices"

// Columns of the level table (VrReplay), one row per bar.
#define VR_LEVEL_STATUS                          0
#define VR_LEVEL_LINE0                           1
#define VR_LEVEL_LINE1                           2
#define VR_LEVEL_RSI0                            3
#define VR_LEVEL_RSI1                            4
#define VR_LEVEL_BAND0_LOWER                     5
#define VR_LEVEL_BAND0_UPPER                     6
#define VR_LEVEL_BAND1_LOWER                     7
#define VR_LEVEL_BAND1_UPPER                     8
#define VR_LEVEL_RSI0_LOWER                      9
#define VR_LEVEL_RSI0_UPPER                      10
#define VR_LEVEL_RSI1_LOWER                      11
#define VR_LEVEL_RSI1_UPPER                      12
#define VR_LEVEL_LIMIT_LOWER                     13
#define VR_LEVEL_LIMIT_UPPER                     14
#define VR_LEVEL_BREAKOUT_UPPER                  15
#define VR_LEVEL_BREAKOUT_LOWER                  16
#define VR_LEVEL_PENDING_BUY                     17
#define VR_LEVEL_PENDING_SELL                    18
#define VR_LEVEL_COUNT                           19
#define VR_LEVEL_COLUMNS                         "status,line0,line1,rsi0,rsi1,band0Lower,band0Upper,band1Lower,band1Upper,rsi0Lower,rsi0Upper,rsi1Lower,rsi1Upper,limitLower,limitUpper,breakoutUpper,breakoutLower,pendingBuy,pendingSell"

// When a mode-2 answer is a price (VrIsPrice).
#define VR_PRICE_RULE_MARKET_RATIO               2

// Positions of the sync block (VrSync); a zeroed block holds no history.
#define VR_SYNC_COUNT                            0
#define VR_SYNC_PERIOD                           1
#define VR_SYNC_SYMBOL_HASH_LOW                  2
#define VR_SYNC_SYMBOL_HASH_HIGH                 3
#define VR_SYNC_HELD                             4
#define VR_SYNC_WANTED                           5
#define VR_SYNC_APPENDED                         6
#define VR_SYNC_DROPPED                          7
#define VR_SYNC_RESTARTED                        8
#define VR_SYNC_REPLAY_FROM                      9
#define VR_SYNC_RESTARTS                         10
#define VR_SYNC_ERROR                            11
#define VR_SYNC_SIZE                             16

// Answers of VrSync.
#define VR_SYNC_IN_STEP                          0
#define VR_SYNC_NEED_BARS                        1
#define VR_SYNC_NEED_ROOM                        2
#define VR_SYNC_BAD_ARGUMENT                     -1
#define VR_SYNC_BAD_BARS                         -2
#define VR_SYNC_BAD_CHART                        -3
#define VR_SYNC_NO_BARS                          -4

// What a caller does on every tick (VrSyncChart).
#define VR_SYNC_FRESH_BARS                       2
#define VR_SYNC_ATTEMPTS                         4
#define VR_SYNC_RECONNECT_BARS                   500

// Order types, as MQL4's OP_* (VrPlanTrades).
#define VR_TRADE_OP_BUY                          0
#define VR_TRADE_OP_SELL                         1
#define VR_TRADE_OP_BUY_LIMIT                    2
#define VR_TRADE_OP_SELL_LIMIT                   3
#define VR_TRADE_OP_BUY_STOP                     4
#define VR_TRADE_OP_SELL_STOP                    5

// Fields of an order row of VrPlanTrades.
#define VR_TRADE_ORDER_TICKET                    0
#define VR_TRADE_ORDER_TYPE                      1
#define VR_TRADE_ORDER_LOTS                      2
#define VR_TRADE_ORDER_OPEN_PRICE                3
#define VR_TRADE_ORDER_STOP_LOSS                 4
#define VR_TRADE_ORDER_TAKE_PROFIT               5
#define VR_TRADE_ORDER_OPEN_TIME                 6
#define VR_TRADE_ORDER_EXIT_LEVEL                7
#define VR_TRADE_ORDER_SIZE                      8

// Fields of the market block of VrPlanTrades.
#define VR_TRADE_MARKET_BID                      0
#define VR_TRADE_MARKET_ASK                      1
#define VR_TRADE_MARKET_TIME                     2
#define VR_TRADE_MARKET_DIGITS                   3
#define VR_TRADE_MARKET_POINT                    4
#define VR_TRADE_MARKET_TICK_SIZE                5
#define VR_TRADE_MARKET_STOP_LEVEL               6
#define VR_TRADE_MARKET_FREEZE_LEVEL             7
#define VR_TRADE_MARKET_MIN_LOT                  8
#define VR_TRADE_MARKET_MAX_LOT                  9
#define VR_TRADE_MARKET_LOT_STEP                 10
#define VR_TRADE_MARKET_HEDGING                  11
#define VR_TRADE_MARKET_FIFO                     12
#define VR_TRADE_MARKET_MARKET_EXECUTION         13
#define VR_TRADE_MARKET_TRADE_ALLOWED            14
#define VR_TRADE_MARKET_BUY_PRICE                15
#define VR_TRADE_MARKET_SELL_PRICE               16
#define VR_TRADE_MARKET_SIZE                     17

// Fields of the policy block of VrPlanTrades.
#define VR_TRADE_POLICY_LOTS                     0
#define VR_TRADE_POLICY_MAX_POSITIONS            1
#define VR_TRADE_POLICY_MAX_PENDING              2
#define VR_TRADE_POLICY_STOP_POINTS              3
#define VR_TRADE_POLICY_MODIFY_POINTS            4
#define VR_TRADE_POLICY_KEEP_WITHOUT_PRICE       5
#define VR_TRADE_POLICY_SLIPPAGE_POINTS          6
#define VR_TRADE_POLICY_FLOATING_STOP_SPREADS    7
#define VR_TRADE_POLICY_RETRY_SECONDS            8
#define VR_TRADE_POLICY_RETRY_MAX_SECONDS        9
#define VR_TRADE_POLICY_SIZE                     10

// The policy's safe defaults.
#define VR_TRADE_DEFAULT_MAX_POSITIONS           1
#define VR_TRADE_DEFAULT_MAX_PENDING             1
#define VR_TRADE_DEFAULT_STOP_POINTS             300
#define VR_TRADE_DEFAULT_MODIFY_POINTS           10
#define VR_TRADE_DEFAULT_KEEP_WITHOUT_PRICE      0
#define VR_TRADE_DEFAULT_SLIPPAGE_POINTS         3
#define VR_TRADE_DEFAULT_FLOATING_STOP_SPREADS   3
#define VR_TRADE_DEFAULT_RETRY_SECONDS           2
#define VR_TRADE_DEFAULT_RETRY_MAX_SECONDS       64

// Fields of the state block of VrPlanTrades (zeroed once).
#define VR_TRADE_STATE_AWAITING                  0
#define VR_TRADE_STATE_HALT                      1
#define VR_TRADE_STATE_RETRY_AT                  2
#define VR_TRADE_STATE_RETRY_SECONDS             3
#define VR_TRADE_STATE_LAST_ERROR                4
#define VR_TRADE_STATE_LAST_CLASS                5
#define VR_TRADE_STATE_SENDS                     6
#define VR_TRADE_STATE_MODIFIES                  7
#define VR_TRADE_STATE_DELETES                   8
#define VR_TRADE_STATE_CLOSES                    9
#define VR_TRADE_STATE_TRANSIENT                 10
#define VR_TRADE_STATE_INVALID                   11
#define VR_TRADE_STATE_PERMANENT                 12
#define VR_TRADE_STATE_REJECTED_LOW              13
#define VR_TRADE_STATE_REJECTED_HIGH             14
#define VR_TRADE_STATE_WAITING                   15
#define VR_TRADE_STATE_SIZE                      16

// Fields of the request block of VrPlanTrades.
#define VR_TRADE_REQUEST_KIND                    0
#define VR_TRADE_REQUEST_TICKET                  1
#define VR_TRADE_REQUEST_TYPE                    2
#define VR_TRADE_REQUEST_LOTS                    3
#define VR_TRADE_REQUEST_PRICE                   4
#define VR_TRADE_REQUEST_STOP_LOSS               5
#define VR_TRADE_REQUEST_TAKE_PROFIT             6
#define VR_TRADE_REQUEST_SLIPPAGE                7
#define VR_TRADE_REQUEST_RESULT                  8
#define VR_TRADE_REQUEST_SIZE                    9

// Answers of VrPlanTrades: the request to send.
#define VR_TRADE_NONE                            0
#define VR_TRADE_SEND                            1
#define VR_TRADE_MODIFY                          2
#define VR_TRADE_DELETE                          3
#define VR_TRADE_CLOSE                           4
#define VR_TRADE_BAD_ARGUMENT                    -1

// The request block's result before the request is sent.
#define VR_TRADE_NOT_SENT                        -1

// Classes of the trade server's return codes.
#define VR_TRADE_CLASS_NONE                      0
#define VR_TRADE_CLASS_TRANSIENT                 1
#define VR_TRADE_CLASS_INVALID                   2
#define VR_TRADE_CLASS_PERMANENT                 3

// Why trading stopped, besides a permanent error's code.
#define VR_TRADE_HALT_NONE                       0
#define VR_TRADE_HALT_VOLUME                     -1

// Why the last call answered no request.
#define VR_TRADE_WAITING_NOTHING_DUE             0
#define VR_TRADE_WAITING_HALTED                  1
#define VR_TRADE_WAITING_BACK_OFF                2
#define VR_TRADE_WAITING_NOT_ALLOWED             3
#define VR_TRADE_WAITING_NO_QUOTE                4
#define VR_TRADE_WAITING_FROZEN                  5

// What a caller does on every tick.
#define VR_TRADE_REQUESTS_PER_TICK               8

// ---- end of the generated constants ----

//--- Writes a plain setting (slot 0 of its row): the VR_PLAIN_* rows.
void VrSetPlain(int &settings[][12], int row, int value)
  {
   settings[row][VR_PLAIN_SLOT] = value;
  }

//--- Writes a replicated setting into all nine of its slots: the VR_REPL_* rows. The engine reads
//--- one of the nine copies, drawn at random on every call, so all nine must hold the same value.
void VrSetReplicated(int &settings[][12], int row, int value)
  {
   for(int slot = VR_FIRST_COPY_SLOT; slot <= VR_LAST_COPY_SLOT; slot++)
      settings[row][slot] = value;
  }

//--- Writes the value of exit method `method` (1 to 11) into a method-indexed row: VR_TABLE_*.
void VrSetMethodTable(int &settings[][12], int row, int method, int value)
  {
   if(method >= 0 && method < VR_METHOD_TABLE_SLOTS)
      settings[row][method] = value;
  }

//--- The status code of the last call: VR_STATUS_OK, VR_STATUS_NO_HISTORY or VR_STATUS_SHORT_HISTORY.
int VrStatus(int &settings[][12])
  {
   return settings[VR_PLAIN_STATUS][VR_PLAIN_SLOT];
  }

//--- What VrSyncChart keeps from tick to tick: the symbol of the chart as the DLL reads it (made
//--- again when the chart's symbol changes) and the array that receives the chart's newest bars.
string   vrSyncSymbol = "";
uchar    vrSyncSymbolText[];
MqlRates vrSyncFresh[];

//--- One tick of the caller protocol (docs/protocol.md): copies the newest VR_SYNC_FRESH_BARS bars
//--- of this chart, calls VrSync, and does what its answer asks (copy more bars, grow rates[]), at
//--- most VR_SYNC_ATTEMPTS calls. On VR_SYNC_IN_STEP, rates[] holds syncBlock[VR_SYNC_COUNT] bars,
//--- the engine's work arrays and level arrays describe them, and dllMF may run on them. maxBars > 0
//--- follows only the newest maxBars bars of the chart. A new symbol or timeframe needs nothing:
//--- the next call sees it and starts the history over, its levels zeroed. VR_SYNC_NO_BARS: the
//--- terminal could not give the chart's bars yet (syncBlock[VR_SYNC_ERROR] holds its error code,
//--- 4066 while it loads the history); try again on the next tick. The work per tick does not grow
//--- with the chart's length.
int VrSyncChart(int &syncBlock[], RateInfo &rates[], double &limitLevels[],
                double &breakoutLevels[], double &bandLevels[], double &rsiLevels[],
                double &rsiBuffers[], double &rsiLossBuffers[], double &rsiGainBuffers[],
                double &lineBuffers[], int &engineState[], int maxBars)
  {
   if(ArraySize(vrSyncSymbolText) == 0 || Symbol() != vrSyncSymbol)
     {
      vrSyncSymbol = Symbol();
      VrText(vrSyncSymbol, vrSyncSymbolText);
     }
   int wanted = VR_SYNC_FRESH_BARS;
   int result = VR_SYNC_NEED_BARS;
   syncBlock[VR_SYNC_ERROR] = 0;
   for(int attempt = 0; attempt < VR_SYNC_ATTEMPTS; attempt++)
     {
      ResetLastError();
      int bars = iBars(NULL, 0);
      if(maxBars > 0 && bars > maxBars)
         bars = maxBars;
      if(bars < 1)
         return VrSyncNoBars(syncBlock);
      int copied = CopyRates(NULL, 0, 0, wanted < bars ? wanted : bars, vrSyncFresh);
      if(copied < 1)
         return VrSyncNoBars(syncBlock);
      int oldest = (int)iTime(NULL, 0, bars - 1);
      result = VrSync(syncBlock, rates, ArraySize(rates), vrSyncFresh, copied, bars, oldest,
                      vrSyncSymbolText, Period(), limitLevels, breakoutLevels, bandLevels,
                      rsiLevels, rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers,
                      engineState);
      if(result == VR_SYNC_NEED_BARS)
         wanted = syncBlock[VR_SYNC_WANTED];
      else if(result == VR_SYNC_NEED_ROOM)
        {
         //--- Room for 500 more bars, all of it passed as the capacity: the next 500 new bars
         //--- need no other call. The memory reserved beyond it (a quarter) spares the copy of
         //--- the whole history on the growths that follow.
         int room = syncBlock[VR_SYNC_WANTED] + 500;
         if(ArrayResize(rates, room, room / 4) < room)
            return VR_SYNC_NEED_ROOM;
        }
      else
         break;
     }
   return result;
  }

//--- The answer of VrSyncChart when the terminal gives no bars: VR_SYNC_NO_BARS, with the
//--- terminal's error code in syncBlock[VR_SYNC_ERROR].
int VrSyncNoBars(int &syncBlock[])
  {
   syncBlock[VR_SYNC_ERROR] = GetLastError();
   return VR_SYNC_NO_BARS;
  }

//--- Forgets the history followed: the next VrSyncChart loads the chart again from scratch and
//--- zeroes the engine's work arrays and levels (after new settings, for example).
void VrSyncReset(int &syncBlock[])
  {
   ArrayInitialize(syncBlock, 0);
  }

//--- What a VR_SYNC_* answer means, for messages.
string VrSyncText(int result)
  {
   switch(result)
     {
      case VR_SYNC_IN_STEP:      return "in step";
      case VR_SYNC_NEED_BARS:    return "the chart's bars could not be copied yet";
      case VR_SYNC_NEED_ROOM:    return "no memory for the chart's bars";
      case VR_SYNC_BAD_ARGUMENT: return "a bad argument";
      case VR_SYNC_BAD_BARS:     return "the chart's bars are out of time order";
      case VR_SYNC_BAD_CHART:    return "the chart's bar count or oldest time does not match its bars";
      case VR_SYNC_NO_BARS:      return "the chart's bars cannot be read yet";
     }
   return "unknown answer " + IntegerToString(result);
  }

//--- VrSyncText with the terminal's error code of a VR_SYNC_NO_BARS answer.
string VrSyncProblem(int result, int &syncBlock[])
  {
   if(result == VR_SYNC_NO_BARS)
      return VrSyncText(result) + ", error " + IntegerToString(syncBlock[VR_SYNC_ERROR]);
   return VrSyncText(result);
  }

//--- Whether the chart may hold the bars these settings need (VrSmallestChart, for a tick that
//--- brings up to VR_SYNC_RECONNECT_BARS bars after a reconnect): "Max bars in chart", or the
//--- program's own cap maxBars when it is smaller. If not, says so in one line of the Experts tab
//--- with the bars needed and returns false: on a shorter chart a reconnect restarts the lines on
//--- the bars left, and the levels are no longer those of the whole history.
bool VrCheckChartRoom(string program, int &settings[][12], int &symbolInts[][100], int maxBars)
  {
   int needed = VrSmallestChart(settings, symbolInts, 0, VR_SYNC_RECONNECT_BARS);
   int terminal = (int)TerminalInfoInteger(TERMINAL_MAXBARS);
   bool own = maxBars > 0 && maxBars < terminal;
   int room = own ? maxBars : terminal;
   if(needed <= room)
      return true;
   Print(program, ": ", own ? "its input caps the chart at " : "\"Max bars in chart\" is ", room,
         " bars, and these settings need ", needed, " (their longest line or scan and a reconnect",
         " of up to ", VR_SYNC_RECONNECT_BARS, " bars): raise it to ", needed,
         own ? "" : " in Tools > Options > Charts",
         ", or the levels leave those of the whole history after a long reconnect");
   return false;
  }

//--- The value of a level table cell for an indicator buffer: EMPTY_VALUE where the engine has no
//--- level (0.0).
double VrLevel(double &levels[], int row, int column)
  {
   double value = levels[row * VR_LEVEL_COUNT + column];
   return value == 0.0 ? EMPTY_VALUE : value;
  }

//--- True when a mode-2 answer is a price: a side without any level answers a small value made of
//--- offsets. The engine's one rule (Engine::IsPrice): above the market price divided by
//--- VR_PRICE_RULE_MARKET_RATIO and below it times VR_PRICE_RULE_MARKET_RATIO.
bool VrIsPrice(double value, double market)
  {
   return value > market / VR_PRICE_RULE_MARKET_RATIO && value < market * VR_PRICE_RULE_MARKET_RATIO;
  }

//--- The settings the sample expert advisor and the sample indicator share: both lines, their band
//--- distance, both RSI lines, the channels, the entry distance and exit method 3 with its bounds.
void VrSampleSettings(int &settings[][12], int line0Period, int line0Method, int line1Period,
                      int line1Method, int bandDistance, int rsiPeriod, int rsiThreshold,
                      int channelBars, int entryPoints, int exitMinPoints, int exitMaxPoints)
  {
   ArrayInitialize(settings, 0);
   VrSetReplicated(settings, VR_REPL_LINE0_PERIOD, line0Period);
   VrSetReplicated(settings, VR_REPL_LINE0_METHOD, line0Method);
   VrSetReplicated(settings, VR_REPL_LINE0_PRICE, VR_PRICE_CLOSE);
   VrSetReplicated(settings, VR_REPL_LINE1_PERIOD, line1Period);
   VrSetReplicated(settings, VR_REPL_LINE1_METHOD, line1Method);
   VrSetReplicated(settings, VR_REPL_LINE1_PRICE, VR_PRICE_TYPICAL);
   VrSetPlain(settings, VR_PLAIN_LINE0_LOWER_DISTANCE, bandDistance);
   VrSetPlain(settings, VR_PLAIN_LINE0_UPPER_DISTANCE, bandDistance);
   VrSetPlain(settings, VR_PLAIN_LINE1_LOWER_DISTANCE, bandDistance);
   VrSetPlain(settings, VR_PLAIN_LINE1_UPPER_DISTANCE, bandDistance);
   VrSetReplicated(settings, VR_REPL_RSI0_PERIOD, rsiPeriod);
   VrSetReplicated(settings, VR_REPL_RSI0_PRICE, VR_PRICE_CLOSE);
   VrSetReplicated(settings, VR_REPL_RSI1_PERIOD, rsiPeriod);
   VrSetReplicated(settings, VR_REPL_RSI1_PRICE, VR_PRICE_CLOSE);
   VrSetPlain(settings, VR_PLAIN_RSI0_THRESHOLD, rsiThreshold);
   VrSetPlain(settings, VR_PLAIN_RSI1_THRESHOLD, rsiThreshold);
   VrSetPlain(settings, VR_PLAIN_LIMIT_LOW_BARS, channelBars);
   VrSetPlain(settings, VR_PLAIN_LIMIT_HIGH_BARS, channelBars);
   VrSetPlain(settings, VR_PLAIN_BREAKOUT_BARS, channelBars);
   VrSetPlain(settings, VR_PLAIN_BUY_ENTRY_POINTS, entryPoints);
   VrSetPlain(settings, VR_PLAIN_SELL_ENTRY_POINTS, entryPoints);
   VrSetPlain(settings, VR_PLAIN_EXIT_MIN_POINTS, exitMinPoints);
   VrSetPlain(settings, VR_PLAIN_EXIT_MAX_POINTS, exitMaxPoints);
   VrSetPlain(settings, VR_PLAIN_EXIT_METHOD, 3);
   VrSetMethodTable(settings, VR_TABLE_METHOD_BARS, 3, channelBars);
   VrSetMethodTable(settings, VR_TABLE_METHOD_PERCENT, 3, 50);
  }

//--- This chart's symbol in row 0 of the symbol tables: settings in distance units of 10 points on
//--- 5- and 3-digit quotes, 1 point otherwise.
void VrSampleSymbol(int &symbolInts[][100], double &symbolReals[][100], int &symbolTimes[][100])
  {
   ArrayInitialize(symbolInts, 0);
   ArrayInitialize(symbolReals, 0.0);
   ArrayInitialize(symbolTimes, 0);
   symbolInts[0][VR_SYMBOL_INT_DISTANCE_SCALE] = (Digits == 5 || Digits == 3) ? 10 : 1;
   symbolReals[0][VR_SYMBOL_REAL_POINT_SIZE] = Point;
  }

//--- Turns a text (a symbol name) into the zero-terminated narrow text that the DLL reads, in the
//--- system's ANSI code page. Returns the number of characters without the final 0.
int VrText(string text, uchar &narrow[])
  {
   int n = StringToCharArray(text, narrow, 0, WHOLE_ARRAY, CP_ACP);
   if(n <= 0 || narrow[n - 1] != 0)
     {
      ArrayResize(narrow, n + 1);
      narrow[n] = 0;
      n++;
     }
   return n - 1;
  }

//--- The market block of VrPlanTrades: the quote of now, the symbol's trading rules, the account's
//--- rules (hedging and FIFO are not in MarketInfo: the program's inputs say them) and the engine's
//--- mode-2 prices of both sides.
void VrTradeMarket(double &market[], double buyPrice, double sellPrice, bool hedging, bool fifo)
  {
   string symbol = Symbol();
   market[VR_TRADE_MARKET_BID] = MarketInfo(symbol, MODE_BID);
   market[VR_TRADE_MARKET_ASK] = MarketInfo(symbol, MODE_ASK);
   market[VR_TRADE_MARKET_TIME] = (double)TimeCurrent();
   market[VR_TRADE_MARKET_DIGITS] = MarketInfo(symbol, MODE_DIGITS);
   market[VR_TRADE_MARKET_POINT] = MarketInfo(symbol, MODE_POINT);
   market[VR_TRADE_MARKET_TICK_SIZE] = MarketInfo(symbol, MODE_TICKSIZE);
   market[VR_TRADE_MARKET_STOP_LEVEL] = MarketInfo(symbol, MODE_STOPLEVEL);
   market[VR_TRADE_MARKET_FREEZE_LEVEL] = MarketInfo(symbol, MODE_FREEZELEVEL);
   market[VR_TRADE_MARKET_MIN_LOT] = MarketInfo(symbol, MODE_MINLOT);
   market[VR_TRADE_MARKET_MAX_LOT] = MarketInfo(symbol, MODE_MAXLOT);
   market[VR_TRADE_MARKET_LOT_STEP] = MarketInfo(symbol, MODE_LOTSTEP);
   market[VR_TRADE_MARKET_HEDGING] = hedging ? 1 : 0;
   market[VR_TRADE_MARKET_FIFO] = fifo ? 1 : 0;
   market[VR_TRADE_MARKET_MARKET_EXECUTION] =
      SymbolInfoInteger(symbol, SYMBOL_TRADE_EXEMODE) == SYMBOL_TRADE_EXECUTION_MARKET ? 1 : 0;
   market[VR_TRADE_MARKET_TRADE_ALLOWED] = IsTradeAllowed() ? 1 : 0;
   market[VR_TRADE_MARKET_BUY_PRICE] = buyPrice;
   market[VR_TRADE_MARKET_SELL_PRICE] = sellPrice;
  }

//--- Row `row` of the order block from the selected order (OrderSelect); exitLevel is its mode-3
//--- level (0 for a pending order).
void VrTradeOrderRow(double &orders[], int row, double exitLevel)
  {
   int at = row * VR_TRADE_ORDER_SIZE;
   orders[at + VR_TRADE_ORDER_TICKET] = OrderTicket();
   orders[at + VR_TRADE_ORDER_TYPE] = OrderType();
   orders[at + VR_TRADE_ORDER_LOTS] = OrderLots();
   orders[at + VR_TRADE_ORDER_OPEN_PRICE] = OrderOpenPrice();
   orders[at + VR_TRADE_ORDER_STOP_LOSS] = OrderStopLoss();
   orders[at + VR_TRADE_ORDER_TAKE_PROFIT] = OrderTakeProfit();
   orders[at + VR_TRADE_ORDER_OPEN_TIME] = (double)OrderOpenTime();
   orders[at + VR_TRADE_ORDER_EXIT_LEVEL] = exitLevel;
  }

//--- Sends the request VrPlanTrades answered, exactly as it stands, and writes the trade server's
//--- answer (0, or GetLastError()) into request[VR_TRADE_REQUEST_RESULT]. Returns that code.
int VrTradeSend(double &request[], int magic, string comment)
  {
   int kind = (int)request[VR_TRADE_REQUEST_KIND];
   int ticket = (int)request[VR_TRADE_REQUEST_TICKET];
   double lots = request[VR_TRADE_REQUEST_LOTS];
   double price = request[VR_TRADE_REQUEST_PRICE];
   double stopLoss = request[VR_TRADE_REQUEST_STOP_LOSS];
   double takeProfit = request[VR_TRADE_REQUEST_TAKE_PROFIT];
   int slippage = (int)request[VR_TRADE_REQUEST_SLIPPAGE];
   bool done = false;
   ResetLastError();
   if(kind == VR_TRADE_SEND)
      done = OrderSend(Symbol(), (int)request[VR_TRADE_REQUEST_TYPE], lots, price, slippage,
                       stopLoss, takeProfit, comment, magic, 0, clrNONE) >= 0;
   else if(kind == VR_TRADE_MODIFY)
      done = OrderModify(ticket, price, stopLoss, takeProfit, 0, clrNONE);
   else if(kind == VR_TRADE_DELETE)
      done = OrderDelete(ticket, clrNONE);
   else if(kind == VR_TRADE_CLOSE)
      done = OrderClose(ticket, lots, price, slippage, clrNONE);
   int code = done ? 0 : GetLastError();
   //--- A failure without a code: no result (1), which is never sent again unchanged.
   if(!done && code == 0)
      code = 1;
   request[VR_TRADE_REQUEST_RESULT] = code;
   return code;
  }

//--- What VrTradeSend asked, for the Experts tab.
string VrTradeRequestText(double &request[], int digits)
  {
   int kind = (int)request[VR_TRADE_REQUEST_KIND];
   string what = kind == VR_TRADE_SEND   ? "OrderSend" :
                 kind == VR_TRADE_MODIFY ? "OrderModify" :
                 kind == VR_TRADE_DELETE ? "OrderDelete" : "OrderClose";
   return StringFormat("%s #%d type %d %.2f lots at %s, stop loss %s, take profit %s", what,
                       (int)request[VR_TRADE_REQUEST_TICKET], (int)request[VR_TRADE_REQUEST_TYPE],
                       request[VR_TRADE_REQUEST_LOTS],
                       DoubleToString(request[VR_TRADE_REQUEST_PRICE], digits),
                       DoubleToString(request[VR_TRADE_REQUEST_STOP_LOSS], digits),
                       DoubleToString(request[VR_TRADE_REQUEST_TAKE_PROFIT], digits));
  }

//--- Why trading stopped (state[VR_TRADE_STATE_HALT]), in plain words.
string VrTradeHaltText(int halt)
  {
   switch(halt)
     {
      case VR_TRADE_HALT_NONE: return "trading";
      case VR_TRADE_HALT_VOLUME:
         return "the lots asked for are below this symbol's smallest lot: set a larger Lots input";
      case 2:    return "the trade server reports a common error (2): check the account and restart the expert";
      case 5:    return "this terminal is too old for the trade server (5): update it";
      case 7:    return "this account has no right to trade (7)";
      case 9:    return "the trade server refused a malfunctioning request (9)";
      case 64:   return "the account is disabled (64)";
      case 65:   return "the account number is invalid (65)";
      case 133:  return "trading is disabled for this symbol or account (133)";
      case 134:  return "there is not enough money for the lots asked for (134)";
      case 140:  return "only buy orders are allowed on this symbol (140)";
      case 148:  return "the account holds as many orders as the broker allows (148)";
      case 149:  return "the account does not allow hedging (149): set the Hedging input to false";
      case 150:  return "the account closes positions first in, first out (150): set the FIFO input to true";
      case 4109: return "live trading is not allowed: tick \"Allow live trading\" in the expert's properties (4109)";
      case 4110: return "buy orders are not allowed in the expert's properties (4110)";
      case 4111: return "sell orders are not allowed in the expert's properties (4111)";
     }
   return "the trade server refused with error " + IntegerToString(halt);
  }

//--- The planner's counters and what it waits for, one line for the chart.
string VrTradeStatus(int &state[])
  {
   string waiting = "";
   switch(state[VR_TRADE_STATE_WAITING])
     {
      case VR_TRADE_WAITING_BACK_OFF:
         waiting = "   waiting until " + TimeToString(state[VR_TRADE_STATE_RETRY_AT], TIME_SECONDS);
         break;
      case VR_TRADE_WAITING_NOT_ALLOWED: waiting = "   trading not allowed now"; break;
      case VR_TRADE_WAITING_NO_QUOTE:    waiting = "   no quote or symbol rules yet"; break;
      case VR_TRADE_WAITING_FROZEN:      waiting = "   a change waits for the freeze or stop level"; break;
     }
   string text = StringFormat("trade: %d sent, %d modified, %d deleted, %d closed; errors: %d "
                              "transient, %d invalid, %d permanent (last %d)%s",
                              state[VR_TRADE_STATE_SENDS], state[VR_TRADE_STATE_MODIFIES],
                              state[VR_TRADE_STATE_DELETES], state[VR_TRADE_STATE_CLOSES],
                              state[VR_TRADE_STATE_TRANSIENT], state[VR_TRADE_STATE_INVALID],
                              state[VR_TRADE_STATE_PERMANENT], state[VR_TRADE_STATE_LAST_ERROR],
                              waiting);
   if(state[VR_TRADE_STATE_HALT] != VR_TRADE_HALT_NONE)
      text += "\nTRADING STOPPED: " + VrTradeHaltText(state[VR_TRADE_STATE_HALT]);
   return text;
  }

//--- True when this build of MQL4 lays out the bar records as the DLL reads them: RateInfo of 44
//--- bytes and MqlRates of 60 (members back to back).
bool VrCheckLayout()
  {
   return sizeof(RateInfo) == 44 && sizeof(MqlRates) == 60;
  }
//+------------------------------------------------------------------+
