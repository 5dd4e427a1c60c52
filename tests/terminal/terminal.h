// A model of the MetaTrader 4 client terminal for the translated MQL4 programs (mql4cpp): charts
// that tick, get new bars, are capped by "Max bars in chart", load older history under the chart,
// reconnect and change symbol and timeframe; the programs attached to them, run on each event as
// the reference describes (runtime/event_fire, basis/function/events); the symbols' quotes and
// trading rules; the account's trade server (tests/trade_server); the journal of Print and Alert
// and the chart's Comment.
//
// Our reading of the reference, not the terminal:
// - Indicator buffers are indexed as timeseries (index 0 the newest bar), as the reference's
//   indicator examples use them (customind/indicatorcounted); the arrays OnCalculate receives
//   are timeseries too. A new bar adds an element holding the buffer's empty value; a bar that
//   leaves a capped chart takes its element with it. When the history changes otherwise (older
//   bars loaded, a reconnect that downloads bars, another symbol or timeframe) every buffer is
//   allocated anew, filled with its empty value, and OnCalculate gets prev_calculated 0
//   (customind/setindexemptyvalue, array/arrayinitialize's note, basis/function/events).
// - On a capped chart that is full, a new bar pushes the oldest out: the count stays.
// - A change of symbol or timeframe: the expert advisor gets OnDeinit(REASON_CHARTCHANGE) and
//   OnInit() and keeps its global variables; an indicator gets OnDeinit(REASON_REMOVE) and is
//   loaded anew (constants/namedconstants/uninit: indicators get codes 1 and 2 only).
// - OnInit that returns non-zero: OnDeinit(REASON_INITFAILED), and the program gets no further
//   event. A critical runtime error stops the program (runtime/errors).
// - One expert advisor per chart; events run one after the other, indicators first.
// - Timers fire on the ticks whose time reaches them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "terminal/program.h"
#include "trade_server/server.h"

namespace Mql4 {

struct TerminalOptions {
  int maxBarsInChart = 100000;   // Tools > Options > Charts, "Max bars in chart"
  bool dllsAllowed = true;       // "Allow DLL imports"
  bool tradeAllowed = true;      // "Allow live trading" and the AutoTrading button
  bool tester = false;           // the programs run in the strategy tester
  std::int64_t localOffset = 0;  // TimeLocal() - TimeCurrent(), seconds
};

// A symbol: its name, its rules as MarketInfo gives them, its quote, and the trade server of the
// account for it (none: trade functions fail with ERR_TRADE_NOT_ALLOWED).
struct SymbolSpec {
  std::string name = "EURUSD";
  TradeServer::Rules rules;
  TradeServer::Server* server = nullptr;
};

// A line of the terminal's journal.
struct Message {
  enum Kind { kPrint, kAlert, kError } kind;
  std::string program;
  std::string text;
  long long tick;  // the chart's tick count when it was written
};

// A library call seen by the observer.
struct ImportCall {
  const Program* program;
  std::string name;
  double result;
  std::vector<ImportValue> args;
};

class Terminal;

class Chart {
 public:
  Chart(Terminal& terminal, long long id, SymbolSpec symbol, int period,
        std::vector<MqlRates> bars);
  ~Chart();

  long long Id() const { return m_id; }
  const SymbolSpec& Symbol() const { return m_symbol; }
  int Period() const { return m_period; }
  bool Offline() const { return m_offline; }
  void SetOffline(bool offline) { m_offline = offline; }
  Terminal& GetTerminal() const { return m_terminal; }
  // The bars, oldest first.
  const std::vector<MqlRates>& Bars() const { return m_bars; }
  long long Ticks() const { return m_ticks; }
  const std::string& CommentText() const { return m_comment; }
  double QuoteBid() const { return m_bid; }
  double QuoteAsk() const { return m_ask; }
  std::int64_t Time() const { return m_time; }

  // Loads a program: OnInit, and an indicator's first OnCalculate. Returns it (the chart owns
  // it); inputs it does not declare are an error (std::invalid_argument).
  Program& Attach(Factory factory, const std::map<std::string, std::string>& inputs = {});
  // Removes a program: OnDeinit(reason).
  void Detach(Program& program, int reason = Language::REASON_REMOVE);
  // True while the program gets events (its OnInit succeeded and no critical error stopped it).
  bool Running(const Program& program) const;

