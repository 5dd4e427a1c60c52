#!/usr/bin/env python3
"""The replay program end to end: the shipped sample, its outputs, and its messages for bad input.

    replay_program_test.py PROGRAM SAMPLES_DIR [--wine RUNNER]
"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "mql4"))
import generate_constants  # noqa: E402

PROGRAM = SAMPLES = None
RUNNER = []


def run(*args):
    result = subprocess.run(RUNNER + [PROGRAM] + list(args), capture_output=True, text=True,
                            timeout=600)
    return result.returncode, result.stdout.replace("\r\n", "\n"), result.stderr.replace("\r\n", "\n")


class Sample(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="valdrem_replay_")
        cls.csv = os.path.join(cls.dir, "bars.csv")
        cls.svg = os.path.join(cls.dir, "chart.svg")
        cls.code, cls.out, cls.err = run(
            "--history", os.path.join(SAMPLES, "eurusd_h1.csv"),
            "--settings", os.path.join(SAMPLES, "eurusd_h1.settings"),
            "--out", cls.csv, "--chart", cls.svg, "--chart-bars", "250")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_runs_and_summarises(self):
        self.assertEqual(self.code, 0, self.err)
        self.assertIn("replay: 6000 bars from 2022.01.03 00:00 to 2022.12.16 23:00, 4 ticks per bar "
                      "(24000 ticks)", self.out)
        self.assertIn("engine calls: mode 0 24000, mode 1 48000, mode 2 48000, mode 3 ", self.out)
        self.assertIn("short history (status 5001): 29 bars at the start", self.out)
        self.assertIn("chart: %s (newest 250 bars)" % self.svg, self.out)
        # Progress in steps of 10% on stderr, ending at 100%.
        progress = [line for line in self.err.splitlines() if line.startswith("replay: ")]
        self.assertEqual(len(progress), 10)
        self.assertEqual(progress[-1], "replay: 100% (6000 of 6000 bars)")

    def test_bar_table(self):
        with open(self.csv, newline="") as f:
            rows = list(csv.DictReader(f))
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


class BadInput(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="valdrem_replay_")
        self.settings = self.write("ok.settings", "pointSize = 0.00001\nline0Period = 5\n")
        self.history = self.write("ok.csv", "".join(
            "2023.01.02,%02d:00,1.07000,1.07100,1.06900,1.07050,10\n" % h for h in range(24)))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w", newline="") as f:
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
             "bad.csv:2: expected 7 columns"),
            ("history", good + "2023.01.02,01:00,1.07,1.08,1.06,x,1\n",
             "bad.csv:2: column 6: the close 'x' is not a number"),
            ("history", good + "2023.01.01,01:00,1.07,1.08,1.06,1.07,1\n",
             "bad.csv:2: column 1: the history is out of order"),
            ("settings", "pointSize = 0.00001\nrsiThreshold = 30\n",
             "bad.settings:2: column 1: unknown setting 'rsiThreshold' (did you mean "),
            ("settings", "pointSize = 0.00001\nline0Period = twenty\n",
             "bad.settings:2: column 15: 'twenty' is not a whole number"),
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
        listed = {}
        for line in out.splitlines():
            name, target, position = line.split()
            self.assertNotIn(name, listed)
            listed[name] = (target, int(position))
        expected = {}
        for c in generate_constants.parse_layout():
            if c.namespace in self.TARGETS and c.camel not in self.NOT_SETTINGS:
                expected[c.camel] = (self.TARGETS[c.namespace], c.value)
        self.assertEqual(listed, expected)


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
