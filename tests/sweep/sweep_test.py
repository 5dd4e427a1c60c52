#!/usr/bin/env python3
"""The sweep (valdrem.optimise) against valdrem_replay: every run's figures equal, bit for bit,
the tool's summary of the same settings and bars, serially and on the local pools; grids and
settings that the replay rejects stop the sweep before any run; a failing run is reported and the
sweep goes on; the ranking follows the objective; walk-forward windows; the command line.

    sweep_test.py VALDREM_REPLAY HISTORY.csv SETTINGS     (VALDREM_TOOL_LIBRARY names the library)
"""

import csv
import ctypes
import io
import math
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import valdrem  # noqa: E402
import valdrem.tool  # noqa: E402
import sweep_fixture  # noqa: E402
from valdrem import sweep_grid, sweep_run  # noqa: E402

optimise_module = sys.modules["valdrem.optimise"]
REPLAY = HISTORY = SETTINGS = None


class TableEqualsTheTool(unittest.TestCase):
    """A small grid over the sample, split by date: each run of the table is the tool's summary of
    the same settings over the same bars (the window's bars written as a history file)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.grid = sweep_fixture.grid(SETTINGS)
        cls.tables = {}
        for pool in ("serial", "threads", "processes"):
            path = os.path.join(cls.folder.name, pool + ".csv")
            valdrem.optimise(HISTORY, cls.grid, split=sweep_fixture.SPLIT, csv=path, pool=pool,
                             workers=3, progress=False)
            with open(path, encoding="utf-8") as f:
                cls.tables[pool] = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_every_pool_writes_the_same_table(self):
        self.assertEqual(self.tables["threads"], self.tables["serial"])
        self.assertEqual(self.tables["processes"], self.tables["serial"])

    def test_each_run_is_the_tools_summary_bit_for_bit(self):
        rows = list(csv.DictReader(io.StringIO(self.tables["serial"])))
        grid = sweep_grid.Grid(self.grid, "<grid>")
        self.assertEqual(len(rows), grid.count)
        self.assertEqual(sorted(int(r["run"]) for r in rows), list(range(1, grid.count + 1)))
        combinations = list(grid.combinations())
        history_lines = sweep_fixture.history_lines(HISTORY)
        for row in rows:
            text = grid.settings_text(combinations[int(row["run"]) - 1])
            for part in ("in", "out"):
                with self.subTest(run=row["run"], part=part):
                    window = sweep_fixture.window_lines(history_lines, row[part + "_from"],
                                                        row[part + "_to"])
                    tool = sweep_fixture.tool_summary(REPLAY, window, text, self.folder.name)
                    self.assertGreater(tool["closed"], 0, "the fixture's runs close orders")
                    for name, value in tool.items():
                        self.assertEqual(float(row[part + "_" + name]), value, name)

    def test_the_run_options_are_the_tools(self):
        # Each option set apart from its default, so that one given to another field shows.
        options = {"ticksPerBar": 3, "maxOrders": 2, "maxBars": 400, "attachBars": 120,
                   "backfillBars": 300, "backfillAfter": 500}
        line = ["--ticks", "3", "--orders", "2", "--max-bars", "400", "--attach-bars", "120",
                "--backfill", "300:500"]
        grid = sweep_grid.Grid(self.grid)
        text = grid.settings_text(next(grid.combinations()))
        rates = valdrem.engine.rates_of(valdrem.read_history(HISTORY))
        ours = sweep_run.summary(rates, text, "<grid>", options)
        tool = sweep_fixture.tool_summary(REPLAY, sweep_fixture.history_lines(HISTORY), text,
                                          self.folder.name, line)
        self.assertNotEqual(ours["ticks"], sweep_run.summary(rates, text)["ticks"])
        for name, value in tool.items():
            self.assertEqual(float(ours[name]), value, name)

    def test_the_grid_is_ranked_by_the_in_sample_net(self):
        rows = list(csv.DictReader(io.StringIO(self.tables["serial"])))
        nets = [float(r["in_net"]) for r in rows]
        self.assertEqual(nets, sorted(nets, reverse=True))
        self.assertEqual([int(r["rank"]) for r in rows], list(range(1, len(rows) + 1)))
        self.assertEqual([float(r["objective"]) for r in rows], nets)


def _no_runs(test):
    """Replaces the sweep's runner so that a test can tell that no run started."""
    calls = []
    original = optimise_module.run_batch

    def recording(*args, **kwargs):
        calls.append(args)
        return original(*args, **kwargs)

    optimise_module.run_batch = recording
    test.addCleanup(setattr, optimise_module, "run_batch", original)
    return calls


