/*
 * Writes the replay as one SVG document: a title, the settings as a caption, a legend per panel, a
 * price panel of candles, level series, pending prices, orders and signals, and an RSI panel with
 * both RSI lines and their threshold levels. WriteChartSvg checks the input, then
 * ChartWriter::Write computes the layout from the caption size, the legend heights and the price
 * range before it writes any element. Each drawn element carries the data-series key of its legend
 * entry. While the price series are drawn, PathData collects the levels that fall outside the
 * panel in m_edges, and WriteEdgeMarks writes them once every price series has run.
 */
#include "chart_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "chart_model.h"
#include "engine/layout.h"
#include "engine/level_table.h"
#include "history.h"

namespace Replay {

using namespace Engine;

namespace {

// One decimal for coordinates; FormatFixed gives "nan" for a value that is not finite.
std::string Fixed(double v) { return FormatFixed(v, 1); }

// Replaces the four characters that could end SVG text or a double-quoted attribute with entities,
// and copies every other character unchanged; it is applied to the title, the caption and the
// legend labels.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The stroke of a line series: its colour, width and dashes.
std::string Stroke(const std::string& key) {
  // Keys not listed below get width 1.3 and no dashes. For example "limit" gives fill="none"
  // stroke="<colour>" stroke-width="1.2" stroke-dasharray="6 3". Callers paste the result into a
  // tag.
  const std::string colour = FindSeries(key).colour;
  std::string width = "1.3", extra;
  if (key == "line0" || key == "line1") {
    width = "1";
    extra = " stroke-opacity=\"0.55\"";
  } else if (key == "band0" || key == "band1") {
    width = "1.4";
  } else if (key == "rsiLevels0" || key == "rsiLevels1") {
    width = "1.2";
    extra = " stroke-dasharray=\"2 3\"";
  } else if (key == "limit") {
    width = "1.2";
    extra = " stroke-dasharray=\"6 3\"";
  } else if (key == "breakout") {
    width = "1.6";
  } else if (key == "exitBuy" || key == "exitSell") {
    width = "1.5";
    extra = " stroke-dasharray=\"3 2\"";
  } else if (key == "rsi0Thresholds" || key == "rsi1Thresholds") {
    width = "0.8";
    extra = " stroke-dasharray=\"4 4\"";
  }
  return "fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + width + "\"" + extra;
}

// Drawing area of one panel.
// The levels that widen the price panel's range where they come near the candles, besides the
// exit levels and the pending prices (the lines lie between their bands).
constexpr int kRangeLevels[] = {
    Column::kBand0Lower, Column::kBand0Upper, Column::kBand1Lower,    Column::kBand1Upper,
    Column::kRsi0Lower,  Column::kRsi0Upper,  Column::kRsi1Lower,     Column::kRsi1Upper,
    Column::kLimitLower, Column::kLimitUpper, Column::kBreakoutUpper, Column::kBreakoutLower};

// Y maps lo to the bottom edge and hi to the top edge. With top 100, height 540, lo 1.0 and hi
// 2.0, Y(1.5) = 100 + 540 - 0.5 * 540 = 370. Y needs hi != lo, and PriceRange pads a flat range to
// ensure that. Holds includes both ends.
struct Panel {
  double left, top, width, height;
  double lo, hi;  // value range, bottom to top
  double Y(double v) const { return top + height - (v - lo) / (hi - lo) * height; }
  double Bottom() const { return top + height; }
  bool Holds(double v) const { return v >= lo && v <= hi; }
};

// Where a value lies against a panel.
enum class Side { kInside, kAbove, kBelow };

Side Place(const Panel& p, double v) {
  return v > p.hi ? Side::kAbove : v < p.lo ? Side::kBelow : Side::kInside;
}

// Marks at the panel's edge, one per bar whose value lies beyond it: a small triangle pointing
// out of the panel, in the colour of the series.
class EdgeMarks {
 public:
  // Appends one closed triangle to m_d: its apex lies on the edge at x, and its base is 7 wide and
  // 6 pixels inside the panel, so the mark points out through the top or the bottom edge.
  void Add(const Panel& p, double x, Side side) {
    if (side == Side::kInside) return;
    char mark[96];
    if (side == Side::kAbove) {
      std::snprintf(mark, sizeof mark, "M%.1f %.1f l-3.5 6 h7z", x, p.top);
    } else {
      std::snprintf(mark, sizeof mark, "M%.1f %.1f l-3.5 -6 h7z", x, p.Bottom());
    }
    m_d += mark;
  }
  // Writes every mark of the series as a single path and then clears them, so a second call writes
  // nothing; a series without marks writes nothing either.
  void Write(std::ostream& out, const std::string& key) {
    if (m_d.empty()) return;
    out << "<path class=\"clip-mark\" data-series=\"" << key << "\" d=\"" << m_d << "\" fill=\""
        << FindSeries(key).colour << "\" fill-opacity=\"0.8\"/>\n";
    m_d.clear();
  }

