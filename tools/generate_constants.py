#!/usr/bin/env python3
"""Writes the named positions, codes, code names, counts and defaults of engine/layout.h, the level
table of engine/level_table.h, the caller protocol's positions of sync/sync.h and the trade
planner's of trading/planner.h into the MQL4 include as #define constants, and those of the first
three into the Python package as class attributes.

    python3 tools/generate_constants.py          rewrites both generated parts
    python3 tools/generate_constants.py --check  exits 1 when either is not up to date

Only the part between the two marker lines of mql4/Include/valdrem_r7000.mqh is written; the rest
of the include (import block, RateInfo, helpers) is edited by hand. python/valdrem/layout.py is
written whole. The parser is also used by the tests, which compare the include, the Python package
and the replay tool's setting names with the C++ headers.
"""

import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYOUT_H = os.path.join(ROOT, "engine", "layout.h")
LEVELS_H = os.path.join(ROOT, "engine", "level_table.h")
SYNC_H = os.path.join(ROOT, "sync", "sync.h")
TRADING_H = os.path.join(ROOT, "trading", "planner.h")
INCLUDE = os.path.join(ROOT, "mql4", "Include", "valdrem_r7000.mqh")
PYTHON = os.path.join(ROOT, "python", "valdrem", "layout.py")

BEGIN = ("// ---- constants generated from engine/layout.h, engine/level_table.h, sync/sync.h and "
         "trading/planner.h by tools/generate_constants.py; do not edit ----")
END = "// ---- end of the generated constants ----"

# The namespaces that hold the others, one per header.
OUTER = ("Engine", "Sync", "Trading")

# MQL4 prefix of every namespace of layout.h, with the comment of its group.
PREFIXES = {
    "Layout": ("VR_", "Sizes of the argument blocks"),
    "Plain": ("VR_PLAIN_", "Plain settings: slot 0 of the row (VrSetPlain)"),
    "Replicated": ("VR_REPL_", "Replicated settings: slots 1 to 9 of the row (VrSetReplicated)"),
    "MethodTable": ("VR_TABLE_", "Method-indexed settings: slot m = exitMethod of the row (VrSetMethodTable)"),
    "Ladder": ("VR_LADDER_", "Number of levels of the exit ladders"),
    "SymbolInts": ("VR_SYMBOL_INT_", "Elements of a symbolInts row"),
    "SymbolReals": ("VR_SYMBOL_REAL_", "Elements of a symbolReals row"),
    "SymbolTimes": ("VR_SYMBOL_TIME_", "Elements of a symbolTimes row (utcNow is written in row 0)"),
    "OrderInts": ("VR_ORDER_INT_", "Elements of an orderInts row"),
    "OrderReals": ("VR_ORDER_REAL_", "Elements of an orderReals row"),
    "OrderTimes": ("VR_ORDER_TIME_", "Elements of an orderTimes row"),
    "State": ("VR_STATE_", "Processed-bar markers in engineState"),
    "Mode": ("VR_MODE_", "Modes of dllMF"),
    "Status": ("VR_STATUS_", "Status codes in settings row 0, slot 0"),
    "Price": ("VR_PRICE_", "Applied price codes"),
    "Method": ("VR_METHOD_", "Moving-average method codes"),
    "ExitMethod": ("VR_EXIT_METHOD_", "Exit-distance method codes: the ranges of exitMethod"),
    "Default": ("VR_DEFAULT_", "What the engine takes where a setting leaves it the choice"),
    "OrderType": ("VR_ORDER_TYPE_", "orderType values of modes 1 to 3"),
    "Block": ("VR_SYNC_", "Positions of the sync block (VrSync); a zeroed block holds no history"),
    "Result": ("VR_SYNC_", "Answers of VrSync"),
    "Caller": ("VR_SYNC_", "What a caller does on every tick (VrSyncChart)"),
    "ColumnKind": ("VR_COLUMN_KIND_", "What a column of the level table holds"),
    "ColumnGroup": ("VR_COLUMN_GROUP_", "What a column of the level table is about"),
    "Column": ("VR_LEVEL_", "Columns of the level table (VrReplay), one row per bar"),
    "PriceRule": ("VR_PRICE_RULE_", "When a mode-2 answer is a price (VrIsPrice)"),
    "Op": ("VR_TRADE_OP_", "Order types, as MQL4's OP_* (VrPlanTrades)"),
    "OrderField": ("VR_TRADE_ORDER_", "Fields of an order row of VrPlanTrades"),
    "MarketField": ("VR_TRADE_MARKET_", "Fields of the market block of VrPlanTrades"),
    "PolicyField": ("VR_TRADE_POLICY_", "Fields of the policy block of VrPlanTrades"),
    "Defaults": ("VR_TRADE_DEFAULT_", "The policy's safe defaults"),
    "StateField": ("VR_TRADE_STATE_", "Fields of the state block of VrPlanTrades (zeroed once)"),
    "RequestField": ("VR_TRADE_REQUEST_", "Fields of the request block of VrPlanTrades"),
    "RequestKind": ("VR_TRADE_", "Answers of VrPlanTrades: the request to send"),
    "ResultCode": ("VR_TRADE_", "The request block's result before the request is sent"),
    "ErrorClass": ("VR_TRADE_CLASS_", "Classes of the trade server's return codes"),
    "Halt": ("VR_TRADE_HALT_", "Why trading stopped, besides a permanent error's code"),
    "Waiting": ("VR_TRADE_WAITING_", "Why the last call answered no request"),
    "Limits": ("VR_TRADE_", "What a caller does on every tick"),
}

