#include "terminal/program.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "terminal/terminal.h"

namespace Mql4 {

using namespace Language;

void OutOfRange(const char* file, int line) {
  const char* slash = std::strrchr(file, '/');
  throw CriticalError(std::string("array out of range in '") + (slash ? slash + 1 : file) + "' (" +
                      std::to_string(line) + ")");
}

void ZeroDivide() { throw CriticalError("zero divide"); }

String ToString(const String& value) { return value; }
String ToString(bool value) { return String(value ? "true" : "false"); }
String ToString(double value) { return String(Text(value)); }
String ToString(float value) { return String(Text(value)); }

void AppendText(std::string& out, const String& value) { out += value.Text(); }
void AppendText(std::string& out, const char* value) { out += value; }
void AppendText(std::string& out, bool value) { out += value ? "true" : "false"; }
void AppendText(std::string& out, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.16G", value);
  out += text;
}
void AppendText(std::string& out, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f", static_cast<double>(value));
  out += text;
}
void AppendText(std::string&, NullValue) {}

FormatArgument MakeFormatArgument(const String& v) {
  FormatArgument a(FormatArgument::kText);
  a.text = v.Text();
  return a;
}
FormatArgument MakeFormatArgument(const char* v) { return MakeFormatArgument(String(v)); }
FormatArgument MakeFormatArgument(bool v) {
  FormatArgument a(FormatArgument::kInteger);
  a.integer = v ? 1 : 0;
  return a;
}
FormatArgument MakeFormatArgument(double v) {
  FormatArgument a(FormatArgument::kReal);
  a.real = v;
  return a;
}
FormatArgument MakeFormatArgument(float v) { return MakeFormatArgument(static_cast<double>(v)); }

// convert/stringformat: %[flags][width][.precision][h|l|ll|I32|I64]type. An argument of another
// kind than its conversion's type is converted to that type ("the result is undefined" in the
// reference).
std::string Format(const std::string& format, const std::vector<FormatArgument>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::string conversion = "%";
    while (j < format.size() && std::strchr("-+ #0", format[j])) conversion += format[j++];
    while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) {
      conversion += format[j++];
    }
    if (j < format.size() && format[j] == '.') {
      conversion += format[j++];
      while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) {
        conversion += format[j++];
      }
    }
    for (const char* size : {"I64", "I32", "ll", "l", "h"}) {
      if (format.compare(j, std::strlen(size), size) == 0) {
        j += std::strlen(size);
        break;
      }
    }
    if (j >= format.size()) throw CriticalError("StringFormat: incomplete conversion");
    const char type = format[j];
    i = j;
    if (next >= args.size()) throw CriticalError("StringFormat: fewer arguments than conversions");
    const FormatArgument& a = args[next++];
    char text[512];
    const auto integer =
        a.kind == FormatArgument::kReal ? static_cast<long long>(a.real) : a.integer;
    const double real = a.kind == FormatArgument::kReal ? a.real : static_cast<double>(a.integer);
    switch (type) {
      case 'd':
      case 'i':
        std::snprintf(text, sizeof text, (conversion + "lld").c_str(), integer);
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        std::snprintf(text, sizeof text, (conversion + "ll" + type).c_str(),
                      static_cast<unsigned long long>(integer));
        break;
      case 'c':
        std::snprintf(text, sizeof text, (conversion + "c").c_str(), static_cast<int>(integer));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        std::snprintf(text, sizeof text, (conversion + type).c_str(), real);
        break;
      case 's': {
        std::string value = a.text;
        if (a.kind == FormatArgument::kInteger) value = std::to_string(a.integer);
        if (a.kind == FormatArgument::kUnsigned) value = std::to_string(a.integer);
        if (a.kind == FormatArgument::kReal) AppendText(value, a.real);
        std::snprintf(text, sizeof text, (conversion + "s").c_str(), value.c_str());
        break;
      }
      default:
        throw CriticalError(std::string("StringFormat: unknown type ") + type);
    }
    out += text;
  }
  return out;
}

template <>
int ParseInput<int>(const std::string& text) {
  return std::stoi(text);
}
template <>
Long ParseInput<Long>(const std::string& text) {
  return std::stoll(text);
}
template <>
uint ParseInput<uint>(const std::string& text) {
  return static_cast<uint>(std::stoul(text));
}
template <>
double ParseInput<double>(const std::string& text) {
  return std::stod(text);
}
template <>
bool ParseInput<bool>(const std::string& text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  throw std::invalid_argument("not a bool: " + text);
}
template <>
String ParseInput<String>(const std::string& text) {
  return String(text);
}

