// valdrem_replay: drives the engine over a bar history as the terminal would, tick by tick, and
// writes the levels and signals of every bar to a CSV file and a chart.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "chart_html.h"
#include "chart_model.h"
#include "chart_svg.h"
#include "history.h"
#include "report.h"
#include "settings.h"
#include "simulate.h"
#include "trades.h"

namespace {

const char kUsage[] =
    "usage: valdrem_replay --history BARS.csv --settings FILE [options]\n"
    "\n"
    "  --history FILE    bars, oldest first: date,time,open,high,low,close,volume (History\n"
    "                    Center export) or unixtime,open,high,low,close,volume\n"
    "  --settings FILE   `name = value` lines named as in the engine's header\n"
    "  --out FILE        per-bar levels, signals, pending and exit prices (default replay.csv)\n"
    "  --chart FILE      SVG chart (default replay.svg)\n"
    "  --chart-bars N    newest bars shown in the chart (default 300, at most 2000)\n"
    "  --html FILE       interactive chart of the whole history, one self-contained page\n"
    "  --trades FILE     the replay's orders: open and close, reason and points (CSV)\n"
    "  --precision P     numbers of the table and the trade list: digits (the symbol's decimals,\n"
    "                    RSI values 2; the default) or full (17 significant digits)\n"
    "  --title TEXT      title of the chart (default: the history's file name)\n"
    "  --ticks N         ticks per bar (default 4)\n"
    "  --orders N        open positions per side at most (default 1, the sample's)\n"
    "  --max-bars N      the terminal's \"Max bars in chart\": the chart holds the newest N bars\n"
    "                    at most (default: all); at least what the settings scan\n"
    "  --backfill N:M    older bars loaded during the run: the chart starts without the oldest\n"
    "                    N bars of the history, which appear on the first tick of bar M of the\n"
    "                    run (the run starts after them; M counts from 0)\n"
    "  --quiet           no progress on stderr\n"
    "  --list-settings   print every setting with its place, unit, range, default and meaning,\n"
    "                    and exit\n"
    "  --version         print the version, and exit\n";

[[noreturn]] void UsageError(const std::string& what) {
  std::cerr << "valdrem_replay: " << what << "\n\n" << kUsage;
  std::exit(2);
}

int PositiveInt(const std::string& option, const std::string& text, int minimum) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < minimum || value > 1000000) {
    UsageError(option + " needs a whole number from " + std::to_string(minimum) + ", not '" + text +
               "'");
  }
  return static_cast<int>(value);
}

// "N:M": the oldest N bars (1 or more) loaded on bar M of the run (0 or more).
void ReadBackfill(const std::string& text, Replay::ReplayOptions& options) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    UsageError("--backfill takes N:M (the oldest N bars loaded on bar M of the run), not '" + text +
               "'");
  }
  options.backfillBars = PositiveInt("--backfill N", text.substr(0, colon), 1);
  options.backfillAfter = PositiveInt("--backfill M", text.substr(colon + 1), 0);
}

// The chart's options against the settings and the history.
void CheckChartOptions(const Replay::ReplayOptions& options, const Replay::Settings& settings,
                       std::size_t historyBars) {
  const Replay::ChartNeed need = Replay::SmallestChart(settings);
  if (options.maxBars > 0 && options.maxBars < need.bars) {
    throw Replay::InputError(
        "--max-bars " + std::to_string(options.maxBars) + ": the chart must hold at least " +
        std::to_string(need.bars) + " bars for these settings (" + need.what +
        "); on a shorter chart the engine's levels are not those of the whole history");
  }
  const std::size_t backfilled = static_cast<std::size_t>(options.backfillBars) +
                                 static_cast<std::size_t>(options.backfillAfter);
  if (options.backfillBars > 0 && backfilled >= historyBars) {
    throw Replay::InputError("--backfill " + std::to_string(options.backfillBars) + ":" +
                             std::to_string(options.backfillAfter) + ": the history has " +
                             std::to_string(historyBars) +
                             " bars: the older bars must appear on one of them (N + M below " +
                             std::to_string(historyBars) + ")");
  }
}

