#include "report.h"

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

std::string Fixed(double v, int decimals = 1) { return Number(v, decimals); }

}  // namespace

int PriceDigits(double pointSize) {
  if (!(pointSize > 0.0)) return 5;
  const int digits = static_cast<int>(std::lround(-std::log10(pointSize)));
  return std::clamp(digits, 0, 8);
}

void WriteBarsCsv(std::ostream& out, const ReplayResult& result, const NumberFormat& format) {
  out << "time,open,high,low,close,status,line0,line1,band0Lower,band0Upper,band1Lower,"
         "band1Upper,rsi0,rsi1,rsi0Lower,rsi0Upper,rsi1Lower,rsi1Upper,limitLower,limitUpper,"
         "breakoutUpper,breakoutLower,buySignal,sellSignal,buyPending,sellPending,exits\n";
  for (const BarRecord& r : result.bars) {
    out << FormatTime(r.bar.time) << ',' << format.Price(r.bar.open) << ','
        << format.Price(r.bar.high) << ',' << format.Price(r.bar.low) << ','
        << format.Price(r.bar.close) << ',' << r.status;
    for (double v : r.line) out << ',' << format.Level(v);
    for (double v : r.bandLevels) out << ',' << format.Level(v);
    for (double v : r.rsi) out << ',' << format.RsiLevel(v);
    for (double v : r.rsiLevels) out << ',' << format.Level(v);
    for (double v : r.limitLevels) out << ',' << format.Level(v);
    for (double v : r.breakoutLevels) out << ',' << format.Level(v);
    out << ',' << (r.buySignal ? 1 : 0) << ',' << (r.sellSignal ? 1 : 0) << ','
        << format.Level(r.buyPending) << ',' << format.Level(r.sellPending) << ',';
    for (std::size_t i = 0; i < r.exits.size(); ++i) {
      const OrderExit& e = r.exits[i];
      out << (i ? ";" : "") << e.id << ':' << (e.side == OrderType::kBuy ? "buy" : "sell") << ':'
          << format.Level(e.exitLevel) << ':' << e.exitPoints;
    }
    out << '\n';
  }
}

namespace {

// Drawing area of one panel.
struct Panel {
  double left, top, width, height;
  double lo, hi;  // value range, bottom to top
  double Y(double v) const { return top + height - (v - lo) / (hi - lo) * height; }
};

class Svg {
 public:
  explicit Svg(std::ostream& out) : out_(out) {}
  std::ostream& out_;

  // A line through the points of the bars where `value` gives a level; breaks where it does not.
  template <typename F>
  void Series(const Panel& p, std::size_t first, std::size_t count, double step, F value,
              const char* style) {
    std::string d;
    bool open = false;
    for (std::size_t i = 0; i < count; ++i) {
      const double v = value(first + i);
      if (!IsLevel(v) || v < p.lo || v > p.hi) {
        open = false;
        continue;
      }
      char point[64];
      std::snprintf(point, sizeof point, "%s%.1f %.1f", open ? " L" : " M",
                    p.left + (static_cast<double>(i) + 0.5) * step, p.Y(v));
      d += point;
      open = true;
    }
    if (!d.empty()) out_ << "<path d=\"" << d << "\" " << style << "/>\n";
  }
};

}  // namespace