class Rejected(unittest.TestCase):
    """Grids and settings that cannot run stop the sweep before any run, with the replay's message
    where the replay rejects them."""

    GRID_ERRORS = [
        ("range ends below its start", "line0Period = 30..10", ":1: column 15: the range 30..10"),
        ("step 0", "line0Period = 10..30 step 0", "the step of a range is a whole number from 1"),
        ("range of decimals", "line0Period = 1.5..3", "a range is written"),
        ("empty list item", "rsi0Threshold = 20, , 30", ":1: column 17: an empty value"),
        ("value twice", "rsi0Threshold = 20, 20", "a value given twice"),
    ]
    # A value in a list or a fixed value that the replay rejects: its message, with the grid's
    # line and column, names the combination.
    REPLAY_ERRORS = [
        ("unknown name", "limitLowBar = 10, 20", 1),
        ("beyond 32 bits", "limitLowBars = 10, 99999999999", 2),
        ("set twice", "limitLowBars = 20\nlimitLowBars = 10, 20", 1),
        ("a cap below what the settings read", "limitLowBars = 10, 20", None),
    ]

    def test_grid_syntax(self):
        for name, line, message in self.GRID_ERRORS:
            with self.subTest(name):
                calls = _no_runs(self)
                text = line + "\n" + sweep_fixture.symbol_settings(SETTINGS)
                with self.assertRaises(valdrem.GridError) as caught:
                    valdrem.optimise(HISTORY, text, progress=False)
                self.assertIn(message, str(caught.exception))
                self.assertEqual(calls, [])

    def test_the_replays_own_message(self):
        for name, lines, bad_run in self.REPLAY_ERRORS:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                calls = _no_runs(self)
                text = lines + "\n" + sweep_fixture.symbol_settings(SETTINGS)
                options = {"maxBars": 40} if bad_run is None else None
                with self.assertRaises(valdrem.SweepError) as caught:
                    valdrem.optimise(HISTORY, text, options=options, progress=False)
                self.assertEqual(calls, [])
                # The tool's message for the same settings, named as the sweep names the grid.
                grid = sweep_grid.Grid(text, "<grid>")
                combination = list(grid.combinations())[(bad_run or 1) - 1]
                path = os.path.join(folder, "<grid>")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(grid.settings_text(combination))
                args = [REPLAY, "--history", HISTORY, "--settings", "<grid>", "--quiet",
                        "--out", os.path.join(folder, "t.csv"),
                        "--chart", os.path.join(folder, "t.svg")]
                if options:
                    args += ["--max-bars", str(options["maxBars"])]
                tool = subprocess.run(args, capture_output=True, text=True, cwd=folder)
                self.assertEqual(tool.returncode, 1)
                prefix = "valdrem_replay: error: "
                self.assertTrue(tool.stderr.startswith(prefix), tool.stderr)
                self.assertTrue(str(caught.exception).startswith(
                    tool.stderr[len(prefix):].strip()), (str(caught.exception), tool.stderr))

    def test_bad_arguments(self):
        cases = [
            ("objective", dict(objective="sharpe"), "unknown objective"),
            ("run option", dict(options={"tick": 3}), "unknown run option"),
            ("split before the history", dict(split="2001-01-01"), "leaves no bar before it"),
            ("split after the history", dict(split="2031-01-01"), "leaves no bar from it"),
            ("split and windows", dict(split="2022-06-01", walk_forward=2), "cannot both"),
            ("symbol settings of no history", dict(symbol_settings={"GBPUSD": ""}), "GBPUSD"),
        ]
        for name, kwargs, message in cases:
            with self.subTest(name):
                calls = _no_runs(self)
                with self.assertRaises(valdrem.SweepError) as caught:
                    valdrem.optimise(HISTORY, sweep_fixture.grid(SETTINGS), progress=False,
                                     **kwargs)
                self.assertIn(message, str(caught.exception))
                self.assertEqual(calls, [])


