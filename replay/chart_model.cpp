#include "chart_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>

#include "engine/layout.h"
#include "setting_terms.h"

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
      {"pendingBuy", "buy pending price", "#0097a7"},
      {"pendingSell", "sell pending price", "#d81b60"},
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

// The value of a setting, by its name in the settings table.
int Value(const Settings& s, const std::string& name, int method = -1) {
  return s.Value(SettingNamed(name), method);
}

// "exponential average of the close", or what an unknown code does.
std::string Average(int method, int price) {
  std::string text;
  if (const char* m = AverageMethodName(method)) {
    text = std::string(m) + " average";
  } else {
    text = "no average (method code " + Str(method) + " has no meaning: the line keeps its values)";
  }
  if (const char* p = AppliedPriceName(price)) return text + " of the " + p;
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

// "line0Period 20, line0Method 1": the names and values that a caption line reads.
std::string Names(const Settings& s, std::initializer_list<std::string> names, int method = -1) {
  std::string text;
  for (const std::string& name : names) {
    const SettingName& setting = SettingNamed(name);
    text += (text.empty() ? "" : ", ") + name;
    if (setting.target == Target::kMethodTable) text += "[" + Str(method) + "]";
    text += " " + (setting.target == Target::kSymbolReal ? Exact(s.symbolReals[setting.position])
                                                         : Str(s.Value(setting, method)));
  }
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
  const int scale = Value(s, "distanceScale");
  const int spread = Value(s, "spreadPoints");
  const bool regime = Value(s, "regimeFlag") == 1;
  CaptionLine line;
  line.text = "Symbol: one point is " + Exact(s.PointSize()) + ", one distance unit " + Str(scale) +
              (scale == 1 ? " point" : " points") + ", spread " + Str(spread) + " points" +
              (regime ? "; regime rules on" : "");
  line.names = Names(s, {"pointSize", "distanceScale", "spreadPoints", "regimeFlag"});
  return line;
}

CaptionLine Line(const Settings& s, int k) {
  const std::string n = "line" + Str(k);
  const int period = Value(s, n + "Period");
  const int method = Value(s, n + "Method");
  const int price = Value(s, n + "Price");
  const int lower = Value(s, n + "LowerDistance");
  const int upper = Value(s, n + "UpperDistance");
  CaptionLine line;
  line.names =
      Names(s, {n + "Period", n + "Method", n + "Price", n + "LowerDistance", n + "UpperDistance"});
  if (k == 0 && period == 0) {
    line.text = "Line 0: off";
    return line;
  }
  const int bars = k == 1 && period == 0 ? Default::kLine1Period : period;
  line.text = "Line " + Str(k) + ": " + Average(method, price) + " over " + Str(bars) + " bars" +
              (bars != period ? " (a period of 0)" : "") + ", " + Bands(lower, upper);
  return line;
}

CaptionLine Rsi(const Settings& s, int k) {
  const std::string n = "rsi" + Str(k);
  const int period = Value(s, n + "Period");
  const int price = Value(s, n + "Price");
  const int threshold = Value(s, n + "Threshold");
  CaptionLine line;
  line.names = Names(s, {n + "Period", n + "Price", n + "Threshold"});
  if (period == 0 || threshold <= 0) {
    line.text = "RSI " + Str(k) + ": off";
    return line;
  }
  const char* p = AppliedPriceName(price);
  line.text = "RSI " + Str(k) + ": " + Str(period) + " bars of the " +
              (p ? std::string(p) : "no price (code " + Str(price) + " has no meaning)") +
              "; price levels where it would reach " + Str(threshold) + " and " +
              Str(100 - threshold) +
              (threshold >= 100 ? " (a threshold of 100 or more has no meaning)" : "");
  return line;
}

CaptionLine Channel(const Settings& s) {
  const int low = Value(s, "limitLowBars"), high = Value(s, "limitHighBars");
  const int offset = Value(s, "limitOffset");
  const int breakout = Value(s, "breakoutBars");
  const int breakoutOffset = Value(s, "breakoutOffset");
  const int shift = Value(s, "levelShift");
  const int buy = Value(s, "buyEntryPoints"), sell = Value(s, "sellEntryPoints");
  CaptionLine line;
  line.names = Names(s, {"limitLowBars", "limitHighBars", "limitOffset", "breakoutBars",
                         "breakoutOffset", "levelShift", "buyEntryPoints", "sellEntryPoints"});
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
  const int buy = Value(s, "buyLimitOffset"), sell = Value(s, "sellLimitOffset");
  return {"Pending orders: " + Units(buy) + " below the buy level, " + Units(sell) +
              " above the sell level",
          Names(s, {"buyLimitOffset", "sellLimitOffset"})};
}

CaptionLine Exit(const Settings& s) {
  const int m = Value(s, "exitMethod");
  const int minPoints = Value(s, "exitMinPoints"), maxPoints = Value(s, "exitMaxPoints");
  const int ageLevels = Value(s, "ageLevels"), regimeLevels = Value(s, "regimeLevels");
  CaptionLine line;
  line.names = Names(s, {"exitMethod"});
  std::string base;
  if (m < ExitMethod::kFirstRange || m > ExitMethod::kLast) {
    base = m == ExitMethod::kNone ? "no base distance"
                                  : "no base distance (method " + Str(m) + " has no meaning)";
  } else if (Value(s, "methodFixed", m) == 1) {
    base = "the order's own distance";
    line.names += ", " + Names(s, {"methodFixed"}, m);
  } else {
    base = Str(Value(s, "methodPercent", m)) + "% of " +
           (m < ExitMethod::kFirstRoom ? std::string("the range")
                                       : std::string("the room from the price to the extreme")) +
           " of the last " + Str(Value(s, "methodBars", m)) + " bars";
    line.names += ", " + Names(s, {"methodPercent", "methodBars"}, m);
  }
  line.names += ", " + Names(s, {"exitMinPoints", "exitMaxPoints", "ageLevels", "regimeLevels"});
  line.text = "Exit: " + base + ", kept between " + Str(minPoints) + " and " + Units(maxPoints);
  const int minAdjust = Value(s, "exitMinAdjust"), maxAdjust = Value(s, "exitMaxAdjust");
  if (minAdjust != 0 || maxAdjust != 0) {
    line.text += " (adjusted by " + Str(minAdjust) + "% and " + Str(maxAdjust) + "%)";
    line.names += ", " + Names(s, {"exitMinAdjust", "exitMaxAdjust"});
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
  if (Value(s, "holdA") != 0 || Value(s, "holdB") != 0) {
    lines.push_back({"Held: mode 0 updates no line or level", Names(s, {"holdA", "holdB"})});
  }
  return lines;
}

std::vector<int> RsiThresholds(const Settings& settings, int k) {
  const int threshold = settings.Plain(k == 0 ? Plain::kRsi0Threshold : Plain::kRsi1Threshold);
  if (threshold <= 0 || threshold >= 100) return {};
  return {threshold, 100 - threshold};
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