_NAMESPACE = re.compile(r"^namespace (\w+) \{")
_END_NAMESPACE = re.compile(r"^\}\s*//\s*namespace (\w+)")
_SCALAR = re.compile(r"^inline constexpr int (k\w+) = ([^;{]+);")
_ARRAY = re.compile(r"^inline constexpr int (k\w+)\[[^\]]*\] = \{")
_NAMES = re.compile(r"^inline constexpr const char\* (k\w+)\[[^\]]*\] = \{")
_STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
# A table of named entries, {"name", int expression, ...} each: the level table's columns.
_TABLE = re.compile(r"^inline constexpr (?!int |const )\w+ (k\w+)\[[^\]]*\] = \{")
_ENTRY = re.compile(r'\{\s*"((?:[^"\\]|\\.)*)"\s*,\s*([^{}]+?)\s*\}')


class Constant:
    def __init__(self, namespace, name, value, is_array=False):
        self.namespace = namespace
        self.name = name  # as in C++, with the k prefix
        self.value = value  # int, or a list of ints or of texts for an array
        self.is_array = is_array

    @property
    def is_names(self):
        """An array of texts: the names of the namespace's codes."""
        return self.is_array and all(isinstance(v, str) for v in self.value)

    @property
    def is_table(self):
        """An array of (name, int, ...) entries: the level table's columns."""
        return self.is_array and all(isinstance(v, tuple) for v in self.value)

    @property
    def qualified(self):
        return self.namespace + "::" + self.name

    @property
    def camel(self):
        """The name as the engine's documentation writes it: kLine0Period -> line0Period."""
        bare = self.name[1:]
        return bare[0].lower() + bare[1:]

    @property
    def snake(self):
        """kLine0Period -> LINE0_PERIOD."""
        return re.sub(r"(?<!^)(?=[A-Z])", "_", self.name[1:]).upper()

    @property
    def mql_name(self):
        return PREFIXES[self.namespace][0] + self.snake


def _evaluate(expr, namespace, known):
    """Evaluates an int expression of literals and constants named so far."""

    def lookup(match):
        name = match.group(0)
        key = name if "::" in name else namespace + "::" + name
        if key not in known:
            raise ValueError("unknown constant %s in %r" % (name, expr))
        return str(known[key])

    text = re.sub(r"(?:\w+::)?k\w+", lookup, expr.strip())
    if not re.fullmatch(r"[0-9\s+\-*()]+", text):
        raise ValueError("cannot evaluate %r" % expr)
    return int(eval(text, {"__builtins__": {}}))  # digits and + - * ( ) only


