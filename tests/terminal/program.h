// The base of every translated MQL4 program (mql4cpp): its event handlers, its predefined
// variables and the built-in functions our programs call, each declared with the parameters and
// result the MQL4 reference gives it (the page of docs.mql4.com beside it), so that a call with
// other arguments does not compile. The functions act on the terminal model (terminal.h): the
// chart the program runs on, its symbol's quote and rules, the account's trade server.
//
// Our reading of the reference, not the terminal: where the reference leaves a behaviour open,
// the comment says what the model does.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "terminal/constants.h"
#include "terminal/language.h"

namespace Mql4 {

class Chart;
class Program;

enum class ProgramKind { kExpert, kIndicator, kScript };

// What the translator knows of a program: its name, kind and #property lines.
struct ProgramInfo {
  std::string name;
  ProgramKind kind = ProgramKind::kExpert;
  std::vector<std::pair<std::string, std::string>> properties;
  std::string Property(const std::string& name) const;  // "" when not set
};

// What the terminal gives a program it loads: its chart and the values of its inputs (by name,
// as text; the others keep their defaults).
struct Setup {
  Chart* chart = nullptr;
  std::map<std::string, std::string> inputs;
};

using Factory = std::unique_ptr<Program> (*)(const Setup&);

// The text of Print's arguments (common/print): doubles as %.16G, bool as true or false.
void AppendText(std::string& out, const String& value);
void AppendText(std::string& out, const char* value);
void AppendText(std::string& out, bool value);
void AppendText(std::string& out, double value);
void AppendText(std::string& out, float value);
void AppendText(std::string& out, Language::NullValue);
template <typename I, typename = std::enable_if_t<std::is_integral_v<I>>>
void AppendText(std::string& out, I value) {
  out += std::to_string(value);
}
template <typename E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
void AppendText(std::string& out, E value) {
  out += std::to_string(static_cast<long long>(value));
}
template <typename... Args>
std::string Text(const Args&... args) {
  std::string out;
  (AppendText(out, args), ...);
  return out;
}

// One argument of StringFormat, kept by kind.
struct FormatArgument {
  enum Kind { kInteger, kUnsigned, kReal, kText };
  explicit FormatArgument(Kind k) : kind(k) {}
  Kind kind;
  long long integer = 0;
  double real = 0.0;
  std::string text;
};
FormatArgument MakeFormatArgument(const String& v);
FormatArgument MakeFormatArgument(const char* v);
FormatArgument MakeFormatArgument(bool v);
FormatArgument MakeFormatArgument(double v);
FormatArgument MakeFormatArgument(float v);
template <typename I, typename = std::enable_if_t<std::is_integral_v<I>>>
FormatArgument MakeFormatArgument(I v) {
  FormatArgument a(std::is_signed_v<I> ? FormatArgument::kInteger : FormatArgument::kUnsigned);
  a.integer = static_cast<long long>(v);
  return a;
}
std::string Format(const std::string& format, const std::vector<FormatArgument>& args);

// The value of an input (its text) as the type of the input.
template <typename T>
T ParseInput(const std::string& text);

// A library function of an #import block, found by name on its first call.
struct ImportSlot {
  const char* library;
  const char* name;
  void* address = nullptr;
};
// The address of an export of a library the terminal loads (library_native.cpp or
// library_windows.cpp), or nullptr.
void* FindExport(const char* library, const char* name);

// One argument of a library call as the observer of the terminal sees it.
struct ImportValue {
  enum Kind { kInteger, kReal, kPointer };
  explicit ImportValue(Kind k) : kind(k) {}
  Kind kind;
  long long integer = 0;
  double real = 0.0;
  const void* pointer = nullptr;
  int elements = 0;  // of the array passed
};

namespace Abi {

template <typename F>
struct Function;
template <typename R, typename... A>
struct Function<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};
#if defined(_WIN32) && defined(__i386__)
template <typename R, typename... A>
struct Function<R(__attribute__((stdcall))*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};
#endif

// What the terminal passes for a parameter of the import's declaration (D) must be what the
// library's export reads (E): the same number type, or the address of elements of the same size.
template <typename D, typename E>
constexpr bool Compatible() {
  if constexpr (std::is_pointer_v<D> && std::is_pointer_v<E>) {
    using DE = std::remove_cv_t<std::remove_pointer_t<D>>;
    using EE = std::remove_cv_t<std::remove_pointer_t<E>>;
    if constexpr (std::is_void_v<DE> || std::is_void_v<EE>) {
      return false;
    } else {
      return sizeof(DE) == sizeof(EE) && std::is_trivially_copyable_v<DE>;
    }
  } else {
    return std::is_same_v<D, E>;
  }
}

template <std::size_t I, typename D, typename E>
struct Parameter {
  static_assert(Compatible<D, E>(),
                "an #import parameter is not what the library's export takes (see I, D and E)");
  static constexpr bool kChecked = true;
};

template <typename DeclaredPointer, typename Export, std::size_t... I>
constexpr bool CheckAll(std::index_sequence<I...>) {
  using DP = typename Function<DeclaredPointer>::Params;
  using EP = typename Function<Export>::Params;
  return (Parameter<I, std::tuple_element_t<I, DP>, std::tuple_element_t<I, EP>>::kChecked && ...);
}

// An argument of the program as the export takes it: an array's first element (in memory
// order, whatever its timeseries flag), a structure's address, a number as it is.
template <typename E, typename T, int C>
E Pass(Array<T, C>& array) {
  return reinterpret_cast<E>(array.Data());
}
template <typename E, typename T>
E Pass(T& value) {
  if constexpr (std::is_pointer_v<E>) {
    return reinterpret_cast<E>(&value);
  } else {
    return value;
  }
}

template <typename Export, typename Params, std::size_t... I, typename... Args>
auto Invoke(Export function, std::index_sequence<I...>, Args&... args) {
  return function(Pass<std::tuple_element_t<I, Params>>(args)...);
}

template <typename T, int C>
ImportValue Observe(Array<T, C>& array) {
  ImportValue v(ImportValue::kPointer);
  v.pointer = array.Data();
  v.elements = array.Size();
  return v;
}
template <typename T>
ImportValue Observe(T& value) {
  ImportValue v(ImportValue::kInteger);
  if constexpr (std::is_floating_point_v<T>) {
    v.kind = ImportValue::kReal;
    v.real = value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    v.integer = static_cast<long long>(value);
  } else {
    v.kind = ImportValue::kPointer;
    v.pointer = &value;
    v.elements = 1;
  }
  return v;
}

}  // namespace Abi