 private:
  std::string m_d;
};

// Writes one chart: the bars [m_first, m_total) of the result.
class ChartWriter {
 public:
  // m_count is lastBars clamped to [1, total], so 0 or a negative value draws one bar. With 5000
  // bars and lastBars 300, m_first is 4700; with 100 bars, all 100 are drawn from 0. Only
  // references are kept, so the result, settings and options must outlive the writer.
  ChartWriter(std::ostream& out, const ReplayResult& result, const Settings& settings,
              const ChartOptions& options)
      : m_out(out),
        m_result(result),
        m_bars(result.bars),
        m_settings(settings),
        m_options(options) {
    m_total = m_bars.size();
    m_count =
        std::min<std::size_t>(m_total, static_cast<std::size_t>(std::max(1, options.lastBars)));
    m_first = m_total - m_count;
  }

  // The layout comes first because the header needs m_height and every element needs the panels
  // and m_step. The caption starts at 44 with 15 px per line. With 5 lines, captionBottom is 119,
  // a one-row price legend puts the price panel at 150 to 690, the RSI panel runs from 733 to 893,
  // and the height is 927. The 4% margin keeps the extreme candles off the frame.
  void Write() {
    m_caption = DescribeSettings(m_settings);
    double lo = 0.0, hi = 0.0;
    PriceRange(lo, hi);
    const double margin = (hi - lo) * 0.04;
    const double captionBottom = 44 + 15.0 * static_cast<double>(m_caption.size());
    const double priceLegendHeight = LegendHeight(PriceSeries());
    const double top = captionBottom + 14 + priceLegendHeight;
    m_price = Panel{kLeft, top, kWidth - kLeft - kRight, 540, lo - margin, hi + margin};
    const double rsiTop = m_price.Bottom() + 26 + LegendHeight(RsiSeries());
    m_rsi = Panel{kLeft, rsiTop, m_price.width, 160, 0.0, 100.0};
    m_height = m_rsi.Bottom() + 34;
    // The panel is 1600 - 80 - 20 = 1500 wide, so 300 bars give 5 px per bar.
    m_step = m_price.width / static_cast<double>(m_count);

    WriteHeader();
    WriteLegend("price", PriceSeries(), captionBottom + 8);
    WriteLegend("rsi", RsiSeries(), m_price.Bottom() + 26);
    WriteFrames();
    WritePriceGrid();
    WriteRsiGrid();
    WriteTimeAxis();

    // Candles, levels, pending prices, orders and signals are clipped to the price panel. The edge
    // marks follow in an unclipped group, and they need every price path written before them
    // because PathData fills m_edges.
    m_out << "<clipPath id=\"price-area\"><rect x=\"" << m_price.left << "\" y=\"" << m_price.top
          << "\" width=\"" << m_price.width << "\" height=\"" << m_price.height
          << "\"/></clipPath>\n<g clip-path=\"url(#price-area)\" data-panel=\"price\">\n";
    WriteCandles();
    WritePriceLevels();
    WritePending();
    WriteOrders();
    WriteSignals();
    m_out << "</g>\n<g data-panel=\"price\">\n";
    WriteEdgeMarks();
    m_out << "</g>\n";

    m_out << "<g data-panel=\"rsi\">\n";
    WriteRsiLines();
    m_out << "</g>\n</svg>\n";
  }

