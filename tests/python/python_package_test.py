#!/usr/bin/env python3
"""The Python package (python/valdrem) against libvaldrem_engine.so: generated positions, the
history reader, the engine's answers, the caller protocol and the README's example. The list path
runs always, the numpy path where numpy imports.

    python_package_test.py LIBVALDREM_ENGINE.so HISTORY.csv
"""

import csv
import ctypes
import datetime
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import warnings

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_constants  # noqa: E402
import valdrem  # noqa: E402
import valdrem.tool  # noqa: E402
from valdrem import layout  # noqa: E402

try:
    import numpy
except ImportError:
    numpy = None

LIB = HISTORY = None
# The replay program that valdrem.replay_table answers for ($VALDREM_REPLAY_PROGRAM).
PROGRAM = os.environ.get("VALDREM_REPLAY_PROGRAM")
KINDS = [False] + ([True] if numpy is not None else [])


def time_text(seconds):
    """A time as the replay tool writes it: YYYY.MM.DD HH:MM (UTC)."""
    return datetime.datetime.fromtimestamp(int(seconds), datetime.timezone.utc).strftime(
        "%Y.%m.%d %H:%M")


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


CASES = os.path.join(ROOT, "tests", "replay", "reader_cases.tsv")


def unescape(text):
    """The bytes a input of the reader's table stands for: \\n \\r \\t \\\\ \\xHH, \\z{N}."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out += c.encode("utf-8")
            i += 1
            continue
        e = text[i + 1]
        if e == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        elif e == "z":
            close = text.index("}", i)
            out += bytes(int(text[i + 3:close]))
            i = close + 1
        else:
            out += {"n": b"\n", "r": b"\r", "t": b"\t"}.get(e, e.encode())
            i += 2
    return bytes(out)


def reader_cases():
    """(line, kind, input, history, expected answers) of every row of the reader's table."""
    with open(CASES, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            first = 3 if fields[0] == "checked" else 2
            history = unescape(fields[2]) if fields[0] == "checked" else None
            yield number, fields[0], unescape(fields[1]), history, fields[first:]


class ReaderCases(unittest.TestCase):
    """The reader's table (tests/replay/reader_cases.tsv), which the tool's tests go through too:
    the package reads and checks every row through the tool's reader, with the answer the row
    names."""

    @staticmethod
    def answer(kind, data, history, read):
        try:
            if kind == "history":
                bars = read(data)
                return ["bars: %d %d %r %r %r %r %r" % (
                    len(bars), bars.time[0], bars.open[0], bars.high[0], bars.low[0],
                    bars.close[0], bars.volume[0])]
            bars = read(history) if kind == "checked" else None
            return ["warning: " + w for w in
                    valdrem.check_settings(data, "my.settings", bars)] or ["fine"]
        except (valdrem.HistoryError, valdrem.SettingsError) as e:
            return ["error: " + str(e)]

    def check_rows(self, read):
        rows = list(reader_cases())
        self.assertGreater(len(rows), 100)
        for number, kind, data, history, expected in rows:
            with self.subTest("reader_cases.tsv:%d" % number):
                answer = self.answer(kind, data, history, read)
                if expected[0].startswith("bars: "):
                    self.assertEqual([float(x) for x in answer[0].split()[1:]],
                                     [float(x) for x in expected[0].split()[1:]])
                else:
                    self.assertEqual(len(answer), len(expected), answer)
                    for got, want in zip(answer, expected):
                        self.assertTrue(got.startswith(want), "%s\nwanted: %s" % (got, want))

    def test_every_row_of_text(self):
        self.check_rows(lambda data: valdrem.parse_history(data, source="bars.csv", numpy=False))

    def test_every_row_from_a_file(self):
        def read(data):
            with open("bars.csv", "wb") as f:
                f.write(data)
            return valdrem.read_history("bars.csv", numpy=KINDS[-1])

        old = os.getcwd()
        with tempfile.TemporaryDirectory() as folder:
            os.chdir(folder)  # the file is bars.csv in messages, as in the table
            try:
                self.check_rows(read)
            finally:
                os.chdir(old)

    def test_lines_of_text(self):
        lines = ["\ufeffDate,Time,Open,High,Low,Close,Volume\r\n", "# a comment\n", "\n",
                 "2023.01.02,00:00,1.07,1.071,1.069,1.0705,1234\n", "1672621200,1.07,1.071,1.069,1.0705,5"]
        with self.assertRaises(valdrem.HistoryError) as caught:
            valdrem.parse_history(lines, source="h.csv", numpy=False)
        self.assertTrue(str(caught.exception).startswith(
            "h.csv:5: read as a row of the header's columns (line 1): expected 7 columns"))
        bars = valdrem.parse_history(lines[:4], numpy=False)
        self.assertEqual((list(bars.time), list(bars.volume)), ([1672617600], [1234.0]))

    def test_more_bars_than_the_first_guess_of_room(self):
        # Short rows: more bars than the reader first makes room for, so it asks again.
        rows = "".join("%d,1,2,1,1,%d\n" % (1672617600 + 60 * i, i) for i in range(5000))
        for use_numpy in KINDS:
            bars = valdrem.parse_history(rows, numpy=use_numpy)
            self.assertEqual(len(bars), 5000)
            self.assertEqual((int(bars.time[-1]), float(bars.volume[-1])),
                             (1672617600 + 60 * 4999, 4999.0))

    def test_bad_calls_of_the_c_functions(self):
        tool = valdrem.tool.default_tool()
        message = ctypes.create_string_buffer(100)
        self.assertEqual(tool.vr_tool_read_history(None, 5, b"x", 1, None, 0, message, 100), -2)
        self.assertEqual(tool.vr_tool_read_history(b"1", 1, b"x", 1, None, 3, message, 100), -2)
        self.assertEqual(tool.vr_tool_read_settings(b"", -1, b"x", 1, None, 0, None, None, None,
                                                    message, 100), -2)
        self.assertEqual(message.value, b"vr_tool_read_settings: a bad call")
        # Without room for the bars: their number, nothing written, and no message.
        row = b"1672617600,1.07,1.071,1.069,1.0705,1\n"
        self.assertEqual(tool.vr_tool_read_history(row, len(row), b"x", 1, None, 0, message, 100), 1)
        self.assertEqual(message.value, b"")
        # A message cut to the buffer, NUL-terminated.
        small = ctypes.create_string_buffer(b"#" * 8)
        self.assertEqual(tool.vr_tool_read_history(b"", 0, b"bars.csv", 8, None, 0, small, 6), -1)
        self.assertEqual(small.raw, b"bars.\0##\0")

    def test_the_sample_file(self):
        for use_numpy in KINDS:
            bars = valdrem.read_history(HISTORY, numpy=use_numpy)
            self.assertEqual(len(bars), 6000)
            self.assertEqual(bars.uses_numpy, use_numpy)
            self.assertEqual(int(bars.time[0]), 1641168000)  # 2022.01.03 00:00
            self.assertTrue(all(int(b) - int(a) >= 3600 for a, b in zip(bars.time, bars.time[1:])))
        if numpy is not None:
            lists, arrays = (valdrem.read_history(HISTORY, numpy=k) for k in (False, True))
            for name in valdrem.history.COLUMNS:
                self.assertEqual(list(getattr(lists, name)), list(getattr(arrays, name)), name)


class EngineSettings(unittest.TestCase):
    """Engine's keywords read and checked by the tool's checks: what the tool rejects in a settings
    file, Engine rejects, naming the keyword and its value."""

    P = dict(pointSize=0.00001)
    ERRORS = [
        (dict(), "Engine: pointSize is not set (the price of one point, e.g. 0.00001)"),
        (dict(pointSize=0), "Engine: pointSize = 0: pointSize must be above 0"),
        (dict(P, distanceScale=0, line0Period=20, line0LowerDistance=15),
         "Engine: distanceScale = 0: distanceScale must be 1 or more: it is the number of points in "
         "one distance unit, and 0 would turn every distance of the settings into 0 points"),
        (dict(P, line0Period=2**32 + 20),
         "Engine: line0Period = 4294967316: '4294967316' does not fit in a 32-bit int"),
        (dict(P, line0Period=10**12),
         "Engine: line0Period = 1000000000000: '1000000000000' does not fit in a 32-bit int"),
        (dict(P, line0Period=20.7), "Engine: line0Period = 20.7: '20.7' is not a whole number"),
        (dict(P, line0Periode=5),
         "Engine: line0Periode = 5: unknown setting 'line0Periode' (did you mean line0Period?)"),
        (dict(P, line0Period=20, line0Method="EMA"),
         "Engine: line0Method = EMA: 'EMA' is not a whole number: line0Method takes a code: "
         "0 simple, 1 exponential, 2 smoothed, 3 linear-weighted"),
        (dict(P, methodBars=24), "Engine: methodBars = 24: methodBars is indexed by the exit "
                                 "method: write methodBars[m] = value"),
        (dict(P, methodBars={12: 5}), "Engine: methodBars[12] = 5: the method number must be 0 "
                                      "to 11"),
    ]

    def test_what_the_tool_rejects(self):
        lib = valdrem.load(LIB)
        for settings, message in self.ERRORS:
            with self.subTest(message):
                with self.assertRaises(valdrem.SettingsError) as caught:
                    valdrem.Engine(lib, **settings)
                self.assertEqual(str(caught.exception), message)
                # The same settings written as a file: the tool's message, at the line.
                text = "".join("%s = %s\n" % (k, v) for k, v in settings.items()
                               if not isinstance(v, dict))
                if "[12]" in message:
                    text += "methodBars[12] = 5\n"
                with self.assertRaises(valdrem.SettingsError) as direct:
                    valdrem.check_settings(text, "my.settings")
                what = message.split(": ", 2)[-1] if " = " in message.split(": ")[1] else \
                    message.split(": ", 1)[1]
                self.assertTrue(str(direct.exception).endswith(what), str(direct.exception))
        # An unknown name is still a KeyError, as it was before the checks.
        with self.assertRaises(KeyError):
            valdrem.Engine(lib, pointSize=0.00001).set(line0Periode=3)

    def test_a_failed_set_changes_nothing(self):
        engine = valdrem.Engine(valdrem.load(LIB), pointSize=0.00001, line0Period=20)
        with self.assertRaises(valdrem.SettingsError):
            engine.set(line0Period=20.7)
        self.assertEqual(engine.setting("line0Period"), 20)
        self.assertEqual(engine.settings_text(), "pointSize = 1e-05\nline0Period = 20\n")

    def test_warnings_are_the_tools(self):
        lib = valdrem.load(LIB)
        cases = [
            (dict(line0Period=-5), "Engine: warning: line0Period = -5: a negative period switches "
                                   "line 0 off, as 0 does; the run goes on"),
            (dict(line0LowerDistance=15),
             "Engine: warning: line0LowerDistance = 15: line 0 is switched off (line0Period is not "
             "set), so this setting does nothing; the run goes on"),
        ]
        for settings, message in cases:
            with self.subTest(message):
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    valdrem.Engine(lib, pointSize=0.00001, **settings)
                self.assertEqual([str(w.message) for w in caught], [message])
                self.assertTrue(all(w.category is valdrem.SettingsWarning for w in caught))

    def test_a_point_size_that_does_not_fit_the_history(self):
        bars = valdrem.read_history(HISTORY, numpy=False).window(0, 200)
        engine = valdrem.Engine(valdrem.load(LIB), pointSize=0.001, line0Period=20)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            engine.level_table(bars)
        self.assertEqual([str(w.message) for w in caught], [
            "Engine: warning: pointSize = 0.001: the history has prices with 5 decimals (bar 1, "
            "2022.01.03 00:00), more than the point's 3 decimals: the table rounds them and every "
            "distance is coarser than meant; pointSize = 0.00001 fits the history; the run goes on"])
        engine.set(pointSize=5)
        with self.assertRaises(valdrem.SettingsError) as error:
            engine.check(bars)
        self.assertIn("pointSize = 5 makes the history's highest price", str(error.exception))

    def test_a_settings_file_of_the_tool(self):
        lib = valdrem.load(LIB)
        sample = os.path.join(os.path.dirname(HISTORY), "eurusd_h1.settings")
        engine = valdrem.Engine.from_settings_file(sample, lib)
        # The same settings as keywords fill the same blocks.
        again = valdrem.Engine(lib, **{k: v for k, v in _keywords(engine.settings_text())})
        for block in ("settings", "symbol_ints", "symbol_reals"):
            self.assertEqual(list(getattr(engine, block)), list(getattr(again, block)), block)
        self.assertEqual(engine.setting("line0Period"), again.setting("line0Period"))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "my.settings")
            with open(path, "w", encoding="utf-16") as f:
                f.write("pointSize = 0.00001\nline0Period = 20\n; a comment\n")
            with self.assertRaises(valdrem.SettingsError) as caught:
                valdrem.Engine.from_settings_file(path, lib)
            self.assertEqual(str(caught.exception), path + ":3: column 1: expected `name = value`: "
                             "comments start with '#', not ';'")
            with open(path, "w", encoding="utf-8") as f:
                f.write("pointSize = 0.00001\nline0Period = 20\nline0Method = 7\n")
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                engine = valdrem.Engine.from_settings_file(path, lib)
            self.assertEqual([str(w.message) for w in caught], [
                path + ":3: column 15: warning: line0Method = 7: no averaging method has code 7: "
                "line 0 stays as it is (no values, no band levels); the run goes on"])
            self.assertEqual(engine.setting("line0Method"), 7)