class Program {
 public:
  Program(const Setup& setup, ProgramInfo info);
  virtual ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Event handlers (basis/function/events), with the parameters and results the reference gives
  // them; a program's own handler overrides these.
  virtual int OnInit() { return 0; }
  virtual void OnDeinit(const int reason) { static_cast<void>(reason); }
  virtual void OnTick() {}
  virtual void OnTimer() {}
  virtual void OnStart() {}
  virtual int OnCalculate(const int rates_total, const int prev_calculated,
                          const Array<Language::datetime>& time, const Array<double>& open,
                          const Array<double>& high, const Array<double>& low,
                          const Array<double>& close, const Array<Language::Long>& tick_volume,
                          const Array<Language::Long>& volume, const Array<int>& spread);

  const ProgramInfo& Info() const { return m_info; }
  Chart& GetChart() const { return *m_chart; }
  // The inputs given that the program does not declare.
  std::vector<std::string> UnknownInputs() const;

  // The terminal's side of an import call: DLL calls allowed, the export found.
  void* ResolveImport(ImportSlot& slot);
  void ObserveImport(const ImportSlot& slot, double result, std::vector<ImportValue> args);
  bool ObservingImports() const;
  void AddImportTime(std::chrono::nanoseconds time);
  bool TimingImports() const;

  // Set by the terminal before each event.
  void Refresh();