 private:
  static constexpr double kWidth = 1600, kLeft = 80, kRight = 20;
  static constexpr double kLegendRow = 17;

  // The centre of bar i; i must be at least m_first, or the unsigned subtraction wraps. With
  // m_first 4700 and a step of 5, X(4700) = 80 + 2.5 = 82.5.
  double X(std::size_t i) const {
    return m_price.left + (static_cast<double>(i - m_first) + 0.5) * m_step;
  }

  // The price range: the candles, widened by the levels that lie near them. A level far from the
  // market (an RSI level the price never comes near, a side without any level) would squash the
  // candles: it stays outside and leaves a mark at the edge. A flat history gets some room.
  void PriceRange(double& lo, double& hi) const {
    lo = std::numeric_limits<double>::max();
    hi = -lo;
    for (std::size_t i = m_first; i < m_total; ++i) {
      // By value: std::min and std::max take references, which a packed field cannot bind.
      const double low = m_bars[i].bar.low, high = m_bars[i].bar.high;
      lo = std::min(lo, low);
      hi = std::max(hi, high);
    }
    // The near window reaches 25% of the candle span beyond each side and is fixed before any
    // widening. With lows down to 1.10 and highs up to 1.20, it is (1.075, 1.225): a level at 1.22
    // raises hi to 1.22, while one at 1.30 stays outside and becomes an edge mark. The 1e-9 floor
    // keeps a flat history from having an empty window.
    const double span = std::max(hi - lo, 1e-9);
    const double nearLo = lo - span * 0.25, nearHi = hi + span * 0.25;
    const auto widen = [&](double v) {
      if (IsLevel(v) && v > nearLo && v < nearHi) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    };
    for (std::size_t i = m_first; i < m_total; ++i) {
      const BarRecord& r = m_bars[i];
      for (const int c : kRangeLevels) widen(r.Level(c));
      for (const OrderExit& e : r.exits) widen(e.exitLevel);
      for (const int c : {Column::kPendingBuy, Column::kPendingSell}) {
        // A pending price widens the range only when IsPrice accepts it against the bar's close,
        // the same test WritePending applies before drawing it.
        if (IsPrice(r.Level(c), r.bar.close)) widen(r.Level(c));
      }
    }
    // The flat test is relative to the price's size. If every bar is at 1.2500, the pad is 0.00125
    // and the range becomes 1.24875 to 1.25125.
    if (hi - lo < 1e-9 * std::max(1.0, std::fabs(hi))) {
      const double pad = std::max(std::fabs(hi) * 0.001, 1e-6);
      lo -= pad;
      hi += pad;
    }
  }

  // The caption baselines at 48 + 15 * i fall within the captionBottom that Write reserved as 44 +
  // 15 per line. The caption text and its names are escaped because they come from
  // DescribeSettings.
  void WriteHeader() {
    m_out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
          << m_height << "\" viewBox=\"0 0 " << kWidth << ' ' << m_height
          << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n"
          << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    m_out << "<text x=\"" << kLeft << "\" y=\"26\" font-size=\"18\" font-weight=\"bold\">"
          << Escape(m_options.title) << "</text>\n";
    // The settings as sentences; the names and values they come from show on hover.
    m_out << "<g class=\"caption\" fill=\"#444\" font-size=\"11\">\n";
    for (std::size_t i = 0; i < m_caption.size(); ++i) {
      m_out << "<text x=\"" << kLeft << "\" y=\"" << 48 + 15 * static_cast<double>(i) << "\">"
            << Escape(m_caption[i].text) << "<title>" << Escape(m_caption[i].names)
            << "</title></text>\n";
    }
    m_out << "</g>\n";
  }

