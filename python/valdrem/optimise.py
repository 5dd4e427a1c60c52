"""Optimisation: a grid of settings swept over histories, each run the replay's own run through
libvaldrem_tool.so (the figures equal valdrem_replay's summary of the same settings and bars).

    import valdrem
    result = valdrem.optimise(
        {"EURUSD": "replay/samples/eurusd_h1.csv"},
        grid="grid.txt",                 # settings with ranges: line0Period = 10..50 step 5
        objective="net",                 # "net", "profit_factor", "drawdown_adjusted" or a function
        split="2022-10-01",              # in-sample before this date, out-of-sample from it
        csv="sweep.csv", report="sweep.html")
    print(result.best)

Runs go to every core of this machine (threads: a library call releases the interpreter lock),
or, with `scheduler="tcp://host:8786"`, to a Dask distributed cluster. The command line
(valdrem/sweep.py):

    python3 -m valdrem.sweep --history EURUSD=replay/samples/eurusd_h1.csv --grid grid.txt \\
        --split 2022-10-01 --csv sweep.csv --report sweep.html
"""

import calendar
import concurrent.futures
import csv as csv_module
import math
import multiprocessing
import os
import sys
import time

from . import sweep_report
from .engine import rates_of
from .history import History, read_history
from .sweep_grid import Grid
from .sweep_run import (COUNT_FIELDS, FIGURE_FIELDS, POINT_FIELDS, RunError, check_run,
                        rates_from_bytes, run_batch, run_options, summary)

OBJECTIVES = ("net", "profit_factor", "drawdown_adjusted")


class SweepError(ValueError):
    """A sweep that cannot start: a grid, settings or options that the replay rejects (with its
    message), a history, a split or a window that cannot be made."""


def objective_value(objective, figures):
    """The objective of figures (a dict of FIGURE_FIELDS): "net" points of the closed orders;
    "profit_factor" (NaN without a closed order, inf without a loss); "drawdown_adjusted", the net
    divided by the largest drawdown (at least 1 point); or a function of the figures."""
    if figures is None:
        return math.nan
    if callable(objective):
        return float(objective(dict(figures)))
    if objective == "net":
        return figures["net"]
    if objective == "profit_factor":
        return figures["profitFactor"]
    if objective == "drawdown_adjusted":
        return figures["net"] / max(figures["largestDrawdown"], 1.0)
    raise SweepError("unknown objective %r: %s or a function" % (objective, ", ".join(OBJECTIVES)))


def combine(parts):
    """The figures of several runs as one: counts and points added, the largest drawdown (and the
    attach's bar and chart) the largest of them, the rates and the profit factor of the sums.
    None when a part is missing."""
    if not parts or any(p is None for p in parts):
        return None
    total = {name: sum(p[name] for p in parts) for name in COUNT_FIELDS}
    for name in ("net", "grossWin", "grossLoss"):
        total[name] = math.fsum(p[name] for p in parts)
    if len(parts) == 1:
        for name in POINT_FIELDS:
            total[name] = parts[0][name]  # one run: its own figures, bit for bit
        return total
    for name in ("largestDrawdown", "attachBar", "attachChart"):
        total[name] = max(p[name] for p in parts)
    closed, won, lost = total["closed"], total["won"], total["lost"]
    total["winRate"] = 100.0 * won / closed if closed else 0.0
    total["averageWin"] = total["grossWin"] / won if won else 0.0
    total["averageLoss"] = -total["grossLoss"] / lost if lost else 0.0
    if total["grossLoss"] > 0:
        total["profitFactor"] = total["grossWin"] / total["grossLoss"]
    else:
        total["profitFactor"] = math.inf if total["grossWin"] > 0 else math.nan
    return total


def _sort_key(value):
    """Best first: higher objectives first, NaN last."""
    return (math.isnan(value), -value if not math.isnan(value) else 0.0)


# ---- histories and windows

