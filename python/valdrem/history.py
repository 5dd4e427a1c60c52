"""Bar histories read by the replay tool's own reader (libvaldrem_tool.so), with the bar times kept:
what valdrem_replay reads, this reads, and what it rejects, this rejects with the same message.

One bar per line, oldest first, in either form:

    2023.01.02,00:00,1.07000,1.07100,1.06900,1.07050,1234   History Center export (date, time,
                                                           open, high, low, close, volume)
    1672617600,1.07000,1.07100,1.06900,1.07050,1234         Unix seconds for the date and time

Dates may be written 2023-01-02, times with seconds, and date and time may share one field
("2023.01.02 00:00", as the replay tool writes its times). Blank lines, lines starting with '#' and a
header line at the top are skipped; a header that names its columns (`Date,Time,Open,...`,
`<DATE>,<TIME>,...,<TICKVOL>,<VOL>,<SPREAD>`, quoted names) places the fields by name. Quoted fields
may write a comma as the decimal mark ("1,12973"). UTF-8, ANSI and UTF-16 with its byte-order mark
are read, and so are the terminal's .hst files (read_history). Every other line is a bar, and one
that cannot be read is an error naming the file, the line and the column: no line is skipped
silently. Times before 1970 or after 2038 are errors, as is a file without bars.
"""

import ctypes
import struct

try:
    import numpy
except ImportError:  # the package works without numpy, with plain lists
    numpy = None

COLUMNS = ("time", "open", "high", "low", "close", "volume")
_RECORD = struct.Struct("<iddddd")  # the tool's bar record: time, open, low, high, close, volume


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


def read_bars(data, source, tool=None):
    """The bars of a history file's bytes, as valdrem_replay reads them: a bytes object of the
    tool's 44-byte records and their count. Raises HistoryError with the tool's message."""
    from .tool import default_tool
    lib = tool or default_tool()
    name = str(source).encode("utf-8")
    message = ctypes.create_string_buffer(4096)
    capacity = len(data) // 32 + 16
    while True:
        records = ctypes.create_string_buffer(max(capacity, 1) * _RECORD.size)
        count = lib.vr_tool_read_history(data, len(data), name, len(name), records, capacity,
                                         message, len(message))
        if count < 0:
            raise HistoryError(message.value.decode("utf-8", "replace"))
        if count <= capacity:
            return records.raw[:count * _RECORD.size], count
        capacity = count


def _history(data, source, use_numpy, tool):
    records, count = read_bars(data, source, tool)
    if _uses_numpy(use_numpy):
        import numpy as np
        table = np.frombuffer(records, dtype=[("time", "<i4"), ("open", "<f8"), ("low", "<f8"),
                                              ("high", "<f8"), ("close", "<f8"),
                                              ("volume", "<f8")], count=count)
        return History(table["time"].astype(np.int64),
                       *(table[name].copy() for name in COLUMNS[1:]))
    columns = [[] for _ in COLUMNS]
    for time, o, low, high, c, v in _RECORD.iter_unpack(records):
        for column, value in zip(columns, (time, o, high, low, c, v)):
            column.append(value)
    return History(*columns)


def parse_history(lines, source="<history>", numpy=None, tool=None):
    """Bars of text lines (an iterable of str, with or without their line ends), of one str, or of
    a file's bytes; `source` names them in messages."""
    if isinstance(lines, (bytes, bytearray, memoryview)):
        data = bytes(lines)
    elif isinstance(lines, str):
        data = lines.encode("utf-8")
    else:
        data = "\n".join(line.rstrip("\r\n") for line in lines).encode("utf-8")
    return _history(data, source, numpy, tool)


def read_history(path, numpy=None, tool=None):
    """Bars of a history file. numpy: True for numpy arrays, False for lists, None for numpy when it
    is installed."""
    with open(path, "rb") as f:
        data = f.read()
    return _history(data, str(path), numpy, tool)