  // Legend entries flow from left to right and wrap at the panel's width.
  double EntryWidth(const ChartSeries& s) const {
    // 32 px for the sample and its gap, an estimated 6.4 px per character of the label and 16 px
    // of padding; a 10-character label takes 112 px. Label can add threshold values, so the widths
    // depend on the settings.
    return 32 + 6.4 * static_cast<double>(Label(s).size()) + 16;
  }

  // Uses the same wrapping rule as WriteLegend, so the height reserved here equals the rows drawn
  // there. The x > 0 test puts an entry wider than a row alone on its own row, so no row is ever
  // empty.
  double LegendHeight(const std::vector<ChartSeries>& series) const {
    double x = 0, rows = 1;
    for (const ChartSeries& s : series) {
      if (x > 0 && x + EntryWidth(s) > kWidth - kLeft - kRight) {
        x = 0;
        rows += 1;
      }
      x += EntryWidth(s);
    }
    return rows * kLegendRow;
  }

  // The sample drawn before an entry's label, 26 wide, centred on y = 0.
  static std::string LegendMark(const ChartSeries& s) {
    const std::string key = s.key, colour = s.colour;
    if (key == "candles") {
      return "<line x1=\"7\" x2=\"7\" y1=\"-6\" y2=\"6\" stroke=\"#2e8b57\"/><rect x=\"4\" "
             "y=\"-3\" "
             "width=\"6\" height=\"6\" fill=\"#fff\" stroke=\"#2e8b57\"/><line x1=\"18\" x2=\"18\" "
             "y1=\"-6\" y2=\"6\" stroke=\"#c0392b\"/><rect x=\"15\" y=\"-3\" width=\"6\" "
             "height=\"6\" fill=\"#c0392b\" stroke=\"#c0392b\"/>";
    }
    if (key == "buySignal") return "<path d=\"M13 -5 l5 9 h-10z\" fill=\"" + colour + "\"/>";
    if (key == "sellSignal") return "<path d=\"M13 5 l5 -9 h-10z\" fill=\"" + colour + "\"/>";
    if (key == "entryBuy" || key == "entrySell") {
      return "<path d=\"M16 0 l-7 -5 v10z\" fill=\"" + colour + "\"/>";
    }
    if (key == "exitWon") {
      return "<circle cx=\"13\" r=\"3.5\" fill=\"" + colour + "\" stroke=\"#1d6b3a\"/>";
    }
    if (key == "exitLost") {
      return "<path d=\"M9.5 -3.5 l7 7 m0 -7 l-7 7\" stroke=\"" + colour +
             "\" stroke-width=\"2\"/>";
    }
    if (key == "clipped") {
      return "<line x2=\"26\" y1=\"-6\" y2=\"-6\" stroke=\"#999\"/><path d=\"M13 -6 l-3.5 6 "
             "h7z\" fill=\"" +
             colour + "\"/>";
    }
    if (key == "pendingBuy" || key == "pendingSell") {
      return "<path d=\"M0 3 h9 v-6 h9 v6 h8\" " + Stroke(key) + "/>";
    }
    return "<line x2=\"26\" " + Stroke(key) + "/>";
  }

  // Each entry is a group translated to its place, so LegendMark and the label at x = 32 are drawn
  // relative to it.
  void WriteLegend(const char* panel, const std::vector<ChartSeries>& series, double top) {
    m_out << "<g class=\"legend\" data-panel=\"" << panel << "\">\n";
    double x = 0, y = top + kLegendRow / 2;
    for (const ChartSeries& s : series) {
      if (x > 0 && x + EntryWidth(s) > kWidth - kLeft - kRight) {
        x = 0;
        y += kLegendRow;
      }
      m_out << "<g class=\"legend-entry\" data-series=\"" << s.key << "\" transform=\"translate("
            << Fixed(kLeft + x) << ',' << Fixed(y) << ")\">" << LegendMark(s)
            << "<text x=\"32\" y=\"4\">" << Escape(Label(s)) << "</text></g>\n";
      x += EntryWidth(s);
    }
    m_out << "</g>\n";
  }