class _Symbol:
    def __init__(self, name, history, settings):
        self.name = name
        self.history = history
        self.rates = rates_of(history)
        self.data = bytes(self.rates)
        self.times = [int(t) for t in history.time]
        self.settings = settings  # the symbol's own settings, added to every combination's


def parse_time(value):
    """Unix seconds of a date ('2022-10-01', '2022.10.01', with ' HH:MM' or not) or a number."""
    if isinstance(value, (int, float)):
        return int(value)
    text = str(value).strip().replace(".", "-")
    date, _, clock = text.partition(" ")
    try:
        year, month, day = (int(p) for p in date.split("-"))
        hour, minute = (int(p) for p in clock.split(":")[:2]) if clock else (0, 0)
        return calendar.timegm((year, month, day, hour, minute, 0))
    except ValueError:
        raise SweepError("'%s' is not a date: YYYY-MM-DD or YYYY-MM-DD HH:MM" % value) from None


def _histories(histories, symbol_settings):
    """[(_Symbol)] of a path, a History, a list of them or a dict of name -> either."""
    if isinstance(histories, (str, os.PathLike, History)):
        histories = [histories]
    if not isinstance(histories, dict):
        named = {}
        for i, h in enumerate(histories):
            name = (os.path.splitext(os.path.basename(str(h)))[0]
                    if isinstance(h, (str, os.PathLike)) else "history%d" % (i + 1))
            if name in named:
                name = "%s_%d" % (name, i + 1)
            named[name] = h
        histories = named
    if not histories:
        raise SweepError("no history to sweep over")
    unknown = set(symbol_settings or {}) - set(histories)
    if unknown:
        raise SweepError("settings for symbols without a history: %s" % ", ".join(sorted(unknown)))
    symbols = []
    for name, h in histories.items():
        if not isinstance(h, History):
            h = read_history(h)
        if len(h) == 0:
            raise SweepError("%s: the history has no bars" % name)
        symbols.append(_Symbol(name, h, (symbol_settings or {}).get(name, "")))
    return symbols


def _index_of(times, t):
    """The first bar at or after time t."""
    lo, hi = 0, len(times)
    while lo < hi:
        mid = (lo + hi) // 2
        if times[mid] < t:
            lo = mid + 1
        else:
            hi = mid
    return lo


