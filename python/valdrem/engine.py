"""The engine of libvaldrem_engine.so through ctypes: dllMF over blocks kept here, the caller
protocol (VrSyncRates) and the level table of every bar (VrReplay)."""

import ctypes
import os

from .history import History, numpy
from .layout import (SETTINGS, SYMBOL_PROPERTIES, Block, Caller, Column, Layout, Mode,
                     OrderType, Plain, PriceRule, Result)

LIBRARY_NAME = "libvaldrem_engine.so"
# Where `bash tools/build.sh` (the native preset) leaves the library, from this package's folder.
_BUILT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "build",
                      "native", "engine", LIBRARY_NAME)


# The level table's columns by position (engine/level_table.h): status, line0, ..., pendingSell;
# and what each holds, by name (ColumnKind).
COLUMN_NAMES = [name for name, _, _ in Column.COLUMNS]
COLUMN_KINDS = {name: kind for name, kind, _ in Column.COLUMNS}


def is_price(value, market):
    """True when a mode-2 answer is a price: the engine's one rule (Engine::IsPrice), above the
    market price divided by PriceRule.MARKET_RATIO and below it times PriceRule.MARKET_RATIO. A
    side without any level answers a small value made of its offsets, which is no price."""
    return market / PriceRule.MARKET_RATIO < value < market * PriceRule.MARKET_RATIO


class RateInfo(ctypes.Structure):
    """The terminal's 44-byte bar record: no padding, low before high."""
    _pack_ = 1
    _fields_ = [("time", ctypes.c_int32), ("open", ctypes.c_double), ("low", ctypes.c_double),
                ("high", ctypes.c_double), ("close", ctypes.c_double),
                ("volume", ctypes.c_double)]


class MqlRates(ctypes.Structure):
    """MQL4's 60-byte bar record (members back to back): high before low."""
    _pack_ = 1
    _fields_ = [("time", ctypes.c_int64), ("open", ctypes.c_double), ("high", ctypes.c_double),
                ("low", ctypes.c_double), ("close", ctypes.c_double),
                ("tick_volume", ctypes.c_int64), ("spread", ctypes.c_int32),
                ("real_volume", ctypes.c_int64)]


class EngineError(RuntimeError):
    """An answer of the library that is not a result: a bad argument, bars out of order."""


_IP, _DP = ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_double)
_RP = ctypes.POINTER(RateInfo)
_SYNC_ARGS = [_IP, _RP, ctypes.c_int, _RP, ctypes.c_int, ctypes.c_int, ctypes.c_int,
              ctypes.c_char_p, ctypes.c_int, _DP, _DP, _DP, _DP, _DP, _DP, _DP, _DP, _IP]


def load(path=None):
    """Loads libvaldrem_engine.so: `path`, else $VALDREM_ENGINE_LIBRARY, else the one the native
    build leaves in build/native/engine/, else the system's search path."""
    candidates = [path, os.environ.get("VALDREM_ENGINE_LIBRARY"), _BUILT]
    for candidate in candidates:
        if candidate and os.path.exists(candidate):
            lib = ctypes.CDLL(os.path.abspath(candidate))
            break
    else:
        if path:
            raise FileNotFoundError("no engine library at %s" % path)
        try:
            lib = ctypes.CDLL(LIBRARY_NAME)
        except OSError:
            raise FileNotFoundError(
                "%s not found: build it with `bash tools/build.sh` (or `cmake --preset native && "
                "cmake --build --preset native --target valdrem_engine`), or name it in "
                "$VALDREM_ENGINE_LIBRARY" % LIBRARY_NAME) from None
    lib.dllMF.restype = ctypes.c_double
    lib.dllMF.argtypes = ([ctypes.c_int, _IP] + [_DP] * 8 + [_IP, _IP, _DP, _IP, _IP, _DP, _IP, _RP]
                          + [ctypes.c_int] * 5 + [ctypes.c_char_p])
    lib.VrSyncRates.restype = ctypes.c_int
    lib.VrSyncRates.argtypes = _SYNC_ARGS
    lib.VrSync.restype = ctypes.c_int
    lib.VrSync.argtypes = _SYNC_ARGS[:3] + [ctypes.POINTER(MqlRates)] + _SYNC_ARGS[4:]
    lib.VrReplay.restype = ctypes.c_int
    lib.VrReplay.argtypes = ([_IP] + [_DP] * 8 + [_IP, _IP, _DP, _IP, _RP] + [ctypes.c_int] * 3
                             + [_DP, ctypes.c_int])
    lib.VrSmallestChart.restype = ctypes.c_int
    lib.VrSmallestChart.argtypes = [_IP, _IP, ctypes.c_int, ctypes.c_int]
    return lib


