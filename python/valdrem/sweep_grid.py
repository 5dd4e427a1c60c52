"""A sweep's grid: the replay's settings format, each value a fixed value, a list or a range.

    # settings held for every run
    pointSize = 0.00001
    line0Method = 1
    # parameters: every combination is a run
    line0Period = 10..50 step 5      a range of whole numbers, both ends included (step 1 unless
                                     given)
    rsi0Threshold = 20, 25, 30       a list
    methodBars[3] = 12..48 step 12

The names, the values and what the engine does with them are the replay's to check: each
combination becomes a settings text with the grid's line numbers and value columns, so that the
replay's messages point into the grid. Only the grid's own syntax (a range or a list that cannot be
read) is checked here.
"""

import itertools
import re

_RANGE = re.compile(r"^([+-]?\d+)\s*\.\.\s*([+-]?\d+)(?:\s+step\s+(\S+))?$")
MAX_RUNS = 10_000_000


class GridError(ValueError):
    """A grid whose range or list cannot be read; the message names the grid, line and column."""


class Grid:
    """The settings of a sweep: `parameters` [(name, [value texts])] in the grid's order (the ones
    with more than one value), and the combinations, each a settings text (settings_text)."""

    def __init__(self, text, source="<grid>"):
        self.source = source
        self._lines = []  # per line of the grid: None, or [prefix, name, values]
        for number, line in enumerate(text.splitlines(), 1):
            if number == 1:
                line = line.lstrip("\ufeff")
            body = line.split("#", 1)[0]
            if not body.strip() or "=" not in body:
                # Comments and blank lines are kept empty; a line without '=' is the replay's
                # to reject, as written.
                self._lines.append(None if not body.strip() else [line, None, None])
                continue
            name_part, value_part = body.split("=", 1)
            start = len(name_part) + 1 + (len(value_part) - len(value_part.lstrip()))
            value = value_part.strip()
            values = self._values(value, number, start + 1)
            self._lines.append([line[:start], name_part.strip(), values])
        self.parameters = [(entry[1], entry[2]) for entry in self._lines
                           if entry and entry[2] and len(entry[2]) > 1]
        count = 1
        for _, values in self.parameters:
            count *= len(values)
        if count > MAX_RUNS:
            raise GridError("%s: the grid has %d combinations; a sweep takes %d at most"
                            % (source, count, MAX_RUNS))
        self.count = count

    def _values(self, value, line, column):
        def fail(what):
            raise GridError("%s:%d: column %d: %s" % (self.source, line, column, what))

        match = _RANGE.match(value)
        if match:
            first, last = int(match.group(1)), int(match.group(2))
            step_text = match.group(3) or "1"
            if not re.fullmatch(r"\d+", step_text) or int(step_text) < 1:
                fail("the step of a range is a whole number from 1, not '%s'" % step_text)
            if last < first:
                fail("the range %s ends below its start" % value)
            step = int(step_text)
            if (last - first) // step + 1 > MAX_RUNS:
                fail("the range %s has more than %d values" % (value, MAX_RUNS))
            return [str(v) for v in range(first, last + 1, step)]
        if ".." in value:
            fail("a range is written `first..last` or `first..last step s` with whole numbers, "
                 "not '%s'" % value)
        if "," in value:
            items = [item.strip() for item in value.split(",")]
            if any(not item for item in items):
                fail("an empty value in the list '%s'" % value)
            if len(set(items)) != len(items):
                fail("a value given twice in the list '%s'" % value)
            return items
        return [value]

    def combinations(self):
        """Each combination as [(name, value text)] of the parameters, the first parameter
        changing slowest."""
        names = [name for name, _ in self.parameters]
        for values in itertools.product(*(v for _, v in self.parameters)):
            yield list(zip(names, values))

    def settings_text(self, combination, extra=""):
        """The settings text of a combination: the grid's lines with the combination's values (the
        same line numbers and value columns), then `extra` (a symbol's own settings)."""
        chosen = dict(combination)
        out = []
        for entry in self._lines:
            if entry is None:
                out.append("")
            elif entry[1] is None:
                out.append(entry[0])
            else:
                prefix, name, values = entry
                out.append(prefix + (chosen[name] if len(values) > 1 else values[0]))
        text = "\n".join(out) + "\n"
        return text + extra if extra else text
