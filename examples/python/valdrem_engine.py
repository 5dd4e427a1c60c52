#!/usr/bin/env python3
"""Calling the trading engine from Python on Linux, through ctypes.

    python3 valdrem_engine.py build/native/engine/libvaldrem_engine.so tools/replay/samples/eurusd_h1.csv

The library is libvaldrem_engine.so, built by the `native` preset. dllMF works on arrays that the
caller owns and passes again on every call; `Engine` below keeps one set of them for one history,
as an MQL4 program does. No numpy needed (a numpy array's ctypes view works as well).
"""

import ctypes
import sys

SETTINGS_ROWS, SETTINGS_SLOTS = 100, 12
LINE_BLOCK = 2 * 300  # two lines of 300 shifts
SYMBOL_ROW, ORDER_ROW = 100, 30

# A few positions of the settings block and the symbol rows (all are listed in engine/layout.h).
STATUS = 0  # row of the status code, slot 0
LINE0_PERIOD, LINE0_METHOD, LINE0_PRICE = 5, 6, 7  # replicated settings: slots 1 to 9
LINE0_LOWER_DISTANCE, LINE0_UPPER_DISTANCE = 14, 15  # plain settings: slot 0
LIMIT_LOW_BARS, LIMIT_HIGH_BARS, BREAKOUT_BARS = 6, 7, 16
BUY_ENTRY_POINTS, SELL_ENTRY_POINTS = 24, 25
UTC_YEAR = 51
DISTANCE_SCALE = 46  # element of the symbolInts row
CURRENT_PRICE, POINT_SIZE = 11, 12  # elements of the symbolReals row
UTC_NOW = 5  # element of symbolTimes row 0
MODE_UPDATE, MODE_ENTRY_SIGNAL, MODE_PENDING_PRICE, MODE_EXIT_LEVEL = 0, 1, 2, 3
BUY, SELL = 0, 1


class RateInfo(ctypes.Structure):
    """The terminal's 44-byte bar record: no padding, low before high."""
    _pack_ = 1
    _fields_ = [("time", ctypes.c_int32), ("open", ctypes.c_double), ("low", ctypes.c_double),
                ("high", ctypes.c_double), ("close", ctypes.c_double),
                ("volume", ctypes.c_double)]


def load(path):
    lib = ctypes.CDLL(path)
    ip, dp = ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_double)
    lib.dllMF.restype = ctypes.c_double
    lib.dllMF.argtypes = ([ctypes.c_int, ip] + [dp] * 8 + [ip, ip, dp, ip, ip, dp, ip,
                          ctypes.POINTER(RateInfo)] + [ctypes.c_int] * 5 + [ctypes.c_char_p])
    return lib


