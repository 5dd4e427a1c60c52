#!/usr/bin/env python3
"""The Python package (python/valdrem) against libvaldrem_engine.so: generated positions, the
history reader, the engine's answers, the caller protocol and the README's example. The list path
runs always, the numpy path where numpy imports.

    python_package_test.py LIBVALDREM_ENGINE.so HISTORY.csv
"""

import ctypes
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_constants  # noqa: E402
import valdrem  # noqa: E402
from valdrem import layout  # noqa: E402

try:
    import numpy
except ImportError:
    numpy = None

LIB = HISTORY = None
KINDS = [False] + ([True] if numpy is not None else [])


class GeneratedLayout(unittest.TestCase):
    def test_every_position_of_both_headers_is_in_the_package(self):
        constants = generate_constants.parse_all()
        for c in constants:
            self.assertEqual(getattr(getattr(layout, c.namespace), c.snake), c.value, c.qualified)
        self.assertEqual(layout.SETTINGS["line1Period"], ("Replicated", 87))
        self.assertEqual(layout.SYMBOL_PROPERTIES["pointSize"], ("SymbolReals", 12))

    def test_a_stale_package_is_noticed(self):
        with open(generate_constants.LAYOUT_H, encoding="utf-8") as f:
            layout_h = f.read()
        moved = layout_h.replace("kDistanceScale = 46;", "kDistanceScale = 47;")
        self.assertNotEqual(moved, layout_h)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "layout.h")
            with open(path, "w", encoding="utf-8") as f:
                f.write(moved)
            result = subprocess.run([sys.executable,
                                     os.path.join(ROOT, "tools", "generate_constants.py"),
                                     "--check", "--layout", path], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("python/valdrem/layout.py is not up to date", result.stdout)


class Reader(unittest.TestCase):
    GOOD = [
        ("history center", ["2023.01.02,00:00,1.07,1.071,1.069,1.0705,1234"], 1672617600),
        ("dashes and seconds", ["2023-01-02,00:00:30,1.07,1.071,1.069,1.0705,1234"], 1672617630),
        ("unix seconds", ["1672617600,1.07,1.071,1.069,1.0705,1234"], 1672617600),
        ("replay's time format", ["2023.01.02 00:00,1.07,1.071,1.069,1.0705,1234"], 1672617600),
        ("header, comments, blank lines",
         ["\ufeffDate,Time,Open,High,Low,Close,Volume", "# a comment", "", "   ",
          "2023.01.02,00:00,1.07,1.071,1.069,1.0705,1234"], 1672617600),
        ("unix header", ["time,open,high,low,close,volume", "1672617600,1.07,1.071,1.069,1.0705,1"],
         1672617600),
    ]
    BAD = [
        ("five fields", ["1672617600,1.07,1.071,1.069,1.0705"], ":1: expected 7 fields"),
        ("semicolons", ["1672617600;1.07;1.071;1.069;1.0705;1"], "not tabs or semicolons"),
        ("bad date", ["2023.02.30,00:00,1.07,1.071,1.069,1.0705,1"], ":1: column 1: '2023.02.30,00:00'"),
        ("bad time word", ["1672617600,1.07,1.071,1.069,1.0705,1", "yesterday,1.07,1.071,1.069,1.0705,1"],
         ":2: column 1: 'yesterday' is not a time"),
        ("not a number", ["1672617600,1.07,abc,1.069,1.0705,1"], ":1: column 3: the high 'abc'"),
        ("not finite", ["1672617600,1.07,inf,1.069,1.0705,1"], ":1: column 3: the high 'inf'"),
        ("high below low", ["1672617600,1.07,1.06,1.069,1.065,1"], "column 3: the high is below"),
        ("zero price", ["1672617600,0,1.071,1.069,1.0705,1"], "column 2: the open must be above 0"),
        ("close outside", ["1672617600,1.07,1.071,1.069,1.08,1"], "column 5: the close lies outside"),
        ("after 2038", ["2200000000,1.07,1.071,1.069,1.0705,1"], "beyond the terminal's 32-bit"),
        ("second header", ["time,open,high,low,close,volume", "1672617600,1.07,1.071,1.069,1.07,1",
                           "time,open,high,low,close,volume"], ":3: column 1: 'time' is not a time"),
        ("out of order", ["1672617600,1.07,1.071,1.069,1.0705,1",
                          "1672617600,1.07,1.071,1.069,1.0705,1"], ":2: column 1: the bar is not later"),
    ]

    def test_every_form_keeps_the_bar_and_its_time(self):
        for use_numpy in KINDS:
            for name, lines, time in self.GOOD:
                with self.subTest(name, numpy=use_numpy):
                    bars = valdrem.parse_history(lines, numpy=use_numpy)
                    self.assertEqual(len(bars), 1)
                    self.assertEqual(bars.uses_numpy, use_numpy)
                    self.assertEqual(int(bars.time[0]), time)
                    self.assertEqual([float(c[0]) for c in bars.columns()[1:]],
                                     [1.07, 1.071, 1.069, 1.0705, float(lines[-1].split(",")[-1])])

    def test_a_line_that_cannot_be_read_is_reported_with_its_place(self):
        for name, lines, message in self.BAD:
            with self.subTest(name):
                with self.assertRaises(valdrem.HistoryError) as caught:
                    valdrem.parse_history(lines, source="h.csv", numpy=False)
                self.assertIn(message, str(caught.exception))
                self.assertTrue(str(caught.exception).startswith("h.csv:"))

    def test_the_sample_file(self):
        for use_numpy in KINDS:
            bars = valdrem.read_history(HISTORY, numpy=use_numpy)
            self.assertEqual(len(bars), 6000)
            self.assertEqual(int(bars.time[0]), 1641168000)  # 2022.01.03 00:00
            self.assertTrue(all(int(b) - int(a) >= 3600 for a, b in zip(bars.time, bars.time[1:])))


class EngineCalls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = valdrem.load(LIB)
        cls.bars = valdrem.read_history(HISTORY, numpy=False)
        cls.rates = valdrem.rates_of(cls.bars)

    def test_the_records_are_the_dlls(self):
        self.assertEqual(ctypes.sizeof(valdrem.RateInfo), 44)
        self.assertEqual(ctypes.sizeof(valdrem.MqlRates), 60)
        self.assertEqual((self.rates[5].time, self.rates[5].low, self.rates[5].high),
                         (self.bars.time[5], self.bars.low[5], self.bars.high[5]))

    def test_status_codes(self):
        engine = valdrem.Engine(self.lib)
        self.assertEqual(engine.call(valdrem.Mode.UPDATE, None, 0), 0.0)
        self.assertEqual(engine.status, valdrem.Status.NO_HISTORY)
        engine.call(valdrem.Mode.UPDATE, self.rates, 29)
        self.assertEqual(engine.status, valdrem.Status.SHORT_HISTORY)
        engine.call(valdrem.Mode.UPDATE, self.rates, 30)
        self.assertEqual(engine.status, valdrem.Status.OK)

    def test_settings_by_name(self):
        engine = valdrem.Engine(self.lib, line0Period=21, limitLowBars=12, methodBars={3: 24},
                                pointSize=0.0001, distanceScale=10)
        self.assertEqual([engine.settings[5 * 12 + slot] for slot in range(1, 10)], [21] * 9)
        self.assertEqual(engine.setting("limitLowBars"), 12)
        self.assertEqual(engine.setting("methodBars", 3), 24)
        self.assertEqual(engine.symbol_reals[12], 0.0001)
        with self.assertRaises(KeyError):
            engine.set(line0Periode=3)

    def test_level_table_gives_the_simple_average_and_its_bands(self):
        for use_numpy in KINDS:
            bars = valdrem.read_history(HISTORY, numpy=use_numpy).window(0, 500)
            engine = valdrem.Engine(self.lib, pointSize=0.00001, distanceScale=10, line0Period=10,
                                    line0LowerDistance=15, line0UpperDistance=15, limitLowBars=24)
            levels = engine.level_table(bars)
            self.assertEqual(type(levels["line0"]), numpy.ndarray if use_numpy else list)
            self.assertEqual(list(levels["time"]), list(bars.time))
            self.assertEqual(len(levels["band0Lower"]), 500)
            for bar in (100, 499):
                sma = sum(bars.close[bar - s] for s in range(10)) / 10
                self.assertAlmostEqual(levels["line0"][bar], sma, places=12)
                sma1 = sum(bars.close[bar - 1 - s] for s in range(10)) / 10
                self.assertAlmostEqual(levels["band0Lower"][bar], sma1 - 0.0015, places=12)
                self.assertEqual(levels["limitLower"][bar],
                                 min(bars.low[bar - s] for s in range(1, 25)))

    def test_a_level_table_keeps_no_level_of_the_one_before(self):
        # Line 0 and RSI line 0 switched off for the second table: mode 0 computes none of their
        # levels, which must not be those of the first table.
        engine = valdrem.Engine(self.lib, pointSize=0.00001, distanceScale=10, line0Period=20,
                                line0LowerDistance=15, line0UpperDistance=15, rsi0Period=14,
                                rsi0Threshold=30, limitLowBars=12)
        engine.level_table(self.bars.window(0, 300))
        engine.set(line0Period=0, rsi0Period=0)
        again = engine.level_table(self.bars.window(300, 400))
        fresh = valdrem.Engine(self.lib, pointSize=0.00001, distanceScale=10, line0Period=0,
                               line0LowerDistance=15, line0UpperDistance=15, rsi0Period=0,
                               rsi0Threshold=30, limitLowBars=12).level_table(self.bars.window(300, 400))
        for name in valdrem.COLUMN_NAMES:
            self.assertEqual(list(again[name]), list(fresh[name]), name)
        self.assertEqual(set(again["band0Lower"]), {0.0})

    def test_a_table_from_a_later_bar_keeps_only_its_rows(self):
        engine = valdrem.Engine(self.lib, pointSize=0.00001, distanceScale=10, line0Period=20)
        whole = engine.replay(self.bars.window(0, 300))  # the former name of level_table
        tail = engine.level_table(self.bars.window(0, 300), first=250)
        self.assertEqual(tail["line0"], whole["line0"][250:])
        self.assertEqual(tail["time"], whole["time"][250:])

    def test_pending_columns_hold_prices_only(self):
        # The sell side reads no level (limitHighBars and rsi1Threshold 0): its mode-2 answers are
        # the sell offset alone, no price.
        bars = self.bars.window(0, 300)
        engine = valdrem.Engine(self.lib, pointSize=0.00001, distanceScale=10, limitLowBars=24,
                                sellLimitOffset=3)
        levels = engine.level_table(bars)
        self.assertEqual(set(levels["pendingSell"]), {0.0})
        buys = [(v, c) for v, c in zip(levels["pendingBuy"], bars.close) if v != 0.0]
        self.assertGreater(len(buys), 250)
        self.assertTrue(all(valdrem.is_price(v, c) for v, c in buys))
        self.assertEqual(valdrem.COLUMN_KINDS["pendingBuy"], valdrem.ColumnKind.PENDING)
        for value, market, price in ((1.0712, 1.07, True), (0.0002, 1.07, False),
                                     (0.535, 1.07, False), (0.54, 1.07, True), (2.13, 1.07, True),
                                     (2.14, 1.07, False), (1.07, 0.0, False),
                                     (float("nan"), 1.07, False), (float("inf"), 1.07, False)):
            self.assertEqual(valdrem.is_price(value, market), price, (value, market))


class Protocol(unittest.TestCase):
    """The caller protocol through the package: a chart capped at 800 bars gives the level table's
    levels of the whole history on every bar; a change of symbol starts over."""

    SETTINGS = dict(pointSize=0.00001, distanceScale=10, line0Period=20, line0Method=1,
                    line0LowerDistance=15, line0UpperDistance=20, line1Period=34, line1Method=2,
                    line1LowerDistance=25, line1UpperDistance=25, rsi0Period=14, rsi0Threshold=30,
                    rsi1Period=21, rsi1Threshold=25, limitLowBars=12, limitHighBars=15,
                    breakoutBars=20)

    def test_a_capped_chart_gives_the_levels_of_the_whole_history(self):
        lib = valdrem.load(LIB)
        for use_numpy in KINDS:
            bars = valdrem.read_history(HISTORY, numpy=use_numpy).window(0, 2000)
            reference = valdrem.Engine(lib, **self.SETTINGS).level_table(bars)
            engine = valdrem.Engine(lib, **self.SETTINGS)
            chart = valdrem.Chart(engine, "EURUSD", 60)
            for last in range(2, len(bars) + 1):
                self.assertEqual(chart.follow(bars, max(0, last - 800), last), valdrem.Result.IN_STEP)
                engine.update(chart)
                self.assertEqual(chart.count, min(last, 800))
                bar = last - 1
                got = [engine.line(0, 0), engine.line(1, 0)] + list(engine.band_levels) + \
                    list(engine.rsi_levels) + list(engine.limit_levels) + list(engine.breakout_levels)
                want = [reference[name][bar] for name in
                        ("line0", "line1", "band0Lower", "band0Upper", "band1Lower", "band1Upper",
                         "rsi0Lower", "rsi0Upper", "rsi1Lower", "rsi1Upper", "limitLower",
                         "limitUpper", "breakoutUpper", "breakoutLower")]
                if got != want:
                    self.fail("bar %d: %s != %s" % (bar, got, want))
            # A normal tick is one call; the chart was loaded once.
            self.assertEqual(chart.calls, 1)
            self.assertEqual(chart.block[valdrem.Block.RESTARTS], 1)

    def test_another_symbol_starts_the_history_over(self):
        lib = valdrem.load(LIB)
        bars = valdrem.read_history(HISTORY, numpy=False).window(0, 300)
        engine = valdrem.Engine(lib, **self.SETTINGS)
        chart = valdrem.Chart(engine, "EURUSD", 60)
        chart.follow(bars, 0, 300)
        engine.update(chart)
        self.assertNotEqual(list(engine.engine_state), [0, 0, 0, 0])
        self.assertNotEqual(list(engine.rsi_levels), [0.0] * 4)
        chart.symbol = b"GBPUSD"
        chart.follow(bars, 0, 300)
        self.assertEqual(chart.block[valdrem.Block.RESTARTED], 1)
        self.assertEqual(list(engine.engine_state), [0, 0, 0, 0])
        # The levels of the other symbol's history are gone with its lines.
        for levels in (engine.limit_levels, engine.breakout_levels, engine.band_levels,
                       engine.rsi_levels):
            self.assertEqual(set(levels), {0.0})

    def test_the_bars_a_capped_chart_needs(self):
        lib = valdrem.load(LIB)
        # A smoothed line of period 42: its period, the bars one tick brings and 4.
        engine = valdrem.Engine(lib, pointSize=0.00001, line0Period=42, line0Method=2)
        self.assertEqual([engine.smallest_chart(k) for k in (1, 4)], [47, 50])
        self.assertEqual(engine.smallest_chart(valdrem.Caller.RECONNECT_BARS),
                         42 + valdrem.Caller.RECONNECT_BARS + 4)
        with self.assertRaises(valdrem.EngineError):
            engine.smallest_chart(0)

    def test_bars_out_of_order_are_an_error(self):
        engine = valdrem.Engine(valdrem.load(LIB))
        bars = valdrem.History([10, 5], [1.0] * 2, [1.0] * 2, [1.0] * 2, [1.0] * 2, [1.0] * 2)
        with self.assertRaises(valdrem.EngineError):
            valdrem.Chart(engine).follow(bars, 0, 2)


class ReadmeExample(unittest.TestCase):
    def test_the_readmes_python_example_runs_after_the_build(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        blocks = re.findall(r"```sh\n(PYTHONPATH=python python3 - <<'EOF'\n.*?\nEOF)\n```", readme,
                            re.S)
        self.assertEqual(len(blocks), 1, "one Python example in the README")
        # The example names no library: it takes the one the build leaves in build/native. A
        # library built elsewhere is named through the environment.
        env = dict(os.environ)
        env.pop("VALDREM_ENGINE_LIBRARY", None)
        built = os.path.join(ROOT, "build", "native", "engine", "libvaldrem_engine.so")
        if os.path.realpath(LIB) != os.path.realpath(built):
            env["VALDREM_ENGINE_LIBRARY"] = LIB
        result = subprocess.run(["bash", "-c", blocks[0]], cwd=ROOT, env=env, capture_output=True,
                                text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertTrue(lines and lines[0].startswith("6000 bars"), result.stdout)
        numbers = [float(x) for x in re.findall(r"\d+\.\d+", result.stdout)]
        self.assertTrue(numbers and all(0.9 < x < 1.3 for x in numbers), result.stdout)


if __name__ == "__main__":
    LIB, HISTORY = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]])