std::string ProgramInfo::Property(const std::string& name) const {
  for (const auto& [key, value] : properties) {
    if (key == name) return value;
  }
  return "";
}

struct Program::Selected {
  bool valid = false;
  TradeServer::Order order;
};

Program::Program(const Setup& setup, ProgramInfo info)
    : m_chart(setup.chart),
      m_info(std::move(info)),
      m_inputs(setup.inputs),
      m_selected(std::make_unique<Selected>()) {
  if (m_chart == nullptr) throw std::invalid_argument("a program needs a chart");
  Refresh();
}

Program::~Program() = default;

int Program::OnCalculate(const int, const int, const Array<datetime>&, const Array<double>&,
                         const Array<double>&, const Array<double>&, const Array<double>&,
                         const Array<Long>&, const Array<Long>&, const Array<int>&) {
  return 0;
}

std::vector<std::string> Program::UnknownInputs() const {
  std::vector<std::string> unknown;
  for (const auto& [name, value] : m_inputs) {
    if (!m_declaredInputs.count(name)) unknown.push_back(name);
  }
  return unknown;
}

void Program::Refresh() {
  const TradeServer::Rules& rules = m_chart->Symbol().rules;
  m_bid = m_chart->QuoteBid();
  m_ask = m_chart->QuoteAsk();
  m_digits = rules.digits;
  m_point = rules.point;
}

void* Program::ResolveImport(ImportSlot& slot) {
  Terminal& terminal = m_chart->GetTerminal();
  if (!terminal.Options().dllsAllowed) {
    throw CriticalError(std::string("DLL calls are not allowed: cannot call '") + slot.library +
                        "::" + slot.name + "'");
  }
  if (slot.address == nullptr) slot.address = FindExport(slot.library, slot.name);
  if (slot.address == nullptr) {
    throw CriticalError(std::string("cannot find '") + slot.name + "' in '" + slot.library + "'");
  }
  terminal.CountImport();
  return slot.address;
}

bool Program::ObservingImports() const {
  return static_cast<bool>(m_chart->GetTerminal().ImportObserver());
}

void Program::ObserveImport(const ImportSlot& slot, double result, std::vector<ImportValue> args) {
  m_chart->GetTerminal().ImportObserver()(ImportCall{this, slot.name, result, std::move(args)});
}

bool Program::TimingImports() const { return m_chart->GetTerminal().TimingImports(); }

void Program::AddImportTime(std::chrono::nanoseconds time) {
  m_chart->GetTerminal().ImportTime() += time;
}

void Program::Journal(int kind, std::string text) {
  m_chart->GetTerminal().Write(Message{kind == 0 ? Message::kPrint : Message::kAlert, m_info.name,
                                       std::move(text), m_chart->Ticks()});
}

void Program::SetComment(std::string text) { m_chart->m_comment = std::move(text); }

int Program::GetLastError() {
  const int code = m_lastError;
  m_lastError = 0;
  return code;
}

bool Program::IsTesting() const { return m_chart->GetTerminal().Options().tester; }
bool Program::IsDllsAllowed() const { return m_chart->GetTerminal().Options().dllsAllowed; }
bool Program::IsTradeAllowed() const {
  return m_info.kind == ProgramKind::kExpert && m_chart->GetTerminal().Options().tradeAllowed;
}

int Program::MQLInfoInteger(ENUM_MQL_INFO_INTEGER property_id) const {
  const TerminalOptions& o = m_chart->GetTerminal().Options();
  switch (property_id) {
    case MQL_PROGRAM_TYPE:
      return m_info.kind == ProgramKind::kExpert      ? PROGRAM_EXPERT
             : m_info.kind == ProgramKind::kIndicator ? PROGRAM_INDICATOR
                                                      : PROGRAM_SCRIPT;
    case MQL_DLLS_ALLOWED:
      return o.dllsAllowed ? 1 : 0;
    case MQL_TRADE_ALLOWED:
      return IsTradeAllowed() ? 1 : 0;
    case MQL_TESTER:
      return o.tester ? 1 : 0;
    default:
      return 0;
  }
}