  void WriteFrames() {
    for (const Panel* p : {&m_price, &m_rsi}) {
      m_out << "<rect x=\"" << p->left << "\" y=\"" << p->top << "\" width=\"" << p->width
            << "\" height=\"" << p->height << "\" fill=\"#fbfbfd\" stroke=\"#999\"/>\n";
    }
  }

  // The label is right-aligned 6 px left of the panel and 4 px below the line, so it sits centred
  // on the line. It is not escaped; the callers pass only numbers.
  void GridLine(const Panel& p, double v, const std::string& label) {
    m_out << "<line x1=\"" << p.left << "\" x2=\"" << p.left + p.width << "\" y1=\""
          << Fixed(p.Y(v)) << "\" y2=\"" << Fixed(p.Y(v))
          << "\" stroke=\"#e4e4ea\"/>\n<text class=\"axis-label\" x=\"" << p.left - 6 << "\" y=\""
          << Fixed(p.Y(v) + 4) << "\" text-anchor=\"end\" fill=\"#555\" font-size=\"10\">" << label
          << "</text>\n";
  }

  // Grid lines and labels on round prices: multiples of 1, 2 or 5 times a power of ten.
  void WritePriceGrid() {
    // k counts whole steps, and each value is computed as k * step instead of being added up step
    // by step, so every label is an exact multiple of the step. If RoundStep gives 0.02,
    // StepDecimals gives 2 and the labels read 1.10, 1.12 and so on.
    const double step = RoundStep(m_price.hi - m_price.lo, 8);
    const int decimals = StepDecimals(step);
    m_out << "<g class=\"price-axis\">\n";
    for (double k = std::ceil(m_price.lo / step); k * step <= m_price.hi; k += 1) {
      GridLine(m_price, k * step, FormatFixed(k * step, decimals));
    }
    m_out << "</g>\n";
  }

  void WriteRsiGrid() {
    m_out << "<g class=\"rsi-axis\">\n";
    for (int v = 0; v <= 100; v += 25) GridLine(m_rsi, v, std::to_string(v));
    m_out << "</g>\n";
  }

  void WriteTimeAxis() {
    // There are about ten time labels, counted from the first drawn bar: 300 bars label every
    // 30th, and fewer than 20 bars label every bar. Each line crosses both panels.
    const std::size_t labelEvery = std::max<std::size_t>(1, m_count / 10);
    for (std::size_t i = m_first; i < m_total; i += labelEvery) {
      m_out << "<line x1=\"" << Fixed(X(i)) << "\" x2=\"" << Fixed(X(i)) << "\" y1=\""
            << m_price.top << "\" y2=\"" << m_rsi.Bottom() << "\" stroke=\"#eeeef2\"/>\n<text x=\""
            << Fixed(X(i)) << "\" y=\"" << m_rsi.Bottom() + 16
            << "\" text-anchor=\"middle\" fill=\"#555\" font-size=\"10\">"
            << FormatTime(m_bars[i].bar.time) << "</text>\n";
    }
  }

  void WriteCandles() {
    // The body is 60% of the bar's step and at least 1 px wide; its height is at least 0.8 px, so
    // a bar that opens and closes at the same price still shows. A close at or above the open
    // gives a hollow green body, otherwise a filled red one.
    const double body = std::max(1.0, m_step * 0.6);
    for (std::size_t i = m_first; i < m_total; ++i) {
      const RateInfo b = m_bars[i].bar;
      const double open = b.open, close = b.close;
      const bool up = close >= open;
      const char* colour = up ? "#2e8b57" : "#c0392b";
      const double top = m_price.Y(std::max(open, close));
      const double bottom = m_price.Y(std::min(open, close));
      m_out << "<line data-series=\"candles\" x1=\"" << Fixed(X(i)) << "\" x2=\"" << Fixed(X(i))
            << "\" y1=\"" << Fixed(m_price.Y(b.high)) << "\" y2=\"" << Fixed(m_price.Y(b.low))
            << "\" stroke=\"" << colour << "\"/><rect data-series=\"candles\" x=\""
            << Fixed(X(i) - body / 2) << "\" y=\"" << Fixed(top) << "\" width=\"" << Fixed(body)
            << "\" height=\"" << Fixed(std::max(0.8, bottom - top)) << "\" fill=\""
            << (up ? "#ffffff" : colour) << "\" stroke=\"" << colour << "\"/>\n";
    }
  }

