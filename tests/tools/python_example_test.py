#!/usr/bin/env python3
"""The Python example drives libvaldrem_engine.so through ctypes and gets the engine's answers.

    python_example_test.py LIBVALDREM_ENGINE.so HISTORY.csv
"""

import ctypes
import os
import subprocess
import sys
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(ROOT, "examples", "python", "valdrem_engine.py")
sys.path.insert(0, os.path.dirname(EXAMPLE))
import valdrem_engine as ve  # noqa: E402

LIB = HISTORY = None


class Example(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = ve.load(LIB)
        cls.rates = ve.read_history(HISTORY)

    def engine(self):
        e = ve.Engine(self.lib)
        e.symbol_ints[ve.DISTANCE_SCALE] = 10
        e.symbol_reals[ve.POINT_SIZE] = 0.00001
        return e

    def test_rate_info_is_the_44_byte_record(self):
        self.assertEqual(ctypes.sizeof(ve.RateInfo), 44)
        self.assertEqual([ve.RateInfo.__dict__[n].offset for n in
                          ("time", "open", "low", "high", "close", "volume")],
                         [0, 4, 12, 20, 28, 36])

    def test_status_codes_and_clock(self):
        e = self.engine()
        self.assertEqual(e.call(ve.MODE_UPDATE, None), 0.0)
        self.assertEqual(e.status, 5000)
        self.assertEqual(e.symbol_times[ve.UTC_NOW], 0)  # nothing else is written

        before = int(time.time())
        e.call(ve.MODE_UPDATE, self.rates, 29)
        after = int(time.time())
        self.assertEqual(e.status, 5001)
        self.assertTrue(before <= e.symbol_times[ve.UTC_NOW] <= after)
        self.assertEqual(e.plain(ve.UTC_YEAR), time.gmtime(e.symbol_times[ve.UTC_NOW]).tm_year)
        e.call(ve.MODE_UPDATE, self.rates, 30)
        self.assertEqual(e.status, 0)

    def test_levels_from_the_bars(self):
        # Simple average of the close over 10 bars, bands 15 units of 10 points away, limit
        # levels from the extremes of the last 24 completed bars.
        e = self.engine()
        e.set_replicated(ve.LINE0_PERIOD, 10)
        e.set_replicated(ve.LINE0_METHOD, 0)
        e.set_replicated(ve.LINE0_PRICE, 0)
        e.set_plain(ve.LINE0_LOWER_DISTANCE, 15)
        e.set_plain(ve.LINE0_UPPER_DISTANCE, 15)
        e.set_plain(ve.LIMIT_LOW_BARS, 24)
        e.set_plain(ve.LIMIT_HIGH_BARS, 24)
        count = 500
        for n in range(2, count + 1):
            e.call(ve.MODE_UPDATE, self.rates, n)
        bar = lambda shift: self.rates[count - 1 - shift]  # noqa: E731
        sma = sum(bar(s).close for s in range(1, 11)) / 10
        self.assertAlmostEqual(e.line(0, 1), sma, places=9)
        self.assertAlmostEqual(e.band_levels[0], e.line(0, 1) - 0.0015, places=9)
        self.assertAlmostEqual(e.band_levels[1], e.line(0, 1) + 0.0015, places=9)
        self.assertEqual(e.limit_levels[0], min(bar(s).low for s in range(1, 25)))
        self.assertEqual(e.limit_levels[1], max(bar(s).high for s in range(1, 25)))

    def test_entry_signal_against_the_channel(self):
        e = self.engine()
        e.set_plain(ve.BREAKOUT_BARS, 48)
        e.set_plain(ve.BUY_ENTRY_POINTS, 3)
        count = 1000
        top = max(self.rates[count - 1 - s].high for s in range(1, 49))
        # Above the channel's top by the entry distance less one point: a buy signal.
        for price, expected in ((top + 0.00031, 1.0), (top + 0.00028, 0.0)):
            e.symbol_reals[ve.CURRENT_PRICE] = price
            self.assertEqual(e.call(ve.MODE_ENTRY_SIGNAL, self.rates, count, order_type=ve.BUY),
                             expected, price)

    def test_the_example_runs(self):
        result = subprocess.run([sys.executable, EXAMPLE, LIB, HISTORY], capture_output=True,
                                text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "bars: 6000, status 0")
        line0 = float(lines[1].split(":")[1])
        lower, upper = (float(x) for x in lines[2].split(":")[1].split())
        self.assertAlmostEqual(lower, line0 - 0.0015, places=5)
        self.assertAlmostEqual(upper, line0 + 0.0015, places=5)


if __name__ == "__main__":
    LIB, HISTORY = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]])