int Program::TerminalInfoInteger(ENUM_TERMINAL_INFO_INTEGER property_id) const {
  const TerminalOptions& o = m_chart->GetTerminal().Options();
  switch (property_id) {
    case TERMINAL_MAXBARS:
      return o.maxBarsInChart;
    case TERMINAL_DLLS_ALLOWED:
      return o.dllsAllowed ? 1 : 0;
    case TERMINAL_TRADE_ALLOWED:
      return o.tradeAllowed ? 1 : 0;
    case TERMINAL_CONNECTED:
      return 1;
    case TERMINAL_BUILD:
      return 1170;
    default:
      return 0;
  }
}

String Program::Symbol() const { return String(m_chart->Symbol().name); }
int Program::Period() const { return m_chart->Period(); }

bool Program::OwnSymbol(const String& symbol) const {
  return symbol.Text().empty() || symbol.Text() == m_chart->Symbol().name;
}

// The model answers for the chart's own symbol and timeframe (NULL and 0 name them); another
// symbol or timeframe has no history here: ERR_HISTORY_WILL_UPDATED, as when the terminal must
// still load it (series/copyrates).
bool Program::OwnSeries(const String& symbol, int timeframe) {
  if (OwnSymbol(symbol) && (timeframe == 0 || timeframe == m_chart->Period())) return true;
  m_lastError = ERR_HISTORY_WILL_UPDATED;
  return false;
}

double Program::MarketInfo(String symbol, int type) {
  if (!OwnSymbol(symbol)) {
    m_lastError = ERR_UNKNOWN_SYMBOL;
    return 0.0;
  }
  const TradeServer::Rules& r = m_chart->Symbol().rules;
  const TradeServer::Server* server = m_chart->Symbol().server;
  switch (type) {
    case MODE_BID:
      return m_chart->QuoteBid();
    case MODE_ASK:
      return m_chart->QuoteAsk();
    case MODE_TIME:
      return static_cast<double>(m_chart->Time());
    case MODE_POINT:
      return r.point;
    case MODE_DIGITS:
      return r.digits;
    case MODE_SPREAD:
      return std::round((m_chart->QuoteAsk() - m_chart->QuoteBid()) / r.point);
    case MODE_STOPLEVEL:
      return server ? server->ReportedStopLevel() : (r.floatingStopLevel ? 0 : r.stopLevel);
    case MODE_FREEZELEVEL:
      return r.freezeLevel;
    case MODE_TICKSIZE:
      return r.tickSize;
    case MODE_MINLOT:
      return r.minLot;
    case MODE_MAXLOT:
      return r.maxLot;
    case MODE_LOTSTEP:
      return r.lotStep;
    case MODE_LOTSIZE:
      return 100000.0;
    case MODE_TRADEALLOWED:
      return 1.0;
    default:
      m_lastError = ERR_INVALID_FUNCTION_PARAMVALUE;
      return 0.0;
  }
}

Long Program::SymbolInfoInteger(String name, ENUM_SYMBOL_INFO_INTEGER prop_id) {
  if (!OwnSymbol(name)) {
    m_lastError = ERR_UNKNOWN_SYMBOL;
    return 0;
  }
  const TradeServer::Rules& r = m_chart->Symbol().rules;
  switch (prop_id) {
    case SYMBOL_TRADE_EXEMODE:
      return r.marketExecution ? SYMBOL_TRADE_EXECUTION_MARKET : SYMBOL_TRADE_EXECUTION_INSTANT;
    case SYMBOL_DIGITS:
      return r.digits;
    case SYMBOL_SPREAD:
      return static_cast<Long>(MarketInfo(name, MODE_SPREAD));
    case SYMBOL_TRADE_STOPS_LEVEL:
      return static_cast<Long>(MarketInfo(name, MODE_STOPLEVEL));
    case SYMBOL_TRADE_FREEZE_LEVEL:
      return r.freezeLevel;
    case SYMBOL_SELECT:
      return 1;
  }
  m_lastError = ERR_INVALID_FUNCTION_PARAMVALUE;
  return 0;
}

bool Program::RefreshRates() {
  const bool changed = m_bid != m_chart->QuoteBid() || m_ask != m_chart->QuoteAsk();
  Refresh();
  return changed;
}

int Program::iBars(String symbol, int timeframe) {
  if (!OwnSeries(symbol, timeframe)) return 0;
  return static_cast<int>(m_chart->Bars().size());
}

namespace {
const MqlRates* BarAt(const std::vector<MqlRates>& bars, int shift) {
  if (shift < 0 || shift >= static_cast<int>(bars.size())) return nullptr;
  return &bars[bars.size() - 1 - static_cast<std::size_t>(shift)];
}
}  // namespace