  // The path of a series over the bars [from, to) where `value` gives a level inside the panel;
  // it breaks where there is none. A line joins the bars' centres; steps draw the level across
  // each bar, joined to the next bar's (a level that holds for the whole bar). Levels beyond the
  // panel are collected as edge marks of the series.
  template <typename F>
  std::string PathData(const Panel& p, const std::string& key, std::size_t from, std::size_t to,
                       bool steps, F value) {
    std::string d;
    bool open = false;
    // With steps and a 5 px step, bars at x 82.5 and 87.5 give " M80.0 y1 H85.0 V y2 H90.0": each
    // level spans its whole bar, and the vertical joins fall on the boundaries between bars. A
    // value that IsLevel rejects only breaks the path, while a level outside the panel breaks it
    // and adds an edge mark.
    for (std::size_t i = from; i < to; ++i) {
      const double v = value(i);
      if (!IsLevel(v) || !p.Holds(v)) {
        if (IsLevel(v)) m_edges[key].Add(p, X(i), Place(p, v));
        open = false;
        continue;
      }
      char point[96];
      const double x = X(i), y = p.Y(v), half = m_step / 2;
      if (!steps) {
        std::snprintf(point, sizeof point, "%s%.1f %.1f", open ? " L" : " M", x, y);
      } else if (open) {
        std::snprintf(point, sizeof point, " V%.1f H%.1f", y, x + half);
      } else {
        std::snprintf(point, sizeof point, " M%.1f %.1f H%.1f", x - half, y, x + half);
      }
      d += point;
      open = true;
    }
    return d;
  }

  void WritePath(const std::string& key, const std::string& d, const std::string& cls = "series",
                 const std::string& attributes = "") {
    // Empty data writes nothing, so a series without any level in view leaves no element.
    // attributes is inserted as given and must begin with a space.
    if (d.empty()) return;
    m_out << "<path class=\"" << cls << "\" data-series=\"" << key << '"' << attributes << " d=\""
          << d << "\" " << Stroke(key) << "/>\n";
  }

  // A line series of a panel over the bars drawn.
  template <typename F>
  void Series(const Panel& p, const std::string& key, F value) {
    WritePath(key, PathData(p, key, m_first, m_total, false, value));
  }

  void WritePriceLevels() {
    const auto& B = m_bars;
    for (int k = 0; k < 2; ++k) {
      const std::string n = std::to_string(k);
      const auto column = [&](int c) { return [&B, c](std::size_t i) { return B[i].Level(c); }; };
      Series(m_price, "line" + n, column(Column::kLine0 + k));
      for (int side = 0; side < 2; ++side) {
        Series(m_price, "band" + n, column(Column::kBand0Lower + 2 * k + side));
        Series(m_price, "rsiLevels" + n, column(Column::kRsi0Lower + 2 * k + side));
      }
      Series(m_price, "limit", column(Column::kLimitLower + k));
      Series(m_price, "breakout", column(Column::kBreakoutUpper + k));
    }
  }

  // The pending prices of both sides (mode 2), bar by bar. A side without any level gets no
  // price from the engine, and nothing is drawn.
  void WritePending() {
    const auto& B = m_bars;
    const auto write = [&](const char* key, int column) {
      // A price that IsPrice rejects against the bar's close is returned as 0.0, so that bar is
      // drawn like one without any price.
      WritePath(key, PathData(m_price, key, m_first, m_total, true, [&](std::size_t i) {
                  const double v = B[i].Level(column);
                  return IsPrice(v, B[i].bar.close) ? v : 0.0;
                }));
    };
    write("pendingBuy", Column::kPendingBuy);
    write("pendingSell", Column::kPendingSell);
  }