 protected:
  template <typename T>
  T Input(const char* name, T value) {
    m_declaredInputs.insert(name);
    const auto given = m_inputs.find(name);
    return given == m_inputs.end() ? value : ParseInput<T>(given->second);
  }

  // ---- predefined variables (predefined): the symbol's quote as of the start of the event or
  // the last RefreshRates.
  const double& Ask = m_ask;
  const double& Bid = m_bid;
  const int& Digits = m_digits;
  const double& Point = m_point;
  const int& _Digits = m_digits;
  const double& _Point = m_point;

  // ---- common functions
  template <typename... Args>
  void Print(const Args&... args) {  // common/print
    Journal(0, Text(args...));
  }
  template <typename... Args>
  void Alert(const Args&... args) {  // common/alert
    Journal(1, Text(args...));
  }
  template <typename... Args>
  void Comment(const Args&... args) {  // common/comment
    SetComment(Text(args...));
  }
  int GetLastError();                         // check/getlasterror: the code, then 0
  void ResetLastError() { m_lastError = 0; }  // common/resetlasterror
  bool IsTesting() const;                     // check/istesting
  bool IsDllsAllowed() const;                 // check/isdllsallowed
  bool IsTradeAllowed() const;                // check/istradeallowed
  int MQLInfoInteger(Language::ENUM_MQL_INFO_INTEGER property_id) const;  // check/mqlinfointeger
  int TerminalInfoInteger(
      Language::ENUM_TERMINAL_INFO_INTEGER property_id) const;  // check/terminalinfointeger
  String Symbol() const;                                        // check/symbol
  int Period() const;                                           // check/period
  int UninitializeReason() const { return m_uninitReason; }     // check/uninitializereason

  // ---- market information
  double MarketInfo(String symbol, int type);  // marketinformation/marketinfo
  Language::Long SymbolInfoInteger(
      String name,
      Language::ENUM_SYMBOL_INFO_INTEGER prop_id);  // marketinformation/symbolinfointeger
  bool RefreshRates();                              // series/refreshrates

  // ---- timeseries (the timeframe is an int: 0 is the chart's, as the reference allows)
  int iBars(String symbol, int timeframe);                            // series/ibars
  Language::datetime iTime(String symbol, int timeframe, int shift);  // series/itime
  double iOpen(String symbol, int timeframe, int shift);              // series/iopen
  double iHigh(String symbol, int timeframe, int shift);              // series/ihigh
  double iLow(String symbol, int timeframe, int shift);               // series/ilow
  double iClose(String symbol, int timeframe, int shift);             // series/iclose
  int CopyRates(String symbol_name, int timeframe, int start_pos, int count,
                Array<MqlRates>& rates_array);  // series/copyrates

  // ---- date and time
  Language::datetime TimeCurrent() const;  // dateandtime/timecurrent
  Language::datetime TimeLocal() const;    // dateandtime/timelocal
  String TimeToString(Language::datetime value,
                      int mode = Language::TIME_DATE |
                                 Language::TIME_MINUTES) const;  // convert/timetostring

  // ---- conversion
  String DoubleToString(double value, int digits = 8) const;  // convert/doubletostring
  String IntegerToString(Language::Long number, int str_len = 0,
                         Language::ushort fill_symbol = ' ') const;  // convert/integertostring
  template <typename... Args>
  String StringFormat(String format, const Args&... args) const {  // convert/stringformat
    return String(Format(format.Text(), {MakeFormatArgument(args)...}));
  }
  int StringToCharArray(String text_string, Array<Language::uchar>& array, int start = 0,
                        int count = -1,
                        Language::uint codepage = Language::CP_ACP);  // convert/stringtochararray
  int StringLen(String string_value) const { return string_value.Length(); }  // strings/stringlen
  double NormalizeDouble(double value, int digits) const;  // convert/normalizedouble

  // ---- math (math/)
  double MathAbs(double value) const;
  double MathMax(double value1, double value2) const { return value1 > value2 ? value1 : value2; }
  double MathMin(double value1, double value2) const { return value1 < value2 ? value1 : value2; }
  double MathRound(double value) const;
  double MathFloor(double value) const;
  double MathCeil(double value) const;

