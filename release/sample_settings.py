#!/usr/bin/env python3
"""Writes the replay settings file that equals the sample expert advisor's defaults, read from the
advisor's inputs (mql4/Experts/ValdremSample.mq4) and the include's VrSampleSettings and
VrSampleSymbol (mql4/Include/valdrem_r7000.mqh), and gives the table that maps each input of the
advisor to the replay (INSTALL.txt of the release).

    python3 release/sample_settings.py          rewrites replay/samples/ValdremSample.settings
    python3 release/sample_settings.py --check  exits 1 when it is not up to date

The symbol's settings are those of the sample history (5-digit EURUSD): the advisor takes them
from the chart it runs on. A statement of VrSampleSettings or VrSampleSymbol that the reader does
not know is an error, so that a change of the include cannot leave the file silently wrong.
"""

import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXPERT = os.path.join(ROOT, "mql4", "Experts", "ValdremSample.mq4")
INCLUDE = os.path.join(ROOT, "mql4", "Include", "valdrem_r7000.mqh")
OUTPUT = os.path.join(ROOT, "replay", "samples", "ValdremSample.settings")

# The sample history's symbol: what VrSampleSymbol gives on a 5-digit EURUSD chart.
SAMPLE_POINT = "0.00001"
SAMPLE_DIGITS = 5

# Where the replay takes each input that is no engine setting (the trading inputs and the
# program's own): a command-line option, or what the replay does in its place.
NOT_SETTINGS = {
    "InpMaxBars": "--max-bars N (0: leave the option out, the whole history)",
    "InpTrade": "always on: the replay trades on paper (summary, --trades)",
    "InpLots": "fixed at 0.01 lots",
    "InpMagic": "not needed: the replay has only its own orders",
    "InpMaxPositions": "--orders N",
    "InpMaxPending": "fixed at 1 per side",
    "InpStopDistance": "fixed at the default, 30 distance units (300 points on 5 digits)",
    "InpModifyDistance": "fixed at the default, 1 distance unit",
    "InpKeepWithoutPrice": "fixed at the default, false",
    "InpSlippage": "fixed at the default, 3 points",
    "InpHedging": "fixed at the default, false: one side at a time",
    "InpFifo": "fixed at the default, true",
    "InpOpenOffline": "not needed: no terminal",
    "InpOfflinePeriod": "not needed: no terminal",
}