  // Each order: a mark where it opens, its exit level (mode 3) bar by bar while it is open, and
  // a mark where it closes, a dot when it won and a cross when it lost.
  void WriteOrders() {
    // Bars are visited in increasing order, so each order's list is sorted by bar index, and every
    // list holds at least one entry.
    std::map<int, std::vector<std::pair<std::size_t, double>>> levels;  // per order id
    for (std::size_t i = m_first; i < m_total; ++i) {
      for (const OrderExit& e : m_bars[i].exits) levels[e.id].push_back({i, e.exitLevel});
    }
    for (const Trade& t : m_result.trades) {
      const bool closed = t.closeBar >= 0;
      // An open order ends at the last bar. An order that closed before the first drawn bar is
      // skipped. One that opened earlier but ends in view still gets its exit path and close mark,
      // but no entry mark.
      const std::size_t end = closed ? static_cast<std::size_t>(t.closeBar) : m_total - 1;
      if (end < m_first || end >= m_total) continue;
      const char* side = t.side == OrderType::kBuy ? "Buy" : "Sell";
      const std::string exitKey = std::string("exit") + side;
      const auto found = levels.find(t.id);
      if (found != levels.end()) {
        const auto& path = found->second;
        // at only moves forward because PathData asks for the bars in increasing order. For
        // recorded bars {10, 11, 14}, bar 12 finds at on bar 14 and returns 0.0, which breaks the
        // path at the gap.
        std::size_t at = 0;
        const std::string d = PathData(
            m_price, exitKey, path.front().first, path.back().first + 1, true, [&](std::size_t i) {
              while (at < path.size() && path[at].first < i) ++at;
              return at < path.size() && path[at].first == i ? path[at].second : 0.0;
            });
        WritePath(exitKey, d, "series exit-path", " data-order=\"" + std::to_string(t.id) + "\"");
      }
      if (t.openBar >= 0 && static_cast<std::size_t>(t.openBar) >= m_first) {
        const double x = X(static_cast<std::size_t>(t.openBar)), y = m_price.Y(t.openPrice);
        m_out << "<path class=\"order-entry\" data-series=\"entry" << side << "\" data-order=\""
              << t.id << "\" d=\"M" << Fixed(x) << ' ' << Fixed(y) << " l-7 -5 v10z\" fill=\""
              << FindSeries(std::string("entry") + side).colour << "\"/>\n";
      }
      if (closed) {
        const double x = X(end), y = m_price.Y(t.closePrice);
        if (TradeWon(t, t.closePrice)) {
          m_out << "<circle class=\"order-exit\" data-series=\"exitWon\" data-order=\"" << t.id
                << "\" cx=\"" << Fixed(x) << "\" cy=\"" << Fixed(y) << "\" r=\"3.5\" fill=\""
                << FindSeries("exitWon").colour << "\" stroke=\"#1d6b3a\"/>\n";
        } else {
          m_out << "<path class=\"order-exit\" data-series=\"exitLost\" data-order=\"" << t.id
                << "\" d=\"M" << Fixed(x - 3.5) << ' ' << Fixed(y - 3.5) << " l7 7 m0 -7 l-7 7\" "
                << "stroke=\"" << FindSeries("exitLost").colour << "\" stroke-width=\"2\"/>\n";
        }
      }
    }
  }

  // Signals: a triangle below the bar for a buy, above it for a sell.
  void WriteSignals() {
    // The size follows the bar step, clamped to [3, 7]: a step of 5 gives 3, and a step of 20
    // gives 7. The buy apex lies 4 px below the low with its base 1.6 * size lower, so it points
    // up at the bar; the sell mark mirrors it above the high.
    const double size = std::clamp(m_step * 0.6, 3.0, 7.0);
    for (std::size_t i = m_first; i < m_total; ++i) {
      const double cx = X(i);
      if (m_bars[i].buySignal) {
        const double y = m_price.Y(m_bars[i].bar.low) + 4;
        m_out << "<path data-series=\"buySignal\" d=\"M" << Fixed(cx) << ' ' << Fixed(y) << " l"
              << Fixed(size) << ' ' << Fixed(size * 1.6) << " h" << Fixed(-2 * size)
              << "z\" fill=\"" << FindSeries("buySignal").colour << "\"/>\n";
      }
      if (m_bars[i].sellSignal) {
        const double y = m_price.Y(m_bars[i].bar.high) - 4;
        m_out << "<path data-series=\"sellSignal\" d=\"M" << Fixed(cx) << ' ' << Fixed(y) << " l"
              << Fixed(size) << ' ' << Fixed(-size * 1.6) << " h" << Fixed(-2 * size)
              << "z\" fill=\"" << FindSeries("sellSignal").colour << "\"/>\n";
      }
    }
  }

