#include "chart_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/layout.h"
#include "history.h"

namespace Replay {

using namespace Engine;

namespace {

bool IsLevel(double v) { return v > 0.0 && std::isfinite(v); }

std::string Number(double v, int digits) {
  if (!std::isfinite(v)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

std::string Fixed(double v, int decimals = 1) { return Number(v, decimals); }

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

// Drawing area of one panel.
struct Panel {
  double left, top, width, height;
  double lo, hi;  // value range, bottom to top
  double Y(double v) const { return top + height - (v - lo) / (hi - lo) * height; }
};

struct SeriesStyle {
  const char* label;
  const char* style;
};

const SeriesStyle kBand0{"line 0 bands", "fill=\"none\" stroke=\"#1f6fd1\" stroke-width=\"1.4\""};
const SeriesStyle kBand1{"line 1 bands", "fill=\"none\" stroke=\"#e67e22\" stroke-width=\"1.4\""};
const SeriesStyle kRsiLevels0{"RSI 0 price levels",
                              "fill=\"none\" stroke=\"#8e44ad\" stroke-width=\"1\" "
                              "stroke-dasharray=\"2 3\""};
const SeriesStyle kRsiLevels1{"RSI 1 price levels",
                              "fill=\"none\" stroke=\"#d63384\" stroke-width=\"1\" "
                              "stroke-dasharray=\"2 3\""};
const SeriesStyle kLimit{"limit levels",
                         "fill=\"none\" stroke=\"#16a085\" stroke-width=\"1.2\" "
                         "stroke-dasharray=\"6 3\""};
const SeriesStyle kBreakout{"breakout channel",
                            "fill=\"none\" stroke=\"#34495e\" stroke-width=\"1.6\""};

// Writes one chart: the bars [m_first, m_total) of the result.
class ChartWriter {
 public:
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

  void Write() {
    double lo = 0.0, hi = 0.0;
    PriceRange(lo, hi);
    m_caption = CaptionLines();
    const double captionHeight = 14.0 * static_cast<double>(m_caption.size());
    m_legendY = 50 + captionHeight;
    m_height = 880 + captionHeight;
    const double margin = (hi - lo) * 0.04;
    m_price = Panel{70, m_legendY + 14, kWidth - 90, 560, lo - margin, hi + margin};
    m_rsi = Panel{70, m_price.top + m_price.height + 50, kWidth - 90, 170, 0.0, 100.0};
    m_step = m_price.width / static_cast<double>(m_count);

    WriteHeader();
    WriteFrames();
    WritePriceGrid();
    WriteTimeAxis();
    m_out << "<clipPath id=\"price\"><rect x=\"" << m_price.left << "\" y=\"" << m_price.top
          << "\" width=\"" << m_price.width << "\" height=\"" << m_price.height
          << "\"/></clipPath>\n<g clip-path=\"url(#price)\">\n";
    WriteCandles();
    WritePriceLevels();
    WriteOrders();
    WriteSignals();
    m_out << "</g>\n";
    WriteRsiPanel();
    WriteLegend();
    m_out << "</svg>\n";
  }

 private:
  static constexpr double kWidth = 1600;

  double X(std::size_t i) const {
    return m_price.left + (static_cast<double>(i - m_first) + 0.5) * m_step;
  }

  // The price range: the candles, widened by the levels that lie near them (a level far from the
  // market, such as a side without any level, would squash the candles). A flat history gets
  // some room.
  void PriceRange(double& lo, double& hi) const {
    lo = std::numeric_limits<double>::max();
    hi = -lo;
    for (std::size_t i = m_first; i < m_total; ++i) {
      // By value: std::min and std::max take references, which a packed field cannot bind.
      const double low = m_bars[i].bar.low, high = m_bars[i].bar.high;
      lo = std::min(lo, low);
      hi = std::max(hi, high);
    }
    const double span = std::max(hi - lo, 1e-9);
    const auto widen = [&](double v) {
      if (IsLevel(v) && v > lo - span * 0.25 && v < hi + span * 0.25) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    };
    for (std::size_t i = m_first; i < m_total; ++i) {
      for (double v : m_bars[i].bandLevels) widen(v);
      for (double v : m_bars[i].limitLevels) widen(v);
      for (double v : m_bars[i].breakoutLevels) widen(v);
    }
    if (hi - lo < 1e-9 * std::max(1.0, std::fabs(hi))) {
      const double pad = std::max(std::fabs(hi) * 0.001, 1e-6);
      lo -= pad;
      hi += pad;
    }
  }

  // The settings as the caption, wrapped.
  std::vector<std::string> CaptionLines() const {
    std::vector<std::string> caption(1);
    for (const std::string& line : m_settings.lines) {
      if (!caption.back().empty() && caption.back().size() + line.size() > 230)
        caption.emplace_back();
      caption.back() += (caption.back().empty() ? "" : ",  ") + line;
    }
    return caption;
  }

  void WriteHeader() {
    m_out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
          << m_height << "\" viewBox=\"0 0 " << kWidth << ' ' << m_height
          << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n"
          << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    m_out << "<text x=\"" << m_price.left << "\" y=\"26\" font-size=\"18\" font-weight=\"bold\">"
          << Escape(m_options.title) << "</text>\n";
    for (std::size_t i = 0; i < m_caption.size(); ++i) {
      m_out << "<text x=\"" << m_price.left << "\" y=\"" << 46 + 14 * static_cast<double>(i)
            << "\" fill=\"#555\" font-size=\"11\">" << Escape(m_caption[i]) << "</text>\n";
    }
  }

  void WriteFrames() {
    for (const Panel* p : {&m_price, &m_rsi}) {
      m_out << "<rect x=\"" << p->left << "\" y=\"" << p->top << "\" width=\"" << p->width
            << "\" height=\"" << p->height << "\" fill=\"#fbfbfd\" stroke=\"#999\"/>\n";
    }
  }

  void WritePriceGrid() {
    for (int g = 0; g <= 8; ++g) {
      const double v = m_price.lo + (m_price.hi - m_price.lo) * g / 8.0;
      m_out << "<line x1=\"" << m_price.left << "\" x2=\"" << m_price.left + m_price.width
            << "\" y1=\"" << Fixed(m_price.Y(v)) << "\" y2=\"" << Fixed(m_price.Y(v))
            << "\" stroke=\"#e4e4ea\"/>\n<text x=\"" << m_price.left - 6 << "\" y=\""
            << Fixed(m_price.Y(v) + 4) << "\" text-anchor=\"end\" fill=\"#555\" font-size=\"10\">"
            << Number(v, m_options.digits) << "</text>\n";
    }
  }

  void WriteTimeAxis() {
    const std::size_t labelEvery = std::max<std::size_t>(1, m_count / 10);
    for (std::size_t i = m_first; i < m_total; i += labelEvery) {
      m_out << "<line x1=\"" << Fixed(X(i)) << "\" x2=\"" << Fixed(X(i)) << "\" y1=\""
            << m_price.top << "\" y2=\"" << m_rsi.top + m_rsi.height
            << "\" stroke=\"#eeeef2\"/>\n<text x=\"" << Fixed(X(i)) << "\" y=\""
            << m_rsi.top + m_rsi.height + 16
            << "\" text-anchor=\"middle\" fill=\"#555\" font-size=\"10\">"
            << FormatTime(m_bars[i].bar.time) << "</text>\n";
    }
  }

  void WriteCandles() {
    const double body = std::max(1.0, m_step * 0.6);
    for (std::size_t i = m_first; i < m_total; ++i) {
      const RateInfo b = m_bars[i].bar;
      const double open = b.open, close = b.close;
      const bool up = close >= open;
      const char* color = up ? "#2e8b57" : "#c0392b";
      const double top = m_price.Y(std::max(open, close));
      const double bottom = m_price.Y(std::min(open, close));
      m_out << "<line x1=\"" << Fixed(X(i)) << "\" x2=\"" << Fixed(X(i)) << "\" y1=\""
            << Fixed(m_price.Y(b.high)) << "\" y2=\"" << Fixed(m_price.Y(b.low)) << "\" stroke=\""
            << color << "\"/><rect x=\"" << Fixed(X(i) - body / 2) << "\" y=\"" << Fixed(top)
            << "\" width=\"" << Fixed(body) << "\" height=\"" << Fixed(std::max(0.8, bottom - top))
            << "\" fill=\"" << (up ? "#ffffff" : color) << "\" stroke=\"" << color << "\"/>\n";
    }
  }

  // A line through the points of the bars where `value` gives a level; breaks where it does not.
  template <typename F>
  void Series(const Panel& p, F value, const char* style) {
    std::string d;
    bool open = false;
    for (std::size_t i = 0; i < m_count; ++i) {
      const double v = value(m_first + i);
      if (!IsLevel(v) || v < p.lo || v > p.hi) {
        open = false;
        continue;
      }
      char point[64];
      std::snprintf(point, sizeof point, "%s%.1f %.1f", open ? " L" : " M",
                    p.left + (static_cast<double>(i) + 0.5) * m_step, p.Y(v));
      d += point;
      open = true;
    }
    if (!d.empty()) m_out << "<path d=\"" << d << "\" " << style << "/>\n";
  }

  void WritePriceLevels() {
    const auto& B = m_bars;
    for (int k = 0; k < 2; ++k) {
      const SeriesStyle& s = k == 0 ? kBand0 : kBand1;
      Series(
          m_price, [&](std::size_t i) { return B[i].bandLevels[2 * k]; }, s.style);
      Series(
          m_price, [&](std::size_t i) { return B[i].bandLevels[2 * k + 1]; }, s.style);
      const SeriesStyle& r = k == 0 ? kRsiLevels0 : kRsiLevels1;
      Series(
          m_price, [&](std::size_t i) { return B[i].rsiLevels[2 * k]; }, r.style);
      Series(
          m_price, [&](std::size_t i) { return B[i].rsiLevels[2 * k + 1]; }, r.style);
      Series(
          m_price, [&](std::size_t i) { return B[i].limitLevels[k]; }, kLimit.style);
      Series(
          m_price, [&](std::size_t i) { return B[i].breakoutLevels[k]; }, kBreakout.style);
    }
  }

  // The replay's orders: from the open to the close (or to the last bar while open).
  void WriteOrders() {
    for (const Trade& t : m_result.trades) {
      const std::size_t end = t.closeBar < 0 ? m_total - 1 : static_cast<std::size_t>(t.closeBar);
      if (end < m_first) continue;
      const std::size_t begin = std::max<std::size_t>(m_first, static_cast<std::size_t>(t.openBar));
      const double closePrice = t.closeBar < 0 ? m_bars[m_total - 1].bar.close : t.closePrice;
      const bool won = (closePrice - t.openPrice) * (t.side == OrderType::kBuy ? 1 : -1) > 0;
      m_out << "<line x1=\"" << Fixed(X(begin)) << "\" y1=\"" << Fixed(m_price.Y(t.openPrice))
            << "\" x2=\"" << Fixed(X(end)) << "\" y2=\"" << Fixed(m_price.Y(closePrice))
            << "\" stroke=\"" << (won ? "#27ae60" : "#e74c3c")
            << "\" stroke-width=\"1.2\" stroke-opacity=\"0.8\"/>\n";
    }
  }

  // Signals: a triangle below the bar for a buy, above it for a sell.
  void WriteSignals() {
    const double size = std::clamp(m_step * 0.6, 3.0, 7.0);
    for (std::size_t i = m_first; i < m_total; ++i) {
      const double cx = X(i);
      if (m_bars[i].buySignal) {
        const double y = m_price.Y(m_bars[i].bar.low) + 4;
        m_out << "<path d=\"M" << Fixed(cx) << ' ' << Fixed(y) << " l" << Fixed(size) << ' '
              << Fixed(size * 1.6) << " h" << Fixed(-2 * size) << "z\" fill=\"#1e9e4a\"/>\n";
      }
      if (m_bars[i].sellSignal) {
        const double y = m_price.Y(m_bars[i].bar.high) - 4;
        m_out << "<path d=\"M" << Fixed(cx) << ' ' << Fixed(y) << " l" << Fixed(size) << ' '
              << Fixed(-size * 1.6) << " h" << Fixed(-2 * size) << "z\" fill=\"#d62c1a\"/>\n";
      }
    }
  }

  // Both RSI lines and the levels of their thresholds.
  void WriteRsiPanel() {
    m_out << "<text x=\"" << m_rsi.left + 6 << "\" y=\"" << m_rsi.top + 14
          << "\" fill=\"#555\">RSI lines (0 to 100)</text>\n";
    for (int k = 0; k < 2; ++k) {
      const int threshold =
          m_settings.Plain(k == 0 ? Plain::kRsi0Threshold : Plain::kRsi1Threshold);
      if (threshold <= 0 || threshold >= 100) continue;
      for (double v : {static_cast<double>(threshold), 100.0 - threshold}) {
        m_out << "<line x1=\"" << m_rsi.left << "\" x2=\"" << m_rsi.left + m_rsi.width << "\" y1=\""
              << Fixed(m_rsi.Y(v)) << "\" y2=\"" << Fixed(m_rsi.Y(v)) << "\" stroke=\""
              << (k == 0 ? "#8e44ad" : "#d63384")
              << "\" stroke-dasharray=\"4 4\" stroke-width=\"0.8\"/>\n<text x=\"" << m_rsi.left - 6
              << "\" y=\"" << Fixed(m_rsi.Y(v) + 4)
              << "\" text-anchor=\"end\" fill=\"#555\" font-size=\"10\">" << v << "</text>\n";
      }
    }
    const auto& B = m_bars;
    Series(
        m_rsi, [&](std::size_t i) { return B[i].rsi[0]; },
        "fill=\"none\" stroke=\"#8e44ad\" stroke-width=\"1.3\"");
    Series(
        m_rsi, [&](std::size_t i) { return B[i].rsi[1]; },
        "fill=\"none\" stroke=\"#d63384\" stroke-width=\"1.3\"");
  }

  void WriteLegend() {
    struct Entry {
      const char* label;
      std::string mark;
    };
    const auto line = [](const SeriesStyle& s) {
      return std::string("<line x2=\"22\" ") + s.style + "/>";
    };
    const std::vector<Entry> legend = {
        {kBand0.label, line(kBand0)},
        {kBand1.label, line(kBand1)},
        {kRsiLevels0.label, line(kRsiLevels0)},
        {kRsiLevels1.label, line(kRsiLevels1)},
        {kLimit.label, line(kLimit)},
        {kBreakout.label, line(kBreakout)},
        {"buy signal", "<path d=\"M11 -6 l6 10 h-12z\" fill=\"#1e9e4a\"/>"},
        {"sell signal", "<path d=\"M11 4 l6 -10 h-12z\" fill=\"#d62c1a\"/>"},
        {"order won / lost",
         "<line x2=\"10\" stroke=\"#27ae60\" stroke-width=\"2\"/>"
         "<line x1=\"12\" x2=\"22\" stroke=\"#e74c3c\" stroke-width=\"2\"/>"},
    };
    double lx = m_price.left;
    for (const Entry& e : legend) {
      m_out << "<g transform=\"translate(" << Fixed(lx) << ',' << Fixed(m_legendY) << ")\">"
            << e.mark << "<text x=\"27\" y=\"4\">" << e.label << "</text></g>\n";
      lx += 40 + 7.0 * static_cast<double>(std::string(e.label).size());
    }
  }

  std::ostream& m_out;
  const ReplayResult& m_result;
  const std::vector<BarRecord>& m_bars;
  const Settings& m_settings;
  const ChartOptions& m_options;
  std::size_t m_total = 0, m_count = 0, m_first = 0;
  std::vector<std::string> m_caption;
  double m_legendY = 0.0, m_height = 0.0, m_step = 1.0;
  Panel m_price{}, m_rsi{};
};

}  // namespace

void WriteChartSvg(std::ostream& out, const ReplayResult& result, const Settings& settings,
                   const ChartOptions& options) {
  ChartWriter(out, result, settings, options).Write();
}

}  // namespace Replay