void WriteChartSvg(std::ostream& out, const ReplayResult& result, const Settings& settings,
                   const ChartOptions& options) {
  const double width = 1600;
  const std::size_t total = result.bars.size();
  const std::size_t count =
      std::min<std::size_t>(total, static_cast<std::size_t>(std::max(1, options.lastBars)));
  const std::size_t first = total - count;
  const auto& bars = result.bars;

  // The price range: the candles, widened by the levels that lie near them (a level far from
  // the market, such as a side without any level, would squash the candles).
  double lo = std::numeric_limits<double>::max(), hi = -lo;
  for (std::size_t i = first; i < total; ++i) {
    // By value: std::min and std::max take references, which a packed field cannot bind.
    const double low = bars[i].bar.low, high = bars[i].bar.high;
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
  for (std::size_t i = first; i < total; ++i) {
    for (double v : bars[i].bandLevels) widen(v);
    for (double v : bars[i].limitLevels) widen(v);
    for (double v : bars[i].breakoutLevels) widen(v);
  }
  // The settings as the caption, wrapped.
  std::vector<std::string> caption(1);
  for (const std::string& line : settings.lines) {
    if (!caption.back().empty() && caption.back().size() + line.size() > 230)
      caption.emplace_back();
    caption.back() += (caption.back().empty() ? "" : ",  ") + line;
  }
  const double captionHeight = 14.0 * static_cast<double>(caption.size());
  const double legendY = 50 + captionHeight;
  const double height = 880 + captionHeight;

  if (hi - lo < 1e-9 * std::max(1.0, std::fabs(hi))) {  // a flat history: give it some room
    const double pad = std::max(std::fabs(hi) * 0.001, 1e-6);
    lo -= pad;
    hi += pad;
  }
  const double margin = (hi - lo) * 0.04;
  const Panel price{70, legendY + 14, width - 90, 560, lo - margin, hi + margin};
  const Panel rsi{70, price.top + price.height + 50, width - 90, 170, 0.0, 100.0};
  const double step = price.width / static_cast<double>(count);
  const auto x = [&](std::size_t i) {
    return price.left + (static_cast<double>(i - first) + 0.5) * step;
  };

  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height
      << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out << "<text x=\"" << price.left << "\" y=\"26\" font-size=\"18\" font-weight=\"bold\">"
      << Escape(options.title) << "</text>\n";
  for (std::size_t i = 0; i < caption.size(); ++i) {
    out << "<text x=\"" << price.left << "\" y=\"" << 46 + 14 * static_cast<double>(i)
        << "\" fill=\"#555\" font-size=\"11\">" << Escape(caption[i]) << "</text>\n";
  }

  // Frames, price grid and time axis.
  for (const Panel* p : {&price, &rsi}) {
    out << "<rect x=\"" << p->left << "\" y=\"" << p->top << "\" width=\"" << p->width
        << "\" height=\"" << p->height << "\" fill=\"#fbfbfd\" stroke=\"#999\"/>\n";
  }
  for (int g = 0; g <= 8; ++g) {
    const double v = price.lo + (price.hi - price.lo) * g / 8.0;
    out << "<line x1=\"" << price.left << "\" x2=\"" << price.left + price.width << "\" y1=\""
        << Fixed(price.Y(v)) << "\" y2=\"" << Fixed(price.Y(v))
        << "\" stroke=\"#e4e4ea\"/>\n<text x=\"" << price.left - 6 << "\" y=\""
        << Fixed(price.Y(v) + 4) << "\" text-anchor=\"end\" fill=\"#555\" font-size=\"10\">"
        << Number(v, options.digits) << "</text>\n";
  }
  const std::size_t labelEvery = std::max<std::size_t>(1, count / 10);
  for (std::size_t i = first; i < total; i += labelEvery) {
    out << "<line x1=\"" << Fixed(x(i)) << "\" x2=\"" << Fixed(x(i)) << "\" y1=\"" << price.top
        << "\" y2=\"" << rsi.top + rsi.height << "\" stroke=\"#eeeef2\"/>\n<text x=\""
        << Fixed(x(i)) << "\" y=\"" << rsi.top + rsi.height + 16
        << "\" text-anchor=\"middle\" fill=\"#555\" font-size=\"10\">"
        << FormatTime(bars[i].bar.time) << "</text>\n";
  }

  out << "<clipPath id=\"price\"><rect x=\"" << price.left << "\" y=\"" << price.top
      << "\" width=\"" << price.width << "\" height=\"" << price.height
      << "\"/></clipPath>\n<g clip-path=\"url(#price)\">\n";
  // Candles.
  const double body = std::max(1.0, step * 0.6);
  for (std::size_t i = first; i < total; ++i) {
    const RateInfo b = bars[i].bar;
    const double open = b.open, close = b.close;
    const bool up = close >= open;
    const char* color = up ? "#2e8b57" : "#c0392b";
    const double top = price.Y(std::max(open, close));
    const double bottom = price.Y(std::min(open, close));
    out << "<line x1=\"" << Fixed(x(i)) << "\" x2=\"" << Fixed(x(i)) << "\" y1=\""
        << Fixed(price.Y(b.high)) << "\" y2=\"" << Fixed(price.Y(b.low)) << "\" stroke=\"" << color
        << "\"/><rect x=\"" << Fixed(x(i) - body / 2) << "\" y=\"" << Fixed(top) << "\" width=\""
        << Fixed(body) << "\" height=\"" << Fixed(std::max(0.8, bottom - top)) << "\" fill=\""
        << (up ? "#ffffff" : color) << "\" stroke=\"" << color << "\"/>\n";
  }
  Svg svg(out);
  const auto& B = bars;
  struct SeriesStyle {
    const char* label;
    const char* style;
  };
  const SeriesStyle band0{"line 0 bands", "fill=\"none\" stroke=\"#1f6fd1\" stroke-width=\"1.4\""};
  const SeriesStyle band1{"line 1 bands", "fill=\"none\" stroke=\"#e67e22\" stroke-width=\"1.4\""};
  const SeriesStyle rsiLvl0{"RSI 0 price levels",
                            "fill=\"none\" stroke=\"#8e44ad\" stroke-width=\"1\" "
                            "stroke-dasharray=\"2 3\""};
  const SeriesStyle rsiLvl1{"RSI 1 price levels",
                            "fill=\"none\" stroke=\"#d63384\" stroke-width=\"1\" "
                            "stroke-dasharray=\"2 3\""};
  const SeriesStyle limit{"limit levels",
                          "fill=\"none\" stroke=\"#16a085\" stroke-width=\"1.2\" "
                          "stroke-dasharray=\"6 3\""};
  const SeriesStyle breakout{"breakout channel",
                             "fill=\"none\" stroke=\"#34495e\" stroke-width=\"1.6\""};
  for (int k = 0; k < 2; ++k) {
    const SeriesStyle& s = k == 0 ? band0 : band1;
    svg.Series(
        price, first, count, step, [&](std::size_t i) { return B[i].bandLevels[2 * k]; }, s.style);
    svg.Series(
        price, first, count, step, [&](std::size_t i) { return B[i].bandLevels[2 * k + 1]; },
        s.style);
    const SeriesStyle& r = k == 0 ? rsiLvl0 : rsiLvl1;
    svg.Series(
        price, first, count, step, [&](std::size_t i) { return B[i].rsiLevels[2 * k]; }, r.style);
    svg.Series(
        price, first, count, step, [&](std::size_t i) { return B[i].rsiLevels[2 * k + 1]; },
        r.style);
    svg.Series(
        price, first, count, step, [&](std::size_t i) { return B[i].limitLevels[k]; }, limit.style);
    svg.Series(
        price, first, count, step, [&](std::size_t i) { return B[i].breakoutLevels[k]; },
        breakout.style);
  }
  // The replay's orders: from the open to the close (or to the last bar while open).
  for (const Trade& t : result.trades) {
    const std::size_t end = t.closeBar < 0 ? total - 1 : static_cast<std::size_t>(t.closeBar);
    if (end < first) continue;
    const std::size_t begin = std::max<std::size_t>(first, static_cast<std::size_t>(t.openBar));
    const double closePrice = t.closeBar < 0 ? B[total - 1].bar.close : t.closePrice;
    const bool won = (closePrice - t.openPrice) * (t.side == OrderType::kBuy ? 1 : -1) > 0;
    out << "<line x1=\"" << Fixed(x(begin)) << "\" y1=\"" << Fixed(price.Y(t.openPrice))
        << "\" x2=\"" << Fixed(x(end)) << "\" y2=\"" << Fixed(price.Y(closePrice)) << "\" stroke=\""
        << (won ? "#27ae60" : "#e74c3c") << "\" stroke-width=\"1.2\" stroke-opacity=\"0.8\"/>\n";
  }
  // Signals: a triangle below the bar for a buy, above it for a sell.
  const double size = std::clamp(step * 0.6, 3.0, 7.0);
  for (std::size_t i = first; i < total; ++i) {
    const double cx = x(i);
    if (B[i].buySignal) {
      const double y = price.Y(B[i].bar.low) + 4;
      out << "<path d=\"M" << Fixed(cx) << ' ' << Fixed(y) << " l" << Fixed(size) << ' '
          << Fixed(size * 1.6) << " h" << Fixed(-2 * size) << "z\" fill=\"#1e9e4a\"/>\n";
    }
    if (B[i].sellSignal) {
      const double y = price.Y(B[i].bar.high) - 4;
      out << "<path d=\"M" << Fixed(cx) << ' ' << Fixed(y) << " l" << Fixed(size) << ' '
          << Fixed(-size * 1.6) << " h" << Fixed(-2 * size) << "z\" fill=\"#d62c1a\"/>\n";
    }
  }
  out << "</g>\n";

  // RSI panel: both lines and the levels of their thresholds.
  out << "<text x=\"" << rsi.left + 6 << "\" y=\"" << rsi.top + 14
      << "\" fill=\"#555\">RSI lines (0 to 100)</text>\n";
  for (int k = 0; k < 2; ++k) {
    const int threshold = settings.Plain(k == 0 ? Plain::kRsi0Threshold : Plain::kRsi1Threshold);
    if (threshold <= 0 || threshold >= 100) continue;
    for (double v : {static_cast<double>(threshold), 100.0 - threshold}) {
      out << "<line x1=\"" << rsi.left << "\" x2=\"" << rsi.left + rsi.width << "\" y1=\""
          << Fixed(rsi.Y(v)) << "\" y2=\"" << Fixed(rsi.Y(v)) << "\" stroke=\""
          << (k == 0 ? "#8e44ad" : "#d63384")
          << "\" stroke-dasharray=\"4 4\" stroke-width=\"0.8\"/>\n<text x=\"" << rsi.left - 6
          << "\" y=\"" << Fixed(rsi.Y(v) + 4)
          << "\" text-anchor=\"end\" fill=\"#555\" font-size=\"10\">" << v << "</text>\n";
    }
  }
  svg.Series(
      rsi, first, count, step, [&](std::size_t i) { return B[i].rsi[0]; },
      "fill=\"none\" stroke=\"#8e44ad\" stroke-width=\"1.3\"");
  svg.Series(
      rsi, first, count, step, [&](std::size_t i) { return B[i].rsi[1]; },
      "fill=\"none\" stroke=\"#d63384\" stroke-width=\"1.3\"");

  // Legend.
  struct Entry {
    const char* label;
    std::string mark;
  };
  const std::vector<Entry> legend = {
      {band0.label, std::string("<line x2=\"22\" ") + band0.style + "/>"},
      {band1.label, std::string("<line x2=\"22\" ") + band1.style + "/>"},
      {rsiLvl0.label, std::string("<line x2=\"22\" ") + rsiLvl0.style + "/>"},
      {rsiLvl1.label, std::string("<line x2=\"22\" ") + rsiLvl1.style + "/>"},
      {limit.label, std::string("<line x2=\"22\" ") + limit.style + "/>"},
      {breakout.label, std::string("<line x2=\"22\" ") + breakout.style + "/>"},
      {"buy signal", "<path d=\"M11 -6 l6 10 h-12z\" fill=\"#1e9e4a\"/>"},
      {"sell signal", "<path d=\"M11 4 l6 -10 h-12z\" fill=\"#d62c1a\"/>"},
      {"order won / lost",
       "<line x2=\"10\" stroke=\"#27ae60\" stroke-width=\"2\"/>"
       "<line x1=\"12\" x2=\"22\" stroke=\"#e74c3c\" stroke-width=\"2\"/>"},
  };
  double lx = price.left;
  for (const Entry& e : legend) {
    out << "<g transform=\"translate(" << Fixed(lx) << ',' << Fixed(legendY) << ")\">" << e.mark
        << "<text x=\"27\" y=\"4\">" << e.label << "</text></g>\n";
    lx += 40 + 7.0 * static_cast<double>(std::string(e.label).size());
  }
  out << "</svg>\n";
}

}  // namespace Replay
