"""One run of the replay as one library call (vr_tool_summary in libvaldrem_tool.so), and a batch
of runs over one history: what a sweep's worker does, in a thread, a process or a Dask worker."""

import ctypes

from .engine import RateInfo
from .tool import default_tool

# The answers of vr_tool_summary (replay/tool_summary.h).
OK, INPUT_ERROR, BAD_CALL, FAILED = 0, 1, 2, 3

# VrToolFigures, in its order: the counts, then the figures in points.
COUNT_FIELDS = ("bars", "ticks", "warmUpBars", "attachBar", "attachChart", "shortHistoryBars",
                "restarts", "buySignalBars", "sellSignalBars", "warnings", "requestsSent",
                "requestsModified", "requestsDeleted", "requestsClosed", "opened", "closed",
                "stillOpen", "atExitLevel", "atStop", "won", "lost")
POINT_FIELDS = ("net", "grossWin", "grossLoss", "largestDrawdown", "winRate", "averageWin",
                "averageLoss", "profitFactor")
FIGURE_FIELDS = COUNT_FIELDS + POINT_FIELDS
_MESSAGE_SIZE = 1 << 16


class Figures(ctypes.Structure):
    _fields_ = ([(name, ctypes.c_int64) for name in COUNT_FIELDS]
                + [(name, ctypes.c_double) for name in POINT_FIELDS])


class RunOptions(ctypes.Structure):
    _fields_ = [("ticksPerBar", ctypes.c_int32), ("maxOrders", ctypes.c_int32),
                ("maxBars", ctypes.c_int32), ("attachBars", ctypes.c_int32),
                ("backfillBars", ctypes.c_int32),
                ("backfillAfter", ctypes.c_int32)]


# valdrem_replay's defaults.
DEFAULT_OPTIONS = {"ticksPerBar": 4, "maxOrders": 1, "maxBars": 0, "attachBars": 0,
                   "backfillBars": 0, "backfillAfter": 0}


class RunError(ValueError):
    """Settings or options that the replay rejects; the message is the replay's."""


_RP = ctypes.POINTER(RateInfo)
_CONFIGURED = set()


def _functions(lib):
    if id(lib) not in _CONFIGURED:
        lib.vr_tool_summary.restype = ctypes.c_int
        lib.vr_tool_summary.argtypes = [
            _RP, ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32,
            ctypes.POINTER(RunOptions), ctypes.POINTER(Figures), ctypes.c_int32,
            ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_double), ctypes.c_int32,
            ctypes.c_char_p, ctypes.c_int32]
        lib.vr_tool_check_run.restype = ctypes.c_int
        lib.vr_tool_check_run.argtypes = [
            _RP, ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32,
            ctypes.POINTER(RunOptions), ctypes.POINTER(ctypes.c_int32), ctypes.c_char_p,
            ctypes.c_int32]
        _CONFIGURED.add(id(lib))
    return lib


def run_options(options=None):
    """RunOptions from a dict with any of DEFAULT_OPTIONS' names (the others keep the default)."""
    values = dict(DEFAULT_OPTIONS)
    for name, value in (options or {}).items():
        if name not in values:
            raise ValueError("unknown run option %r: %s" % (name, ", ".join(DEFAULT_OPTIONS)))
        values[name] = int(value)
    return RunOptions(**values)


def _window(rates, first, last):
    """A pointer to bar `first` of `rates` and the number of bars up to `last`."""
    return ctypes.cast(ctypes.byref(rates, first * ctypes.sizeof(RateInfo)), _RP), last - first


def _texts(settings, source):
    text = settings.encode("utf-8")
    name = source.encode("utf-8")
    return text, len(text), name, len(name)


def check_run(rates, settings, source="<settings>", options=None, first=0, last=None, lib=None):
    """The replay's checks of a run, without running it: its warnings (one text each), or
    RunError with the replay's message."""
    lib = _functions(lib or default_tool())
    last = len(rates) if last is None else last
    pointer, count = _window(rates, first, last)
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    warnings = ctypes.c_int32()
    answer = lib.vr_tool_check_run(pointer, count, *_texts(settings, source),
                                   ctypes.byref(run_options(options)), ctypes.byref(warnings),
                                   message, _MESSAGE_SIZE)
    text = message.value.decode("utf-8", "replace")
    if answer != OK:
        raise RunError(text)
    return [line for line in text.split("\n") if line]


def summary(rates, settings, source="<settings>", options=None, first=0, last=None, lib=None,
            curve=False):
    """One run over bars first..last-1 of `rates` (a ctypes array of RateInfo): the figures of the
    replay's summary as a dict (FIGURE_FIELDS), with "warningTexts" (the settings' warnings) and,
    with `curve`, "curve": [(close time, running net), ...] of the closed orders. RunError with
    the replay's message for settings or options it rejects."""
    lib = _functions(lib or default_tool())
    last = len(rates) if last is None else last
    pointer, count = _window(rates, first, last)
    figures = Figures()
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    capacity = max(1, count) if curve else 0
    while True:
        times = (ctypes.c_int32 * capacity)() if curve else None
        nets = (ctypes.c_double * capacity)() if curve else None
        answer = lib.vr_tool_summary(pointer, count, *_texts(settings, source),
                                     ctypes.byref(run_options(options)), ctypes.byref(figures),
                                     ctypes.sizeof(Figures), times, nets, capacity, message,
                                     _MESSAGE_SIZE)
        if not curve or answer != OK or figures.closed <= capacity:
            break
        capacity = figures.closed  # more orders closed than the curve had room for: again
    text = message.value.decode("utf-8", "replace")
    if answer != OK:
        raise RunError(text)
    result = {name: getattr(figures, name) for name in FIGURE_FIELDS}
    result["warningTexts"] = [line for line in text.split("\n") if line]
    if curve:
        result["curve"] = [(times[i], nets[i]) for i in range(figures.closed)]
    return result


def rates_from_bytes(data):
    """RateInfo records from their bytes (as a sweep sends a history to its workers)."""
    n = len(data) // ctypes.sizeof(RateInfo)
    return (RateInfo * n).from_buffer_copy(data)


def run_batch(history, items, options=None):
    """Runs `items` over one history (RateInfo records, or their bytes): each item is
    (key, settings text, source, first, last); the answer is a list of (key, figures, error), the
    figures a dict (summary()) or None with the error's text. A failing run never stops the
    batch."""
    rates = rates_from_bytes(history) if isinstance(history, (bytes, bytearray)) else history
    out = []
    for key, settings, source, first, last in items:
        try:
            out.append((key, summary(rates, settings, source, options, first, last), None))
        except Exception as e:  # a failed run is reported with its key, the others go on
            out.append((key, None, str(e) or type(e).__name__))
    return out