datetime Program::iTime(String symbol, int timeframe, int shift) {
  if (!OwnSeries(symbol, timeframe)) return 0;
  const MqlRates* bar = BarAt(m_chart->Bars(), shift);
  return bar ? bar->time : 0;
}
double Program::iOpen(String symbol, int timeframe, int shift) {
  if (!OwnSeries(symbol, timeframe)) return 0.0;
  const MqlRates* bar = BarAt(m_chart->Bars(), shift);
  return bar ? bar->open : 0.0;
}
double Program::iHigh(String symbol, int timeframe, int shift) {
  if (!OwnSeries(symbol, timeframe)) return 0.0;
  const MqlRates* bar = BarAt(m_chart->Bars(), shift);
  return bar ? bar->high : 0.0;
}
double Program::iLow(String symbol, int timeframe, int shift) {
  if (!OwnSeries(symbol, timeframe)) return 0.0;
  const MqlRates* bar = BarAt(m_chart->Bars(), shift);
  return bar ? bar->low : 0.0;
}
double Program::iClose(String symbol, int timeframe, int shift) {
  if (!OwnSeries(symbol, timeframe)) return 0.0;
  const MqlRates* bar = BarAt(m_chart->Bars(), shift);
  return bar ? bar->close : 0.0;
}

// series/copyrates: bars start_pos to start_pos + count - 1 counted from the newest, stored oldest
// first in memory whatever the array's timeseries flag; a dynamic array takes the count copied, a
// static one must hold it. Returns the bars copied or -1.
int Program::CopyRates(String symbol_name, int timeframe, int start_pos, int count,
                       Array<MqlRates>& rates_array) {
  if (!OwnSeries(symbol_name, timeframe)) return -1;
  const std::vector<MqlRates>& bars = m_chart->Bars();
  const int total = static_cast<int>(bars.size());
  if (start_pos < 0 || count <= 0 || start_pos >= total) {
    m_lastError = ERR_INVALID_FUNCTION_PARAMVALUE;
    return -1;
  }
  const int copied = std::min(count, total - start_pos);
  if (rates_array.Kind() == ArrayKind::kDynamic) {
    rates_array.Resize(copied, 0);
  } else if (rates_array.Range() < copied) {
    m_lastError = ERR_INVALID_FUNCTION_PARAMVALUE;
    return -1;
  }
  const std::size_t first = static_cast<std::size_t>(total - start_pos - copied);
  std::copy(bars.begin() + static_cast<std::ptrdiff_t>(first),
            bars.begin() + static_cast<std::ptrdiff_t>(first) + copied, rates_array.Data());
  return copied;
}

datetime Program::TimeCurrent() const { return m_chart->Time(); }
datetime Program::TimeLocal() const {
  return m_chart->Time() + m_chart->GetTerminal().Options().localOffset;
}

String Program::TimeToString(datetime value, int mode) const {
  const std::time_t t = static_cast<std::time_t>(value);
  std::tm tm{};
#if defined(_WIN32)
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char text[64] = "";
  std::string out;
  if (mode & TIME_DATE) {
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    out += text;
  }
  if (mode & (TIME_MINUTES | TIME_SECONDS)) {
    if (!out.empty()) out += " ";
    if (mode & TIME_SECONDS) {
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    } else {
      std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
    }
    out += text;
  }
  return String(out);
}

String Program::DoubleToString(double value, int digits) const {
  char text[512];
  if (digits >= 0 && digits <= 16) {
    std::snprintf(text, sizeof text, "%.*f", digits, value);
  } else if (digits >= -16 && digits <= -1) {
    std::snprintf(text, sizeof text, "%.*e", -digits, value);
  } else {
    std::snprintf(text, sizeof text, "%.8f", value);
  }
  return String(text);
}

String Program::IntegerToString(Long number, int str_len, ushort fill_symbol) const {
  std::string text = std::to_string(number);
  if (str_len > 0 && static_cast<int>(text.size()) < str_len) {
    text.insert(0, static_cast<std::size_t>(str_len) - text.size(), static_cast<char>(fill_symbol));
  }
  return String(text);
}

