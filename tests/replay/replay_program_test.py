#!/usr/bin/env python3
"""The replay program end to end: the shipped sample, its outputs, and its messages for bad input.

    replay_program_test.py PROGRAM SAMPLES_DIR [--wine RUNNER]
"""

import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_constants  # noqa: E402

PROGRAM = SAMPLES = None
RUNNER = []


def run(*args):
    result = subprocess.run(RUNNER + [PROGRAM] + list(args), capture_output=True, text=True,
                            timeout=600)
    return result.returncode, result.stdout.replace("\r\n", "\n"), result.stderr.replace("\r\n", "\n")


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def doc_columns(heading):
    """The backticked names of the column table that follows `heading` in docs/replay.md."""
    with open(os.path.join(ROOT, "docs", "replay.md")) as f:
        text = f.read()
    rows = text[text.index(heading):].split("\n\n")[1].splitlines()
    return [row.split("`")[1] for row in rows if row.startswith("| `")]


def points_of(trade, point_size=0.00001):
    move = float(trade["closePrice"]) - float(trade["openPrice"])
    return (move if trade["side"] == "buy" else -move) / point_size


class Sample(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="valdrem_replay_")
        cls.csv = os.path.join(cls.dir, "bars.csv")
        cls.svg = os.path.join(cls.dir, "chart.svg")
        cls.trades = os.path.join(cls.dir, "trades.csv")
        cls.code, cls.out, cls.err = run(
            "--history", os.path.join(SAMPLES, "eurusd_h1.csv"),
            "--settings", os.path.join(SAMPLES, "eurusd_h1.settings"),
            "--out", cls.csv, "--chart", cls.svg, "--chart-bars", "250", "--trades", cls.trades)
        cls.full = os.path.join(cls.dir, "full.csv")
        cls.full_trades = os.path.join(cls.dir, "full_trades.csv")
        cls.full_code, _, cls.full_err = run(
            "--history", os.path.join(SAMPLES, "eurusd_h1.csv"),
            "--settings", os.path.join(SAMPLES, "eurusd_h1.settings"), "--quiet",
            "--out", cls.full, "--chart", os.path.join(cls.dir, "full.svg"), "--precision", "full",
            "--trades", cls.full_trades)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_runs_and_summarises(self):
        self.assertEqual(self.code, 0, self.err)
        self.assertIn("replay: 6000 bars from 2022.01.03 00:00 to 2022.12.16 23:00, 4 ticks per bar "
                      "(24000 ticks)", self.out)
        self.assertIn("engine calls: mode 0 24000, mode 1 48000, mode 2 48000, mode 3 ", self.out)
        self.assertIn("short history (status 5001): 29 bars at the start", self.out)
        # breakoutBars = 48: the channel has all its bars from the 49th bar on.
        self.assertIn("warm-up: 48 bars before the first order could open; orders wait for status "
                      "0, the 48 completed bars that the channel and the exit method scan, the "
                      "breakout levels and the levels of RSI line 0\n", self.out)
        self.assertIn("closed orders, in points: net ", self.out)
        self.assertIn("policy: the sample expert advisor's trading (the trade planner with its "
                      "default inputs): at most 1 position and 1 pending limit order per side",
                      self.out)
        self.assertRegex(self.out, r"trade requests: \d+ sent, \d+ modified, \d+ deleted, "
                                   r"\d+ closed\n")
        self.assertIn("model: limit orders fill where the price (Ask for a buy, spreadPoints above "
                      "the price) reaches them and close at their take profit or stop loss",
                      self.out)
        self.assertIn("trades: %s\n" % self.trades, self.out)
        self.assertIn("chart: %s (newest 250 bars)" % self.svg, self.out)
        self.assertNotIn("warning", self.err)  # the sample settings are sound
        self.assertNotIn("settings:", self.out)
        # Progress in steps of 10% on stderr, ending at 100%.
        progress = [line for line in self.err.splitlines() if line.startswith("replay: ")]
        self.assertEqual(len(progress), 10)
        self.assertEqual(progress[-1], "replay: 100% (6000 of 6000 bars)")

    def test_bar_table(self):
        rows = read_csv(self.csv)
        self.assertEqual(len(rows), 6000)
        self.assertEqual(rows[0]["time"], "2022.01.03 00:00")
        self.assertEqual(rows[0]["status"], "5001")
        self.assertEqual(rows[29]["status"], "0")
        last = rows[-1]
        # With the sample settings every level is there on the last bar, in a sound order.
        for name in ("band0Lower", "band0Upper", "band1Lower", "band1Upper", "rsi0Lower",
                     "rsi0Upper", "limitLower", "limitUpper", "breakoutUpper", "breakoutLower"):
            self.assertNotEqual(last[name], "", name)
        self.assertLess(float(last["band0Lower"]), float(last["band0Upper"]))
        self.assertLess(float(last["breakoutLower"]), float(last["breakoutUpper"]))
        self.assertLessEqual(float(last["breakoutLower"]), float(last["low"]) + 0.1)
        # The band distances of the settings: 15 and 30 pips around the lines.
        self.assertAlmostEqual(float(last["band0Upper"]) - float(last["band0Lower"]), 0.0030, 5)
        self.assertAlmostEqual(float(last["band1Upper"]) - float(last["band1Lower"]), 0.0060, 5)
        self.assertTrue(any(r["buySignal"] == "1" for r in rows))
        self.assertTrue(any(r["sellSignal"] == "1" for r in rows))
        self.assertTrue(any(r["exits"] for r in rows))
        # No order is open before the end of the warm-up (48 bars).
        self.assertFalse(any(r["exits"] for r in rows[:49]))

    def test_trade_list_adds_up_to_the_summary(self):
        trades = read_csv(self.trades)
        with open(self.trades, newline="") as f:
            self.assertEqual(next(csv.reader(f)), doc_columns("**Trade list**"))
        summary = dict(line.split(": ", 1) for line in self.out.splitlines() if ": " in line)
        opened = int(summary["orders (at most 1 open per side)"].split()[0])
        self.assertEqual(len(trades), opened)
        self.assertEqual([int(t["id"]) for t in trades], list(range(1, opened + 1)))
        rows = read_csv(self.csv)
        first_order_time = rows[48]["time"]
        net = 0.0
        for t in trades:
            self.assertIn(t["side"], ("buy", "sell"))
            self.assertGreaterEqual(t["openTime"], first_order_time)
            if t["closeReason"] == "open":
                self.assertEqual((t["closeTime"], t["closePrice"], t["points"]), ("", "", ""))
                continue
            self.assertIn(t["closeReason"], ("exit", "stop"))
            self.assertGreaterEqual(t["closeTime"], t["openTime"])
            # The prices are rounded to the point: each may be half a point off.
            self.assertAlmostEqual(float(t["points"]), points_of(t), delta=1.05)
            net += float(t["points"])
        reasons = [t["closeReason"] for t in trades]
        self.assertIn("%d closed at their exit level, %d at their stop loss, %d open at the end"
                      % (reasons.count("exit"), reasons.count("stop"), reasons.count("open")),
                      summary["orders (at most 1 open per side)"])
        sent = int(re.search(r"trade requests: (\d+) sent", self.out).group(1))
        self.assertGreaterEqual(sent, opened)
        stated = float(summary["closed orders, in points"].split()[1])
        self.assertAlmostEqual(stated, net, delta=0.05 * len(trades))
        won = sum(1 for t in trades if t["points"] and float(t["points"]) > 0)
        closed = len(trades) - reasons.count("open")
        self.assertIn("  won %d of %d (%.1f%%)" % (won, closed, 100.0 * won / closed), self.out)

    def test_table_columns_are_those_of_the_docs(self):
        with open(self.csv, newline="") as f:
            self.assertEqual(next(csv.reader(f)), doc_columns("**Table**"))

    def test_full_precision_is_the_same_table_unrounded(self):
        self.assertEqual(self.full_code, 0, self.full_err)
        rounded, full = read_csv(self.csv), read_csv(self.full)
        self.assertEqual(len(full), len(rounded))
        # The kinds of the engine's columns, from its header; the replay's own columns besides
        # the exits are the time and the signals.
        constants = generate_constants.parse_all()
        kinds = {name: k for name, k, _ in next(c.value for c in constants
                                                if c.qualified == "Column::kColumns")}
        kind = {c.name: c.value for c in constants if c.namespace == "ColumnKind"}
        exact = {"time", "buySignal", "sellSignal"} | {
            name for name, k in kinds.items() if k == kind["kStatus"]}
        longest = 0
        for r, f in zip(rounded[::50], full[::50]):
            for name, cell in f.items():
                if name == "exits":
                    exits = [e.split(":") for e in cell.split(";") if e]
                    self.assertEqual(";".join("%s:%s:%.5f:%s" % (i, side, float(price), points)
                                              for i, side, price, points in exits), r[name])
                    continue
                if name in exact or cell == "":
                    self.assertEqual(cell, r[name], name)
                    continue
                digits = 2 if kinds.get(name) == kind["kRsi"] else 5
                self.assertEqual("%.*f" % (digits, float(cell)), r[name], name)
                longest = max(longest, len(cell.replace("-", "").replace(".", "").lstrip("0")))
        self.assertGreater(longest, 12)  # more digits than the rounded table has

    def test_full_precision_trade_list(self):
        trades, full = read_csv(self.trades), read_csv(self.full_trades)
        self.assertEqual(len(full), len(trades))
        for t, f in zip(trades, full):
            self.assertEqual((t["id"], t["side"], t["openTime"], t["closeReason"]),
                             (f["id"], f["side"], f["openTime"], f["closeReason"]))
            self.assertEqual("%.5f" % float(f["openPrice"]), t["openPrice"])
            if f["closeReason"] != "open":
                self.assertAlmostEqual(float(f["points"]), points_of(f), delta=1e-6)
                self.assertEqual("%.1f" % float(f["points"]), t["points"])

    def test_chart_is_an_svg_with_the_newest_bars(self):
        tree = ET.parse(self.svg)
        ns = "{http://www.w3.org/2000/svg}"
        self.assertEqual(tree.getroot().tag, ns + "svg")
        texts = [t.text or "" for t in tree.iter(ns + "text")]
        self.assertIn("eurusd_h1.csv", texts)
        self.assertTrue(any("exponential average of the close over 20 bars" in t for t in texts))
        # One wick per candle in the price panel's clip group.
        group = next(g for g in tree.iter(ns + "g") if g.get("clip-path"))
        wicks = [l for l in group.findall(ns + "line") if l.get("x1") == l.get("x2")]
        self.assertEqual(len(wicks), 250)


