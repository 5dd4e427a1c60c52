"""The sweep's command line: python3 -m valdrem.sweep --history EURUSD=FILE --grid GRID ...
(valdrem.optimise does the work; `--help` lists the options)."""

import argparse
import os
import sys

from . import sweep_report
from .optimise import OBJECTIVES, SweepError, describe, optimise
from .sweep_grid import Grid, GridError


def _named(values, what):
    named = {}
    for value in values or []:
        name, sep, path = value.partition("=")
        if not sep:
            name, path = os.path.splitext(os.path.basename(value))[0], value
        if name in named:
            raise SweepError("%s %s given twice" % (what, name))
        named[name] = path
    return named


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m valdrem.sweep",
        description="Sweeps a grid of settings over bar histories with the replay's runs.")
    parser.add_argument("--history", action="append", required=True, metavar="[SYMBOL=]FILE",
                        help="a history file (History Center export or Unix times); repeat for "
                             "several symbols")
    parser.add_argument("--symbol-settings", action="append", metavar="SYMBOL=FILE",
                        help="settings added for one symbol's runs (its pointSize, for example)")
    parser.add_argument("--grid", required=True,
                        help="settings file with ranges (a = 10..50 step 5) and lists (a, b, c)")
    parser.add_argument("--objective", default="net", choices=OBJECTIVES)
    parser.add_argument("--split", help="in sample before this date, out of sample from it")
    parser.add_argument("--walk-forward", type=int, metavar="N",
                        help="N walk-forward windows instead of one split")
    parser.add_argument("--in-sample-parts", type=int, default=3,
                        help="parts of a walk-forward window in sample (default 3; one part out "
                             "of sample)")
    parser.add_argument("--csv", default="sweep.csv", help="table of every run (default sweep.csv)")
    parser.add_argument("--report", help="HTML report")
    parser.add_argument("--workers", type=int, help="local workers (default: every core)")
    parser.add_argument("--pool", default="threads", choices=("threads", "processes", "serial"))
    parser.add_argument("--scheduler", help="Dask scheduler address (tcp://host:8786)")
    parser.add_argument("--ticks", type=int, default=4, help="ticks per bar (default 4)")
    parser.add_argument("--orders", type=int, default=1, help="positions per side (default 1)")
    parser.add_argument("--max-bars", type=int, default=0, help="the chart's Max bars (0: all)")
    parser.add_argument("--attach-bars", type=int, default=0,
                        help="bars on the chart when the engine is attached (0: the bars on "
                             "which every line is first computed)")
    parser.add_argument("--quiet", action="store_true", help="no progress on stderr")
    args = parser.parse_args(argv)
    try:
        histories = _named(args.history, "history")
        symbol_settings = {}
        for name, path in _named(args.symbol_settings, "symbol settings").items():
            with open(path, encoding="utf-8-sig") as f:
                symbol_settings[name] = f.read()
        with open(args.grid, encoding="utf-8-sig") as f:
            grid = Grid(f.read(), args.grid)
        result = optimise(histories, grid, args.objective, args.split, args.walk_forward,
                          args.in_sample_parts, csv=args.csv, report=args.report,
                          workers=args.workers, pool=args.pool, scheduler=args.scheduler,
                          symbol_settings=symbol_settings,
                          options={"ticksPerBar": args.ticks, "maxOrders": args.orders,
                                   "maxBars": args.max_bars, "attachBars": args.attach_bars},
                          progress=not args.quiet)
    except (SweepError, GridError, OSError, ValueError) as e:
        print("valdrem.sweep: error: %s" % e, file=sys.stderr)
        return 1
    for text, runs in result.warnings.items():
        print("valdrem.sweep: %s (%d of the checks)" % (text, runs), file=sys.stderr)
    best = result.best
    print("runs: %d combinations, %d failed" % (len(result.ranking), len(result.failures)))
    if best:
        print("best in sample: run %d (%s): %s %s" % (
            best["run"], describe(best["parameters"].items()) or "the grid's settings",
            args.objective, sweep_report.format_figure(best["objective"])))
    print("table: %s" % args.csv)
    if args.report:
        print("report: %s" % args.report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