// convert/stringtochararray: the text, then its terminating zero, from `start`; a dynamic array
// grows to hold them and never shrinks. The model's texts are narrow already: CP_ACP and CP_UTF8
// give their bytes as they are.
int Program::StringToCharArray(String text_string, Array<uchar>& array, int start, int count,
                               uint codepage) {
  static_cast<void>(codepage);
  if (start < 0) {
    m_lastError = ERR_INVALID_FUNCTION_PARAMVALUE;
    return 0;
  }
  std::string bytes = text_string.Text();
  bytes.push_back('\0');
  std::size_t n = bytes.size();
  if (count >= 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(count));
  const int needed = start + static_cast<int>(n);
  if (array.Size() < needed) {
    if (array.Kind() != ArrayKind::kDynamic) {
      n = static_cast<std::size_t>(std::max(array.Size() - start, 0));
    } else {
      array.Resize(needed, 0);
    }
  }
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), array.Data() + start);
  return static_cast<int>(n);
}

double Program::NormalizeDouble(double value, int digits) const {
  const double scale = std::pow(10.0, std::clamp(digits, 0, 8));
  return std::round(value * scale) / scale;
}

double Program::MathAbs(double value) const { return std::fabs(value); }
double Program::MathRound(double value) const { return std::round(value); }
double Program::MathFloor(double value) const { return std::floor(value); }
double Program::MathCeil(double value) const { return std::ceil(value); }

// ---- trade functions

namespace {
bool Known(const TradeServer::Server* server) { return server != nullptr; }
}  // namespace

int Program::OrderSend(String symbol, int cmd, double volume, double price, int slippage,
                       double stoploss, double takeprofit, String comment, int magic,
                       datetime expiration, color arrow_color) {
  static_cast<void>(comment);
  static_cast<void>(expiration);
  static_cast<void>(arrow_color);
  TradeServer::Server* server = m_chart->Symbol().server;
  if (!IsTradeAllowed() || !Known(server)) {
    m_lastError = ERR_TRADE_NOT_ALLOWED;
    return -1;
  }
  if (!OwnSymbol(symbol) || symbol.Text().empty()) {
    m_lastError = ERR_UNKNOWN_SYMBOL;
    return -1;
  }
  const int ticket = server->Send(cmd, volume, price, slippage, stoploss, takeprofit, magic);
  m_lastError = ticket < 0 ? server->LastError() : 0;
  return ticket;
}

bool Program::OrderModify(int ticket, double price, double stoploss, double takeprofit,
                          datetime expiration, color arrow_color) {
  static_cast<void>(expiration);
  static_cast<void>(arrow_color);
  TradeServer::Server* server = m_chart->Symbol().server;
  if (!IsTradeAllowed() || !Known(server)) {
    m_lastError = ERR_TRADE_NOT_ALLOWED;
    return false;
  }
  const bool done = server->Modify(ticket, price, stoploss, takeprofit);
  m_lastError = done ? 0 : server->LastError();
  return done;
}

bool Program::OrderDelete(int ticket, color arrow_color) {
  static_cast<void>(arrow_color);
  TradeServer::Server* server = m_chart->Symbol().server;
  if (!IsTradeAllowed() || !Known(server)) {
    m_lastError = ERR_TRADE_NOT_ALLOWED;
    return false;
  }
  const bool done = server->Delete(ticket);
  m_lastError = done ? 0 : server->LastError();
  return done;
}

bool Program::OrderClose(int ticket, double lots, double price, int slippage, color arrow_color) {
  static_cast<void>(arrow_color);
  TradeServer::Server* server = m_chart->Symbol().server;
  if (!IsTradeAllowed() || !Known(server)) {
    m_lastError = ERR_TRADE_NOT_ALLOWED;
    return false;
  }
  const bool done = server->Close(ticket, lots, price, slippage);
  m_lastError = done ? 0 : server->LastError();
  return done;
}

// trading/orderselect: by position among the open and pending orders (oldest first) or by
// ticket; the order's data are copied for the Order* functions.
bool Program::OrderSelect(int index, int select, int pool) {
  m_selected->valid = false;
  const TradeServer::Server* server = m_chart->Symbol().server;
  if (!Known(server)) return false;
  if (select == SELECT_BY_TICKET) {
    const TradeServer::Order* order = server->Find(index);
    if (order == nullptr) return false;
    m_selected->order = *order;
    m_selected->valid = true;
    return true;
  }
  if (pool != MODE_TRADES) return false;  // the model keeps no history pool
  const std::vector<TradeServer::Order> open = server->Open();
  if (index < 0 || index >= static_cast<int>(open.size())) return false;
  m_selected->order = open[static_cast<std::size_t>(index)];
  m_selected->valid = true;
  return true;
}

