"""The replay tool's run from Python: valdrem_replay's simulation through libvaldrem_tool.so
(replay/tool_run.h: vr_tool_run), so that every column is the tool's, bit for bit.

    import valdrem
    bars = valdrem.read_history("replay/samples/eurusd_h1.csv")
    with open("replay/samples/eurusd_h1.settings") as f:
        run = valdrem.replay_table(bars, f.read())
    run.table["pendingBuy"]   # one value per bar, as the tool's --precision full table
    run.trades["points"]      # one value per order
    print(run.summary)

The table's columns are those of the tool's CSV table, under its names: time (Unix seconds), open,
high, low, close, status, line0, ..., pendingBuy, pendingSell, buySignal, sellSignal, exits. What an
empty cell of the CSV table is here:

- a level or a line's value (a column of kind level): 0.0, the engine's "no level", as in
  Engine.level_table;
- a pending price that is no price (kind pending): NaN in a numpy array, None in a list;
- the status of a bar before the attach (the engine was not called on it): NaN in a numpy array
  (the column is then of floats), None in a list.

Numbers are numpy arrays where numpy is installed and the history holds numpy arrays, else lists;
`exits` is a list per bar of (id, side, exit level, points) tuples, side "buy" or "sell".
"""

import ctypes
import math

from .engine import RateInfo, rates_of
from .history import numpy
from .layout import SETTINGS, SYMBOL_PROPERTIES, Column, ColumnKind, Layout
from .sweep_run import RunOptions
from .tool import default_tool

_TEXT_TABLE, _TEXT_TRADES, _TEXT_WARNINGS, _TEXT_SUMMARY = 0, 1, 2, 3
_TRADE_INTS, _TRADE_REALS = 7, 3
_CLOSE_REASONS = ("open", "exit", "stop")
# Positions that the engine writes or that the replay fills in on every tick: not settings.
_NOT_SETTINGS = {"status", "utcSecond", "utcMinute", "utcHour", "utcMonth", "utcYear", "utcDay",
                 "utcNow", "currentPrice", "regimeStart", "regimeClock", "symbolClock"}
_MESSAGE_SIZE = 4096


class ReplayError(ValueError):
    """Settings, options or bars that the replay tool rejects; the message is the tool's."""


class ReplayRun:
    """The results of one replay: `table` (a dict of columns, one value per bar replayed),
    `trades` (a dict of columns, one value per order: id, side, openBar, openTime, openPrice,
    closeBar, closeTime, closePrice, closeReason, points), `warnings` (the settings' warnings, as
    the tool prints them), `summary` (the tool's summary text)."""

    def __init__(self, table, trades, warnings, summary):
        self.table, self.trades, self.warnings, self.summary = table, trades, warnings, summary

    def __getitem__(self, column):
        return self.table[column]

    def __len__(self):
        return len(self.table["time"])


def _bind(tool):
    if getattr(tool, "_valdrem_run_bound", False):
        return tool
    tool.vr_tool_run.restype = ctypes.c_void_p
    tool.vr_tool_run.argtypes = [ctypes.POINTER(RateInfo), ctypes.c_int32, ctypes.c_char_p,
                                 ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32,
                                 ctypes.POINTER(RunOptions), ctypes.c_char_p, ctypes.c_int32]
    tool.vr_tool_run_text.restype = ctypes.c_int64
    tool.vr_tool_run_text.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_char_p, ctypes.c_int64]
    tool.vr_tool_run_trades.restype = ctypes.c_int
    tool.vr_tool_run_trades.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(ctypes.c_double), ctypes.c_int]
    tool.vr_tool_run_free.restype = None
    tool.vr_tool_run_free.argtypes = [ctypes.c_void_p]
    tool._valdrem_run_bound = True
    return tool


def engine_settings_text(engine):
    """An Engine's settings and symbol properties as a settings file's text (`name = value`
    lines; a replicated setting by its first copy, an exit method's table entry by its method)."""
    lines = []
    for name, (kind, row) in SETTINGS.items():
        if name in _NOT_SETTINGS:
            continue
        base = row * Layout.SETTINGS_SLOTS
        if kind == "MethodTable":
            for method in range(Layout.METHOD_TABLE_SLOTS):
                value = engine.settings[base + method]
                if value:
                    lines.append("%s[%d] = %d" % (name, method, value))
        else:
            slot = Layout.PLAIN_SLOT if kind == "Plain" else Layout.FIRST_COPY_SLOT
            lines.append("%s = %d" % (name, engine.settings[base + slot]))
    for name, (table, element) in SYMBOL_PROPERTIES.items():
        if name in _NOT_SETTINGS:
            continue
        block = {"SymbolInts": engine.symbol_ints, "SymbolReals": engine.symbol_reals,
                 "SymbolTimes": engine.symbol_times}[table]
        value = block[element]
        lines.append("%s = %s" % (name, repr(float(value)) if table == "SymbolReals" else value))
    return "\n".join(lines) + "\n"


def _text(tool, handle, which):
    size = tool.vr_tool_run_text(handle, which, 1, None, 0)
    buffer = ctypes.create_string_buffer(size + 1)
    tool.vr_tool_run_text(handle, which, 1, buffer, size + 1)
    return buffer.raw[:size].decode("utf-8")