// Writes one output file through `write`; an error names the file.
template <typename Write>
void WriteFile(const std::string& path, Write write) {
  std::ofstream file(path, std::ios::binary);
  if (!file) throw Replay::InputError(path + ": cannot write the file");
  write(file);
  file.close();
  if (!file) throw Replay::InputError(path + ": writing failed");
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string historyPath, settingsPath, outPath = "replay.csv", chartPath = "replay.svg", title;
  std::string htmlPath;
  Replay::ReplayOptions options;
  Replay::ChartOptions chart;
  bool quiet = false;
  std::string tradesPath;
  bool fullPrecision = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--history") {
      historyPath = value();
    } else if (arg == "--settings") {
      settingsPath = value();
    } else if (arg == "--out") {
      outPath = value();
    } else if (arg == "--chart") {
      chartPath = value();
    } else if (arg == "--chart-bars") {
      chart.lastBars = PositiveInt(arg, value(), 10);
      if (chart.lastBars > Replay::kMaxChartBars) {
        UsageError("--chart-bars: the chart draws at most " +
                   std::to_string(Replay::kMaxChartBars) +
                   " bars (about one pixel each); --html writes a chart of the whole history");
      }
    } else if (arg == "--html") {
      htmlPath = value();
    } else if (arg == "--trades") {
      tradesPath = value();
    } else if (arg == "--precision") {
      const std::string precision = value();
      if (precision != "digits" && precision != "full") {
        UsageError("--precision takes digits or full, not '" + precision + "'");
      }
      fullPrecision = precision == "full";
    } else if (arg == "--title") {
      title = value();
    } else if (arg == "--ticks") {
      options.ticksPerBar = PositiveInt(arg, value(), 1);
    } else if (arg == "--orders") {
      options.maxOrders = PositiveInt(arg, value(), 0);
    } else if (arg == "--max-bars") {
      options.maxBars = PositiveInt(arg, value(), 1);
    } else if (arg == "--backfill") {
      ReadBackfill(value(), options);
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--list-settings") {
      Replay::WriteSettingList(std::cout);
      return 0;
    } else if (arg == "--version") {
      std::cout << "valdrem_replay " << VALDREM_VERSION << '\n';
      return 0;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      UsageError("unknown option '" + arg + "'");
    }
  }
  if (historyPath.empty()) UsageError("--history is missing");
  if (settingsPath.empty()) UsageError("--settings is missing");

  try {
    std::ifstream historyFile(historyPath, std::ios::binary);
    if (!historyFile) throw Replay::InputError(historyPath + ": cannot open the file");
    const std::vector<RateInfo> history = Replay::ReadHistory(historyFile, historyPath);
    std::ifstream settingsFile(settingsPath, std::ios::binary);
    if (!settingsFile) throw Replay::InputError(settingsPath + ": cannot open the file");
    const Replay::Settings settings = Replay::ReadSettings(settingsFile, settingsPath);
    const std::vector<Replay::Warning> warnings = Replay::CheckSettings(settings, &history);
    for (const Replay::Warning& w : warnings) {
      std::cerr << "valdrem_replay: " << Replay::FormatWarning(settingsPath, w) << '\n';
    }
    CheckChartOptions(options, settings, history.size());

    // Progress on long histories, in steps of 10%.
    const std::size_t total = history.size() - static_cast<std::size_t>(options.backfillBars);
    std::size_t nextReport = total / 10;
    const auto progress = [&](std::size_t done) {
      if (quiet || total < 2000 || done < nextReport) return;
      std::cerr << "replay: " << done * 100 / total << "% (" << done << " of " << total
                << " bars)\n";
      nextReport += total / 10;
    };
    const Replay::ReplayResult result = Replay::Run(history, settings, options, progress);

    const int digits = Replay::PriceDigits(settings.symbolReals[Engine::SymbolReals::kPointSize]);
    const Replay::NumberFormat format{digits, fullPrecision};
    WriteFile(outPath, [&](std::ostream& out) { Replay::WriteBarsCsv(out, result, format); });
    if (!tradesPath.empty()) {
      WriteFile(tradesPath, [&](std::ostream& out) {
        Replay::WriteTradesCsv(out, result.trades, settings.PointSize(), format);
      });
    }

    chart.digits = digits;
    chart.title = title.empty() ? BaseName(historyPath) : title;
    WriteFile(chartPath,
              [&](std::ostream& out) { Replay::WriteChartSvg(out, result, settings, chart); });

    if (!htmlPath.empty()) {
      WriteFile(htmlPath, [&](std::ostream& out) {
        Replay::WriteChartHtml(out, result, settings, {chart.title, digits});
      });
    }

    Replay::WriteSummary(std::cout, result, settings, options);
    if (!warnings.empty()) {
      std::cout << "settings: " << warnings.size()
                << (warnings.size() == 1 ? " warning" : " warnings")
                << " on stderr; the run went on\n";
    }
    if (!tradesPath.empty()) std::cout << "trades: " << tradesPath << '\n';
    std::cout << "bars: " << outPath << '\n'
              << "chart: " << chartPath << " (newest "
              << std::min<std::size_t>(result.bars.size(), static_cast<std::size_t>(chart.lastBars))
              << " bars)\n";
    if (!htmlPath.empty()) std::cout << "interactive chart: " << htmlPath << '\n';
  } catch (const std::exception& e) {
    std::cerr << "valdrem_replay: error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