  // ---- arrays (array/)
  template <typename T, int C>
  int ArraySize(const Array<T, C>& array) const {  // array/arraysize
    return array.Size();
  }
  template <typename T, int C>
  int ArrayRange(const Array<T, C>& array, int rank_index) const {  // array/arrayrange
    return rank_index == 0 ? array.Range() : (rank_index == 1 && C > 0 ? C : 0);
  }
  template <typename T, int C>
  int ArrayResize(Array<T, C>& array, int new_size, int reserve_size = 0) {  // array/arrayresize
    return array.Resize(new_size, reserve_size);
  }
  template <typename T, int C, typename V,
            typename = std::enable_if_t<std::is_arithmetic_v<T> && std::is_arithmetic_v<V>>>
  int ArrayInitialize(Array<T, C>& array, V value) {  // array/arrayinitialize
    array.Fill(static_cast<T>(value));
    return array.Size();
  }
  template <typename T, int C>
  bool ArraySetAsSeries(const Array<T, C>& array, bool flag) {  // array/arraysetasseries
    return array.SetSeries(flag);
  }
  template <typename T, int C>
  bool ArrayGetAsSeries(const Array<T, C>& array) const {  // array/arraygetasseries
    return array.Series();
  }

  // ---- trade functions (trading/): the account's trade server model
  int OrderSend(String symbol, int cmd, double volume, double price, int slippage, double stoploss,
                double takeprofit, String comment = nullptr, int magic = 0,
                Language::datetime expiration = 0,
                Language::color arrow_color = Language::clrNONE);  // trading/ordersend
  bool OrderModify(int ticket, double price, double stoploss, double takeprofit,
                   Language::datetime expiration,
                   Language::color arrow_color = Language::clrNONE);  // trading/ordermodify
  bool OrderDelete(int ticket,
                   Language::color arrow_color = Language::clrNONE);  // trading/orderdelete
  bool OrderClose(int ticket, double lots, double price, int slippage,
                  Language::color arrow_color = Language::clrNONE);           // trading/orderclose
  bool OrderSelect(int index, int select, int pool = Language::MODE_TRADES);  // trading/orderselect
  int OrdersTotal();                                                          // trading/orderstotal
  int OrderTicket() const;                                                    // trading/orderticket
  int OrderType() const;                                                      // trading/ordertype
  double OrderLots() const;                                                   // trading/orderlots
  double OrderOpenPrice() const;              // trading/orderopenprice
  Language::datetime OrderOpenTime() const;   // trading/orderopentime
  double OrderStopLoss() const;               // trading/orderstoploss
  double OrderTakeProfit() const;             // trading/ordertakeprofit
  double OrderClosePrice() const;             // trading/ordercloseprice
  Language::datetime OrderCloseTime() const;  // trading/orderclosetime
  String OrderSymbol() const;                 // trading/ordersymbol
  int OrderMagicNumber() const;               // trading/ordermagicnumber
  String OrderComment() const;                // trading/ordercomment

  // ---- events (eventfunctions/)
  bool EventSetTimer(int seconds);  // eventfunctions/eventsettimer
  void EventKillTimer();            // eventfunctions/eventkilltimer

  // ---- global variables of the terminal (globals/)
  bool GlobalVariableCheck(String name);                            // globals/globalvariablecheck
  bool GlobalVariableTemp(String name);                             // globals/globalvariabletemp
  Language::datetime GlobalVariableSet(String name, double value);  // globals/globalvariableset
  double GlobalVariableGet(String name);                            // globals/globalvariableget
  bool GlobalVariableDel(String name);                              // globals/globalvariabledel