_DEFAULT = None


def default_library():
    global _DEFAULT
    if _DEFAULT is None:
        _DEFAULT = load()
    return _DEFAULT


def rates_of(history):
    """The bars of a History as the engine's records: a ctypes array of RateInfo (a numpy record
    array viewed as one where the history holds numpy arrays)."""
    n = len(history)
    if history.uses_numpy:
        records = numpy.zeros(n, dtype=[("time", "<i4"), ("open", "<f8"), ("low", "<f8"),
                                        ("high", "<f8"), ("close", "<f8"), ("volume", "<f8")])
        assert records.dtype.itemsize == ctypes.sizeof(RateInfo)
        for name in ("time", "open", "low", "high", "close", "volume"):
            records[name] = getattr(history, name)
        return (RateInfo * n).from_buffer(records)
    rates = (RateInfo * n)()
    for i, bar in enumerate(zip(history.time, history.open, history.low, history.high,
                                history.close, history.volume)):
        rates[i] = RateInfo(*bar)
    return rates


class Engine:
    """One caller of dllMF: its settings, one symbol row (row 0), a few order rows, and the work
    blocks of one history.

    Settings and the symbol's properties are set by the names of engine/layout.h, as keywords:
    Engine(pointSize=0.00001, distanceScale=10, line0Period=20, ...); the exit methods' tables
    take a dict: methodBars={3: 24}."""

    def __init__(self, library=None, orders=4, **settings):
        self.lib = library or default_library()
        self.settings = (ctypes.c_int * Layout.SETTINGS_SIZE)()
        self.limit_levels = (ctypes.c_double * Layout.LIMIT_LEVEL_COUNT)()
        self.breakout_levels = (ctypes.c_double * Layout.BREAKOUT_LEVEL_COUNT)()
        self.band_levels = (ctypes.c_double * Layout.BAND_LEVEL_COUNT)()
        self.rsi_levels = (ctypes.c_double * Layout.RSI_LEVEL_COUNT)()
        self.rsi_buffers = (ctypes.c_double * Layout.LINE_BLOCK_SIZE)()
        self.rsi_loss_buffers = (ctypes.c_double * Layout.LINE_BLOCK_SIZE)()
        self.rsi_gain_buffers = (ctypes.c_double * Layout.LINE_BLOCK_SIZE)()
        self.line_buffers = (ctypes.c_double * Layout.LINE_BLOCK_SIZE)()
        self.engine_state = (ctypes.c_int * Layout.ENGINE_STATE_SIZE)()
        self.symbol_ints = (ctypes.c_int * Layout.SYMBOL_ROW_LENGTH)()
        self.symbol_reals = (ctypes.c_double * Layout.SYMBOL_ROW_LENGTH)()
        self.symbol_times = (ctypes.c_int * Layout.SYMBOL_ROW_LENGTH)()
        self.order_ints = (ctypes.c_int * (orders * Layout.ORDER_ROW_LENGTH))()
        self.order_reals = (ctypes.c_double * (orders * Layout.ORDER_ROW_LENGTH))()
        self.order_times = (ctypes.c_int * (orders * Layout.ORDER_ROW_LENGTH))()
        self.set(**settings)

    # -- settings ----------------------------------------------------------------------------
    def set(self, **values):
        for name, value in values.items():
            if name in SETTINGS:
                kind, row = SETTINGS[name]
                if kind == "MethodTable":
                    for method, v in dict(value).items():
                        if not 0 <= method < Layout.METHOD_TABLE_SLOTS:
                            raise ValueError("%s: no exit method %d" % (name, method))
                        self.settings[row * Layout.SETTINGS_SLOTS + method] = int(v)
                elif kind == "Plain":
                    self.settings[row * Layout.SETTINGS_SLOTS + Layout.PLAIN_SLOT] = int(value)
                else:  # replicated: all nine copies, since the engine reads one drawn at random
                    for slot in range(Layout.FIRST_COPY_SLOT, Layout.LAST_COPY_SLOT + 1):
                        self.settings[row * Layout.SETTINGS_SLOTS + slot] = int(value)
            elif name in SYMBOL_PROPERTIES:
                table, element = SYMBOL_PROPERTIES[name]
                block = {"SymbolInts": self.symbol_ints, "SymbolReals": self.symbol_reals,
                         "SymbolTimes": self.symbol_times}[table]
                block[element] = value if table == "SymbolReals" else int(value)
            else:
                raise KeyError("no setting or symbol property is named %r" % name)

    def setting(self, name, method=None):
        kind, row = SETTINGS[name]
        slot = method if kind == "MethodTable" else (
            Layout.PLAIN_SLOT if kind == "Plain" else Layout.FIRST_COPY_SLOT)
        return self.settings[row * Layout.SETTINGS_SLOTS + slot]

    @property
    def status(self):
        return self.settings[Plain.STATUS * Layout.SETTINGS_SLOTS]

    def line(self, k, shift):
        return self.line_buffers[Layout.LINE_LENGTH * k + shift]

    def rsi(self, r, shift):
        return self.rsi_buffers[Layout.LINE_LENGTH * r + shift]

    def reset(self):
        """Zeroes the work blocks and the four level arrays: the next mode-0 call starts from the
        oldest bar, and no level of an earlier history or of earlier settings stays (mode 0 leaves a
        level it does not compute as it was)."""
        for block in (self.limit_levels, self.breakout_levels, self.band_levels, self.rsi_levels,
                      self.rsi_buffers, self.rsi_loss_buffers, self.rsi_gain_buffers,
                      self.line_buffers, self.engine_state):
            ctypes.memset(block, 0, ctypes.sizeof(block))

    def smallest_chart(self, bars_per_tick=1):
        """The fewest bars a capped chart must hold for these settings to give the levels of the
        uncapped chart, bit for bit, when one tick brings up to `bars_per_tick` bars
        (docs/protocol.md; Caller.RECONNECT_BARS plans for reconnects)."""
        bars = self.lib.VrSmallestChart(self.settings, self.symbol_ints, 0, bars_per_tick)
        if bars < 0:
            raise EngineError("VrSmallestChart answered %d" % bars)
        return bars

    # -- calls -------------------------------------------------------------------------------
    def call(self, mode, rates, count, order_type=0, order_index=0):
        """dllMF on the first `count` records of `rates` (ctypes RateInfo; None for no history)."""
        return self.lib.dllMF(mode, self.settings, self.limit_levels, self.breakout_levels,
                              self.band_levels, self.rsi_levels, self.rsi_buffers,
                              self.rsi_loss_buffers, self.rsi_gain_buffers, self.line_buffers,
                              self.engine_state, self.symbol_ints, self.symbol_reals,
                              self.symbol_times, self.order_ints, self.order_reals,
                              self.order_times, rates, count, 0, order_type, order_index, 0, b"")

    def update(self, chart):
        """Mode 0 on the bars a Chart follows."""
        return self.call(Mode.UPDATE, chart.rates, chart.count)

    def entry_signal(self, chart, side, price):
        self.symbol_reals[SYMBOL_PROPERTIES["currentPrice"][1]] = price
        return self.call(Mode.ENTRY_SIGNAL, chart.rates, chart.count, side) == 1.0

    def pending_price(self, chart, side):
        return self.call(Mode.PENDING_PRICE, chart.rates, chart.count, side)

    def level_table(self, history, first=0):
        """The level table of every bar from `first` on, the engine driven bar by bar over the
        history (VrReplay) from zeroed work blocks: a dict of columns (COLUMN_NAMES: status,
        line0, ..., pendingSell, and the bars' time), numpy arrays for a numpy history, else
        lists. A pending column holds 0.0 where the mode-2 answer is no price (is_price against
        the bar's close)."""
        self.reset()
        rates = rates_of(history)
        n = len(history)
        rows = n - first
        if history.uses_numpy:
            table = numpy.zeros((rows, Column.COUNT))
            pointer = table.ctypes.data_as(_DP)
        else:
            table = (ctypes.c_double * (rows * Column.COUNT))()
            pointer = table
        # Bars before `first` are replayed too (the engine needs them); only the rows from it kept.
        if first:
            scratch = (ctypes.c_double * (first * Column.COUNT))()
            self._replay(rates, n, 0, scratch, first)
        written = self._replay(rates, n, first, pointer, rows)
        if written != rows:
            raise EngineError("VrReplay answered %d" % written)
        if history.uses_numpy:
            out = {name: table[:, column].copy() for column, name in enumerate(COLUMN_NAMES)}
        else:
            out = {name: list(table[column::Column.COUNT]) for column, name in
                   enumerate(COLUMN_NAMES)}
        out["time"] = history.time[first:]
        return out

    # The former name of level_table, kept for the programs that call it so.
    replay = level_table

    def _replay(self, rates, count, first, table, rows):
        return self.lib.VrReplay(self.settings, self.limit_levels, self.breakout_levels,
                                 self.band_levels, self.rsi_levels, self.rsi_buffers,
                                 self.rsi_loss_buffers, self.rsi_gain_buffers, self.line_buffers,
                                 self.engine_state, self.symbol_ints, self.symbol_reals,
                                 self.symbol_times, rates, count, 0, first, table, rows)