int Program::OrdersTotal() {
  const TradeServer::Server* server = m_chart->Symbol().server;
  return Known(server) ? static_cast<int>(server->Open().size()) : 0;
}

#define MQL4_SELECTED(expression, none)            \
  if (!m_selected->valid) return none;             \
  const TradeServer::Order& o = m_selected->order; \
  return expression

int Program::OrderTicket() const { MQL4_SELECTED(o.ticket, -1); }
int Program::OrderType() const { MQL4_SELECTED(o.type, -1); }
double Program::OrderLots() const { MQL4_SELECTED(o.lots, 0.0); }
double Program::OrderOpenPrice() const { MQL4_SELECTED(o.openPrice, 0.0); }
datetime Program::OrderOpenTime() const { MQL4_SELECTED(o.openTime, 0); }
double Program::OrderStopLoss() const { MQL4_SELECTED(o.stopLoss, 0.0); }
double Program::OrderTakeProfit() const { MQL4_SELECTED(o.takeProfit, 0.0); }
double Program::OrderClosePrice() const { MQL4_SELECTED(o.closePrice, 0.0); }
datetime Program::OrderCloseTime() const { MQL4_SELECTED(o.closeTime, 0); }
int Program::OrderMagicNumber() const { MQL4_SELECTED(o.magic, 0); }
String Program::OrderSymbol() const {
  if (!m_selected->valid) return String();
  return String(m_chart->Symbol().name);
}
String Program::OrderComment() const { return String(); }
#undef MQL4_SELECTED

// ---- global variables of the terminal

bool Program::GlobalVariableCheck(String name) {
  return m_chart->GetTerminal().GlobalVariables().count(name.Text()) > 0;
}
bool Program::GlobalVariableTemp(String name) {
  auto& globals = m_chart->GetTerminal().GlobalVariables();
  if (globals.count(name.Text())) return false;
  globals[name.Text()] = 0.0;
  return true;
}
datetime Program::GlobalVariableSet(String name, double value) {
  m_chart->GetTerminal().GlobalVariables()[name.Text()] = value;
  return m_chart->Time();
}
double Program::GlobalVariableGet(String name) {
  auto& globals = m_chart->GetTerminal().GlobalVariables();
  const auto found = globals.find(name.Text());
  if (found == globals.end()) {
    m_lastError = ERR_GLOBAL_VARIABLE_NOT_FOUND;
    return 0.0;
  }
  return found->second;
}
bool Program::GlobalVariableDel(String name) {
  return m_chart->GetTerminal().GlobalVariables().erase(name.Text()) > 0;
}

// ---- charts

Long Program::ChartID() const { return m_chart->Id(); }
Long Program::ChartFirst() const {
  const auto& charts = m_chart->GetTerminal().Charts();
  return charts.empty() ? -1 : charts.front()->Id();
}
Long Program::ChartNext(Long chart_id) const {
  const auto& charts = m_chart->GetTerminal().Charts();
  for (std::size_t i = 0; i + 1 < charts.size(); ++i) {
    if (charts[i]->Id() == chart_id) return charts[i + 1]->Id();
  }
  return -1;
}
namespace {
const Chart* ChartById(const Chart& own, Long id) {
  if (id == 0) return &own;
  for (const auto& chart : own.GetTerminal().Charts()) {
    if (chart->Id() == id) return chart.get();
  }
  return nullptr;
}
}  // namespace
String Program::ChartSymbol(Long chart_id) const {
  const Chart* chart = ChartById(*m_chart, chart_id);
  return chart ? String(chart->Symbol().name) : String();
}
int Program::ChartPeriod(Long chart_id) const {
  const Chart* chart = ChartById(*m_chart, chart_id);
  return chart ? chart->Period() : 0;
}
Long Program::ChartGetInteger(Long chart_id, ENUM_CHART_PROPERTY_INTEGER prop_id,
                              int sub_window) const {
  static_cast<void>(sub_window);
  const Chart* chart = ChartById(*m_chart, chart_id);
  if (chart == nullptr) return 0;
  switch (prop_id) {
    case CHART_IS_OFFLINE:
      return chart->Offline() ? 1 : 0;
    case CHART_VISIBLE_BARS:
      return static_cast<Long>(chart->Bars().size());
    case CHART_WINDOWS_TOTAL:
      return 1;
  }
  return 0;
}

}  // namespace Mql4
