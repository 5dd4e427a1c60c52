// The named constants of MQL4 that the model's built-in functions take and give, with their values
// as the MQL4 reference (docs.mql4.com) lists them; the page beside each group.
#pragma once

#include <cstdint>

#include "terminal/language.h"

namespace Mql4::Language {

// constants/namedconstants/otherconstants. EMPTY_VALUE is 0x7FFFFFFF in MQL4 (DBL_MAX is
// MQL5's). WHOLE_ARRAY: "the number of items remaining until the end of the array" (-1, as the
// functions' count parameters default to).
inline constexpr int EMPTY = -1;
inline constexpr int EMPTY_VALUE = 0x7FFFFFFF;
inline constexpr color CLR_NONE = 0xFFFFFFFFu;
inline constexpr color clrNONE = 0xFFFFFFFFu;
inline constexpr int WHOLE_ARRAY = -1;
inline constexpr int WRONG_VALUE = -1;
inline constexpr int CHARTS_MAX = 100;

// The NULL constant: "zero for any types, also the empty state of a string".
struct NullValue {
  operator String() const { return String(nullptr); }
  template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
  operator T() const {
    return T{};
  }
};

// constants/namedconstants/init_retcodes (ENUM_INIT_RETCODE).
inline constexpr int INIT_SUCCEEDED = 0;
inline constexpr int INIT_FAILED = 1;
inline constexpr int INIT_PARAMETERS_INCORRECT = 2;
inline constexpr int INIT_AGENT_NOT_SUITABLE = 3;

// constants/namedconstants/uninit.
inline constexpr int REASON_PROGRAM = 0;
inline constexpr int REASON_REMOVE = 1;
inline constexpr int REASON_RECOMPILE = 2;
inline constexpr int REASON_CHARTCHANGE = 3;
inline constexpr int REASON_CHARTCLOSE = 4;
inline constexpr int REASON_PARAMETERS = 5;
inline constexpr int REASON_ACCOUNT = 6;
inline constexpr int REASON_TEMPLATE = 7;
inline constexpr int REASON_INITFAILED = 8;
inline constexpr int REASON_CLOSE = 9;

// constants/tradingconstants/orderproperties: order types and the OrderSelect modes.
inline constexpr int OP_BUY = 0;
inline constexpr int OP_SELL = 1;
inline constexpr int OP_BUYLIMIT = 2;
inline constexpr int OP_SELLLIMIT = 3;
inline constexpr int OP_BUYSTOP = 4;
inline constexpr int OP_SELLSTOP = 5;
inline constexpr int SELECT_BY_POS = 0;
inline constexpr int SELECT_BY_TICKET = 1;
inline constexpr int MODE_TRADES = 0;
inline constexpr int MODE_HISTORY = 1;

// constants/environment_state/marketinfoconstants (MarketInfo's type).
inline constexpr int MODE_LOW = 1;
inline constexpr int MODE_HIGH = 2;
inline constexpr int MODE_TIME = 5;
inline constexpr int MODE_BID = 9;
inline constexpr int MODE_ASK = 10;
inline constexpr int MODE_POINT = 11;
inline constexpr int MODE_DIGITS = 12;
inline constexpr int MODE_SPREAD = 13;
inline constexpr int MODE_STOPLEVEL = 14;
inline constexpr int MODE_LOTSIZE = 15;
inline constexpr int MODE_TICKVALUE = 16;
inline constexpr int MODE_TICKSIZE = 17;
inline constexpr int MODE_SWAPLONG = 18;
inline constexpr int MODE_SWAPSHORT = 19;
inline constexpr int MODE_STARTING = 20;
inline constexpr int MODE_EXPIRATION = 21;
inline constexpr int MODE_TRADEALLOWED = 22;
inline constexpr int MODE_MINLOT = 23;
inline constexpr int MODE_LOTSTEP = 24;
inline constexpr int MODE_MAXLOT = 25;
inline constexpr int MODE_SWAPTYPE = 26;
inline constexpr int MODE_PROFITCALCMODE = 27;
inline constexpr int MODE_MARGINCALCMODE = 28;
inline constexpr int MODE_MARGININIT = 29;
inline constexpr int MODE_MARGINMAINTENANCE = 30;
inline constexpr int MODE_MARGINHEDGED = 31;
inline constexpr int MODE_MARGINREQUIRED = 32;
inline constexpr int MODE_FREEZELEVEL = 33;

// constants/environment_state/marketinfoconstants (ENUM_SYMBOL_INFO_INTEGER and its values).
enum ENUM_SYMBOL_INFO_INTEGER {
  SYMBOL_SELECT = 0,
  SYMBOL_DIGITS = 17,
  SYMBOL_SPREAD = 18,
  SYMBOL_TRADE_STOPS_LEVEL = 31,
  SYMBOL_TRADE_FREEZE_LEVEL = 32,
  SYMBOL_TRADE_EXEMODE = 33,
};
enum ENUM_SYMBOL_TRADE_EXECUTION {
  SYMBOL_TRADE_EXECUTION_REQUEST = 0,
  SYMBOL_TRADE_EXECUTION_INSTANT = 1,
  SYMBOL_TRADE_EXECUTION_MARKET = 2,
  SYMBOL_TRADE_EXECUTION_EXCHANGE = 3,
};

// constants/environment_state/mql4_programm_info (ENUM_MQL_INFO_INTEGER).
enum ENUM_MQL_INFO_INTEGER {
  MQL_PROGRAM_TYPE = 2,
  MQL_DLLS_ALLOWED = 3,
  MQL_TRADE_ALLOWED = 4,
  MQL_DEBUG = 5,
  MQL_PROFILER = 10,
  MQL_TESTER = 6,
  MQL_OPTIMIZATION = 7,
  MQL_VISUAL_MODE = 8,
  MQL_FRAME_MODE = 12,
  MQL_LICENSE_TYPE = 9,
};
inline constexpr int PROGRAM_SCRIPT = 1;
inline constexpr int PROGRAM_EXPERT = 2;
inline constexpr int PROGRAM_INDICATOR = 3;

// constants/environment_state/terminalstatus (ENUM_TERMINAL_INFO_INTEGER).
enum ENUM_TERMINAL_INFO_INTEGER {
  TERMINAL_BUILD = 5,
  TERMINAL_CONNECTED = 6,
  TERMINAL_DLLS_ALLOWED = 7,
  TERMINAL_TRADE_ALLOWED = 8,
  TERMINAL_MAXBARS = 11,
  TERMINAL_CODEPAGE = 12,
};

// constants/chartconstants/enum_chart_property (the integer properties the model answers).
enum ENUM_CHART_PROPERTY_INTEGER {
  CHART_IS_OFFLINE = 112,
  CHART_VISIBLE_BARS = 100,
  CHART_WINDOWS_TOTAL = 101,
};

// convert/timetostring's modes.
inline constexpr int TIME_DATE = 1;
inline constexpr int TIME_MINUTES = 2;
inline constexpr int TIME_SECONDS = 4;

// constants/io_constants/codepageusage.
inline constexpr uint CP_ACP = 0;
inline constexpr uint CP_OEMCP = 1;
inline constexpr uint CP_UTF8 = 65001;

// constants/indicatorconstants/drawstyles and customind/setindexstyle.
inline constexpr int DRAW_LINE = 0;
inline constexpr int DRAW_SECTION = 1;
inline constexpr int DRAW_HISTOGRAM = 2;
inline constexpr int DRAW_ARROW = 3;
inline constexpr int DRAW_ZIGZAG = 4;
inline constexpr int DRAW_NONE = 12;
inline constexpr int STYLE_SOLID = 0;
inline constexpr int STYLE_DASH = 1;
inline constexpr int STYLE_DOT = 2;
inline constexpr int STYLE_DASHDOT = 3;
inline constexpr int STYLE_DASHDOTDOT = 4;
enum ENUM_INDEXBUFFER_TYPE {
  INDICATOR_DATA = 0,
  INDICATOR_COLOR_INDEX = 1,
  INDICATOR_CALCULATIONS = 2
};

// constants/objectconstants/webcolors: the colours the programs name (0x00BBGGRR).
inline constexpr color clrBlack = 0x000000;
inline constexpr color clrWhite = 0xFFFFFF;
inline constexpr color clrRed = 0x0000FF;
inline constexpr color clrLime = 0x00FF00;
inline constexpr color clrBlue = 0xFF0000;
inline constexpr color clrYellow = 0x00FFFF;
inline constexpr color clrOrange = 0x00A5FF;
inline constexpr color clrDodgerBlue = 0xFF901E;
inline constexpr color clrMediumOrchid = 0xD355BA;
inline constexpr color clrPlum = 0xDDA0DD;
inline constexpr color clrSeaGreen = 0x578B2E;
inline constexpr color clrIndianRed = 0x5C5CCD;
inline constexpr color clrDimGray = 0x696969;
inline constexpr color clrGray = 0x808080;
inline constexpr color clrGold = 0x00D7FF;

// The runtime and trade server errors the model reports (runtime/errors, trading/errors).
inline constexpr int ERR_NO_ERROR = 0;
inline constexpr int ERR_NO_RESULT = 1;
inline constexpr int ERR_INVALID_FUNCTION_PARAMVALUE = 4051;
inline constexpr int ERR_UNKNOWN_SYMBOL = 4106;
inline constexpr int ERR_INVALID_TICKET = 4108;
inline constexpr int ERR_TRADE_NOT_ALLOWED = 4109;
inline constexpr int ERR_NO_ORDER_SELECTED = 4105;
inline constexpr int ERR_HISTORY_WILL_UPDATED = 4066;
inline constexpr int ERR_GLOBAL_VARIABLE_NOT_FOUND = 4058;
inline constexpr int ERR_CUSTOM_INDICATOR_ERROR = 4055;

}  // namespace Mql4::Language