class Sweeps(unittest.TestCase):
    def test_a_failing_run_is_reported_and_the_sweep_goes_on(self):
        # The older bars of a backfill fit the whole history (the checks pass) but not the shorter
        # out-of-sample window: each of those runs fails with the replay's message.
        stream = io.StringIO()
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "t.csv")
            result = valdrem.optimise(HISTORY, sweep_fixture.grid(SETTINGS),
                                      split=sweep_fixture.SPLIT, csv=path, progress=stream,
                                      options={"backfillBars": 2000, "backfillAfter": 10})
            with open(path, encoding="utf-8") as f:
                rows = list(csv.DictReader(f))
        self.assertEqual(len(result.failures), len(result.ranking))
        for failure in result.failures:
            self.assertEqual(failure["part"], "out-of-sample")
            self.assertIn("backfill", failure["error"])
            self.assertIn("limitLowBars = ", failure["settings"])
            self.assertIn("run %d (%s)" % (failure["run"], failure["settings"]), stream.getvalue())
        for row in rows:
            self.assertIn("backfill", row["out_error"])
            self.assertEqual(row["out_net"], "")
            self.assertEqual(row["in_error"], "")
            self.assertGreater(int(row["in_closed"]), 0)

    def test_objectives_rank_the_combined_figures(self):
        def recovery(f):
            return f["net"] - f["largestDrawdown"]

        expected = {
            "net": lambda f: f["net"],
            "profit_factor": lambda f: f["grossWin"] / f["grossLoss"],
            "drawdown_adjusted": lambda f: f["net"] / max(f["largestDrawdown"], 1.0),
            recovery: recovery,
        }
        for objective, value in expected.items():
            with self.subTest(objective):
                result = valdrem.optimise(HISTORY, sweep_fixture.grid(SETTINGS),
                                          objective=objective, workers=3, progress=False)
                values = [value(r["in"]) for r in result.ranking]
                self.assertEqual(values, sorted(values, reverse=True))
                self.assertEqual([r["objective"] for r in result.ranking], values)
                self.assertIs(result.best, result.ranking[0])

    def test_two_symbols_combine_into_one_ranking(self):
        bars = valdrem.read_history(HISTORY)
        half = len(bars) // 2
        histories = {"A": bars.window(0, half), "B": bars.window(half, len(bars))}
        result = valdrem.optimise(histories, sweep_fixture.grid(SETTINGS), workers=3,
                                  split=None, progress=False)
        self.assertEqual(len(result.rows), 2 * len(result.ranking))
        for r in result.ranking:
            rows = [row for row in result.rows if row["run"] == r["run"]]
            self.assertEqual(sorted(row["symbol"] for row in rows), ["A", "B"])
            self.assertEqual(r["in"]["net"], math.fsum(row["in"]["net"] for row in rows))
            self.assertEqual(r["in"]["closed"], sum(row["in"]["closed"] for row in rows))
            self.assertEqual(r["in"]["largestDrawdown"],
                             max(row["in"]["largestDrawdown"] for row in rows))
            alone = sweep_run.summary(valdrem.engine.rates_of(histories["B"]),
                                      sweep_grid.Grid(sweep_fixture.grid(SETTINGS)).settings_text(
                                          list(r["parameters"].items())))
            b = [row for row in rows if row["symbol"] == "B"][0]["in"]
            self.assertEqual(b["net"], alone["net"])

    def test_walk_forward_windows(self):
        bars = valdrem.read_history(HISTORY)
        result = valdrem.optimise(HISTORY, sweep_fixture.grid(SETTINGS), walk_forward=3,
                                  in_sample_parts=2, workers=3, progress=False)
        windows = result.windows[0]
        self.assertEqual(len(windows), 3)
        n, parts = len(bars), 5
        for k, (ins, outs) in enumerate(windows):
            self.assertEqual(ins, (n * k // parts, n * (k + 2) // parts))
            self.assertEqual(outs, (ins[1], n * (k + 3) // parts))
        self.assertEqual(windows[-1][1][1], n)
        self.assertEqual(len(result.rows), 3 * len(result.ranking))
        for r in result.ranking:
            rows = [row for row in result.rows if row["run"] == r["run"]]
            self.assertEqual(r["out"]["net"], math.fsum(row["out"]["net"] for row in rows))


class LibraryCall(unittest.TestCase):
    """vr_tool_summary's answers for calls it cannot run."""

    def test_bad_calls_and_options(self):
        lib = sweep_run._functions(valdrem.tool.default_tool())
        rates = valdrem.engine.rates_of(valdrem.read_history(HISTORY))
        text = sweep_fixture.grid(SETTINGS).replace("12..36 step 12", "24").replace(
            "25, 30", "30").encode()
        base = dict(rates=rates, count=len(rates), size=ctypes.sizeof(sweep_run.Figures),
                    options=sweep_run.run_options())
        cases = [
            ("no bars", dict(count=0), sweep_run.BAD_CALL, "bad call"),
            ("null bars", dict(rates=None), sweep_run.BAD_CALL, "bad call"),
            ("figures of another size", dict(size=8), sweep_run.BAD_CALL, "bad call"),
            ("no ticks", dict(options=sweep_run.run_options({"ticksPerBar": 0})),
             sweep_run.INPUT_ERROR, "--ticks needs a whole number from 1"),
            ("a backfill beyond the bars", dict(options=sweep_run.run_options(
                {"backfillBars": 6000})), sweep_run.INPUT_ERROR, "--backfill 6000:0"),
        ]
        for name, change, answer, message in cases:
            with self.subTest(name):
                call = dict(base, **change)
                figures = sweep_run.Figures()
                figures.bars = -1
                buffer = ctypes.create_string_buffer(1000)
                got = lib.vr_tool_summary(call["rates"], call["count"], text, len(text), b"s", 1,
                                          ctypes.byref(call["options"]), ctypes.byref(figures),
                                          call["size"], None, None, 0, buffer, 1000)
                self.assertEqual(got, answer)
                self.assertIn(message, buffer.value.decode())
                self.assertEqual(figures.bars, -1)  # nothing written
        # A message cut to the buffer's size, NUL-terminated.
        buffer = ctypes.create_string_buffer(b"x" * 8)
        got = lib.vr_tool_summary(rates, 0, text, len(text), b"s", 1, None,
                                  ctypes.byref(sweep_run.Figures()),
                                  ctypes.sizeof(sweep_run.Figures), None, None, 0, buffer, 5)
        self.assertEqual(got, sweep_run.BAD_CALL)
        self.assertEqual(buffer.raw, b"bad \0xxx\0")


class ReportWarning(unittest.TestCase):
    def test_when_the_in_sample_best_does_poorly_out_of_sample(self):
        from valdrem import sweep_report
        cases = [
            ("wins, ranks first", 10.0, 1, 4, None),
            ("wins, ranks in the upper half", 10.0, 2, 4, None),
            ("loses", -5.0, 1, 4, "it loses 5.0 points out of sample"),
            ("ranks in the lower half", 10.0, 3, 4, "its out-of-sample objective ranks 3 of 4"),
            ("both", -5.0, 4, 4, "it loses 5.0 points out of sample and its out-of-sample "
                                 "objective ranks 4 of 4"),
            ("the middle of an odd count", 10.0, 2, 3, None),
        ]
        for name, net, rank, runs, reason in cases:
            with self.subTest(name):
                best = {"out": {"net": net}, "outRank": rank}
                self.assertEqual(sweep_report.poor_out_of_sample(best, runs), reason)
        self.assertIsNone(sweep_report.poor_out_of_sample({"out": None}, 4))


class Grids(unittest.TestCase):
    def test_values_and_lines(self):
        grid = sweep_grid.Grid("# a\nline0Period = 10..20 step 5  # periods\n"
                               "line0Method = 0, 1\nmethodBars[3] = 24\n", "g")
        self.assertEqual(grid.parameters, [("line0Period", ["10", "15", "20"]),
                                           ("line0Method", ["0", "1"])])
        self.assertEqual(grid.count, 6)
        combos = list(grid.combinations())
        self.assertEqual(combos[1], [("line0Period", "10"), ("line0Method", "1")])
        # The grid's line numbers and value columns are kept for the replay's messages.
        self.assertEqual(grid.settings_text(combos[1]).split("\n"),
                         ["", "line0Period = 10", "line0Method = 1", "methodBars[3] = 24", ""])


class CommandLine(unittest.TestCase):
    def test_a_sweep_and_an_error(self):
        with tempfile.TemporaryDirectory() as folder:
            grid = os.path.join(folder, "grid.txt")
            with open(grid, "w", encoding="utf-8") as f:
                f.write(sweep_fixture.grid(SETTINGS))
            env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"))
            args = [sys.executable, "-m", "valdrem.sweep", "--history", "EURUSD=" + HISTORY,
                    "--grid", grid, "--split", sweep_fixture.SPLIT, "--csv",
                    os.path.join(folder, "s.csv"), "--report", os.path.join(folder, "s.html")]
            done = subprocess.run(args, capture_output=True, text=True, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("runs: 6 combinations, 0 failed", done.stdout)
            self.assertIn("12/12 runs", done.stderr)
            with open(os.path.join(folder, "s.csv"), encoding="utf-8") as f:
                top = next(csv.DictReader(f))
            self.assertIn("best in sample: run %s " % top["run"], done.stdout)
            with open(grid, "a", encoding="utf-8") as f:
                f.write("rsi9Period = 3\n")
            done = subprocess.run(args, capture_output=True, text=True, env=env)
            self.assertEqual(done.returncode, 1)
            self.assertIn("valdrem.sweep: error: %s:" % grid, done.stderr)
            self.assertIn("unknown setting 'rsi9Period'", done.stderr)


if __name__ == "__main__":
    REPLAY, HISTORY, SETTINGS = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
