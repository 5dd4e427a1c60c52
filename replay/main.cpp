// valdrem_replay: drives the engine over a bar history as the terminal would, tick by tick, and
// writes the levels and signals of every bar to a CSV file and a chart.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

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

// strtol's end pointer must reach the terminator, so "12x" fails. An overflowing value comes back
// as LONG_MAX and fails the limit of 1000000, which also keeps the cast to int in range.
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
  // Each part is checked on its own, with N from 1 and M from 0. "200:" fails because its M part
  // is empty.
  options.backfillBars = PositiveInt("--backfill N", text.substr(0, colon), 1);
  options.backfillAfter = PositiveInt("--backfill M", text.substr(colon + 1), 0);
}

// The chart's options against the settings and the history.
void CheckChartOptions(const Replay::ReplayOptions& options, const Replay::Settings& settings,
                       std::size_t historyBars) {
  const Replay::ChartNeed need = Replay::SmallestChart(settings);
  // maxBars 0 means no limit, so the check only applies when a limit was given.
  if (options.maxBars > 0 && options.maxBars < need.bars) {
    throw Replay::InputError(
        "--max-bars " + std::to_string(options.maxBars) + ": the chart must hold at least " +
        std::to_string(need.bars) + " bars for these settings (" + need.what +
        "); on a shorter chart the engine's levels are not those of the whole history");
  }
  const std::size_t backfilled = static_cast<std::size_t>(options.backfillBars) +
                                 static_cast<std::size_t>(options.backfillAfter);
  // The run has historyBars - N bars, so bar M exists only when N + M < historyBars. With 1000
  // bars, 200:799 passes and 200:800 is rejected.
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
  // Binary mode writes the text exactly as produced, with no line-end translation.
  std::ofstream file(path, std::ios::binary);
  if (!file) throw Replay::InputError(path + ": cannot write the file");
  write(file);
  // Closing before the check lets a failed final flush show up as a write error rather than go
  // unnoticed.
  file.close();
  if (!file) throw Replay::InputError(path + ": writing failed");
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the command line asks for.
struct CommandLine {
  std::string historyPath;
  std::string settingsPath;
  std::string outPath = "replay.csv";
  std::string chartPath = "replay.svg";
  std::string htmlPath;
  std::string tradesPath;
  std::string title;
  Replay::ReplayOptions options;
  Replay::ChartOptions chart;
  bool quiet = false;
  bool fullPrecision = false;
};

// Takes one option of a run into `line`, reading its value with `value()`; false for an option
// that is not one of them.
template <typename Value>
bool TakeRunOption(const std::string& arg, Value value, CommandLine& line) {
  if (arg == "--history") {
    line.historyPath = value();
  } else if (arg == "--settings") {
    line.settingsPath = value();
  } else if (arg == "--out") {
    line.outPath = value();
  } else if (arg == "--chart") {
    line.chartPath = value();
  } else if (arg == "--chart-bars") {
    // The chart needs at least 10 bars.
    line.chart.lastBars = PositiveInt(arg, value(), 10);
    if (line.chart.lastBars > Replay::kMaxChartBars) {
      UsageError("--chart-bars: the chart draws at most " + std::to_string(Replay::kMaxChartBars) +
                 " bars (about one pixel each); --html writes a chart of the whole history");
    }
  } else if (arg == "--html") {
    line.htmlPath = value();
  } else if (arg == "--trades") {
    line.tradesPath = value();
  } else if (arg == "--precision") {
    const std::string precision = value();
    if (precision != "digits" && precision != "full") {
      UsageError("--precision takes digits or full, not '" + precision + "'");
    }
    line.fullPrecision = precision == "full";
  } else if (arg == "--title") {
    line.title = value();
  } else if (arg == "--ticks") {
    line.options.ticksPerBar = PositiveInt(arg, value(), 1);
  } else if (arg == "--orders") {
    // Zero is allowed here, unlike --ticks and --max-bars.
    line.options.maxOrders = PositiveInt(arg, value(), 0);
  } else if (arg == "--max-bars") {
    line.options.maxBars = PositiveInt(arg, value(), 1);
  } else if (arg == "--backfill") {
    ReadBackfill(value(), line.options);
  } else if (arg == "--quiet") {
    line.quiet = true;
  } else {
    return false;
  }
  return true;
}

// The run the command line asks for; none when it asks only for a text (the setting list, the
// version, the usage), which is then printed. A usage error ends the program.
std::optional<CommandLine> ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each call consumes the next argument, so a value is never taken as an option. A missing
    // value ends the program with a usage error.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (TakeRunOption(arg, value, line)) continue;
    // A text option is acted on where it appears and the remaining arguments are ignored, but
    // options before it have already been read, so a bad value earlier still gives a usage error.
    if (arg == "--list-settings") {
      Replay::WriteSettingList(std::cout);
    } else if (arg == "--version") {
      std::cout << "valdrem_replay " << VALDREM_VERSION << '\n';
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
    } else {
      UsageError("unknown option '" + arg + "'");
    }
    return std::nullopt;
  }
  // Both paths are checked only after the whole line is read, so they may appear in any order.
  if (line.historyPath.empty()) UsageError("--history is missing");
  if (line.settingsPath.empty()) UsageError("--settings is missing");
  return line;
}

