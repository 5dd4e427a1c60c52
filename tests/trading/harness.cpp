#include "harness.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "caller_settings.h"
#include "engine/layout.h"
#include "engine/level_table.h"

namespace TradingTest {

using namespace Trading;

std::vector<SymbolKind> Kinds() {
  std::vector<SymbolKind> kinds;
  SymbolKind fx;
  fx.name = "fx5";
  kinds.push_back(fx);

  SymbolKind jpy = fx;
  jpy.name = "jpy3";
  jpy.rules.digits = 3;
  jpy.rules.point = 0.001;
  jpy.rules.tickSize = 0.001;
  jpy.rules.stopLevel = 20;
  jpy.rules.freezeLevel = 10;
  jpy.startPrice = 140.0;
  jpy.spreadMin = 12;
  jpy.spreadMax = 20;
  kinds.push_back(jpy);

  // An index CFD quoted in hundredths that moves in quarters; lots in tenths.
  SymbolKind cfd = fx;
  cfd.name = "cfd025";
  cfd.rules.digits = 2;
  cfd.rules.point = 0.01;
  cfd.rules.tickSize = 0.25;
  cfd.rules.stopLevel = 100;
  cfd.rules.freezeLevel = 25;
  cfd.rules.minLot = 0.1;
  cfd.rules.maxLot = 50.0;
  cfd.rules.lotStep = 0.1;
  cfd.startPrice = 4500.0;
  cfd.barRangePoints = 1500.0;
  cfd.spreadMin = 50;
  cfd.spreadMax = 100;
  cfd.lots = 0.15;  // not a multiple of the lot step: the planner sends 0.1
  cfd.distanceScale = 100;
  kinds.push_back(cfd);

  SymbolKind ecn = fx;
  ecn.name = "ecn";
  ecn.rules.marketExecution = true;
  ecn.rules.floatingStopLevel = true;
  ecn.rules.freezeLevel = 0;
  ecn.spreadMin = 1;
  ecn.spreadMax = 8;
  kinds.push_back(ecn);

  SymbolKind fifo = fx;
  fifo.name = "fifo";
  fifo.rules.hedging = false;
  fifo.rules.fifo = true;
  kinds.push_back(fifo);
  return kinds;
}

SymbolKind KindNamed(const std::string& name) {
  for (const SymbolKind& k : Kinds()) {
    if (k.name == name) return k;
  }
  return {};
}

std::array<double, PolicyField::kSize> DefaultPolicy(const SymbolKind& kind) {
  std::array<double, PolicyField::kSize> p{};
  const double unit = kind.distanceScale / 10.0;  // the defaults are in points of a 5-digit quote
  p[PolicyField::kLots] = kind.lots;
  p[PolicyField::kMaxPositions] = Defaults::kMaxPositions;
  p[PolicyField::kMaxPending] = Defaults::kMaxPending;
  p[PolicyField::kStopPoints] = Defaults::kStopPoints * unit;
  p[PolicyField::kModifyPoints] = Defaults::kModifyPoints * unit;
  p[PolicyField::kKeepWithoutPrice] = Defaults::kKeepWithoutPrice;
  p[PolicyField::kSlippagePoints] = Defaults::kSlippagePoints * unit;
  p[PolicyField::kFloatingStopSpreads] = Defaults::kFloatingStopSpreads;
  p[PolicyField::kRetrySeconds] = Defaults::kRetrySeconds;
  p[PolicyField::kRetryMaxSeconds] = Defaults::kRetryMaxSeconds;
  return p;
}

void Figures::Add(const Figures& o) {
  histories += o.histories;
  ticks += o.ticks;
  bars += o.bars;
  requests += o.requests;
  for (const auto& [code, n] : o.rejects) rejects[code] += n;
  invalidRejects += o.invalidRejects;
  fills += o.fills;
  maxPositionsPerSide = std::max(maxPositionsPerSide, o.maxPositionsPerSide);
  maxPendingPerSide = std::max(maxPendingPerSide, o.maxPendingPerSide);
  barsWithoutStop += o.barsWithoutStop;
  positionsFilledWithoutStop += o.positionsFilledWithoutStop;
  stopsAgainst += o.stopsAgainst;
  smallModifications += o.smallModifications;
  requestsAfterPermanent += o.requestsAfterPermanent;
  stalePending += o.stalePending;
  bothSidesWithoutHedging += o.bothSidesWithoutHedging;
  permanentErrors += o.permanentErrors;
}

std::string Figures::Describe() const {
  std::ostringstream out;
  out << histories << " histories, " << bars << " bars, " << ticks << " ticks, " << requests
      << " requests, rejects:";
  if (rejects.empty()) out << " none";
  for (const auto& [code, n] : rejects) out << ' ' << code << " x" << n;
  out << " (" << invalidRejects << " invalid); " << fills << " fills; per side at most "
      << maxPositionsPerSide << " positions and " << maxPendingPerSide
      << " pending orders; bars with a position without a stop loss " << barsWithoutStop
      << "; positions without a stop loss on their first tick " << positionsFilledWithoutStop
      << "; stops moved against the position " << stopsAgainst
      << "; modifications below the threshold " << smallModifications
      << "; requests after a permanent error " << requestsAfterPermanent
      << "; ticks ending with a stale pending order " << stalePending
      << "; ticks with both sides on an account without hedging " << bothSidesWithoutHedging;
  return out.str();
}

EngineLevels::EngineLevels(const SymbolKind& kind) : m_kind(kind) {
  using namespace Engine;
  // The sample expert advisor's settings (VrSampleSettings).
  TestData::CallerSettings s = TestData::AllOff();
  s.lines[0] = {20, Method::kExponential, Price::kClose, 25, 25};
  s.lines[1] = {50, Method::kSimple, Price::kTypical, 25, 25};
  s.rsi[0] = {14, Price::kClose, 30};
  s.rsi[1] = {14, Price::kClose, 30};
  s.limitLowBars = s.limitHighBars = s.breakoutBars = 24;
  s.buyEntryPoints = s.sellEntryPoints = 5;
  s.exitMinPoints = 10;
  s.exitMaxPoints = 60;
  s.exitMethod = 3;
  s.methodBars = 24;
  s.methodPercent = 50;
  s.distanceScale = kind.distanceScale;
  s.pointSize = kind.rules.point;
  TestData::Apply(s, m_storage.Blocks());
}

void EngineLevels::Tick(bool newBar, std::int32_t time, double price) {
  if (newBar || m_rates.empty()) {
    m_rates.push_back(RateInfo{time, price, price, price, price, 1.0});
  }
  // The record is packed: its fields are read by value, never bound to a reference.
  RateInfo& bar = m_rates.back();
  const double low = bar.low;
  const double high = bar.high;
  bar.low = std::min(low, price);
  bar.high = std::max(high, price);
  bar.close = price;
  Engine::CallerBlocks& b = m_storage.Blocks();
  b.SymbolReal(0, Engine::SymbolReals::kCurrentPrice) = price;
  b.SymbolTime(0, Engine::SymbolTimes::kRegimeClock) = time;
  b.SymbolTime(0, Engine::SymbolTimes::kSymbolClock) = time;
}

Levels EngineLevels::Get() {
  Levels levels;
  levels.pending = [this](double, double, int spreadPoints) {
    Engine::CallerBlocks& b = m_storage.Blocks();
    b.SymbolInt(0, Engine::SymbolInts::kSpreadPoints) = spreadPoints;
    const int count = static_cast<int>(m_rates.size());
    Engine::Invoke(b, Engine::Mode::kUpdate, m_rates.data(), count);
    const double buy = Engine::Invoke(b, Engine::Mode::kPendingPrice, m_rates.data(), count,
                                      {0, Engine::OrderType::kBuy, 0});
    const double sell = Engine::Invoke(b, Engine::Mode::kPendingPrice, m_rates.data(), count,
                                       {0, Engine::OrderType::kSell, 0});
    return std::make_pair(buy, sell);
  };
  levels.exit = [this](const TradeServer::Order& order, double) {
    Engine::CallerBlocks& b = m_storage.Blocks();
    const int side = order.type == TradeServer::Op::kBuy ? 0 : 1;
    b.OrderInt(0, Engine::OrderInts::kOrderSide) = side;
    b.OrderReal(0, Engine::OrderReals::kOpenPrice) = order.openPrice;
    b.OrderTime(0, Engine::OrderTimes::kOpenTime) = static_cast<int>(order.openTime);
    return Engine::Invoke(b, Engine::Mode::kExitLevel, m_rates.data(),
                          static_cast<int>(m_rates.size()), {0, side, 0});
  };
  return levels;
}

Session::Session(const SymbolKind& kind, const std::array<double, PolicyField::kSize>& policy,
                 Planner& planner, const RunOptions& options)
    : m_kind(kind),
      m_policy(policy),
      m_planner(planner),
      m_options(options),
      m_server(kind.rules, options.behaviour),
      m_random(options.seed * 7919u + 17u) {
  m_request[RequestField::kResult] = ResultCode::kNotSent;
}

Session::~Session() = default;

Figures Session::RandomHistory() {
  EngineLevels engine(m_kind);
  const Levels levels = engine.Get();
  const double point = m_kind.rules.point;
  const double tick = m_kind.rules.tickSize;
  std::normal_distribution<double> step(
      0.0, m_kind.barRangePoints * point / std::sqrt(static_cast<double>(m_options.ticksPerBar)));
  std::uniform_int_distribution<int> spread(m_kind.spreadMin, m_kind.spreadMax);
  double mid = m_kind.startPrice;
  const std::int64_t start = 1640995200;  // 2022-01-01
  for (int bar = 0; bar < m_options.bars; ++bar) {
    for (int t = 0; t < m_options.ticksPerBar; ++t) {
      mid = std::max(mid + step(m_random), m_kind.startPrice * 0.6);
      mid = std::min(mid, m_kind.startPrice * 1.6);
      const double bid = std::round(mid / tick) * tick;
      const double spreadPrice = std::ceil(spread(m_random) * point / tick - 1e-9) * tick;
      const std::int64_t time = start + bar * 3600 + t * (3600 / m_options.ticksPerBar);
      engine.Tick(t == 0, static_cast<std::int32_t>(time), bid);
      Tick(bid, bid + spreadPrice, time, levels);
    }
  }
  m_figures.histories = 1;
  return m_figures;
}

void Session::Tick(double bid, double ask, std::int64_t time, const Levels& levels) {
  const double scale = std::pow(10.0, m_kind.rules.digits);
  bid = std::round(bid * scale) / scale;
  ask = std::round(ask * scale) / scale;
  m_server.Quote(bid, ask, time);
  ++m_figures.ticks;
  const std::int64_t bar = time / 3600;
  if (bar != m_bar) {
    if (m_barWithoutStop) ++m_figures.barsWithoutStop;
    m_barWithoutStop = false;
    m_bar = bar;
    ++m_figures.bars;
  }
  const int spreadPoints = static_cast<int>(std::lround((ask - bid) / m_kind.rules.point));
  const auto answers = levels.pending(bid, ask, spreadPoints);
  m_buyAnswer = answers.first;
  m_sellAnswer = answers.second;
  std::map<int, double> exits;
  for (const TradeServer::Order& o : m_server.Open()) {
    if (o.type == TradeServer::Op::kBuy || o.type == TradeServer::Op::kSell) {
      exits[o.ticket] = levels.exit(o, bid);
      m_lastStop.emplace(o.ticket, o.stopLoss);
      // A position's first tick: it must carry its stop loss already.
      if (!m_seen[o.ticket]) {
        m_seen[o.ticket] = true;
        if (o.stopLoss == 0.0) ++m_figures.positionsFilledWithoutStop;
      }
    }
  }
  Plan(levels, exits);
  Check(m_buyAnswer, m_sellAnswer);
}

void Session::Plan(const Levels&, const std::map<int, double>& exits) {
  const TradeServer::Rules& r = m_kind.rules;
  std::uniform_int_distribution<int> jitter(-3, 3);
  for (int call = 0; call < Limits::kRequestsPerTick; ++call) {
    if (call > 0) {
      // The market moves while the requests of a tick go out: RefreshRates gives a new quote.
      double move = m_options.stepBetweenRequests;
      double widen = 0.0;
      if (m_options.quoteMovesBetweenRequests) {
        move += jitter(m_random) * r.tickSize;
        widen = std::max(0, jitter(m_random)) * r.tickSize;
      }
      const double scale = std::pow(10.0, r.digits);
      m_server.Quote(std::round((m_server.Bid() + move) * scale) / scale,
                     std::round((m_server.Ask() + move + widen) * scale) / scale, m_server.Time());
    }
    // The own orders, newest first, as a loop from OrdersTotal() - 1 down gathers them.
    std::vector<TradeServer::Order> open = m_server.Open();
    std::reverse(open.begin(), open.end());
    std::vector<double> rows;
    for (const TradeServer::Order& o : open) {
      if (o.magic != m_options.magic) continue;
      const auto exit = exits.find(o.ticket);
      const double row[OrderField::kSize] = {static_cast<double>(o.ticket),
                                             static_cast<double>(o.type),
                                             o.lots,
                                             o.openPrice,
                                             o.stopLoss,
                                             o.takeProfit,
                                             static_cast<double>(o.openTime),
                                             exit != exits.end() ? exit->second : 0.0};
      rows.insert(rows.end(), row, row + OrderField::kSize);
    }
    double market[MarketField::kSize] = {};
    market[MarketField::kBid] = m_server.Bid();
    market[MarketField::kAsk] = m_server.Ask();
    market[MarketField::kTime] = static_cast<double>(m_server.Time());
    market[MarketField::kDigits] = r.digits;
    market[MarketField::kPoint] = r.point;
    market[MarketField::kTickSize] = r.tickSize;
    market[MarketField::kStopLevel] = m_server.ReportedStopLevel();
    market[MarketField::kFreezeLevel] = r.freezeLevel;
    market[MarketField::kMinLot] = r.minLot;
    market[MarketField::kMaxLot] = r.maxLot;
    market[MarketField::kLotStep] = r.lotStep;
    market[MarketField::kHedging] = r.hedging ? 1.0 : 0.0;
    market[MarketField::kFifo] = r.fifo ? 1.0 : 0.0;
    market[MarketField::kMarketExecution] = r.marketExecution ? 1.0 : 0.0;
    market[MarketField::kTradeAllowed] = 1.0;
    market[MarketField::kBuyPrice] = m_buyAnswer;
    market[MarketField::kSellPrice] = m_sellAnswer;
    const int count = static_cast<int>(rows.size() / OrderField::kSize);
    const int kind = m_planner.Plan(rows.data(), count, market, m_policy.data(), m_state.data(),
                                    m_request.data());
    if (kind <= RequestKind::kNone) break;
    Execute(m_request.data());
  }
}

void Session::Execute(double* request) {
  const TradeServer::Rules& r = m_kind.rules;
  if (m_permanentSeen) ++m_figures.requestsAfterPermanent;
  ++m_figures.requests;
  const int kind = static_cast<int>(request[RequestField::kKind]);
  const int ticket = static_cast<int>(request[RequestField::kTicket]);
  const double price = request[RequestField::kPrice];
  const double sl = request[RequestField::kStopLoss];
  const double tp = request[RequestField::kTakeProfit];
  const TradeServer::Order* before = m_server.Find(ticket);
  const TradeServer::Order old = before != nullptr ? *before : TradeServer::Order{};
  bool ok = false;
  switch (kind) {
    case RequestKind::kSend:
      ok = m_server.Send(
               static_cast<int>(request[RequestField::kType]), request[RequestField::kLots], price,
               static_cast<int>(request[RequestField::kSlippage]), sl, tp, m_options.magic) > 0;
      break;
    case RequestKind::kModify:
      ok = m_server.Modify(ticket, price, sl, tp);
      break;
    case RequestKind::kDelete:
      ok = m_server.Delete(ticket);
      break;
    case RequestKind::kClose:
      ok = m_server.Close(ticket, request[RequestField::kLots], price,
                          static_cast<int>(request[RequestField::kSlippage]));
      break;
    default:
      break;
  }
  const int code = ok ? 0 : m_server.LastError();
  request[RequestField::kResult] = code;
  if (!ok) {
    ++m_figures.rejects[code];
    const int errorClass = ClassOf(code);
    if (errorClass == ErrorClass::kInvalid) ++m_figures.invalidRejects;
    if (errorClass == ErrorClass::kPermanent) {
      ++m_figures.permanentErrors;
      m_permanentSeen = true;
    }
    return;
  }
  if (kind != RequestKind::kModify) return;
  // A modification moves each changed price by the threshold at least (or sets a missing stop).
  const double threshold =
      std::max(m_policy[PolicyField::kModifyPoints] * r.point, r.tickSize) - 1e-6 * r.tickSize;
  const auto small = [&](double from, double to) {
    return from != to && from != 0.0 && std::fabs(to - from) < threshold;
  };
  const bool position = old.type == TradeServer::Op::kBuy || old.type == TradeServer::Op::kSell;
  if ((!position && small(old.openPrice, price)) || (position && small(old.stopLoss, sl)) ||
      (position && small(old.takeProfit, tp))) {
    ++m_figures.smallModifications;
  }
}

void Session::Check(double buyAnswer, double sellAnswer) {
  const TradeServer::Rules& r = m_kind.rules;
  int positions[2] = {0, 0};
  int pending[2] = {0, 0};
  int orders[2] = {0, 0};
  const bool backOff =
      m_state[StateField::kRetryAt] > m_server.Time() || m_state[StateField::kHalt] != Halt::kNone;
  for (const TradeServer::Order& o : m_server.Open()) {
    if (o.magic != m_options.magic) continue;
    const bool buy = o.type == TradeServer::Op::kBuy || o.type == TradeServer::Op::kBuyLimit ||
                     o.type == TradeServer::Op::kBuyStop;
    const int side = buy ? 0 : 1;
    ++orders[side];
    if (o.type == TradeServer::Op::kBuy || o.type == TradeServer::Op::kSell) {
      ++positions[side];
      if (o.stopLoss == 0.0) m_barWithoutStop = true;
      const auto last = m_lastStop.find(o.ticket);
      if (last != m_lastStop.end() && last->second != 0.0 &&
          (o.stopLoss == 0.0 || (buy ? o.stopLoss < last->second : o.stopLoss > last->second))) {
        ++m_figures.stopsAgainst;
      }
      m_lastStop[o.ticket] = o.stopLoss;
      continue;
    }
    ++pending[side];
    // A pending order whose side has no price now (none, or on the wrong side of the market) is
    // gone by the end of the tick, unless it is frozen or requests wait for a back-off.
    const double answer = buy ? buyAnswer : sellAnswer;
    const bool backed = Engine::IsPrice(answer, m_server.Bid()) &&
                        (buy ? answer < m_server.Ask() : answer > m_server.Bid());
    const double fromMarket = buy ? m_server.Ask() - o.openPrice : o.openPrice - m_server.Bid();
    const bool frozen = fromMarket <= r.freezeLevel * r.point + 1e-9;
    if (!backed && !frozen && !backOff) ++m_figures.stalePending;
  }
  for (int side = 0; side < 2; ++side) {
    m_figures.maxPositionsPerSide = std::max(m_figures.maxPositionsPerSide, positions[side]);
    m_figures.maxPendingPerSide = std::max(m_figures.maxPendingPerSide, pending[side]);
  }
  if (!r.hedging && orders[0] > 0 && orders[1] > 0) ++m_figures.bothSidesWithoutHedging;
  m_figures.fills = m_server.fills;
}

}  // namespace TradingTest