# The include's setters and the part of the constant's name that the setting's name follows.
SETTERS = {"VrSetReplicated": "VR_REPL_", "VrSetPlain": "VR_PLAIN_",
           "VrSetMethodTable": "VR_TABLE_"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_inputs(expert):
    """[(name, type, default text, comment)] of the advisor's `input` lines, in their order."""
    pattern = re.compile(r"^input\s+(\w+)\s+(\w+)\s*=\s*([^;]+);\s*//\s*(.*)$", re.M)
    return [(m.group(2), m.group(1), m.group(3).strip(), m.group(4).strip())
            for m in pattern.finditer(expert)]


def constants(include):
    """The include's `#define NAME value` constants."""
    return {m.group(1): m.group(2)
            for m in re.finditer(r"^#define\s+(VR_\w+)\s+(-?[\w.]+)", include, re.M)}


def function_body(include, name):
    """(parameter names, body statements) of the include's function `name`."""
    m = re.search(r"^void\s+%s\s*\(([^)]*)\)\s*\{(.*?)^\s*\}" % name, include, re.M | re.S)
    if not m:
        raise ValueError("the include has no function " + name)
    params = [p.strip().split()[-1].lstrip("&").split("[")[0] for p in m.group(1).split(",")]
    statements = [s.strip() for s in m.group(2).split(";") if s.strip()]
    return params, statements


def call_arguments(expert, name):
    m = re.search(r"\b%s\s*\(([^;]*)\)\s*;" % name, expert, re.S)
    if not m:
        raise ValueError("the expert advisor does not call " + name)
    return [a.strip() for a in m.group(1).split(",")]


def setting_name(constant, prefix):
    """VR_PLAIN_LINE0_LOWER_DISTANCE -> line0LowerDistance."""
    words = constant[len(prefix):].lower().split("_")
    return words[0] + "".join(w.capitalize() for w in words[1:])


def sample_settings(expert_text, include_text):
    """[(setting key, value, the input it comes from or None, what it is)] of the advisor's
    defaults, in the order the include sets them."""
    inputs = {name: (default, comment) for name, _, default, comment in read_inputs(expert_text)}
    defines = constants(include_text)
    params, statements = function_body(include_text, "VrSampleSettings")
    arguments = call_arguments(expert_text, "VrSampleSettings")
    if len(arguments) != len(params):
        raise ValueError("VrSampleSettings takes %d arguments, the advisor gives %d"
                         % (len(params), len(arguments)))
    bound = dict(zip(params, arguments))

    def value(expression):
        """(value, input name or None) of a parameter, a constant or a number."""
        expression = bound.get(expression, expression)
        if expression in inputs:
            return inputs[expression][0], expression
        if expression in defines:
            return defines[expression], None
        if re.fullmatch(r"-?\d+", expression):
            return expression, None
        raise ValueError("VrSampleSettings: cannot read the value " + expression)

    settings = []
    for statement in statements:
        if statement == "ArrayInitialize(settings, 0)":
            continue  # every setting it does not set is 0, as the replay's
        m = re.fullmatch(r"(\w+)\(settings,\s*(VR_\w+),\s*(.+)\)", statement)
        if not m or m.group(1) not in SETTERS or not m.group(2).startswith(SETTERS[m.group(1)]):
            raise ValueError("VrSampleSettings: a statement the reader does not know: " + statement)
        name = setting_name(m.group(2), SETTERS[m.group(1)])
        if m.group(1) == "VrSetMethodTable":
            method, expression = [a.strip() for a in m.group(3).split(",")]
            name = "%s[%s]" % (name, value(method)[0])
        else:
            expression = m.group(3).strip()
        v, source = value(expression)
        if source:
            what = inputs[source][1]
        else:
            constant = bound.get(expression, expression)
            what = "VrSampleSettings: " + (constant if constant in defines else "fixed")
        settings.append((name, v, source, what))
    return settings + symbol_settings(include_text)


def symbol_settings(include_text):
    """The symbol's settings of VrSampleSymbol on the sample history's chart."""
    _, statements = function_body(include_text, "VrSampleSymbol")
    scale = point = None
    for statement in statements:
        if statement.startswith("ArrayInitialize("):
            continue
        m = re.fullmatch(r"symbolInts\[0\]\[VR_SYMBOL_INT_DISTANCE_SCALE\]\s*=\s*"
                         r"\(Digits == (\d) \|\| Digits == (\d)\)\s*\?\s*(\d+)\s*:\s*(\d+)", statement)
        if m:
            digits = {int(m.group(1)), int(m.group(2))}
            scale = m.group(3) if SAMPLE_DIGITS in digits else m.group(4)
            continue
        if re.fullmatch(r"symbolReals\[0\]\[VR_SYMBOL_REAL_POINT_SIZE\]\s*=\s*Point", statement):
            point = SAMPLE_POINT
            continue
        raise ValueError("VrSampleSymbol: a statement the reader does not know: " + statement)
    if scale is None or point is None:
        raise ValueError("VrSampleSymbol sets no distance scale or point size")
    return [("pointSize", point, None, "the chart's Point (5-digit EURUSD)"),
            ("distanceScale", scale, None,
             "10 on 5- and 3-digit quotes, else 1: a distance unit is a pip")]


def render(settings):
    width = max(len("%s = %s" % (name, v)) for name, v, _, _ in settings)
    out = ["# The sample expert advisor's (ValdremSample.mq4) default inputs as replay settings, on",
           "# the sample history (5-digit EURUSD). Written by release/sample_settings.py from the",
           "# advisor's inputs and the include's VrSampleSettings and VrSampleSymbol; do not edit.",
           "# Every setting not named here is 0, as in the advisor's settings block.",
           ""]
    for name, v, source, what in settings:
        note = source + ": " + what if source else what
        out.append(("%s = %s" % (name, v)).ljust(width) + "  # " + note)
    return "\n".join(out) + "\n"


def input_table(expert_text, include_text):
    """[(input, default, replay)] for every input of the advisor: the settings it becomes, or
    where the replay takes it."""
    uses = {}
    for name, v, source, _ in sample_settings(expert_text, include_text):
        if source:
            uses.setdefault(source, []).append(name)
    rows = []
    for name, _, default, _ in read_inputs(expert_text):
        if name in uses:
            rows.append((name, default, ", ".join(uses[name])))
        elif name in NOT_SETTINGS:
            rows.append((name, default, NOT_SETTINGS[name]))
        else:
            raise ValueError(name + ": an input of the advisor that the table does not map "
                             "(release/sample_settings.py, NOT_SETTINGS)")
    return rows


def render_table(rows):
    widths = [max(len(r[k]) for r in rows + [("Input", "Default", "")]) for k in range(2)]
    lines = ["  %s  %s  %s" % ("Input".ljust(widths[0]), "Default".ljust(widths[1]), "In the replay")]
    for name, default, replay in rows:
        lines.append("  %s  %s  %s" % (name.ljust(widths[0]), default.ljust(widths[1]), replay))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only check that the file is up to date")
    parser.add_argument("--expert", default=EXPERT)
    parser.add_argument("--include", default=INCLUDE)
    parser.add_argument("--output", default=OUTPUT)
    args = parser.parse_args()
    expert, include = read(args.expert), read(args.include)
    wanted = render(sample_settings(expert, include))
    input_table(expert, include)  # every input mapped
    current = read(args.output) if os.path.exists(args.output) else ""
    if args.check:
        if current != wanted:
            print("%s is not up to date with %s and %s: run python3 release/sample_settings.py"
                  % tuple(os.path.relpath(p, ROOT) for p in (args.output, args.expert, args.include)))
            return 1
        print("up to date")
        return 0
    if current != wanted:
        with open(args.output, "w", encoding="utf-8", newline="") as f:
            f.write(wanted)
        print("written: " + os.path.relpath(args.output, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
