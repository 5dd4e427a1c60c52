#include "chart_html.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chart_model.h"
#include "chart_page.h"

namespace Replay {

namespace {

// A JSON string; '<' escaped so that no text can close the page's script element.
std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '<') {
      out += "\\u003c";
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A number as the table writes it (fixed decimals), or null where it is not finite.
std::string JsonNumber(double v, int decimals) {
  return std::isfinite(v) ? FormatFixed(v, decimals) : "null";
}

class PageData {
 public:
  PageData(std::ostream& out, const ReplayResult& result, int digits)
      : m_out(out), m_bars(result.bars), m_digits(digits) {}

  // "name":[v0,v1,...] over every bar.
  template <typename F>
  void Column(const char* name, F value) {
    m_out << ",\n\"" << name << "\":[";
    for (std::size_t i = 0; i < m_bars.size(); ++i) m_out << (i ? "," : "") << value(m_bars[i]);
    m_out << ']';
  }
  std::string Price(double v) const { return JsonNumber(v, m_digits); }

 private:
  std::ostream& m_out;
  const std::vector<BarRecord>& m_bars;
  int m_digits;
};

void WriteSeries(std::ostream& out, const char* name, const std::vector<ChartSeries>& list) {
  out << '"' << name << "\":[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    out << (i ? "," : "") << "{\"key\":" << JsonText(list[i].key)
        << ",\"label\":" << JsonText(list[i].label) << ",\"colour\":" << JsonText(list[i].colour)
        << '}';
  }
  out << ']';
}

std::string Thresholds(const Settings& settings, int k) {
  const std::vector<int> levels = RsiThresholds(settings, k);
  if (levels.empty()) return "[]";
  return "[" + std::to_string(levels[0]) + "," + std::to_string(levels[1]) + "]";
}

void WriteData(std::ostream& out, const ReplayResult& result, const Settings& settings,
               const HtmlChartOptions& options) {
  out << "{\"title\":" << JsonText(options.title) << ",\n\"digits\":" << options.digits
      << ",\n\"caption\":[";
  const std::vector<CaptionLine> caption = DescribeSettings(settings);
  for (std::size_t i = 0; i < caption.size(); ++i) {
    out << (i ? "," : "") << "{\"text\":" << JsonText(caption[i].text)
        << ",\"names\":" << JsonText(caption[i].names) << '}';
  }
  out << "],\n\"series\":{";
  WriteSeries(out, "price", PriceSeries());
  out << ',';
  WriteSeries(out, "rsi", RsiSeries());
  out << "},\n\"thresholds\":[" << Thresholds(settings, 0) << ',' << Thresholds(settings, 1) << ']';

  // One array per column of the replay's table, under the table's names.
  PageData d(out, result, options.digits);
  d.Column("time", [](const BarRecord& r) { return std::to_string(r.bar.time); });
  d.Column("open", [&](const BarRecord& r) { return d.Price(r.bar.open); });
  d.Column("high", [&](const BarRecord& r) { return d.Price(r.bar.high); });
  d.Column("low", [&](const BarRecord& r) { return d.Price(r.bar.low); });
  d.Column("close", [&](const BarRecord& r) { return d.Price(r.bar.close); });
  d.Column("status", [](const BarRecord& r) { return std::to_string(r.status); });
  d.Column("line0", [&](const BarRecord& r) { return d.Price(r.line[0]); });
  d.Column("line1", [&](const BarRecord& r) { return d.Price(r.line[1]); });
  const char* const bands[] = {"band0Lower", "band0Upper", "band1Lower", "band1Upper"};
  for (int k = 0; k < 4; ++k) {
    d.Column(bands[k], [&](const BarRecord& r) { return d.Price(r.bandLevels[k]); });
  }
  d.Column("rsi0", [](const BarRecord& r) { return JsonNumber(r.rsi[0], 2); });
  d.Column("rsi1", [](const BarRecord& r) { return JsonNumber(r.rsi[1], 2); });
  const char* const rsiLevels[] = {"rsi0Lower", "rsi0Upper", "rsi1Lower", "rsi1Upper"};
  for (int k = 0; k < 4; ++k) {
    d.Column(rsiLevels[k], [&](const BarRecord& r) { return d.Price(r.rsiLevels[k]); });
  }
  d.Column("limitLower", [&](const BarRecord& r) { return d.Price(r.limitLevels[0]); });
  d.Column("limitUpper", [&](const BarRecord& r) { return d.Price(r.limitLevels[1]); });
  d.Column("breakoutUpper", [&](const BarRecord& r) { return d.Price(r.breakoutLevels[0]); });
  d.Column("breakoutLower", [&](const BarRecord& r) { return d.Price(r.breakoutLevels[1]); });
  d.Column("buySignal", [](const BarRecord& r) { return std::string(r.buySignal ? "1" : "0"); });
  d.Column("sellSignal", [](const BarRecord& r) { return std::string(r.sellSignal ? "1" : "0"); });
  d.Column("buyPending", [&](const BarRecord& r) { return d.Price(r.buyPending); });
  d.Column("sellPending", [&](const BarRecord& r) { return d.Price(r.sellPending); });
  // The exit level of every order open at the bar's last tick: [id, side, level, points].
  d.Column("exits", [&](const BarRecord& r) {
    std::string list = "[";
    for (std::size_t i = 0; i < r.exits.size(); ++i) {
      const OrderExit& e = r.exits[i];
      list += (i ? ",[" : "[") + std::to_string(e.id) + ',' + std::to_string(e.side) + ',' +
              d.Price(e.exitLevel) + ',' + std::to_string(e.exitPoints) + ']';
    }
    return list + "]";
  });
  out << ",\n\"trades\":[";
  // [id, side, open bar, open price, close bar (-1 while open), close price, closed at the exit]
  for (std::size_t i = 0; i < result.trades.size(); ++i) {
    const Trade& t = result.trades[i];
    out << (i ? ",\n[" : "[") << t.id << ',' << t.side << ',' << t.openBar << ','
        << d.Price(t.openPrice) << ',' << t.closeBar << ',' << d.Price(t.closePrice) << ','
        << (t.closedAtExit ? 1 : 0) << ']';
  }
  out << "]}";
}

}  // namespace

void WriteChartHtml(std::ostream& out, const ReplayResult& result, const Settings& settings,
                    const HtmlChartOptions& options) {
  if (result.bars.empty()) throw InputError("the chart needs at least one bar");
  static const char kMarker[] = "/*CHART-DATA*/";
  const char* at = std::strstr(kChartPage, kMarker);
  out.write(kChartPage, at - kChartPage);
  WriteData(out, result, settings, options);
  out << (at + sizeof kMarker - 1);
}

}  // namespace Replay