  // A tick at server time `time`: the forming bar as it stands after it (a later time than the
  // newest bar's opens a new bar), the spread in points. Runs the indicators' OnCalculate, then
  // the expert's OnTick.
  void Tick(std::int64_t time, const MqlRates& forming, int spreadPoints);
  // Older bars loaded under the chart (up to "Max bars in chart"); seen on the next tick.
  void LoadOlder(const std::vector<MqlRates>& older);
  // After a lost connection: the server's bars from the first one the chart misses or holds
  // otherwise; seen on the next tick.
  void Reconnect(const std::vector<MqlRates>& serverBars);
  // Another timeframe or symbol, with its bars: OnDeinit and OnInit as above, then the
  // indicators' OnCalculate.
  void ChangeTimeframe(int period, std::vector<MqlRates> bars);
  void ChangeSymbol(SymbolSpec symbol, std::vector<MqlRates> bars);

  // The programs loaded, in the order of their attach (an indicator loaded anew keeps its place).
  Program& Loaded(std::size_t index) const;
  // An indicator's buffer `index` as bound by SetIndexBuffer (nullptr when not bound).
  const Array<double>* Buffer(const Program& indicator, int index) const;
  // The prev_calculated of the indicator's last OnCalculate.
  int LastPrevCalculated(const Program& indicator) const;

 private:
  friend class Program;
  struct Attached;
  struct IndicatorBuffer {
    Array<double>* array = nullptr;
    double emptyValue = Language::EMPTY_VALUE;
  };

  Attached* Find(const Program& program) const;
  void Run(Attached& attached, const std::function<void()>& event);
  void Calculate(Attached& attached);
  void Init(Attached& attached);
  void Deinit(Attached& attached, int reason);
  void RebuildSeries();
  void HistoryChanged();
  void Quote(std::int64_t time, double bid, double ask);
  void FireTimers();

  Terminal& m_terminal;
  long long m_id;
  SymbolSpec m_symbol;
  int m_period;
  bool m_offline = false;
  std::vector<MqlRates> m_bars;
  long long m_ticks = 0;
  long long m_historyVersion = 0;
  std::string m_comment;
  double m_bid = 0.0;
  double m_ask = 0.0;
  std::int64_t m_time = 0;
  // The arrays of OnCalculate, timeseries.
  Array<Language::datetime> m_timeSeries;
  Array<double> m_open, m_high, m_low, m_close;
  Array<Language::Long> m_tickVolume, m_volume;
  Array<int> m_spread;
  std::vector<std::unique_ptr<Attached>> m_programs;
};

class Terminal {
 public:
  explicit Terminal(TerminalOptions options = {});
  ~Terminal();

  const TerminalOptions& Options() const { return m_options; }
  TerminalOptions& MutableOptions() { return m_options; }
  Chart& OpenChart(SymbolSpec symbol, int period, std::vector<MqlRates> bars);
  const std::vector<std::unique_ptr<Chart>>& Charts() const { return m_charts; }

  const std::vector<Message>& Journal() const { return m_journal; }
  void ClearJournal() { m_journal.clear(); }
  void Write(Message message) { m_journal.push_back(std::move(message)); }

  std::map<std::string, double>& GlobalVariables() { return m_globals; }

  // Library calls: an observer of every call, and the time spent in them.
  void ObserveImports(std::function<void(const ImportCall&)> observer) {
    m_observer = std::move(observer);
  }
  const std::function<void(const ImportCall&)>& ImportObserver() const { return m_observer; }
  void TimeImports(bool on) { m_timeImports = on; }
  bool TimingImports() const { return m_timeImports; }
  std::chrono::nanoseconds& ImportTime() { return m_importTime; }
  long long ImportCalls() const { return m_importCalls; }
  void CountImport() { ++m_importCalls; }

 private:
  TerminalOptions m_options;
  std::vector<std::unique_ptr<Chart>> m_charts;
  std::vector<Message> m_journal;
  std::map<std::string, double> m_globals;
  std::function<void(const ImportCall&)> m_observer;
  bool m_timeImports = false;
  std::chrono::nanoseconds m_importTime{0};
  long long m_importCalls = 0;
  long long m_nextChartId = 131000000000000000LL;
};

}  // namespace Mql4