def _number(cell):
    return float(cell) if cell != "nan" else math.nan


def _columns(text, history_times, use_numpy):
    lines = text.split("\n")
    header = lines[0].split(",")
    rows = [line.split(",") for line in lines[1:] if line]
    kinds = dict((name, kind) for name, kind, _ in Column.COLUMNS)
    table = {}
    for index, name in enumerate(header):
        cells = [row[index] if index < len(row) else "" for row in rows]
        if name == "time":
            table[name] = history_times
        elif name == "exits":
            table[name] = [[(int(i), side, _number(level) if level else 0.0, int(points))
                            for i, side, level, points in (e.split(":") for e in cell.split(";"))]
                           if cell else [] for cell in cells]
        elif name in ("buySignal", "sellSignal"):
            table[name] = [int(c) for c in cells]
        elif name == "status":
            table[name] = [int(c) if c else None for c in cells]
        elif kinds.get(name) == ColumnKind.PENDING:
            table[name] = [_number(c) if c else None for c in cells]
        else:  # the bar's prices; levels, lines and RSI values, 0.0 where the cell is empty
            table[name] = [_number(c) if c else 0.0 for c in cells]
    if use_numpy:
        for name, values in table.items():
            if name in ("exits", "time"):
                continue
            if name in ("buySignal", "sellSignal"):
                table[name] = numpy.array(values, dtype=numpy.int32)
            else:
                table[name] = numpy.array([math.nan if v is None else v for v in values],
                                          dtype=numpy.float64)
    return table


def _trades(tool, handle, use_numpy):
    count = tool.vr_tool_run_trades(handle, None, None, 0)
    ints = (ctypes.c_int * max(1, count * _TRADE_INTS))()
    reals = (ctypes.c_double * max(1, count * _TRADE_REALS))()
    tool.vr_tool_run_trades(handle, ints, reals, count)
    trades = {name: [] for name in ("id", "side", "openBar", "openTime", "openPrice", "closeBar",
                                    "closeTime", "closePrice", "closeReason", "points")}
    for t in range(count):
        f, d = ints[t * _TRADE_INTS:(t + 1) * _TRADE_INTS], reals[t * _TRADE_REALS:
                                                                   (t + 1) * _TRADE_REALS]
        still_open = f[6] == 0
        trades["id"].append(f[0])
        trades["side"].append("buy" if f[1] == 0 else "sell")
        trades["openBar"].append(f[2])
        trades["openTime"].append(f[3])
        trades["openPrice"].append(d[0])
        trades["closeBar"].append(f[4])
        trades["closeTime"].append(None if still_open else f[5])
        trades["closePrice"].append(None if still_open else d[1])
        trades["closeReason"].append(_CLOSE_REASONS[f[6]])
        trades["points"].append(None if still_open else d[2])
    if use_numpy:
        for name in ("id", "openBar", "openTime", "closeBar"):
            trades[name] = numpy.array(trades[name], dtype=numpy.int64)
        for name in ("openPrice", "closePrice", "points"):
            trades[name] = numpy.array([math.nan if v is None else v for v in trades[name]],
                                       dtype=numpy.float64)
    return trades


def replay_table(history, settings, ticks=4, orders=1, max_bars=0, attach_bars=0,
                 backfill=None, settings_name="settings", tool=None):
    """Runs valdrem_replay's replay over `history` (a History) with `settings` (a settings file's
    text, or an Engine whose settings are taken) and the tool's options: `ticks` (--ticks),
    `orders` (--orders), `max_bars` (--max-bars; 0: all), `attach_bars` (--attach-bars; 0: the
    fewest bars on which every line is computed from the oldest bar, 1: a chart grown from one
    bar), `backfill` ((N, M) for --backfill N:M). Returns a ReplayRun; raises ReplayError with the
    tool's message for settings or options that the tool rejects."""
    if not isinstance(settings, str):
        settings = engine_settings_text(settings)
    tool = _bind(tool or default_tool())
    backfill_bars, backfill_after = backfill if backfill else (0, 0)
    text = settings.encode("utf-8")
    name = settings_name.encode("utf-8")
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    rates = rates_of(history)
    options = RunOptions(ticksPerBar=ticks, maxOrders=orders, maxBars=max_bars,
                         backfillBars=backfill_bars, backfillAfter=backfill_after,
                         attachBars=attach_bars)
    handle = tool.vr_tool_run(rates, len(history), text, len(text), name, len(name),
                              ctypes.byref(options), message, _MESSAGE_SIZE)
    if not handle:
        raise ReplayError(message.value.decode("utf-8"))
    try:
        use_numpy = history.uses_numpy
        table = _columns(_text(tool, handle, _TEXT_TABLE), history.time[backfill_bars:],
                         use_numpy)
        trades = _trades(tool, handle, use_numpy)
        warnings = _text(tool, handle, _TEXT_WARNINGS).splitlines()
        summary = _text(tool, handle, _TEXT_SUMMARY)
    finally:
        tool.vr_tool_run_free(handle)
    return ReplayRun(table, trades, warnings, summary)


__all__ = ["ReplayError", "ReplayRun", "engine_settings_text", "replay_table"]