class Engine:
    """One symbol (row 0 of the symbol tables), a few order rows, and the work arrays of one
    history. Start a new Engine (or zero its work arrays) for another symbol or timeframe."""

    def __init__(self, lib, orders=4):
        self.lib = lib
        self.settings = (ctypes.c_int * (SETTINGS_ROWS * SETTINGS_SLOTS))()
        self.limit_levels = (ctypes.c_double * 2)()
        self.breakout_levels = (ctypes.c_double * 2)()
        self.band_levels = (ctypes.c_double * 4)()
        self.rsi_levels = (ctypes.c_double * 4)()
        self.rsi_buffers = (ctypes.c_double * LINE_BLOCK)()
        self.rsi_loss_buffers = (ctypes.c_double * LINE_BLOCK)()
        self.rsi_gain_buffers = (ctypes.c_double * LINE_BLOCK)()
        self.line_buffers = (ctypes.c_double * LINE_BLOCK)()
        self.engine_state = (ctypes.c_int * 4)()
        self.symbol_ints = (ctypes.c_int * SYMBOL_ROW)()
        self.symbol_reals = (ctypes.c_double * SYMBOL_ROW)()
        self.symbol_times = (ctypes.c_int * SYMBOL_ROW)()
        self.order_ints = (ctypes.c_int * (orders * ORDER_ROW))()
        self.order_reals = (ctypes.c_double * (orders * ORDER_ROW))()
        self.order_times = (ctypes.c_int * (orders * ORDER_ROW))()

    def set_plain(self, row, value):
        self.settings[row * SETTINGS_SLOTS] = value

    def set_replicated(self, row, value):
        """A replicated setting goes into all nine copies: the engine reads one drawn at random."""
        for slot in range(1, 10):
            self.settings[row * SETTINGS_SLOTS + slot] = value

    def plain(self, row):
        return self.settings[row * SETTINGS_SLOTS]

    @property
    def status(self):
        return self.plain(STATUS)

    def line(self, k, shift):
        return self.line_buffers[300 * k + shift]

    def call(self, mode, rates, count=None, order_type=0, order_index=0):
        """rates: a ctypes array of RateInfo, oldest first (or None for no history)."""
        if count is None:
            count = len(rates) if rates is not None else 0
        return self.lib.dllMF(mode, self.settings, self.limit_levels, self.breakout_levels,
                              self.band_levels, self.rsi_levels, self.rsi_buffers,
                              self.rsi_loss_buffers, self.rsi_gain_buffers, self.line_buffers,
                              self.engine_state, self.symbol_ints, self.symbol_reals,
                              self.symbol_times, self.order_ints, self.order_reals,
                              self.order_times, rates, count, 0, order_type, order_index, 0, b"")


def read_history(path):
    """Bars of a History Center export (date,time,open,high,low,close,volume), oldest first."""
    bars = []
    with open(path) as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) != 7:
                continue
            o, h, l, c, v = (float(x) for x in fields[2:])
            bars.append((0, o, l, h, c, v))  # RateInfo order: time, open, low, high, close, volume
    rates = (RateInfo * len(bars))()
    for i, bar in enumerate(bars):
        rates[i] = RateInfo(*bar)
    return rates


def main(lib_path, history_path):
    engine = Engine(load(lib_path))
    engine.symbol_ints[DISTANCE_SCALE] = 10  # one distance unit = 10 points
    engine.symbol_reals[POINT_SIZE] = 0.00001
    engine.set_replicated(LINE0_PERIOD, 20)
    engine.set_replicated(LINE0_METHOD, 0)  # simple
    engine.set_replicated(LINE0_PRICE, 0)  # close
    engine.set_plain(LINE0_LOWER_DISTANCE, 15)
    engine.set_plain(LINE0_UPPER_DISTANCE, 15)
    engine.set_plain(LIMIT_LOW_BARS, 24)
    engine.set_plain(LIMIT_HIGH_BARS, 24)
    engine.set_plain(BREAKOUT_BARS, 48)
    engine.set_plain(BUY_ENTRY_POINTS, 3)
    engine.set_plain(SELL_ENTRY_POINTS, 3)

    rates = read_history(history_path)
    # As the terminal does: the history grows bar by bar, mode 0 runs on each new bar.
    for count in range(2, len(rates) + 1):
        engine.call(MODE_UPDATE, rates, count)
    last = rates[len(rates) - 1]
    engine.symbol_reals[CURRENT_PRICE] = last.close
    buy = engine.call(MODE_ENTRY_SIGNAL, rates, order_type=BUY)
    sell = engine.call(MODE_ENTRY_SIGNAL, rates, order_type=SELL)
    print("bars: %d, status %d" % (len(rates), engine.status))
    print("line 0 at shift 1: %.5f" % engine.line(0, 1))
    print("band levels: %.5f %.5f" % (engine.band_levels[0], engine.band_levels[1]))
    print("limit levels: %.5f %.5f" % (engine.limit_levels[0], engine.limit_levels[1]))
    print("breakout levels: %.5f %.5f" % (engine.breakout_levels[0], engine.breakout_levels[1]))
    print("signals at %.5f: buy %d, sell %d" % (last.close, buy, sell))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: valdrem_engine.py LIBVALDREM_ENGINE.so HISTORY.csv")
    main(sys.argv[1], sys.argv[2])
