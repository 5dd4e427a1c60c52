#!/usr/bin/env python3
"""The replay's charts as files: the SVG of the made-up run of chart_fixture (legends, edge marks,
round labels, orders, pending prices, caption), the SVG's limit on the bars, and the data of the
HTML page against the replay's table for every bar of the sample.

    chart_files_test.py REPLAY CHART_FIXTURE SAMPLES_DIR
"""

import csv
import datetime
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

REPLAY = FIXTURE = SAMPLES = None
SVG = "{http://www.w3.org/2000/svg}"

# What chart_fixture draws (see its header): 120 bars; RSI 1 price levels far beyond the panel from
# bar 21; pending prices from bar 24; orders 1 (buy, won), 2 (sell, lost), 3 (buy, open).
FIXTURE_BARS = 120
RSI1_LEVELS_FROM = 21
PENDING_FROM = 24
ORDERS = {1: ("entryBuy", 40, 52, "exitWon"), 2: ("entrySell", 60, 75, "exitLost"),
          3: ("entryBuy", 85, None, None)}


def path_commands(d):
    """[(command, [numbers])] of an SVG path's data."""
    return [(c, [float(v) for v in re.findall(r"-?[\d.]+", args)])
            for c, args in re.findall(r"([MLHVlhvmz])([^MLHVlhvmz]*)", d)]


