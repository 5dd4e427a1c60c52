"""Bar histories in the formats the replay tool reads, with the bar times kept.

One bar per line, oldest first, in either form:

    2023.01.02,00:00,1.07000,1.07100,1.06900,1.07050,1234   History Center export (date, time,
                                                           open, high, low, close, volume)
    1672617600,1.07000,1.07100,1.06900,1.07050,1234         Unix seconds for the date and time

Dates may be written 2023-01-02, times with seconds, and date and time may share one field
("2023.01.02 00:00", as the replay tool writes its times). Blank lines, lines starting with '#' and a
header line at the top are skipped; every other line is a bar, and one that cannot be read is an
error naming the file, the line and the column: no line is skipped silently.
"""

import calendar
import math

try:
    import numpy
except ImportError:  # the package works without numpy, with plain lists
    numpy = None

COLUMNS = ("time", "open", "high", "low", "close", "volume")
_INT32_MAX = 2**31 - 1


class HistoryError(ValueError):
    """A history that cannot be read; the message names the file, the line and the column."""


class History:
    """Bars oldest first, as columns: time (Unix seconds), open, high, low, close, volume.

    Each column is a numpy array where numpy is used, else a list."""

    __slots__ = COLUMNS

    def __init__(self, time, open, high, low, close, volume):
        self.time, self.open, self.high = time, open, high
        self.low, self.close, self.volume = low, close, volume
        if len({len(c) for c in self.columns()}) > 1:
            raise ValueError("the columns of a history must be of one length")

    def columns(self):
        return [getattr(self, name) for name in COLUMNS]

    def __len__(self):
        return len(self.time)

    @property
    def uses_numpy(self):
        return numpy is not None and isinstance(self.time, numpy.ndarray)

    def window(self, first, last):
        """Bars first to last - 1, as a History of the same kind."""
        return History(*(c[first:last] for c in self.columns()))


def _uses_numpy(choice):
    if choice is None:
        return numpy is not None
    if choice and numpy is None:
        raise ImportError("numpy is not installed: read the history with numpy=False")
    return bool(choice)


def _unix_time(date, clock):
    """Unix seconds of 'YYYY.MM.DD' (or YYYY-MM-DD) and 'HH:MM[:SS]'; None where either is wrong."""
    parts = date.replace("-", ".").split(".")
    times = clock.split(":")
    if len(parts) != 3 or len(times) not in (2, 3):
        return None
    if not all(p.isdigit() and len(p) <= 4 for p in parts + times):
        return None
    year, month, day = (int(p) for p in parts)
    hour, minute, second = int(times[0]), int(times[1]), int(times[2]) if len(times) == 3 else 0
    if not (1 <= month <= 12 and 1 <= day <= calendar.monthrange(year, month)[1]
            and hour < 24 and minute < 60 and second < 60):
        return None
    return calendar.timegm((year, month, day, hour, minute, second))


def _read_bar(fields, fail):
    """(time, open, high, low, close, volume) of one line's fields; `fail(column, text)` raises."""
    first = fields[0].strip()
    if len(fields) == 7:
        time = _unix_time(first, fields[1].strip())
        if time is None:
            fail(1, "'%s,%s' is not a date and time (YYYY.MM.DD,HH:MM)" % (first, fields[1].strip()))
        numbers = fields[2:]
        column = 3
    elif len(fields) == 6 and first.isdigit():
        time = int(first)
        numbers = fields[1:]
        column = 2
    elif len(fields) == 6 and " " in first:
        date, _, clock = first.partition(" ")
        time = _unix_time(date, clock.strip())
        if time is None:
            fail(1, "'%s' is not a date and time (YYYY.MM.DD HH:MM)" % first)
        numbers = fields[1:]
        column = 2
    elif len(fields) == 6:
        fail(1, "'%s' is not a time: Unix seconds, or a date and time (YYYY.MM.DD HH:MM)" % first)
    else:
        hint = ""
        if len(fields) == 1 and ("\t" in first or ";" in first):
            hint = " (the fields must be separated by commas, not tabs or semicolons)"
        fail(None, "expected 7 fields (date, time, open, high, low, close, volume) or 6 (time, "
                   "open, high, low, close, volume), found %d%s" % (len(fields), hint))
    if time > _INT32_MAX:
        fail(1, "the bar time is after 2038-01-19, beyond the terminal's 32-bit times")
    values = []
    for offset, (name, text) in enumerate(zip(COLUMNS[1:], numbers)):
        text = text.strip()
        try:
            value = float(text)
        except ValueError:
            value = float("nan")
        if not math.isfinite(value):
            fail(column + offset, "the %s '%s' is not a number" % (name, text))
        values.append(value)
    o, h, l, c, v = values
    for offset, (name, value) in enumerate(zip(COLUMNS[1:5], (o, h, l, c))):
        if value <= 0.0:
            fail(column + offset, "the %s must be above 0" % name)
    if h < l:
        fail(column + 1, "the high is below the low")
    if not l <= o <= h:
        fail(column, "the open lies outside the bar's range")
    if not l <= c <= h:
        fail(column + 3, "the close lies outside the bar's range")
    return time, o, h, l, c, v


def parse_history(lines, source="<history>", numpy=None):
    """Bars of an iterable of text lines; `source` names them in messages."""
    columns = [[] for _ in COLUMNS]
    seen_content = False
    for number, line in enumerate(lines, 1):
        if number == 1:
            line = line.lstrip("\ufeff")
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        if not seen_content and text[0].isalpha():
            seen_content = True
            continue  # a header line at the top
        seen_content = True

        def fail(column, what):
            where = "%s:%d:" % (source, number)
            if column is not None:
                where += " column %d:" % column
            raise HistoryError("%s %s" % (where, what))

        bar = _read_bar(text.split(","), fail)
        if columns[0] and bar[0] <= columns[0][-1]:
            fail(1, "the bar is not later than the one before it")
        for column, value in zip(columns, bar):
            column.append(value)
    if _uses_numpy(numpy):
        import numpy as np
        return History(np.array(columns[0], dtype=np.int64),
                       *(np.array(c, dtype=np.float64) for c in columns[1:]))
    return History(*columns)


def read_history(path, numpy=None):
    """Bars of a history file. numpy: True for numpy arrays, False for lists, None for numpy when it
    is installed."""
    with open(path, encoding="utf-8-sig", newline="") as f:
        return parse_history(f, source=str(path), numpy=numpy)
