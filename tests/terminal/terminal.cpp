#include "terminal/terminal.h"

#include <algorithm>
#include <stdexcept>

namespace Mql4 {

using namespace Language;

struct Chart::Attached {
  std::unique_ptr<Program> program;
  Factory factory = nullptr;
  std::map<std::string, std::string> inputs;
  bool running = false;
  // Indicators: the buffers of #property indicator_buffers (or IndicatorBuffers), the last
  // OnCalculate's result and the history it saw.
  std::vector<IndicatorBuffer> buffers;
  int prevCalculated = 0;
  int lastPrevCalculated = 0;
  bool calculated = false;
  long long version = -1;
  datetime newest = 0;
  // Timer (EventSetTimer).
  int timerSeconds = 0;
  std::int64_t nextTimer = 0;
};

Chart::Chart(Terminal& terminal, long long id, SymbolSpec symbol, int period,
             std::vector<MqlRates> bars)
    : m_terminal(terminal),
      m_id(id),
      m_symbol(std::move(symbol)),
      m_period(period),
      m_bars(std::move(bars)) {
  const int cap = m_terminal.Options().maxBarsInChart;
  if (static_cast<int>(m_bars.size()) > cap) {
    m_bars.erase(m_bars.begin(), m_bars.end() - cap);
  }
  if (!m_bars.empty()) {
    const MqlRates& last = m_bars.back();
    Quote(last.time, last.close, last.close + last.spread * m_symbol.rules.point);
  }
  RebuildSeries();
}

Chart::~Chart() = default;

Chart::Attached* Chart::Find(const Program& program) const {
  for (const auto& a : m_programs) {
    if (a->program.get() == &program) return a.get();
  }
  return nullptr;
}

bool Chart::Running(const Program& program) const {
  const Attached* a = Find(program);
  return a != nullptr && a->running;
}

// Runs one event of a program; a critical runtime error stops it (runtime/errors).
void Chart::Run(Attached& attached, const std::function<void()>& event) {
  try {
    attached.program->Refresh();
    event();
  } catch (const CriticalError& e) {
    attached.running = false;
    m_terminal.Write(Message{Message::kError, attached.program->Info().name,
                             std::string("critical error: ") + e.what(), m_ticks});
  }
}

void Chart::Init(Attached& attached) {
  attached.running = true;
  attached.calculated = false;
  int result = 0;
  Run(attached, [&] { result = attached.program->OnInit(); });
  if (!attached.running) return;
  if (result != 0) {
    // OnInit's non-zero result: Deinit with REASON_INITFAILED, no other event
    // (basis/function/events).
    Deinit(attached, REASON_INITFAILED);
    attached.running = false;
  }
}

void Chart::Deinit(Attached& attached, int reason) {
  attached.program->m_uninitReason = reason;
  const bool was = attached.running;
  attached.running = true;
  Run(attached, [&] { attached.program->OnDeinit(reason); });
  attached.running = was && attached.running;
  attached.timerSeconds = 0;
}

Program& Chart::Attach(Factory factory, const std::map<std::string, std::string>& inputs) {
  auto attached = std::make_unique<Attached>();
  attached->factory = factory;
  attached->inputs = inputs;
  attached->program = factory(Setup{this, inputs});
  const std::vector<std::string> unknown = attached->program->UnknownInputs();
  if (!unknown.empty()) {
    throw std::invalid_argument(attached->program->Info().name + " has no input " +
                                unknown.front());
  }
  if (attached->program->Info().kind == ProgramKind::kExpert) {
    for (const auto& a : m_programs) {
      if (a->program->Info().kind == ProgramKind::kExpert) {
        throw std::logic_error("a chart runs one expert advisor");
      }
    }
  }
  if (attached->program->Info().kind == ProgramKind::kIndicator) {
    const std::string count = attached->program->Info().Property("indicator_buffers");
    attached->buffers.resize(count.empty() ? 0 : static_cast<std::size_t>(std::stoi(count)));
  }
  Attached& a = *attached;
  m_programs.push_back(std::move(attached));
  Init(a);
  if (a.running && a.program->Info().kind == ProgramKind::kIndicator) Calculate(a);
  return *a.program;
}

void Chart::Detach(Program& program, int reason) {
  Attached* a = Find(program);
  if (a == nullptr) return;
  if (a->running) Deinit(*a, reason);
  m_programs.erase(std::find_if(m_programs.begin(), m_programs.end(),
                                [&](const auto& p) { return p.get() == a; }));
}

// The arrays OnCalculate receives, timeseries.
void Chart::RebuildSeries() {
  auto fill = [&](auto& array, auto get) {
    auto& storage = array.Storage();
    storage.clear();
    for (const MqlRates& bar : m_bars) storage.push_back(get(bar));
    array.MakeBuffer();
    array.SetSeries(true);
  };
  fill(m_timeSeries, [](const MqlRates& b) { return b.time; });
  fill(m_open, [](const MqlRates& b) { return b.open; });
  fill(m_high, [](const MqlRates& b) { return b.high; });
  fill(m_low, [](const MqlRates& b) { return b.low; });
  fill(m_close, [](const MqlRates& b) { return b.close; });
  fill(m_tickVolume, [](const MqlRates& b) { return b.tick_volume; });
  fill(m_volume, [](const MqlRates& b) { return b.real_volume; });
  fill(m_spread, [](const MqlRates& b) { return b.spread; });
}

void Chart::HistoryChanged() {
  ++m_historyVersion;
  RebuildSeries();
}

void Chart::Quote(std::int64_t time, double bid, double ask) {
  m_bid = bid;
  m_ask = ask;
  m_time = time;
  if (m_symbol.server != nullptr) m_symbol.server->Quote(bid, ask, time);
}

// Before OnCalculate: the buffers follow the bars (a new bar adds an element with the empty
// value, a bar that left a capped chart takes its element); after any other change of the
// history they are allocated anew and prev_calculated is 0.
void Chart::Calculate(Attached& a) {
  const int total = static_cast<int>(m_bars.size());
  // Within one version of the history the chart only gains bars at its newest end and, when
  // capped, loses them at its oldest.
  const bool fresh = !a.calculated || a.version != m_historyVersion;
  const auto firstNew =
      std::upper_bound(m_bars.begin(), m_bars.end(), a.newest,
                       [](datetime time, const MqlRates& bar) { return time < bar.time; });
  const int appended = static_cast<int>(m_bars.end() - firstNew);
  for (IndicatorBuffer& b : a.buffers) {
    if (b.array == nullptr) continue;
    std::vector<double>& s = b.array->Storage();
    if (fresh) {
      s.assign(static_cast<std::size_t>(total), b.emptyValue);
      continue;
    }
    const int left =
        std::clamp(static_cast<int>(s.size()) + appended - total, 0, static_cast<int>(s.size()));
    s.erase(s.begin(), s.begin() + left);
    s.resize(static_cast<std::size_t>(total), b.emptyValue);
  }
  const int prev = fresh ? 0 : a.prevCalculated;
  a.lastPrevCalculated = prev;
  a.calculated = true;
  a.version = m_historyVersion;
  if (total > 0) a.newest = m_bars.back().time;
  int result = prev;
  Run(a, [&] {
    result = a.program->OnCalculate(total, prev, m_timeSeries, m_open, m_high, m_low, m_close,
                                    m_tickVolume, m_volume, m_spread);
  });
  a.prevCalculated = result;
}

void Chart::FireTimers() {
  for (auto& a : m_programs) {
    if (!a->running || a->timerSeconds <= 0 || m_time < a->nextTimer) continue;
    a->nextTimer = m_time + a->timerSeconds;
    Run(*a, [&] { a->program->OnTimer(); });
  }
}

void Chart::Tick(std::int64_t time, const MqlRates& forming, int spreadPoints) {
  if (!m_bars.empty() && forming.time < m_bars.back().time) {
    throw std::logic_error("a tick of a bar older than the chart's newest");
  }
  MqlRates bar = forming;
  bar.spread = spreadPoints;
  const int cap = m_terminal.Options().maxBarsInChart;
  if (!m_bars.empty() && forming.time == m_bars.back().time) {
    m_bars.back() = bar;
    m_timeSeries.Storage().back() = bar.time;
    m_open.Storage().back() = bar.open;
    m_high.Storage().back() = bar.high;
    m_low.Storage().back() = bar.low;
    m_close.Storage().back() = bar.close;
    m_tickVolume.Storage().back() = bar.tick_volume;
    m_volume.Storage().back() = bar.real_volume;
    m_spread.Storage().back() = bar.spread;
  } else {
    m_bars.push_back(bar);
    if (static_cast<int>(m_bars.size()) > cap) {
      m_bars.erase(m_bars.begin());
      RebuildSeries();
    } else {
      // Copies of the members: a packed MqlRates member cannot be bound to a reference.
      m_timeSeries.Storage().push_back(datetime{bar.time});
      m_open.Storage().push_back(double{bar.open});
      m_high.Storage().push_back(double{bar.high});
      m_low.Storage().push_back(double{bar.low});
      m_close.Storage().push_back(double{bar.close});
      m_tickVolume.Storage().push_back(Long{bar.tick_volume});
      m_volume.Storage().push_back(Long{bar.real_volume});
      m_spread.Storage().push_back(int{bar.spread});
    }
  }
  ++m_ticks;
  Quote(time, bar.close, bar.close + spreadPoints * m_symbol.rules.point);
  FireTimers();
  for (auto& a : m_programs) {
    if (a->running && a->program->Info().kind == ProgramKind::kIndicator) Calculate(*a);
  }
  for (auto& a : m_programs) {
    if (a->running && a->program->Info().kind == ProgramKind::kExpert) {
      Run(*a, [&] { a->program->OnTick(); });
    }
  }
}

void Chart::LoadOlder(const std::vector<MqlRates>& older) {
  const int cap = m_terminal.Options().maxBarsInChart;
  const int room = cap - static_cast<int>(m_bars.size());
  if (room <= 0 || older.empty()) return;
  std::vector<MqlRates> add;
  for (const MqlRates& bar : older) {
    if (m_bars.empty() || bar.time < m_bars.front().time) add.push_back(bar);
  }
  if (static_cast<int>(add.size()) > room) add.erase(add.begin(), add.end() - room);
  if (add.empty()) return;
  m_bars.insert(m_bars.begin(), add.begin(), add.end());
  HistoryChanged();
}

void Chart::Reconnect(const std::vector<MqlRates>& serverBars) {
  if (serverBars.empty()) return;
  const auto from = std::find_if(m_bars.begin(), m_bars.end(), [&](const MqlRates& b) {
    return b.time >= serverBars.front().time;
  });
  m_bars.erase(from, m_bars.end());
  m_bars.insert(m_bars.end(), serverBars.begin(), serverBars.end());
  const int cap = m_terminal.Options().maxBarsInChart;
  if (static_cast<int>(m_bars.size()) > cap) m_bars.erase(m_bars.begin(), m_bars.end() - cap);
  HistoryChanged();
}

void Chart::ChangeTimeframe(int period, std::vector<MqlRates> bars) {
  ChangeSymbol(m_symbol, std::move(bars));
  static_cast<void>(period);
}

void Chart::ChangeSymbol(SymbolSpec symbol, std::vector<MqlRates> bars) {
  // Deinit with the reasons of the reference, then the new chart, then Init.
  for (auto& a : m_programs) {
    if (!a->running) continue;
    const bool expert = a->program->Info().kind == ProgramKind::kExpert;
    Deinit(*a, expert ? REASON_CHARTCHANGE : REASON_REMOVE);
  }
  m_symbol = std::move(symbol);
  m_bars = std::move(bars);
  const int cap = m_terminal.Options().maxBarsInChart;
  if (static_cast<int>(m_bars.size()) > cap) m_bars.erase(m_bars.begin(), m_bars.end() - cap);
  if (!m_bars.empty()) {
    const MqlRates& last = m_bars.back();
    Quote(m_time, last.close, last.close + last.spread * m_symbol.rules.point);
  }
  HistoryChanged();
  for (auto& a : m_programs) {
    if (a->program->Info().kind == ProgramKind::kIndicator) {
      // An indicator is loaded anew: its globals start over.
      a->program = a->factory(Setup{this, a->inputs});
      for (IndicatorBuffer& b : a->buffers) b = IndicatorBuffer{};
    }
    Init(*a);
    if (a->running && a->program->Info().kind == ProgramKind::kIndicator) Calculate(*a);
  }
}

Program& Chart::Loaded(std::size_t index) const { return *m_programs.at(index)->program; }

const Array<double>* Chart::Buffer(const Program& indicator, int index) const {
  const Attached* a = Find(indicator);
  if (a == nullptr || index < 0 || index >= static_cast<int>(a->buffers.size())) return nullptr;
  return a->buffers[static_cast<std::size_t>(index)].array;
}

int Chart::LastPrevCalculated(const Program& indicator) const {
  const Attached* a = Find(indicator);
  return a ? a->lastPrevCalculated : -1;
}

Terminal::Terminal(TerminalOptions options) : m_options(options) {}
Terminal::~Terminal() = default;

Chart& Terminal::OpenChart(SymbolSpec symbol, int period, std::vector<MqlRates> bars) {
  m_charts.push_back(
      std::make_unique<Chart>(*this, m_nextChartId++, std::move(symbol), period, std::move(bars)));
  return *m_charts.back();
}

// ---- the built-in functions that act on the program's place on its chart

bool Program::EventSetTimer(int seconds) {
  Chart::Attached* a = m_chart->Find(*this);
  if (a == nullptr || seconds <= 0) return false;
  a->timerSeconds = seconds;
  a->nextTimer = m_chart->Time() + seconds;
  return true;
}

void Program::EventKillTimer() {
  Chart::Attached* a = m_chart->Find(*this);
  if (a != nullptr) a->timerSeconds = 0;
}

void Program::IndicatorShortName(String name) { static_cast<void>(name); }
void Program::IndicatorDigits(int digits) { static_cast<void>(digits); }

// customind/indicatorbuffers: more buffers than #property indicator_buffers, up to 512.
bool Program::IndicatorBuffers(int count) {
  Chart::Attached* a = m_chart->Find(*this);
  if (a == nullptr || m_info.kind != ProgramKind::kIndicator || count < 0 || count > 512) {
    return false;
  }
  if (count > static_cast<int>(a->buffers.size())) {
    a->buffers.resize(static_cast<std::size_t>(count));
  }
  return true;
}

// customind/setindexbuffer: the index must be below the buffers declared; the array becomes a
// buffer whose size the terminal keeps (ArrayResize fails on it), indexed as a timeseries.
bool Program::SetIndexBuffer(int index, Array<double>& buffer, ENUM_INDEXBUFFER_TYPE data_type) {
  static_cast<void>(data_type);
  Chart::Attached* a = m_chart->Find(*this);
  if (a == nullptr || m_info.kind != ProgramKind::kIndicator || index < 0 ||
      index >= static_cast<int>(a->buffers.size()) || buffer.Kind() == ArrayKind::kStatic) {
    m_lastError = ERR_INVALID_FUNCTION_PARAMVALUE;
    return false;
  }
  buffer.MakeBuffer();
  buffer.SetSeries(true);
  a->buffers[static_cast<std::size_t>(index)].array = &buffer;
  buffer.Storage().assign(m_chart->Bars().size(),
                          a->buffers[static_cast<std::size_t>(index)].emptyValue);
  a->calculated = false;
  return true;
}

void Program::SetIndexStyle(int index, int type, int style, int width, color clr) {
  static_cast<void>(index);
  static_cast<void>(type);
  static_cast<void>(style);
  static_cast<void>(width);
  static_cast<void>(clr);
}
void Program::SetIndexLabel(int index, String text) {
  static_cast<void>(index);
  static_cast<void>(text);
}
void Program::SetIndexEmptyValue(int index, double value) {
  Chart::Attached* a = m_chart->Find(*this);
  if (a == nullptr || index < 0 || index >= static_cast<int>(a->buffers.size())) return;
  a->buffers[static_cast<std::size_t>(index)].emptyValue = value;
}
void Program::SetIndexArrow(int index, int code) {
  static_cast<void>(index);
  static_cast<void>(code);
}
void Program::SetIndexDrawBegin(int index, int begin) {
  static_cast<void>(index);
  static_cast<void>(begin);
}

}  // namespace Mql4