class Chart:
    """The caller protocol for one chart (docs/protocol.md): the bars the engine works on, kept in
    step with a chart that shows some bars of a history, through VrSyncRates.

    follow() is one tick: the chart now shows bars first to last - 1 of the history; the newest
    two are passed, then what the answers ask for. Afterwards `rates` holds `count` bars and the
    engine's work blocks describe them; `block` tells what happened (Block positions). A history
    loaded from scratch (the first tick, another symbol or period, a history that changed) zeroes
    the engine's work blocks and its four level arrays."""

    def __init__(self, engine, symbol="", period=0):
        self.engine = engine
        self.symbol = symbol.encode() if isinstance(symbol, str) else bytes(symbol)
        self.period = period
        self.rates = (RateInfo * 0)()
        self.block = (ctypes.c_int * Block.SIZE)()
        self.calls = 0  # sync calls of the last follow()

    @property
    def count(self):
        return self.block[Block.COUNT]

    def follow(self, history, first, last):
        if not 0 <= first < last <= len(history):
            raise ValueError("the chart must show at least one bar of the history")
        chart_bars = last - first
        oldest = int(history.time[first])
        wanted = Caller.FRESH_BARS
        self.calls = 0
        for _ in range(Caller.ATTEMPTS):
            copied = min(wanted, chart_bars)
            fresh = rates_of(history.window(last - copied, last))
            e = self.engine
            result = e.lib.VrSyncRates(self.block, self.rates, len(self.rates), fresh, copied,
                                       chart_bars, oldest, self.symbol, self.period,
                                       e.limit_levels, e.breakout_levels, e.band_levels,
                                       e.rsi_levels, e.rsi_buffers, e.rsi_loss_buffers,
                                       e.rsi_gain_buffers, e.line_buffers, e.engine_state)
            self.calls += 1
            if result == Result.NEED_BARS:
                wanted = self.block[Block.WANTED]
            elif result == Result.NEED_ROOM:
                self._grow(self.block[Block.WANTED])
            else:
                break
        if result < 0:
            raise EngineError("VrSyncRates answered %d" % result)
        return result

    def _grow(self, room):
        # Room to spare, so that a growing chart does not reallocate on every new bar.
        grown = (RateInfo * max(room, len(self.rates) * 3 // 2))()
        ctypes.memmove(grown, self.rates, ctypes.sizeof(self.rates))
        self.rates = grown


__all__ = ["load", "Engine", "Chart", "RateInfo", "MqlRates", "EngineError", "COLUMN_NAMES",
           "COLUMN_KINDS", "is_price", "rates_of", "History", "OrderType"]