def _keywords(text):
    """Engine keywords of settings text: methodBars[3] = 24 as methodBars={3: 24}."""
    keywords = {}
    for line in text.splitlines():
        name, _, value = (part.strip() for part in line.partition("="))
        number = float(value) if name == "pointSize" else int(value)
        if "[" in name:
            table, _, method = name[:-1].partition("[")
            keywords.setdefault(table, {})[int(method)] = number
        else:
            keywords[name] = number
    return keywords.items()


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
        engine = valdrem.Engine(self.lib, pointSize=0.00001)
        self.assertEqual(engine.call(valdrem.Mode.UPDATE, None, 0), 0.0)
        self.assertEqual(engine.status, valdrem.Status.NO_HISTORY)
        engine.call(valdrem.Mode.UPDATE, self.rates, 29)
        self.assertEqual(engine.status, valdrem.Status.SHORT_HISTORY)
        engine.call(valdrem.Mode.UPDATE, self.rates, 30)
        self.assertEqual(engine.status, valdrem.Status.OK)

    def test_settings_by_name(self):
        engine = valdrem.Engine(self.lib, line0Period=21, limitLowBars=12, methodBars={3: 24},
                                pointSize=0.0001, distanceScale=10)
        engine.set(currentPrice=1.2)  # filled in by the caller: written as given
        self.assertEqual([engine.settings[5 * 12 + slot] for slot in range(1, 10)], [21] * 9)
        self.assertEqual(engine.setting("limitLowBars"), 12)
        self.assertEqual(engine.setting("methodBars", 3), 24)
        self.assertEqual(engine.symbol_reals[12], 0.0001)
        self.assertEqual(engine.symbol_reals[layout.SYMBOL_PROPERTIES["currentPrice"][1]], 1.2)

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
        # the sell offset alone, no price: None in a list, NaN in a numpy array.
        for use_numpy in KINDS:
            bars = valdrem.read_history(HISTORY, numpy=use_numpy).window(0, 300)
            engine = valdrem.Engine(self.lib, pointSize=0.00001, distanceScale=10,
                                    limitLowBars=24, sellLimitOffset=3)
            levels = engine.level_table(bars)
            if use_numpy:
                self.assertTrue(numpy.isnan(levels["pendingSell"]).all())
                buys = [(v, c) for v, c in zip(levels["pendingBuy"], bars.close)
                        if not math.isnan(v)]
            else:
                self.assertEqual(set(levels["pendingSell"]), {None})
                buys = [(v, c) for v, c in zip(levels["pendingBuy"], bars.close) if v is not None]
            self.assertGreater(len(buys), 250)
            self.assertTrue(all(valdrem.is_price(v, c) for v, c in buys))
        self.assertEqual(valdrem.COLUMN_KINDS["pendingBuy"], valdrem.ColumnKind.PENDING)
        for value, market, price in ((1.0712, 1.07, True), (0.0002, 1.07, False),
                                     (0.535, 1.07, False), (0.54, 1.07, True), (2.13, 1.07, True),
                                     (2.14, 1.07, False), (1.07, 0.0, False),
                                     (float("nan"), 1.07, False), (float("inf"), 1.07, False)):
            self.assertEqual(valdrem.is_price(value, market), price, (value, market))