class FixtureSvg(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="valdrem_chart_")
        svg = os.path.join(cls.dir, "fixture.svg")
        subprocess.run([FIXTURE, svg, os.path.join(cls.dir, "fixture.html")], check=True)
        cls.root = ET.parse(svg).getroot()
        # The price panel's frame: the first panel rectangle.
        frame = next(r for r in cls.root.iter(SVG + "rect") if r.get("fill") == "#fbfbfd")
        cls.top = float(frame.get("y"))
        cls.bottom = cls.top + float(frame.get("height"))
        cls.left = float(frame.get("x"))
        cls.right = cls.left + float(frame.get("width"))
        cls.step = (cls.right - cls.left) / FIXTURE_BARS
        # One wick per bar, oldest first: where each bar is drawn and its price range.
        cls.wicks = [l for l in cls.panel("price").iter(SVG + "line")
                     if l.get("data-series") == "candles"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def panel(cls, name):
        """A group holding every drawing of a panel (the SVG splits them over several groups)."""
        group = ET.Element("g")
        for g in cls.root.iter(SVG + "g"):
            if g.get("data-panel") == name and g.get("class") != "legend":
                group.extend(list(g))
        return group

    def drawn(self, name):
        return [e for e in self.panel(name).iter() if e.get("data-series")]

    def bar_x(self, i):
        return float(self.wicks[i].get("x1"))

    def test_every_series_drawn_has_a_legend_entry_in_its_panel(self):
        self.assertEqual(len(self.wicks), FIXTURE_BARS)
        for name in ("price", "rsi"):
            legend = next(g for g in self.root.iter(SVG + "g")
                          if g.get("class") == "legend" and g.get("data-panel") == name)
            entries = {}
            for entry in legend:
                label = "".join(entry.find(SVG + "text").itertext())
                self.assertTrue(label, entry.get("data-series"))
                entries[entry.get("data-series")] = label
            # A series beyond the panel is drawn as marks at the edge, which the legend explains.
            drawn = {e.get("data-series") for e in self.drawn(name)}
            if any(e.get("class") == "clip-mark" for e in self.drawn(name)):
                drawn.add("clipped")
            # The fixture has every kind of series: each legend entry is drawn, and nothing else.
            self.assertEqual(drawn, set(entries), name)
        rsi_legend = {e.get("data-series"): "".join(e.find(SVG + "text").itertext())
                      for g in self.root.iter(SVG + "g")
                      if g.get("class") == "legend" and g.get("data-panel") == "rsi" for e in g}
        self.assertEqual(rsi_legend["rsi0Thresholds"], "RSI 0 thresholds 30 and 70")
        # The two RSI lines in different colours.
        strokes = {p.get("data-series"): p.get("stroke") for p in self.drawn("rsi")
                   if p.get("data-series") in ("rsi0", "rsi1")}
        self.assertEqual(len(set(strokes.values())), 2, strokes)

    def test_levels_beyond_the_panel_leave_marks_at_its_edge(self):
        marks = {e.get("data-series"): e for e in self.drawn("price")
                 if e.get("class") == "clip-mark"}
        # RSI 1's levels lie 300 points from the close, beyond both edges on every bar from 21 on;
        # none of them is drawn inside, each leaves a mark at the edge above the bar or below it.
        self.assertNotIn("rsiLevels1", {e.get("data-series") for e in self.drawn("price")
                                        if e.get("class") == "series"})
        tips = [args for c, args in path_commands(marks["rsiLevels1"].get("d")) if c == "M"]
        expected_x = [round(self.bar_x(i), 1) for i in range(RSI1_LEVELS_FROM, FIXTURE_BARS)]
        at_top = sorted(round(x, 1) for x, y in tips if abs(y - self.top) < 0.05)
        at_bottom = sorted(round(x, 1) for x, y in tips if abs(y - self.bottom) < 0.05)
        self.assertEqual(at_top, expected_x)
        self.assertEqual(at_bottom, expected_x)
        self.assertEqual(len(tips), 2 * len(expected_x))
        # The values of a side without levels are no prices: neither drawn nor marked.
        self.assertFalse({"pendingBuy", "pendingSell"} & set(marks))

    def test_price_labels_fall_on_round_values(self):
        axis = next(g for g in self.root.iter(SVG + "g") if g.get("class") == "price-axis")
        labels = [t.text for t in axis.iter(SVG + "text")]
        self.assertGreaterEqual(len(labels), 4, labels)
        values = [float(t) for t in labels]
        steps = {round(b - a, 12) for a, b in zip(values, values[1:])}
        self.assertEqual(len(steps), 1, labels)
        step = steps.pop()
        mantissa = step / 10 ** math.floor(math.log10(step) + 1e-9)
        self.assertTrue(any(abs(mantissa - m) < 1e-6 for m in (1, 2, 5)), step)
        decimals = max(0, math.ceil(-math.log10(step) - 1e-9))
        for text, value in zip(labels, values):
            self.assertEqual(text, "%.*f" % (decimals, round(value / step) * step), labels)
        # Each label sits on its grid line, inside the panel.
        for t in axis.iter(SVG + "text"):
            self.assertTrue(self.top - 1 <= float(t.get("y")) - 4 <= self.bottom + 1)

    def test_orders_open_and_close_with_marks_and_their_exit_levels_in_steps(self):
        entries = {int(e.get("data-order")): e for e in self.drawn("price")
                   if e.get("class") == "order-entry"}
        exits = {int(e.get("data-order")): e for e in self.drawn("price")
                 if e.get("class") == "order-exit"}
        paths = {int(e.get("data-order")): e for e in self.drawn("price")
                 if "exit-path" in (e.get("class") or "")}
        self.assertEqual(set(entries), set(ORDERS))
        self.assertEqual(set(exits), {o for o, v in ORDERS.items() if v[2] is not None})
        self.assertEqual(set(paths), set(ORDERS))
        for order, (entry_key, open_bar, close_bar, exit_key) in ORDERS.items():
            self.assertEqual(entries[order].get("data-series"), entry_key)
            # The entry mark points at the open: at the bar, within its range.
            (x, y), = [a for c, a in path_commands(entries[order].get("d")) if c == "M"]
            wick = self.wicks[open_bar]
            self.assertAlmostEqual(x, self.bar_x(open_bar), delta=0.11)
            self.assertTrue(float(wick.get("y1")) - 0.1 <= y <= float(wick.get("y2")) + 0.1)
            # The exit level, bar by bar while open: horizontal steps joined by vertical ones.
            commands = path_commands(paths[order].get("d"))
            self.assertEqual({c for c, _ in commands} - {"M", "H", "V"}, set(), order)
            xs = [a[0] for c, a in commands if c in ("M", "H")]
            last = close_bar if close_bar is not None else FIXTURE_BARS - 1
            self.assertAlmostEqual(min(xs), self.bar_x(open_bar) - self.step / 2, delta=0.1)
            self.assertAlmostEqual(max(xs), self.bar_x(last) + self.step / 2, delta=0.1)
            self.assertEqual(paths[order].get("data-series"),
                             "exitBuy" if entry_key == "entryBuy" else "exitSell")
            if close_bar is not None:
                self.assertEqual(exits[order].get("data-series"), exit_key)
                x = float(exits[order].get("cx") or path_commands(exits[order].get("d"))[0][1][0]
                          + 3.5)
                self.assertAlmostEqual(x, self.bar_x(close_bar), delta=0.11)
        # Nothing in the price panel runs diagonally from an open to a close.
        for line in self.panel("price").iter(SVG + "line"):
            self.assertTrue(line.get("x1") == line.get("x2") or line.get("y1") == line.get("y2"))

    def test_pending_prices_in_steps_from_the_first_bar_with_levels(self):
        for key in ("pendingBuy", "pendingSell"):
            path, = [e for e in self.drawn("price") if e.get("data-series") == key]
            commands = path_commands(path.get("d"))
            self.assertEqual({c for c, _ in commands} - {"M", "H", "V"}, set(), key)
            xs = [a[0] for c, a in commands if c in ("M", "H")]
            self.assertAlmostEqual(min(xs), self.bar_x(PENDING_FROM) - self.step / 2, delta=0.1)
            self.assertAlmostEqual(max(xs), self.bar_x(FIXTURE_BARS - 1) + self.step / 2,
                                   delta=0.1)

    def test_caption_says_what_the_settings_mean_and_names_them_on_hover(self):
        caption = next(g for g in self.root.iter(SVG + "g") if g.get("class") == "caption")
        lines = {t.text: t.find(SVG + "title").text for t in caption.iter(SVG + "text")}
        self.assertEqual(
            lines["Line 0: exponential average of the close over 20 bars, bands 15 units below, "
                  "15 units above"],
            "line0Period 20, line0Method 1, line0Price 0, line0LowerDistance 15, "
            "line0UpperDistance 15")
        self.assertFalse([t for t in lines if " = " in t], "no name = value codes")


def run_replay(*args):
    result = subprocess.run([REPLAY] + list(args), capture_output=True, text=True, timeout=600)
    return result.returncode, result.stdout, result.stderr


class SampleCharts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="valdrem_chart_")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def sample(self, *extra):
        return run_replay("--history", os.path.join(SAMPLES, "eurusd_h1.csv"),
                          "--settings", os.path.join(SAMPLES, "eurusd_h1.settings"), "--quiet",
                          "--out", os.path.join(self.dir, "bars.csv"),
                          "--chart", os.path.join(self.dir, "chart.svg"), *extra)

    def test_the_svg_draws_at_most_2000_bars(self):
        for bars in ("2001", "1000000"):
            code, out, err = self.sample("--chart-bars", bars)
            self.assertEqual(code, 2, bars)
            self.assertIn("--chart-bars: the chart draws at most 2000 bars", err)
            self.assertIn("--html", err)
            self.assertEqual(out, "")
        code, out, err = self.sample("--chart-bars", "2000")
        self.assertEqual(code, 0, err)
        path = os.path.join(self.dir, "chart.svg")
        root = ET.parse(path).getroot()
        wicks = [l for l in root.iter(SVG + "line") if l.get("data-series") == "candles"]
        self.assertEqual(len(wicks), 2000)
        self.assertLess(os.path.getsize(path), 4_000_000)

    def test_the_page_holds_the_table_of_every_bar_and_loads_nothing(self):
        page_path = os.path.join(self.dir, "chart.html")
        code, out, err = self.sample("--html", page_path, "--title", "</script><b>EURUSD & co")
        self.assertEqual(code, 0, err)
        self.assertIn("interactive chart: " + page_path, out)
        with open(page_path, encoding="utf-8") as f:
            page = f.read()
        # Self-contained: no address, no file or script from elsewhere.
        for pattern in (r"\bsrc\s*=", r"\bhref\s*=", r"url\(", r"@import", r"https?://",
                        r"\bfetch\(", r"XMLHttpRequest", r"\bimport\("):
            self.assertIsNone(re.search(pattern, page), pattern)
        start = page.index('<script id="chart-data" type="application/json">')
        start = page.index(">", start) + 1
        data = json.loads(page[start:page.index("</script>", start)])
        self.assertEqual(data["title"], "</script><b>EURUSD & co")

        with open(os.path.join(self.dir, "bars.csv"), newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(len(data["time"]), len(rows))
        times = [datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y.%m.%d %H:%M")
                 for t in data["time"]]
        self.assertEqual(times, [row["time"] for row in rows])
        columns = [c for c in rows[0] if c not in ("time", "exits")]
        for c in columns:
            self.assertIn(c, data)
        for i, row in enumerate(rows):
            for c in columns:
                value, cell = data[c][i], row[c]
                if cell == "":
                    self.assertEqual(value, 0, (i, c))
                elif cell == "nan":
                    self.assertIsNone(value, (i, c))
                else:
                    self.assertEqual(value, float(cell), (i, c, cell))
            exits = ";".join("%d:%s:%s:%d" % (e[0], "buy" if e[1] == 0 else "sell",
                                              "" if e[2] == 0 else "%.5f" % e[2], e[3])
                             for e in data["exits"][i])
            self.assertEqual(exits, row["exits"], i)
        self.assertTrue(any(data["exits"]))
        self.assertTrue(data["trades"])


def main():
    global REPLAY, FIXTURE, SAMPLES
    REPLAY, FIXTURE, SAMPLES = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]])


if __name__ == "__main__":
    main()