  void WriteEdgeMarks() {
    // Only the price panel's keys are visited, in legend order, which fixes the order in which the
    // marks stack.
    for (const ChartSeries& s : PriceSeries()) {
      const auto found = m_edges.find(s.key);
      if (found != m_edges.end()) found->second.Write(m_out, s.key);
    }
  }

  // A legend label, with the threshold levels for the RSI panel's dashed lines.
  std::string Label(const ChartSeries& s) const {
    const std::string key = s.key;
    // With a threshold of 30, the label becomes "<label> 30 and 70". Both EntryWidth and
    // WriteLegend call this, so the measured width matches the text drawn.
    if (key != "rsi0Thresholds" && key != "rsi1Thresholds") return s.label;
    const std::vector<int> levels = RsiThresholds(m_settings, key == "rsi0Thresholds" ? 0 : 1);
    if (levels.empty()) return std::string(s.label) + ": none";
    return std::string(s.label) + " " + std::to_string(levels[0]) + " and " +
           std::to_string(levels[1]);
  }

  // Both RSI lines and the levels of their thresholds.
  void WriteRsiLines() {
    // The threshold lines are written before the RSI lines, so the curves lie on top of them.
    for (int k = 0; k < 2; ++k) {
      const std::string key = "rsi" + std::to_string(k) + "Thresholds";
      for (const int v : RsiThresholds(m_settings, k)) {
        m_out << "<line class=\"series\" data-series=\"" << key << "\" x1=\"" << m_rsi.left
              << "\" x2=\"" << m_rsi.left + m_rsi.width << "\" y1=\"" << Fixed(m_rsi.Y(v))
              << "\" y2=\"" << Fixed(m_rsi.Y(v)) << "\" " << Stroke(key) << "/>\n";
      }
    }
    const auto& B = m_bars;
    Series(m_rsi, "rsi0", [&](std::size_t i) { return B[i].Level(Column::kRsi0); });
    Series(m_rsi, "rsi1", [&](std::size_t i) { return B[i].Level(Column::kRsi1); });
  }

  std::ostream& m_out;
  const ReplayResult& m_result;
  const std::vector<BarRecord>& m_bars;
  const Settings& m_settings;
  const ChartOptions& m_options;
  // The drawn bars are [m_first, m_total), which is m_count bars.
  std::size_t m_total = 0, m_count = 0, m_first = 0;
  std::vector<CaptionLine> m_caption;
  // m_step is the width in pixels of one bar on both panels.
  double m_height = 0.0, m_step = 1.0;
  Panel m_price{}, m_rsi{};
  // PathData fills this while the series are drawn; EdgeMarks::Write empties each entry it writes.
  std::map<std::string, EdgeMarks> m_edges;  // per series key
};

}  // namespace

void WriteChartSvg(std::ostream& out, const ReplayResult& result, const Settings& settings,
                   const ChartOptions& options) {
  // Both checks throw before anything is written to out. With no bars, m_count would be 0 and
  // m_step a division by zero.
  if (options.lastBars > kMaxChartBars) {
    throw InputError("the chart draws at most " + std::to_string(kMaxChartBars) + " bars, not " +
                     std::to_string(options.lastBars) +
                     " (--html writes a chart of the whole history)");
  }
  if (result.bars.empty()) throw InputError("the chart needs at least one bar");
  ChartWriter(out, result, settings, options).Write();
}

}  // namespace Replay