class ReplayTable(unittest.TestCase):
    """valdrem.replay_table against the valdrem_replay program on the same history, settings and
    options: every cell of its --precision full table and trade list, bit for bit; the same
    summary, warnings and errors."""

    SAMPLE_SETTINGS = os.path.join(ROOT, "replay", "samples", "eurusd_h1.settings")
    OPTIONS = [
        ({}, []),
        (dict(ticks=2, orders=2, max_bars=300, attach_bars=1, backfill=(100, 200)),
         ["--ticks", "2", "--orders", "2", "--max-bars", "300", "--attach-bars", "1",
          "--backfill", "100:200"]),
        (dict(attach_bars=400), ["--attach-bars", "400"]),
    ]

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="valdrem_python_replay_")
        with open(cls.SAMPLE_SETTINGS, encoding="utf-8") as f:
            cls.settings = f.read()

    @classmethod
    def tearDownClass(cls):
        import shutil
        shutil.rmtree(cls.dir, ignore_errors=True)

    def program(self, settings_path, *options):
        """The program's table and trade list (rows of cells), stdout and stderr."""
        table = os.path.join(self.dir, "table.csv")
        trades = os.path.join(self.dir, "trades.csv")
        result = subprocess.run(
            [PROGRAM, "--history", HISTORY, "--settings", settings_path, "--quiet", "--precision",
             "full", "--out", table, "--trades", trades, "--chart",
             os.path.join(self.dir, "chart.svg")] + list(options),
            capture_output=True, text=True, timeout=300)
        if result.returncode != 0:
            return None, None, result.stdout, result.stderr
        with open(table, newline="") as f:
            table_rows = list(csv.reader(f))
        with open(trades, newline="") as f:
            trade_rows = list(csv.reader(f))
        return table_rows, trade_rows, result.stdout, result.stderr

    def same_bits(self, value, cell, where):
        self.assertEqual(struct.pack("<d", float(value)), struct.pack("<d", float(cell)), where)

    def assert_same_table(self, run, rows, use_numpy):
        header, rows = rows[0], rows[1:]
        self.assertEqual(list(run.table), header)
        self.assertEqual(len(run), len(rows))
        for name in header:
            column = run.table[name]
            if name not in ("exits", "time"):
                self.assertEqual(type(column), numpy.ndarray if use_numpy else list, name)
            kind = valdrem.COLUMN_KINDS.get(name)
            for i, row in enumerate(rows):
                cell, value, where = row[header.index(name)], column[i], (name, i)
                if name == "time":
                    self.assertEqual(time_text(value), cell, where)
                elif name == "exits":
                    self.assertEqual(";".join("%d:%s:%s:%d" % (e[0], e[1], "%.17g" % e[2]
                                                              if e[2] else "", e[3])
                                              for e in value), cell, where)
                elif name in ("buySignal", "sellSignal"):
                    self.assertEqual(str(value), cell, where)
                elif cell == "":
                    # No status before the attach, no price: None or NaN; no level: 0.0.
                    if name == "status" or kind == valdrem.ColumnKind.PENDING:
                        self.assertTrue(value is None if not use_numpy else math.isnan(value),
                                        where)
                    else:
                        self.assertEqual(value, 0.0, where)
                elif name == "status":
                    self.assertEqual(int(value), int(cell), where)
                else:
                    self.same_bits(value, cell, where)

    def assert_same_trades(self, run, rows):
        header, rows = rows[0], rows[1:]
        trades = run.trades
        self.assertEqual(len(trades["id"]), len(rows))
        self.assertGreater(len(rows), 5)
        for i, row in enumerate(rows):
            cell = dict(zip(header, row))
            where = ("trade", i)
            self.assertEqual(str(trades["id"][i]), cell["id"], where)
            self.assertEqual(trades["side"][i], cell["side"], where)
            self.assertEqual(time_text(trades["openTime"][i]), cell["openTime"], where)
            self.same_bits(trades["openPrice"][i], cell["openPrice"], where)
            self.assertEqual(trades["closeReason"][i], cell["closeReason"], where)
            if cell["closeReason"] == "open":
                self.assertIsNone(trades["closeTime"][i], where)
                self.assertEqual(cell["points"], "", where)
                continue
            self.assertEqual(time_text(trades["closeTime"][i]), cell["closeTime"], where)
            self.same_bits(trades["closePrice"][i], cell["closePrice"], where)
            self.same_bits(trades["points"][i], cell["points"], where)
            self.assertLessEqual(trades["openBar"][i], trades["closeBar"][i], where)

    def test_every_cell_is_the_tool_s(self):
        for options, flags in self.OPTIONS:
            table, trades, stdout, stderr = self.program(self.SAMPLE_SETTINGS, *flags)
            self.assertIsNotNone(table, stderr)
            for use_numpy in KINDS:
                with self.subTest(options=options, numpy=use_numpy):
                    bars = valdrem.read_history(HISTORY, numpy=use_numpy)
                    run = valdrem.replay_table(bars, self.settings, **options)
                    self.assert_same_table(run, table, use_numpy)
                    self.assert_same_trades(run, trades)
                    # The summary the program prints before the paths of its files.
                    self.assertEqual(run.summary, stdout[:stdout.index("trades: ")])
                    self.assertEqual(run.warnings, [])

    def test_an_engine_s_settings_give_the_same_run(self):
        bars = valdrem.read_history(HISTORY, numpy=False)
        engine = valdrem.Engine(valdrem.load(LIB), pointSize=0.00001, distanceScale=10,
                                spreadPoints=8, line0Period=20, line0Method=1, line0Price=0,
                                line0LowerDistance=15, line0UpperDistance=15, line1Period=50,
                                line1Method=0, line1Price=5, line1LowerDistance=30,
                                line1UpperDistance=30, rsi0Period=14, rsi0Price=0,
                                rsi0Threshold=30, rsi1Period=21, rsi1Price=0, rsi1Threshold=25,
                                limitLowBars=24, limitHighBars=24, limitOffset=2,
                                breakoutBars=48, buyEntryPoints=3, sellEntryPoints=3,
                                buyLimitOffset=2, sellLimitOffset=2, exitMethod=3,
                                methodBars={3: 24}, methodPercent={3: 60}, exitMinPoints=15,
                                exitMaxPoints=80)
        by_engine = engine.replay_table(bars)
        by_text = valdrem.replay_table(bars, self.settings)
        for name in by_text.table:
            self.assertEqual(by_engine.table[name], by_text.table[name], name)
        self.assertEqual(by_engine.trades, by_text.trades)
        # The level table (VrReplay: a chart grown from one bar) has the replay's levels once its
        # lines have forgotten their start, and no price where the replay has none.
        levels = engine.level_table(bars)
        for name in ("line0", "band0Lower", "rsi1Upper", "limitLower", "breakoutUpper",
                     "pendingBuy", "pendingSell"):
            for i in range(1000, len(bars)):
                a, b = by_text.table[name][i], levels[name][i]
                if a is None or b is None:
                    self.assertEqual(a, b, (name, i))
                else:
                    self.assertAlmostEqual(a, b, delta=1e-9, msg=(name, i))

    def test_warnings_and_errors_are_the_tool_s(self):
        bars = valdrem.read_history(HISTORY, numpy=False)
        cases = [
            # (settings, options, flags): a warning, an error of the settings, of an option
            (self.settings + "line0Method = 7\n", {}, []),
            ("pointSize = 0\n", {}, []),
            (self.settings, dict(max_bars=50), ["--max-bars", "50"]),
            (self.settings, dict(attach_bars=6001), ["--attach-bars", "6001"]),
        ]
        for text, options, flags in cases:
            with self.subTest(text=text[-30:], options=options):
                path = os.path.join(self.dir, "case.settings")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text.replace("line0Method = 1\n", "") if "= 7" in text else text)
                table, _, _, stderr = self.program(path, *flags)
                try:
                    run = valdrem.replay_table(bars, open(path, encoding="utf-8").read(),
                                               settings_name=path, **options)
                except valdrem.ReplayError as e:
                    self.assertIsNone(table)
                    self.assertEqual("valdrem_replay: error: %s\n" % e, stderr)
                    continue
                self.assertIsNotNone(table, stderr)
                self.assertTrue(run.warnings)
                self.assertEqual(["valdrem_replay: " + w for w in run.warnings],
                                 stderr.splitlines())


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
        engine = valdrem.Engine(valdrem.load(LIB), pointSize=0.00001)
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