def windows_of(symbol, split=None, walk_forward=None, in_sample_parts=3):
    """The (in-sample, out-of-sample) bar ranges of a symbol, each (first, last) or None:
    the whole history in sample without a split; before and from `split` with one; with
    `walk_forward` N, the history cut into N + in_sample_parts equal parts by bars, window k in
    sample on parts k to k + in_sample_parts - 1 and out of sample on the part after them."""
    n = len(symbol.times)
    if walk_forward:
        if split is not None:
            raise SweepError("a split by date and walk-forward windows cannot both be given")
        parts = int(walk_forward) + int(in_sample_parts)
        if int(walk_forward) < 1 or int(in_sample_parts) < 1 or n < parts:
            raise SweepError("%s: %d bars cannot be cut into %d walk-forward windows of %d "
                             "in-sample parts" % (symbol.name, n, walk_forward, in_sample_parts))
        edge = [n * i // parts for i in range(parts + 1)]
        return [((edge[k], edge[k + in_sample_parts]),
                 (edge[k + in_sample_parts], edge[k + in_sample_parts + 1]))
                for k in range(int(walk_forward))]
    if split is None:
        return [((0, n), None)]
    at = _index_of(symbol.times, parse_time(split))
    if at == 0 or at == n:
        raise SweepError("%s: the split %s leaves no bar %s it (the history runs from %s to %s)"
                         % (symbol.name, split, "before" if at == 0 else "from",
                            sweep_report.format_time(symbol.times[0]),
                            sweep_report.format_time(symbol.times[-1])))
    return [((0, at), (at, n))]


# ---- running

class Progress:
    """Runs done, the rate and the time left, on a stream (stderr): a bar redrawn in place on a
    terminal, a line every tenth of the sweep otherwise."""

    def __init__(self, total, stream=None, label="sweep"):
        self.total, self.done, self.label = total, 0, label
        self.stream = sys.stderr if stream is None else stream
        self.start = time.monotonic()
        self.tty = hasattr(self.stream, "isatty") and self.stream.isatty()
        self._next_line = 0

    def text(self):
        elapsed = time.monotonic() - self.start
        rate = self.done / elapsed if elapsed > 0 else 0.0
        left = (self.total - self.done) / rate if rate > 0 else math.inf
        width = 30
        filled = width * self.done // self.total if self.total else width
        left_text = "%d s left" % round(left) if math.isfinite(left) else "time left unknown"
        return "%s [%s%s] %d/%d runs, %.1f runs/s, %s" % (
            self.label, "#" * filled, "." * (width - filled), self.done, self.total, rate,
            left_text)

    def add(self, runs):
        self.done += runs
        if self.stream is False:
            return
        if self.tty:
            self.stream.write("\r" + self.text())
            if self.done >= self.total:
                self.stream.write("\n")
            self.stream.flush()
        elif self.done >= self._next_line or self.done >= self.total:
            self.stream.write(self.text() + "\n")
            self.stream.flush()
            self._next_line = self.done + max(1, self.total // 10)


def _batches(items, size):
    for i in range(0, len(items), size):
        yield items[i:i + size]


def _batch_size(runs, workers):
    # Enough tasks for every worker to get several (and to balance), few enough that a task's
    # cost stays small beside its runs.
    return max(1, min(64, runs // max(1, workers * 8)))


_PROCESS_HISTORIES = {}


def _process_init(histories):
    _PROCESS_HISTORIES.clear()
    _PROCESS_HISTORIES.update({name: rates_from_bytes(data) for name, data in histories.items()})


def _process_batch(name, items, options):
    return run_batch(_PROCESS_HISTORIES[name], items, options)


def _run_local(symbols, work, options, workers, pool, progress, on_result):
    """Runs the items of `work` ({symbol index: [items]}) on this machine."""
    if pool == "serial" or workers == 1:
        for s, items in work.items():
            for item in items:
                for r in run_batch(symbols[s].rates, [item], options):
                    on_result(r)
                progress.add(1)
        return
    runs = sum(len(items) for items in work.values())
    size = _batch_size(runs, workers)
    if pool == "threads":
        executor = concurrent.futures.ThreadPoolExecutor(workers)
        submit = lambda s, batch: executor.submit(run_batch, symbols[s].rates, batch, options)
    elif pool == "processes":
        # Started afresh, not forked: a forked worker ran each run about 40% slower here.
        executor = concurrent.futures.ProcessPoolExecutor(
            workers, mp_context=multiprocessing.get_context("spawn"), initializer=_process_init,
            initargs=({sym.name: sym.data for sym in symbols},))
        submit = lambda s, batch: executor.submit(_process_batch, symbols[s].name, batch, options)
    else:
        raise SweepError("unknown pool %r: threads, processes or serial" % pool)
    with executor:
        futures = [submit(s, batch) for s, items in work.items() for batch in _batches(items, size)]
        for future in concurrent.futures.as_completed(futures):
            results = future.result()
            for r in results:
                on_result(r)
            progress.add(len(results))


def _run_dask(symbols, work, options, scheduler, progress, on_result, batch_size=None):
    """Runs the items on a Dask distributed cluster: each history sent to the workers once, the
    runs in batches, the results taken as they finish."""
    try:
        from distributed import Client, as_completed
    except ImportError:
        raise SweepError("a scheduler address needs Dask's distributed package (Debian: "
                         "python3-distributed, for /usr/bin/python3); this Python (%s) has none"
                         % sys.executable) from None
    client = scheduler if isinstance(scheduler, Client) else Client(scheduler)
    try:
        workers = max(1, sum(client.nthreads().values()))
        runs = sum(len(items) for items in work.values())
        size = batch_size or _batch_size(runs, workers)
        futures = []
        for s, items in work.items():
            history = client.scatter(symbols[s].data, broadcast=True, hash=False)
            futures += [client.submit(run_batch, history, batch, options, pure=False)
                        for batch in _batches(items, size)]
        for future in as_completed(futures):
            try:
                results = future.result()
            except Exception as e:
                raise SweepError(
                    "a task failed on the Dask cluster (%s: %s): each worker needs the valdrem "
                    "package on its PYTHONPATH and libvaldrem_tool.so (VALDREM_TOOL_LIBRARY)"
                    % (type(e).__name__, e)) from e
            for r in results:
                on_result(r)
            progress.add(len(results))
    finally:
        if client is not scheduler:
            client.close()


# ---- the sweep

class SweepResult:
    """What a sweep gives: `rows`, one per combination, symbol and window with its in-sample and
    out-of-sample figures (dicts) or errors, ranked best first; `ranking`, one per combination:
    its parameters and combined figures with both objectives, best first; `best`, the first of
    them; `failures`, the runs that failed with their settings; `warnings`, the settings warnings
    with the number of runs each concerns."""

    def __init__(self, parameters, rows, ranking, failures, warnings, objective, windows):
        self.parameters, self.rows, self.ranking = parameters, rows, ranking
        self.failures, self.warnings, self.objective = failures, warnings, objective
        self.windows = windows
        self.best = ranking[0] if ranking else None


def optimise(histories, grid, objective="net", split=None, walk_forward=None, in_sample_parts=3,
             csv=None, report=None, workers=None, pool="threads", scheduler=None,
             symbol_settings=None, options=None, progress=True, report_curves=10,
             batch_size=None, title=None):
    """Sweeps `grid` (the settings format with ranges and lists: a text, or the path of a file)
    over `histories` (a path, a History, a list of them, or a dict of symbol name -> either;
    `symbol_settings`: a dict of symbol name -> settings text added to every combination for it,
    such as its pointSize). Each combination runs on each symbol in sample and out of sample
    (windows_of: `split` a date, or `walk_forward` windows), with the replay's `options`
    (ticksPerBar, maxOrders, maxBars, attachBars, backfillBars, backfillAfter: valdrem_replay's
    --ticks, --orders, --max-bars, --attach-bars and --backfill N:M). Combinations are ranked by
    `objective` of their in-sample figures, combined over symbols and windows.

    Every combination's settings are checked by the replay against every history before anything
    runs: SweepError with the replay's message for the first it rejects. A run that fails after
    that is reported (SweepResult.failures, the CSV's error column, stderr) and the sweep goes on.

    Where: `scheduler` (a Dask scheduler address or Client) on a Dask cluster; else `pool`
    ("threads", the default; "processes"; "serial") with `workers` (all cores by default).
    `csv` and `report` are the paths of the table and of the HTML report. `progress`: True for a
    progress bar on stderr, False for none, or a stream."""
    if not callable(objective) and objective not in OBJECTIVES:
        raise SweepError("unknown objective %r: %s or a function"
                         % (objective, ", ".join(OBJECTIVES)))
    if isinstance(grid, Grid):
        parsed = grid
    else:
        grid = str(grid)
        if "\n" not in grid and os.path.isfile(grid):
            with open(grid, encoding="utf-8-sig") as f:
                parsed = Grid(f.read(), grid)
        else:
            parsed = Grid(grid, "<grid>")
    symbols = _histories(histories, symbol_settings)
    try:
        run_options(options)
    except ValueError as e:
        raise SweepError(str(e)) from None
    windows = [windows_of(s, split, walk_forward, in_sample_parts) for s in symbols]
    combinations = list(parsed.combinations())
    sources = [parsed.source + ("+" + s.name if s.settings else "") for s in symbols]
    texts = [[parsed.settings_text(c, s.settings) for s in symbols] for c in combinations]

    # The replay's checks of every combination on every history, before any run (on every core:
    # a check reads the whole history); the first rejection in the grid's order stops the sweep.
    stream = sys.stderr if progress is True else progress
    warnings = {}
    pairs = [(c, s) for c in range(len(combinations)) for s in range(len(symbols))]
    check_progress = Progress(len(pairs), (stream or False) if len(pairs) >= 1000 else False,
                              "checks")

    def check(pair):
        c, s = pair
        try:
            return check_run(symbols[s].rates, texts[c][s], sources[s], options), None
        except RunError as e:
            return None, e

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as executor:
        for done, ((c, s), (found, error)) in enumerate(
                zip(pairs, executor.map(check, pairs, chunksize=64)), 1):
            if error is not None:
                executor.shutdown(wait=True, cancel_futures=True)
                where = describe(combinations[c])
                raise SweepError("%s%s" % (error, " (" + where + ", " + symbols[s].name + ")"
                                           if where else "")) from None
            for w in found:
                warnings[w] = warnings.get(w, 0) + 1
            if done % 100 == 0 or done == len(pairs):
                check_progress.add(done - check_progress.done)

    # The runs: (combination, symbol, window, part) keys, grouped by symbol.
    work = {s: [] for s in range(len(symbols))}
    for c in range(len(combinations)):
        for s, symbol in enumerate(symbols):
            for w, parts in enumerate(windows[s]):
                for part, bars in enumerate(parts):
                    if bars is not None:
                        work[s].append(((c, s, w, part), texts[c][s], sources[s], bars[0],
                                        bars[1]))
    total = sum(len(items) for items in work.values())
    results = {}
    duplicates = []

    def on_result(r):
        key, figures, error = r
        if key in results:
            duplicates.append(key)
        results[key] = (figures, error)

    bar = Progress(total, stream or False)
    if scheduler is not None:
        _run_dask(symbols, work, options, scheduler, bar, on_result, batch_size)
    else:
        _run_local(symbols, work, options, workers or os.cpu_count() or 1, pool, bar, on_result)
    if duplicates or len(results) != total:
        raise RuntimeError("the sweep got %d results for %d runs (%d twice)"
                           % (len(results), total, len(duplicates)))

    failures = []
    for key in sorted(results):
        figures, error = results[key]
        if error is not None:
            c, s, w, part = key
            failures.append({"run": c + 1, "settings": describe(combinations[c]),
                             "symbol": symbols[s].name, "window": w,
                             "part": ("in-sample", "out-of-sample")[part], "error": error})
            if stream:
                stream.write("sweep: run %d (%s) on %s, window %d %s failed: %s\n"
                             % (c + 1, describe(combinations[c]) or "the grid's settings",
                                symbols[s].name, w, ("in sample", "out of sample")[part], error))

    # Combined figures of each combination and its rank.
    ranking = []
    for c, combination in enumerate(combinations):
        parts = {0: [], 1: []}
        for s in range(len(symbols)):
            for w, bars in enumerate(windows[s]):
                for part in (0, 1):
                    if bars[part] is not None:
                        parts[part].append(results[(c, s, w, part)][0])
        ins = combine(parts[0])
        outs = combine(parts[1]) if parts[1] else None
        ranking.append({"run": c + 1, "parameters": dict(combination), "in": ins, "out": outs,
                        "objective": objective_value(objective, ins),
                        "outObjective": objective_value(objective, outs)
                        if outs is not None else math.nan})
    ranking.sort(key=lambda r: (_sort_key(r["objective"]), r["run"]))
    for rank, r in enumerate(ranking, 1):
        r["rank"] = rank
    if any(r["out"] is not None for r in ranking):
        ordered = sorted(ranking, key=lambda r: (_sort_key(r["outObjective"]), r["run"]))
        for rank, r in enumerate(ordered, 1):
            r["outRank"] = rank

    rows = []
    for r in ranking:
        c = r["run"] - 1
        for s, symbol in enumerate(symbols):
            for w, bars in enumerate(windows[s]):
                row = {"rank": r["rank"], "run": r["run"], "symbol": symbol.name, "window": w,
                       "parameters": r["parameters"], "objective": r["objective"],
                       "outObjective": r["outObjective"]}
                for part, name in ((0, "in"), (1, "out")):
                    b = bars[part]
                    figures, error = results.get((c, s, w, part), (None, None))
                    row[name] = figures
                    row[name + "Error"] = error
                    row[name + "Bars"] = (symbol.times[b[0]], symbol.times[b[1] - 1]) if b else None
                rows.append(row)
    result = SweepResult([name for name, _ in parsed.parameters], rows, ranking, failures,
                         warnings, objective, windows)
    if csv:
        write_csv(csv, result)
    if report:
        curves = {}
        for r in ranking[:report_curves]:
            curves[r["run"]] = _curves(symbols, windows, texts[r["run"] - 1], sources, options)
        name = objective if isinstance(objective, str) else getattr(objective, "__name__",
                                                                     "a function")
        sweep_report.write(report, result, curves, name, title or "Sweep of " + parsed.source,
                           [s.name for s in symbols])
    return result


def describe(combination):
    """'line0Period = 20, rsi0Threshold = 30'."""
    return ", ".join("%s = %s" % pair for pair in combination)


def _curves(symbols, windows, texts, sources, options):
    """The running net of a combination's closed orders, in sample and out of sample, every symbol
    and window merged by time: {"in": [(time, net)], "out": [...]}."""
    out = {}
    for part, name in ((0, "in"), (1, "out")):
        steps = []
        for s, symbol in enumerate(symbols):
            for bars in windows[s]:
                b = bars[part]
                if b is None:
                    continue
                try:
                    curve = summary(symbol.rates, texts[s], sources[s], options, b[0], b[1],
                                    curve=True)["curve"]
                except RunError:
                    continue
                previous = 0.0
                for t, net in curve:
                    steps.append((t, net - previous))
                    previous = net
        steps.sort(key=lambda step: step[0])
        running, points = 0.0, []
        for t, change in steps:
            running += change
            points.append((t, running))
        out[name] = points
    return out


# ---- the table

def csv_columns(result):
    columns = ["rank", "run", "symbol", "window"] + list(result.parameters) + [
        "objective", "outObjective"]
    for part in ("in", "out"):
        columns += [part + "_from", part + "_to"] + [part + "_" + f for f in FIGURE_FIELDS]
        columns.append(part + "_error")
    return columns


def _cell(value):
    if value is None:
        return ""
    if isinstance(value, float):
        return repr(value)  # reads back as the same double
    return str(value)


def write_csv(path, result):
    """Every run of a sweep, best combination first: its parameters, both objectives, and each
    window's in-sample and out-of-sample figures (points with 17 significant digits)."""
    with open(path, "w", newline="", encoding="utf-8") as f:
        out = csv_module.writer(f, lineterminator="\n")
        out.writerow(csv_columns(result))
        for row in result.rows:
            cells = [row["rank"], row["run"], row["symbol"], row["window"]]
            cells += [row["parameters"][p] for p in result.parameters]
            cells += [row["objective"], row["outObjective"]]
            for part in ("in", "out"):
                bars = row[part + "Bars"]
                cells += [sweep_report.format_time(bars[0]) if bars else "",
                          sweep_report.format_time(bars[1]) if bars else ""]
                figures = row[part]
                cells += [figures[f] if figures else None for f in FIGURE_FIELDS]
                cells.append(row[part + "Error"])
            out.writerow([_cell(c) for c in cells])
