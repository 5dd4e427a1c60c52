"""What the sweep's tests share: a small grid over the sample's settings, the split date, and the
tool's summary of one run read back as figures."""

import os
import re
import subprocess

# Six combinations, each closing orders in sample and out of sample on the shipped sample.
PARAMETERS = "limitLowBars = 12..36 step 12\nrsi0Threshold = 25, 30\n"
SPLIT = "2022-09-01"


def symbol_settings(settings_path):
    """The sample's settings without the grid's parameters."""
    with open(settings_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    keep = [line for line in lines if not re.match(r"\s*(limitLowBars|rsi0Threshold)\s*=", line)]
    return "\n".join(keep) + "\n"


def grid(settings_path):
    return PARAMETERS + symbol_settings(settings_path)


def history_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().splitlines() if line.strip()]


def window_lines(lines, first, last):
    """The lines of the bars from `first` to `last` ('YYYY.MM.DD HH:MM', as the table writes
    them), both included."""
    def stamp(line):
        date, clock = line.split(",")[:2]
        return date + " " + clock

    return [line for line in lines if first <= stamp(line) <= last]


# The summary's lines, with 17 significant digits (--precision full), as the table's figures.
_NUMBER = r"([-+]?(?:\d+(?:\.\d*)?(?:e[-+]?\d+)?|nan|inf))"
_PATTERNS = [
    (r"^replay: (\d+) bars? from .* \((\d+) ticks?\)$", ("bars", "ticks")),
    (r"^attach: the chart held (\d+) bars? when the engine was attached \(bar (\d+),",
     ("attachChart", "attachBar")),
    (r"^warm-up: (\d+) bars? before", ("warmUpBars",)),
    (r"^short history \(status \d+\): (\d+) bars?", ("shortHistoryBars",)),
    (r"^signals: buy on (\d+) bars?, sell on (\d+) bars?$", ("buySignalBars", "sellSignalBars")),
    (r"^trade requests: (\d+) sent, (\d+) modified, (\d+) deleted, (\d+) closed$",
     ("requestsSent", "requestsModified", "requestsDeleted", "requestsClosed")),
    (r"^orders \(.*\): (\d+) filled, (\d+) closed at their exit level, (\d+) at their stop loss, "
     r"(\d+) open at the end$", ("opened", "atExitLevel", "atStop", "stillOpen")),
    (r"^closed orders, in points: net %s \(.*\), largest drawdown %s$" % (_NUMBER, _NUMBER),
     ("net", "largestDrawdown")),
    (r"^  won (\d+) of (\d+) \(%s%%\), average win %s, average loss %s, profit factor %s$"
     % (_NUMBER, _NUMBER, _NUMBER, _NUMBER),
     ("won", "closed", "winRate", "averageWin", "averageLoss", "profitFactor")),
]

# Figures whose line the summary leaves out when they are 0.
_ABSENT = {"shortHistoryBars": 0.0}


def tool_summary(replay, lines, settings_text, folder, options=()):
    """valdrem_replay's summary of `settings_text` over the bars of `lines` with the command line's
    `options`, as numbers by the table's names."""
    history = os.path.join(folder, "window.csv")
    settings = os.path.join(folder, "run.settings")
    with open(history, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    with open(settings, "w", encoding="utf-8") as f:
        f.write(settings_text)
    done = subprocess.run([replay, "--history", history, "--settings", settings, "--quiet",
                           "--precision", "full", "--out", os.path.join(folder, "bars.csv"),
                           "--chart", os.path.join(folder, "chart.svg")] + list(options),
                          capture_output=True, text=True, check=True)
    figures = dict(_ABSENT)
    for line in done.stdout.splitlines():
        for pattern, names in _PATTERNS:
            match = re.match(pattern, line)
            if match:
                for name, text in zip(names, match.groups()):
                    figures[name] = float(text)
    missing = {name for _, names in _PATTERNS for name in names} - set(figures)
    if missing:
        raise AssertionError("the summary lacks %s:\n%s" % (sorted(missing), done.stdout))
    return figures