class TerminalChart(unittest.TestCase):
    """The chart the replay passes through the caller protocol: capped, or with older bars loaded
    during the run."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="valdrem_replay_")
        cls.runs = {}
        for name, options in [("whole", []), ("cap51", ["--max-bars", "51"]),
                              ("cap500", ["--max-bars", "500"]),
                              ("backfill", ["--backfill", "2000:1000"]),
                              ("late", ["--backfill", "3000:0"]),
                              ("capped_backfill", ["--backfill", "2000:1000", "--max-bars", "600"])]:
            table = os.path.join(cls.dir, name + ".csv")
            trades = os.path.join(cls.dir, name + "_trades.csv")
            code, out, err = run(
                "--history", os.path.join(SAMPLES, "eurusd_h1.csv"),
                "--settings", os.path.join(SAMPLES, "eurusd_h1.settings"), "--quiet",
                "--precision", "full", "--out", table, "--trades", trades,
                "--chart", os.path.join(cls.dir, name + ".svg"), *options)
            cls.runs[name] = (code, out, err, table, trades)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def result(self, name):
        code, out, err, table, trades = self.runs[name]
        self.assertEqual(code, 0, err)
        return out, table, trades

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_a_capped_chart_gives_the_whole_history_s_table_and_trades(self):
        whole, whole_table, whole_trades = self.result("whole")
        self.assertNotIn("terminal chart", whole)
        self.assertNotIn("engine restarts", whole)
        # 51 bars: the smallest cap the sample settings allow (line1Period = 50, a simple average).
        for name, cap in (("cap51", 51), ("cap500", 500)):
            out, table, trades = self.result(name)
            self.assertEqual(self.read(table), self.read(whole_table), name)
            self.assertEqual(self.read(trades), self.read(whole_trades), name)
            self.assertIn("terminal chart: the newest %d bars at most (Max bars in chart); the "
                          "engine was given %d at most\n" % (cap, cap), out)
            self.assertIn("engine restarts: 0 (the history was loaded once, on the first tick)\n",
                          out)
            # The rest of the summary is that of the whole history.
            self.assertEqual([l for l in out.splitlines() if not l.startswith(
                ("terminal chart", "engine restarts", "trades:", "bars:", "chart:"))],
                [l for l in whole.splitlines() if not l.startswith(
                    ("trades:", "bars:", "chart:"))])

    def test_older_bars_loaded_during_the_run_restart_the_engine(self):
        out, table, _ = self.result("backfill")
        self.assertIn("replay: 4000 bars from 2022.04.28 08:00 to 2022.12.16 23:00", out)
        self.assertIn("backfill: the oldest 2000 bars of the history appear on bar 1000 "
                      "(2022.06.27 00:00) of the run\n", out)
        self.assertIn("engine restarts: 1 (the history loaded from scratch, the engine's work "
                      "and levels zeroed): bar 1000 (2022.06.27 00:00) tick 0, 3001 bars on the "
                      "chart\n", out)
        rows = read_csv(table)
        late = read_csv(self.result("late")[1])
        whole = read_csv(self.result("whole")[1])
        self.assertEqual(len(rows), 4000)
        self.assertEqual(rows[0]["time"], whole[2000]["time"])
        levels = [name for name in rows[0] if name not in ("exits",)]
        # From the restart on: the table of a run that started there with the whole history
        # (the open orders differ, and with them the exits).
        self.assertEqual(len(late), 3000)
        for i in range(3000):
            self.assertEqual([rows[1000 + i][c] for c in levels], [late[i][c] for c in levels], i)
        # Before it the lines and RSI values had started from the chart's oldest bar (the RSI
        # forgets its start slowly); 500 bars after it the levels are those of the whole history.
        def largest_difference(first, last):
            largest = 0.0
            for i in range(first, last):
                for c in levels[6:]:
                    a, b = rows[i][c], whole[2000 + i][c]
                    if (a == "") != (b == ""):
                        return float("inf")
                    if a != "":
                        largest = max(largest, abs(float(a) - float(b)))
            return largest
        self.assertGreater(largest_difference(100, 200), 0.01)
        self.assertLess(largest_difference(1500, 4000), 1e-8)

    def test_a_full_capped_chart_does_not_see_the_older_bars(self):
        out, _, _ = self.result("capped_backfill")
        self.assertIn("terminal chart: the newest 600 bars at most", out)
        self.assertIn("engine restarts: 0 (the history was loaded once, on the first tick)\n",
                      out)

    def test_bad_chart_options(self):
        history = os.path.join(SAMPLES, "eurusd_h1.csv")
        settings = os.path.join(SAMPLES, "eurusd_h1.settings")
        cases = [
            (["--max-bars", "50"], 1,
             "valdrem_replay: error: --max-bars 50: the chart must hold at least 51 bars for "
             "these settings (line1Period = 50: the 50 bars of the period up to the last "
             "completed bar, and the forming bar); on a shorter chart the engine's levels are not "
             "those of the whole history\n"),
            (["--max-bars", "0"], 2, "--max-bars needs a whole number from 1, not '0'"),
            (["--backfill", "3000"], 2, "--backfill takes N:M (the oldest N bars loaded on bar M "
                                        "of the run), not '3000'"),
            (["--backfill", "0:5"], 2, "--backfill N needs a whole number from 1, not '0'"),
            (["--backfill", "5:-1"], 2, "--backfill M needs a whole number from 0, not '-1'"),
            (["--backfill", "3000:3000"], 1,
             "valdrem_replay: error: --backfill 3000:3000: the history has 6000 bars: the older "
             "bars must appear on one of them (N + M below 6000)\n"),
        ]
        for options, expected_code, message in cases:
            code, out, err = run("--history", history, "--settings", settings, "--quiet",
                                 "--out", os.path.join(self.dir, "bad.csv"),
                                 "--chart", os.path.join(self.dir, "bad.svg"), *options)
            self.assertEqual(code, expected_code, options)
            self.assertIn(message, err)
            self.assertEqual(out, "")


class BadInput(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="valdrem_replay_")
        self.settings = self.write("ok.settings", "pointSize = 0.00001\nline0Period = 5\n")
        self.history = self.write("ok.csv", "".join(
            "2023.01.02,%02d:00,1.07000,1.07100,1.06900,1.07050,10\n" % h for h in range(24)))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, text, encoding="utf-8"):
        path = os.path.join(self.dir, name)
        with open(path, "w", newline="", encoding=encoding) as f:
            f.write(text)
        return path

    def run_with(self, history, settings):
        return run("--history", history, "--settings", settings, "--quiet",
                   "--out", os.path.join(self.dir, "out.csv"),
                   "--chart", os.path.join(self.dir, "out.svg"))

    def test_each_error_names_the_place(self):
        good = "2023.01.02,00:00,1.07000,1.07100,1.06900,1.07050,10\n"
        cases = [
            ("history", good + "2023.01.02,01:00,1.07,1.08,1.06,1,07,1\n",
             "bad.csv:2: read as a History Center row (a date in the first column): expected 7 "
             "columns (date, time, open, high, low, close, volume), found 8"),
            ("history", good + "2023.01.02,01:00,1.07,1.08,1.06,x,1\n",
             "bad.csv:2: column 6: the close 'x' is not a number"),
            ("history", good + "2023.01.01,01:00,1.07,1.08,1.06,1.07,1\n",
             "bad.csv:2: column 1: the history is out of order"),
            ("settings", "pointSize = 0.00001\nrsiThreshold = 30\n",
             "bad.settings:2: column 1: unknown setting 'rsiThreshold' (did you mean "),
            ("settings", "pointSize = 0.00001\nline0Period = twenty\n",
             "bad.settings:2: column 15: 'twenty' is not a whole number"),
            ("history", good.replace(",", "\t"),
             "bad.csv:1: read as a History Center row (a date in the first column): expected 7 "
             "columns (date, time, open, high, low, close, volume), found 1 (the line holds tabs"),
            ("history", "1672617600;1,07;1,08;1,06;1,07;1\n", "(the line holds semicolons: the "
             "columns must be separated by commas, with a point as the decimal mark)"),
            ("settings", "pointSize = 1e-300\n",
             "bad.settings:1: column 13: pointSize = 1e-300 is no price step of a quoted symbol"),
            ("settings", "pointSize = 5\n",
             "bad.settings:1: column 13: pointSize = 5 makes the history's highest price 1.071 "
             "worth 0.2142 points"),
            ("settings", "pointSize = 0.00001\ndistanceScale = 0\n",
             "bad.settings:2: column 17: distanceScale must be 1 or more"),
        ]
        for kind, text, message in cases:
            if kind == "history":
                code, out, err = self.run_with(self.write("bad.csv", text), self.settings)
            else:
                code, out, err = self.run_with(self.history, self.write("bad.settings", text))
            self.assertEqual(code, 1, text)
            self.assertIn("valdrem_replay: error: ", err)
            self.assertIn(message, err)
            self.assertEqual(out, "")

    def test_missing_file_and_bad_options(self):
        code, _, err = self.run_with(os.path.join(self.dir, "none.csv"), self.settings)
        self.assertEqual(code, 1)
        self.assertIn("none.csv: cannot open the file", err)
        code, _, err = run("--history", self.history)
        self.assertEqual(code, 2)
        self.assertIn("--settings is missing", err)
        code, _, err = run("--ticks", "0", "--history", self.history, "--settings", self.settings)
        self.assertEqual(code, 2)
        self.assertIn("--ticks needs a whole number from 1", err)

    def test_warned_settings_run_on(self):
        settings = self.write("warn.settings", "pointSize = 0.00001\nline0Period = 5\n"
                                               "line0Method = 7\nrsi0Threshold = 150\n")
        code, out, err = self.run_with(self.history, settings)
        self.assertEqual(code, 0, err)
        self.assertEqual(err.splitlines(), [
            "valdrem_replay: %s:3: column 15: warning: line0Method = 7: no averaging method has "
            "code 7: line 0 stays as it is (no values, no band levels); the run goes on" % settings,
            "valdrem_replay: %s:4: column 17: warning: rsi0Threshold = 150: the threshold must lie "
            "below 100: the price levels of RSI line 0 solve for an RSI of 150 and -50, at or "
            "beyond the ends of the scale, so they are no levels to trade on; the run goes on"
            % settings])
        self.assertIn("settings: 2 warnings on stderr; the run went on\n", out)
        self.assertIn("replay: 24 bars", out)

    def test_utf16_files_are_read(self):
        history = self.write("u16.csv", "Date,Time,Open,High,Low,Close,Volume\r\n"
                             + open(self.history).read().replace("\n", "\r\n"), "utf-16")
        settings = self.write("u16.settings", "pointSize = 0.00001\r\nline0Period = 5\r\n",
                              "utf-16")
        code, out, err = self.run_with(history, settings)
        self.assertEqual(code, 0, err)
        self.assertIn("replay: 24 bars from 2023.01.02 00:00 to 2023.01.02 23:00", out)
        code, _, err = self.run_with(self.history,
                                     self.write("nomark.settings", "pointSize = 0.00001\n",
                                                "utf-16-le"))
        self.assertEqual(code, 1)
        self.assertIn("nomark.settings:1: the line holds NUL bytes: the file looks like UTF-16 "
                      "text without a byte-order mark", err)

    def test_bad_precision(self):
        code, _, err = run("--precision", "3", "--history", self.history, "--settings",
                           self.settings)
        self.assertEqual(code, 2)
        self.assertIn("--precision takes digits or full, not '3'", err)

    def test_short_and_flat_histories_run(self):
        code, out, err = self.run_with(self.history, self.settings)
        self.assertEqual(code, 0, err)
        self.assertIn("short history (status 5001): 24 bars", out)
        flat = self.write("flat.csv", "1672617600,1.07,1.07,1.07,1.07,0\n"
                                      "1672621200,1.07,1.07,1.07,1.07,0\n")
        code, out, err = self.run_with(flat, self.settings)
        self.assertEqual(code, 0, err)
        with open(os.path.join(self.dir, "out.svg")) as f:
            chart = f.read()
        ET.fromstring(chart)
        self.assertNotIn("nan", chart)
        self.assertNotIn("inf", chart)


class SettingNames(unittest.TestCase):
    # Positions the engine writes or the replay fills in per tick: not settings.
    NOT_SETTINGS = {"status", "utcSecond", "utcMinute", "utcHour", "utcMonth", "utcYear", "utcDay",
                    "utcNow", "currentPrice", "regimeStart", "regimeClock", "symbolClock"}
    TARGETS = {"Plain": "plain", "Replicated": "replicated", "MethodTable": "method",
               "SymbolInts": "symbolInt", "SymbolReals": "symbolReal"}

    def test_every_input_of_layout_h_is_a_setting_at_its_position(self):
        code, out, err = run("--list-settings")
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        header = lines[0]
        names = ["setting", "place", "unit", "range", "default", "meaning"]
        starts = [header.index(n) for n in names] + [None]
        self.assertEqual(sorted(starts[:-1]), starts[:-1])
        listed = {}
        for line in lines[1:]:
            cells = [line[starts[i]:starts[i + 1]].strip() for i in range(len(names))]
            name, place, unit, value_range, default, meaning = cells
            for cell in cells:
                self.assertNotEqual(cell, "", line)
            name = name.replace("[m]", "")
            self.assertNotIn(name, listed)
            target, position = place.split()
            listed[name] = (target, int(position))
        expected = {}
        for c in generate_constants.parse_layout():
            if c.namespace in self.TARGETS and c.camel not in self.NOT_SETTINGS:
                expected[c.camel] = (self.TARGETS[c.namespace], c.value)
        self.assertEqual(listed, expected)
        self.assertIn("distanceScale", out)
        self.assertRegex(out, r"\ndistanceScale +symbolInt 46 +points +1 or more +1 +price points "
                              r"per distance unit")
        self.assertRegex(out, r"\npointSize +symbolReal 12 +price +1e-10 to 10000 +required +")
        # The codes with the engine's names for them (the words of the chart's caption), its exit
        # method ranges and its default period.
        engine = {c.qualified: c.value for c in generate_constants.parse_layout()}

        def codes(namespace):
            names = engine[namespace + "::kNames"]
            return ("0 to %d" % (len(names) - 1),
                    ", ".join("%d %s" % (code, name) for code, name in enumerate(names)))

        price_range, prices = codes("Price")
        self.assertRegex(out, r"\nline1Price +replicated 90 +code +%s +0 +%s\n"
                         % (price_range, re.escape(prices)))
        method_range, methods = codes("Method")
        self.assertRegex(out, r"\nline0Method +replicated 6 +code +%s +0 +averaging method "
                              r"of line 0: %s\n" % (method_range, re.escape(methods)))
        first_room, last = engine["ExitMethod::kFirstRoom"], engine["ExitMethod::kLast"]
        self.assertRegex(out, r"\nexitMethod +plain 4 +code +0 to %d +0 +exit-distance method m: 0 "
                              r"the lower bound alone, 1 to %d a share of the recent range, %d to %d "
                         % (last, first_room - 1, first_room, last))
        self.assertRegex(out, r"\nline1Period +replicated 87 +bars +1 or more; 0: %d "
                         % engine["Default::kLine1Period"])
        self.assertRegex(out, r"\nageLevels +plain 18 +levels +0 to 5 ")


def main():
    global PROGRAM, SAMPLES, RUNNER
    args = sys.argv[1:]
    if "--wine" in args:
        i = args.index("--wine")
        RUNNER = [args[i + 1]]
        del args[i:i + 2]
    PROGRAM, SAMPLES = args[0], args[1]
    unittest.main(argv=[sys.argv[0]])


if __name__ == "__main__":
    main()