def parse_layout(path=LAYOUT_H):
    """Returns the constants of layout.h in file order."""
    constants = []
    known = {}
    namespace = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        i += 1
        if line.startswith("//"):
            continue
        m = _NAMESPACE.match(line)
        if m:
            if m.group(1) not in OUTER:
                namespace = m.group(1)
            continue
        m = _END_NAMESPACE.match(line)
        if m:
            if m.group(1) not in OUTER:
                namespace = None
            continue
        m = _TABLE.match(line)
        if m:
            body = line[m.end():]
            while "};" not in body:
                body += " " + lines[i].strip()
                i += 1
            entries = [(name,) + tuple(_evaluate(e, namespace, known) for e in rest.split(","))
                       for name, rest in _ENTRY.findall(body[: body.index("};")])]
            _check_entry_names(namespace, entries, constants)
            constants.append(Constant(namespace, m.group(1), entries, is_array=True))
            continue
        m = _ARRAY.match(line) or _NAMES.match(line)
        if m:
            body = line[m.end():]
            while "};" not in body:
                body += " " + lines[i].strip()
                i += 1
            body = body[: body.index("};")]
            if m.re is _NAMES:
                values = _STRING.findall(body)
                count = known.get(namespace + "::kCount")
                if count is not None and len(values) != count:
                    raise ValueError("%s::%s has %d names for %d codes"
                                     % (namespace, m.group(1), len(values), count))
            else:
                values = [_evaluate(item, namespace, known) for item in body.split(",")
                          if item.strip()]
            constants.append(Constant(namespace, m.group(1), values, is_array=True))
            continue
        m = _SCALAR.match(line)
        if m:
            if namespace is None:
                raise ValueError("constant outside a namespace: " + line)
            value = _evaluate(m.group(2).split("//")[0], namespace, known)
            constant = Constant(namespace, m.group(1), value)
            known[constant.qualified] = value
            constants.append(constant)
    unknown = sorted({c.namespace for c in constants} - set(PREFIXES))
    if unknown:
        raise ValueError("%s has namespaces without an MQL4 prefix: %s"
                         % (os.path.basename(path), ", ".join(unknown)))
    return constants


def _check_entry_names(namespace, entries, constants):
    """Each entry of a table is named as the constant of its position: entry 3 of Column's table
    is "rsi0" where Column::kRsi0 is 3."""
    positions = {c.value: c.camel for c in constants
                 if c.namespace == namespace and not c.is_array and c.name != "kCount"}
    for position, (name, *_) in enumerate(entries):
        if positions.get(position) != name:
            raise ValueError("%s: entry %d is named %r, the constant of position %d is %r"
                             % (namespace, position, name, position, positions.get(position)))


def parse_all(layout=LAYOUT_H, sync=SYNC_H, levels=LEVELS_H):
    """The constants of the engine's headers and the caller protocol's, the engine's first."""
    return parse_layout(layout) + parse_layout(levels) + parse_layout(sync)


def parse_include(layout=LAYOUT_H, sync=SYNC_H, trading=TRADING_H, levels=LEVELS_H):
    """The constants of the include: the headers above and the trade planner's."""
    return parse_all(layout, sync, levels) + parse_layout(trading)