  // ---- chart operations (chart_operations/)
  Language::Long ChartID() const;                           // chart_operations/chartid
  Language::Long ChartFirst() const;                        // chart_operations/chartfirst
  Language::Long ChartNext(Language::Long chart_id) const;  // chart_operations/chartnext
  String ChartSymbol(Language::Long chart_id = 0) const;    // chart_operations/chartsymbol
  int ChartPeriod(Language::Long chart_id = 0) const;       // chart_operations/chartperiod
  Language::Long ChartGetInteger(Language::Long chart_id,
                                 Language::ENUM_CHART_PROPERTY_INTEGER prop_id,
                                 int sub_window = 0) const;  // chart_operations/chartgetinteger

  // ---- custom indicators (customind/)
  void IndicatorShortName(String name);  // customind/indicatorshortname
  void IndicatorDigits(int digits);      // customind/indicatordigits
  bool IndicatorBuffers(int count);      // customind/indicatorbuffers
  bool SetIndexBuffer(int index, Array<double>& buffer,
                      Language::ENUM_INDEXBUFFER_TYPE data_type =
                          Language::INDICATOR_DATA);  // customind/setindexbuffer
  void SetIndexStyle(int index, int type, int style = Language::EMPTY, int width = Language::EMPTY,
                     Language::color clr = Language::clrNONE);  // customind/setindexstyle
  void SetIndexLabel(int index, String text);                   // customind/setindexlabel
  void SetIndexEmptyValue(int index, double value);             // customind/setindexemptyvalue
  void SetIndexArrow(int index, int code);                      // customind/setindexarrow
  void SetIndexDrawBegin(int index, int begin);                 // customind/setindexdrawbegin

 private:
  friend class Chart;
  void Journal(int kind, std::string text);
  void SetComment(std::string text);
  void SetError(int code) { m_lastError = code; }
  bool OwnSymbol(const String& symbol) const;
  bool OwnSeries(const String& symbol, int timeframe);

  Chart* m_chart;
  ProgramInfo m_info;
  std::map<std::string, std::string> m_inputs;
  std::set<std::string> m_declaredInputs;
  double m_ask = 0.0;
  double m_bid = 0.0;
  int m_digits = 0;
  double m_point = 0.0;
  int m_lastError = 0;
  int m_uninitReason = 0;
  struct Selected;
  std::unique_ptr<Selected> m_selected;
};

// A call of an imported function: the terminal checks that DLL calls are allowed and finds the
// export; the argument list is checked against the export's own declaration when the program is
// compiled; the call passes the arguments as the terminal does (an array as the address of its
// first element in memory).
template <typename Declared, typename Export, typename... Args>
typename Abi::Function<Declared*>::Result CallImport(Program& program, ImportSlot& slot,
                                                     Args&... args) {
  using Info = Abi::Function<Declared*>;
  using Result = typename Info::Result;
  using ExportParams = typename Abi::Function<Export>::Params;
  static_assert(std::tuple_size_v<typename Info::Params> == std::tuple_size_v<ExportParams>,
                "an #import declaration has another number of parameters than the library's "
                "export");
  static_assert(std::is_same_v<Result, typename Abi::Function<Export>::Result>,
                "an #import declaration's result is not the library's export's");
  static_assert(Abi::CheckAll<Declared*, Export>(std::index_sequence_for<Args...>{}),
                "an #import parameter does not match");
  const Export function = reinterpret_cast<Export>(program.ResolveImport(slot));
  const bool timing = program.TimingImports();
  const auto start =
      timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  double observed = 0.0;
  if constexpr (std::is_void_v<Result>) {
    Abi::Invoke<Export, ExportParams>(function, std::index_sequence_for<Args...>{}, args...);
  } else {
    const Result result =
        Abi::Invoke<Export, ExportParams>(function, std::index_sequence_for<Args...>{}, args...);
    observed = static_cast<double>(result);
    if (timing) program.AddImportTime(std::chrono::steady_clock::now() - start);
    if (program.ObservingImports()) {
      program.ObserveImport(slot, observed, {Abi::Observe(args)...});
    }
    return result;
  }
  if (timing) program.AddImportTime(std::chrono::steady_clock::now() - start);
  if (program.ObservingImports()) program.ObserveImport(slot, observed, {Abi::Observe(args)...});
}

}  // namespace Mql4
