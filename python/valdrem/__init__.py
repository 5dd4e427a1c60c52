"""valdrem: the valdrem_r7000 trading engine from Python, through libvaldrem_engine.so.

    import valdrem
    bars = valdrem.read_history("replay/samples/eurusd_h1.csv")
    engine = valdrem.Engine(pointSize=0.00001, distanceScale=10, line0Period=20, ...)
    levels = engine.level_table(bars)       # every level of every bar
    chart = valdrem.Chart(engine, "EURUSD", 60)
    chart.follow(bars, first, last)         # one tick of a chart that shows bars first..last-1
    engine.update(chart)                    # mode 0 on the bars it follows

Block positions (valdrem.layout) are generated from the C++ headers. Columns come back as numpy
arrays for a history read with numpy, else as lists; numpy is optional.
"""

from .engine import (COLUMN_KINDS, COLUMN_NAMES, Chart, Engine, EngineError, MqlRates, RateInfo,
                     is_price, load, rates_of)
from .history import History, HistoryError, parse_history, read_history
from .layout import (Block, Caller, Column, ColumnKind, Layout, Method, Mode, OrderType, Plain,
                     Price, PriceRule, Replicated, Result, State, Status)

__all__ = ["COLUMN_KINDS", "COLUMN_NAMES", "Chart", "Engine", "EngineError", "MqlRates",
           "RateInfo", "is_price", "load", "rates_of", "History", "HistoryError", "parse_history",
           "read_history", "Block", "Caller", "Column", "ColumnKind", "Layout", "Method", "Mode",
           "OrderType", "Plain", "Price", "PriceRule", "Replicated", "Result", "State", "Status"]
