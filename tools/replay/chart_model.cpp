#include "chart_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "engine/layout.h"

namespace Replay {

using namespace Engine;

const std::vector<ChartSeries>& PriceSeries() {
  static const std::vector<ChartSeries> series = {
      {"candles", "candles (hollow: up)", "#2e8b57"},
      {"line0", "line 0", "#1f6fd1"},
      {"band0", "line 0 bands", "#1f6fd1"},
      {"line1", "line 1", "#e67e22"},
      {"band1", "line 1 bands", "#e67e22"},
      {"rsiLevels0", "RSI 0 price levels", "#8e44ad"},
      {"rsiLevels1", "RSI 1 price levels", "#b8860b"},
      {"limit", "limit levels", "#16a085"},
      {"breakout", "breakout channel", "#34495e"},
      {"buyPending", "buy pending price", "#0097a7"},
      {"sellPending", "sell pending price", "#d81b60"},
      {"exitBuy", "exit level of a buy", "#2e7d32"},
      {"exitSell", "exit level of a sell", "#c62828"},
      {"entryBuy", "buy order opens", "#2e7d32"},
      {"entrySell", "sell order opens", "#c62828"},
      {"exitWon", "order closes: won", "#27ae60"},
      {"exitLost", "order closes: lost", "#e74c3c"},
      {"buySignal", "buy signal", "#1e9e4a"},
      {"sellSignal", "sell signal", "#d62c1a"},
      {"clipped", "beyond the panel", "#555555"},
  };
  return series;
}

const std::vector<ChartSeries>& RsiSeries() {
  static const std::vector<ChartSeries> series = {
      {"rsi0", "RSI line 0", "#8e44ad"},
      {"rsi1", "RSI line 1", "#b8860b"},
      {"rsi0Thresholds", "RSI 0 thresholds", "#8e44ad"},
      {"rsi1Thresholds", "RSI 1 thresholds", "#b8860b"},
  };
  return series;
}

const ChartSeries& FindSeries(const std::string& key) {
  for (const auto* list : {&PriceSeries(), &RsiSeries()}) {
    for (const ChartSeries& s : *list) {
      if (key == s.key) return s;
    }
  }
  throw std::logic_error("no chart series '" + key + "'");
}

namespace {

std::string Str(int v) { return std::to_string(v); }

const char* MethodName(int code) {
  switch (code) {
    case Method::kSimple:
      return "simple";
    case Method::kExponential:
      return "exponential";
    case Method::kSmoothed:
      return "smoothed";
    case Method::kLinearWeighted:
      return "linear weighted";
    default:
      return nullptr;
  }
}

const char* PriceName(int code) {
  static const char* const names[] = {"close",  "open",          "high",          "low",
                                      "median", "typical price", "weighted close"};
  return code >= Price::kClose && code <= Price::kWeighted ? names[code] : nullptr;
}

// "exponential average of the close", or what an unknown code does.
std::string Average(int method, int price) {
  std::string text;
  if (const char* m = MethodName(method)) {
    text = std::string(m) + " average";
  } else {
    text = "no average (method code " + Str(method) + " has no meaning: the line keeps its values)";
  }
  if (const char* p = PriceName(price)) return text + " of the " + p;
  return text + " of no price (price code " + Str(price) + " has no meaning: the line is 0)";
}

// The shortest fixed-point text that reads back as `v` ("0.00001", not "1e-05").
std::string Exact(double v) {
  if (!std::isfinite(v)) return FormatFixed(v, 0);
  for (int decimals = 0; decimals < 17; ++decimals) {
    const std::string text = FormatFixed(v, decimals);
    if (std::strtod(text.c_str(), nullptr) == v) return text;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string Units(int v) { return Str(v) + (v == 1 || v == -1 ? " unit" : " units"); }

std::string Bands(int lower, int upper) {
  if (lower <= 0 && upper <= 0) return "no bands";
  std::string text = "bands ";
  text += lower > 0 ? Units(lower) + " below" : "none below";
  text += upper > 0 ? ", " + Units(upper) + " above" : ", none above";
  return text;
}

CaptionLine Symbol(const Settings& s) {
  const int scale = s.symbolInts[SymbolInts::kDistanceScale];
  const int spread = s.symbolInts[SymbolInts::kSpreadPoints];
  const bool regime = s.symbolInts[SymbolInts::kRegimeFlag] == 1;
  const std::string point = Exact(s.symbolReals[SymbolReals::kPointSize]);
  CaptionLine line;
  line.text = "Symbol: one point is " + point + ", one distance unit " + Str(scale) +
              (scale == 1 ? " point" : " points") + ", spread " + Str(spread) + " points" +
              (regime ? "; regime rules on" : "");
  line.names = "pointSize " + point + ", distanceScale " + Str(scale) + ", spreadPoints " +
               Str(spread) + ", regimeFlag " + Str(regime ? 1 : 0);
  return line;
}

CaptionLine Line(const Settings& s, int k) {
  const std::string n = "line" + Str(k);
  const int period = s.Replicated(k == 0 ? Replicated::kLine0Period : Replicated::kLine1Period);
  const int method = s.Replicated(k == 0 ? Replicated::kLine0Method : Replicated::kLine1Method);
  const int price = s.Replicated(k == 0 ? Replicated::kLine0Price : Replicated::kLine1Price);
  const int lower = s.Plain(k == 0 ? Plain::kLine0LowerDistance : Plain::kLine1LowerDistance);
  const int upper = s.Plain(k == 0 ? Plain::kLine0UpperDistance : Plain::kLine1UpperDistance);
  CaptionLine line;
  line.names = n + "Period " + Str(period) + ", " + n + "Method " + Str(method) + ", " + n +
               "Price " + Str(price) + ", " + n + "LowerDistance " + Str(lower) + ", " + n +
               "UpperDistance " + Str(upper);
  if (k == 0 && period == 0) {
    line.text = "Line 0: off";
    return line;
  }
  const int bars = k == 1 && period == 0 ? 8 : period;  // line 1 takes 8 bars for a period of 0
  line.text = "Line " + Str(k) + ": " + Average(method, price) + " over " + Str(bars) + " bars" +
              (bars != period ? " (a period of 0)" : "") + ", " + Bands(lower, upper);
  return line;
}

CaptionLine Rsi(const Settings& s, int k) {
  const std::string n = "rsi" + Str(k);
  const int period = s.Replicated(k == 0 ? Replicated::kRsi0Period : Replicated::kRsi1Period);
  const int price = s.Replicated(k == 0 ? Replicated::kRsi0Price : Replicated::kRsi1Price);
  const int threshold = s.Plain(k == 0 ? Plain::kRsi0Threshold : Plain::kRsi1Threshold);
  CaptionLine line;
  line.names = n + "Period " + Str(period) + ", " + n + "Price " + Str(price) + ", " + n +
               "Threshold " + Str(threshold);
  if (period == 0 || threshold <= 0) {
    line.text = "RSI " + Str(k) + ": off";
    return line;
  }
  const char* p = PriceName(price);
  line.text = "RSI " + Str(k) + ": " + Str(period) + " bars of the " +
              (p ? std::string(p) : "no price (code " + Str(price) + " has no meaning)") +
              "; price levels where it would reach " + Str(threshold) + " and " +
              Str(100 - threshold) +
              (threshold >= 100 ? " (a threshold of 100 or more has no meaning)" : "");
  return line;
}

CaptionLine Channel(const Settings& s) {
  const int low = s.Plain(Plain::kLimitLowBars), high = s.Plain(Plain::kLimitHighBars);
  const int offset = s.Replicated(Replicated::kLimitOffset);
  const int breakout = s.Plain(Plain::kBreakoutBars);
  const int breakoutOffset = s.Replicated(Replicated::kBreakoutOffset);
  const int shift = s.Replicated(Replicated::kLevelShift);
  const int buy = s.Plain(Plain::kBuyEntryPoints), sell = s.Plain(Plain::kSellEntryPoints);
  CaptionLine line;
  line.names = "limitLowBars " + Str(low) + ", limitHighBars " + Str(high) + ", limitOffset " +
               Str(offset) + ", breakoutBars " + Str(breakout) + ", breakoutOffset " +
               Str(breakoutOffset) + ", levelShift " + Str(shift) + ", buyEntryPoints " + Str(buy) +
               ", sellEntryPoints " + Str(sell);
  std::string text = "Channel: limit levels ";
  if (low <= 0 && high <= 0) {
    text += "off";
  } else {
    text += low > 0 ? "at the lowest low of " + Str(low) + " bars" : "none below";
    text += high > 0 ? " and the highest high of " + Str(high) + " bars" : ", none above";
    if (offset != 0) text += ", " + Units(offset) + " outside";
  }
  text += "; breakout channel ";
  text += breakout > 0 ? "of " + Str(breakout) + " bars" : "off";
  if (breakout > 0 && breakoutOffset != 0) text += ", " + Units(breakoutOffset) + " outside";
  if (shift != 0) text += "; all four levels " + Units(shift) + " inward";
  text += "; a signal " + Units(buy) + " above the channel (buy), " + Units(sell) + " below (sell)";
  line.text = text;
  return line;
}

CaptionLine Pending(const Settings& s) {
  const int buy = s.Plain(Plain::kBuyLimitOffset), sell = s.Plain(Plain::kSellLimitOffset);
  return {"Pending orders: " + Units(buy) + " below the buy level, " + Units(sell) +
              " above the sell level",
          "buyLimitOffset " + Str(buy) + ", sellLimitOffset " + Str(sell)};
}

CaptionLine Exit(const Settings& s) {
  const int m = s.Plain(Plain::kExitMethod);
  const int minPoints = s.Plain(Plain::kExitMinPoints), maxPoints = s.Plain(Plain::kExitMaxPoints);
  const int ageLevels = s.Plain(Plain::kAgeLevels), regimeLevels = s.Plain(Plain::kRegimeLevels);
  CaptionLine line;
  line.names = "exitMethod " + Str(m);
  std::string base;
  if (m < 1 || m >= Layout::kMethodTableSlots) {
    base = m == 0 ? "no base distance" : "no base distance (method " + Str(m) + " has no meaning)";
  } else {
    const auto at = [&](int row) { return s.block[row * Layout::kSettingsSlots + m]; };
    const std::string index = "[" + Str(m) + "] ";
    const int fixed = at(MethodTable::kMethodFixed);
    const int bars = at(MethodTable::kMethodBars), percent = at(MethodTable::kMethodPercent);
    if (fixed == 1) {
      base = "the order's own distance";
      line.names += ", methodFixed" + index + "1";
    } else {
      base = Str(percent) + "% of " +
             (m < 7 ? std::string("the range")
                    : std::string("the room from the price to the extreme")) +
             " of the last " + Str(bars) + " bars";
      line.names += ", methodPercent" + index + Str(percent) + ", methodBars" + index + Str(bars);
    }
  }
  line.names += ", exitMinPoints " + Str(minPoints) + ", exitMaxPoints " + Str(maxPoints) +
                ", ageLevels " + Str(ageLevels) + ", regimeLevels " + Str(regimeLevels);
  line.text = "Exit: " + base + ", kept between " + Str(minPoints) + " and " + Units(maxPoints);
  const int minAdjust = s.Plain(Plain::kExitMinAdjust), maxAdjust = s.Plain(Plain::kExitMaxAdjust);
  if (minAdjust != 0 || maxAdjust != 0) {
    line.text += " (adjusted by " + Str(minAdjust) + "% and " + Str(maxAdjust) + "%)";
    line.names += ", exitMinAdjust " + Str(minAdjust) + ", exitMaxAdjust " + Str(maxAdjust);
  }
  if (ageLevels > 0) line.text += "; capped by age in " + Str(ageLevels) + " steps";
  if (regimeLevels > 0)
    line.text += "; capped by the regime's age in " + Str(regimeLevels) + " steps";
  return line;
}

}  // namespace

std::vector<CaptionLine> DescribeSettings(const Settings& s) {
  std::vector<CaptionLine> lines = {Symbol(s), Line(s, 0), Line(s, 1), Rsi(s, 0),
                                    Rsi(s, 1), Channel(s), Pending(s), Exit(s)};
  if (s.Plain(Plain::kHoldA) != 0 || s.Plain(Plain::kHoldB) != 0) {
    lines.push_back(
        {"Held: mode 0 updates no line or level",
         "holdA " + Str(s.Plain(Plain::kHoldA)) + ", holdB " + Str(s.Plain(Plain::kHoldB))});
  }
  return lines;
}

double RoundStep(double span, int ticks) {
  if (!(span > 0.0) || !std::isfinite(span) || ticks < 1) return 1.0;
  const double raw = span / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 5.0}) {
    if (f * power >= raw * 0.999) return f * power;
  }
  return 10.0 * power;
}

int StepDecimals(double step) {
  if (!(step > 0.0) || !std::isfinite(step)) return 0;
  const int decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return decimals < 0 ? 0 : decimals;
}

bool IsLevel(double v) { return v > 0.0 && std::isfinite(v); }

bool IsPendingPrice(double v, double close) {
  return IsLevel(v) && close > 0.0 && v > close * 0.5 && v < close * 2.0;
}

bool TradeWon(const Trade& trade, double closePrice) {
  return (closePrice - trade.openPrice) * (trade.side == OrderType::kBuy ? 1 : -1) > 0;
}

std::string FormatFixed(double v, int decimals) {
  if (!std::isfinite(v)) return "nan";
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

}  // namespace Replay