// The history and the settings, read and checked; the settings' warnings are printed.
struct Inputs {
  std::vector<RateInfo> history;
  Replay::Settings settings;
  std::size_t warnings = 0;
};

Inputs ReadInputs(const CommandLine& line) {
  Inputs in;
  std::ifstream historyFile(line.historyPath, std::ios::binary);
  if (!historyFile) throw Replay::InputError(line.historyPath + ": cannot open the file");
  // The history is read before the settings, so a malformed history is reported even if the
  // settings file is also wrong.
  in.history = Replay::ReadHistory(historyFile, line.historyPath);
  std::ifstream settingsFile(line.settingsPath, std::ios::binary);
  if (!settingsFile) throw Replay::InputError(line.settingsPath + ": cannot open the file");
  in.settings = Replay::ReadSettings(settingsFile, line.settingsPath);
  // Warnings are printed and counted but do not stop the run. Any error that stops it is an
  // InputError thrown from here or from CheckChartOptions.
  const std::vector<Replay::Warning> warnings = Replay::CheckSettings(in.settings, &in.history);
  for (const Replay::Warning& w : warnings) {
    std::cerr << "valdrem_replay: " << Replay::FormatWarning(line.settingsPath, w) << '\n';
  }
  in.warnings = warnings.size();
  // This runs after both files are read, because the check needs the settings and the number of
  // history bars. It also ensures backfillBars is below the history size, which RunReplay relies
  // on.
  CheckChartOptions(line.options, in.settings, in.history.size());
  return in;
}

// The replay, with its progress on stderr in steps of 10% on long histories.
Replay::ReplayResult RunReplay(const CommandLine& line, const Inputs& in) {
  // This cannot underflow, because CheckChartOptions has ensured N + M is below the history size.
  // Without backfill, ReadHistory ensures at least one bar.
  const std::size_t total = in.history.size() - static_cast<std::size_t>(line.options.backfillBars);
  std::size_t nextReport = total / 10;
  const auto progress = [&](std::size_t done) {
    // With 5000 bars, reports fall at 500, 1000 and so on. Histories under 2000 bars print
    // nothing, and --quiet suppresses all output.
    if (line.quiet || total < 2000 || done < nextReport) return;
    std::cerr << "replay: " << done * 100 / total << "% (" << done << " of " << total << " bars)\n";
    nextReport += total / 10;
  };
  return Replay::Run(in.history, in.settings, line.options, progress);
}

// The table, the trade list and the charts; then the summary and where each file went.
void WriteResults(const CommandLine& line, const Inputs& in, const Replay::ReplayResult& result) {
  const Replay::Settings& settings = in.settings;
  // Both the CSV files and the charts round prices to the number of digits derived from the point
  // size.
  const int digits = Replay::PriceDigits(settings.symbolReals[Engine::SymbolReals::kPointSize]);
  const Replay::NumberFormat format{digits, line.fullPrecision};
  WriteFile(line.outPath, [&](std::ostream& out) { Replay::WriteBarsCsv(out, result, format); });
  if (!line.tradesPath.empty()) {
    WriteFile(line.tradesPath, [&](std::ostream& out) {
      Replay::WriteTradesCsv(out, result.trades, settings.PointSize(), format);
    });
  }
  // Only lastBars comes from the command line. The digits and title are filled in here, and the
  // title falls back to the history's file name without its directory.
  Replay::ChartOptions chart = line.chart;
  chart.digits = digits;
  chart.title = line.title.empty() ? BaseName(line.historyPath) : line.title;
  WriteFile(line.chartPath,
            [&](std::ostream& out) { Replay::WriteChartSvg(out, result, settings, chart); });
  if (!line.htmlPath.empty()) {
    WriteFile(line.htmlPath, [&](std::ostream& out) {
      Replay::WriteChartHtml(out, result, settings, {chart.title, digits});
    });
  }

  // The summary is printed only after every file has been written, so a failed write throws before
  // any summary reaches stdout.
  Replay::WriteSummary(std::cout, result, settings, line.options);
  if (in.warnings > 0) {
    std::cout << "settings: " << in.warnings << (in.warnings == 1 ? " warning" : " warnings")
              << " on stderr; the run went on\n";
  }
  if (!line.tradesPath.empty()) std::cout << "trades: " << line.tradesPath << '\n';
  std::cout << "bars: " << line.outPath << '\n'
            << "chart: " << line.chartPath << " (newest "
            << std::min<std::size_t>(result.bars.size(), static_cast<std::size_t>(chart.lastBars))
            << " bars)\n";
  if (!line.htmlPath.empty()) std::cout << "interactive chart: " << line.htmlPath << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  // Usage errors exit with status 2 inside ReadCommandLine, so main returns 0 on success or a text
  // option, and 1 on any exception during the run.
  const std::optional<CommandLine> line = ReadCommandLine(argc, argv);
  if (!line) return 0;
  try {
    const Inputs in = ReadInputs(*line);
    WriteResults(*line, in, RunReplay(*line, in));
  } catch (const std::exception& e) {
    std::cerr << "valdrem_replay: error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
