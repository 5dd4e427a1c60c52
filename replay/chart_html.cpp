#include "chart_html.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chart_model.h"
#include "chart_page.h"
#include "engine/level_table.h"
#include "table.h"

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

// A cell of the table as the page's data holds it: times in seconds, numbers with the table's
// decimals (null where not finite), the exits as [id, side, level, points] lists.
std::string JsonCell(const BarRecord& r, const TableColumn& column, const PageData& d) {
  const double v = CellValue(r, column);
  switch (column.kind) {
    case CellKind::kTime:
      return std::to_string(r.bar.time);
    case CellKind::kStatus:
      return std::to_string(r.Status());
    case CellKind::kRsi:
      return JsonNumber(v, 2);
    case CellKind::kSignal:
      return v == 1.0 ? "1" : "0";
    case CellKind::kPrice:
    case CellKind::kLevel:
    case CellKind::kPending:
      return d.Price(v);
    case CellKind::kExits:
      break;
  }
  std::string list = "[";
  for (std::size_t i = 0; i < r.exits.size(); ++i) {
    const OrderExit& e = r.exits[i];
    list += (i ? ",[" : "[") + std::to_string(e.id) + ',' + std::to_string(e.side) + ',' +
            d.Price(e.exitLevel) + ',' + std::to_string(e.exitPoints) + ']';
  }
  return list + "]";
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

  // The table's columns (table.h) for the read-out, then one array per column under its name.
  const std::vector<TableColumn>& columns = TableColumns();
  out << ",\n\"priceRatio\":" << Engine::PriceRule::kMarketRatio << ",\n\"columns\":[";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    out << (c ? "," : "") << "{\"name\":" << JsonText(columns[c].name)
        << ",\"kind\":" << JsonText(KindName(columns[c].kind))
        << ",\"group\":" << JsonText(columns[c].group) << '}';
  }
  out << ']';
  PageData d(out, result, options.digits);
  for (const TableColumn& column : columns) {
    d.Column(column.name.c_str(), [&](const BarRecord& r) { return JsonCell(r, column, d); });
  }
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