def render(constants):
    out = [BEGIN]
    namespace = None
    names = set()
    for c in constants:
        if c.is_array and not c.is_names and not c.is_table:
            continue  # the ladders' rows are the VR_REPL_AGE_* and VR_REPL_REGIME_* constants
        if c.namespace != namespace:
            namespace = c.namespace
            out.append("")
            out.append("// " + PREFIXES[namespace][1] + ".")
        if c.mql_name in names:
            raise ValueError("two constants are named " + c.mql_name)
        names.add(c.mql_name)
        if c.is_names:
            # The names of the codes 0 to COUNT - 1, comma-separated (StringSplit reads them).
            out.append('#define %-40s "%s"' % (c.mql_name, ",".join(c.value)))
        elif c.is_table:
            # The entries' names by position, comma-separated.
            out.append('#define %-40s "%s"' % (c.mql_name, ",".join(entry[0] for entry in c.value)))
        else:
            out.append("#define %-40s %d" % (c.mql_name, c.value))
    out.append("")
    out.append(END)
    return "\n".join(out)


# The settings by the names the engine's documentation uses, for callers that set them by name.
SETTING_KINDS = ("Plain", "Replicated", "MethodTable")
SYMBOL_TABLES = ("SymbolInts", "SymbolReals", "SymbolTimes")


def render_python(constants):
    out = ['"""Positions of the engine\'s argument blocks, its codes, the level table\'s columns and the',
           "caller protocol's blocks.",
           "",
           "Generated from engine/layout.h, engine/level_table.h and sync/sync.h by",
           "tools/generate_constants.py; do not edit.",
           '"""',
           ""]
    namespace = None
    for c in constants:
        if c.namespace != namespace:
            namespace = c.namespace
            out.append("")
            out.append("class %s:" % namespace)
            out.append('    """%s."""' % PREFIXES[namespace][1])
            out.append("")
        if c.is_table:
            out.append("    %s = [" % c.snake)
            out.extend("        %r," % (entry,) for entry in c.value)
            out.append("    ]")
        else:
            out.append("    %s = %r" % (c.snake, c.value))
    out.append("")
    out.append("")
    out.append("# Settings by name: (kind, row), kind being Plain, Replicated or MethodTable.")
    out.append("SETTINGS = {")
    for c in constants:
        if c.namespace in SETTING_KINDS and not c.is_array:
            out.append("    %r: (%r, %d)," % (c.camel, c.namespace, c.value))
    out.append("}")
    out.append("")
    out.append("# Properties of a symbol row by name: (table, element).")
    out.append("SYMBOL_PROPERTIES = {")
    for c in constants:
        if c.namespace in SYMBOL_TABLES:
            out.append("    %r: (%r, %d)," % (c.camel, c.namespace, c.value))
    out.append("}")
    out.append("")
    return "\n".join(out)


def splice(text, generated):
    start = text.find(BEGIN)
    stop = text.find(END)
    if start < 0 or stop < start:
        raise ValueError("the include has no generated part (marker lines missing)")
    return text[:start] + generated + text[stop + len(END):]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only check that the include is up to date")
    parser.add_argument("--layout", default=LAYOUT_H)
    parser.add_argument("--levels", default=LEVELS_H)
    parser.add_argument("--sync", default=SYNC_H)
    parser.add_argument("--trading", default=TRADING_H)
    parser.add_argument("--include", default=INCLUDE)
    parser.add_argument("--python", default=PYTHON)
    args = parser.parse_args()

    constants = parse_all(args.layout, args.sync, args.levels)
    included = parse_include(args.layout, args.sync, args.trading, args.levels)
    with open(args.include, encoding="utf-8", newline="") as f:
        include = f.read()
    python = ""
    if os.path.exists(args.python):
        with open(args.python, encoding="utf-8", newline="") as f:
            python = f.read()
    targets = [(args.include, include, splice(include, render(included))),
               (args.python, python, render_python(constants))]
    stale = [path for path, current, wanted in targets if wanted != current]
    if args.check:
        for path in stale:
            headers = (args.layout, args.levels, args.sync, args.trading)
            print("%s is not up to date with %s: run python3 tools/generate_constants.py"
                  % (os.path.relpath(path, ROOT),
                     ", ".join(os.path.relpath(h, ROOT) for h in headers)))
        if not stale:
            print("up to date")
        return 1 if stale else 0
    for path, current, wanted in targets:
        if wanted != current:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(wanted)
            print("written: " + os.path.relpath(path, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
