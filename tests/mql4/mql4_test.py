#!/usr/bin/env python3
"""Checks the MQL4 include, the sample expert advisor and the sample indicator against the C++
headers of the DLL.

MetaEditor does not run on the build machines, so these checks stand in for the MQL4 compiler where
the two sides must agree: the generated constants, every import against the export's C declaration
and the .def file, every library name (and its argument count) that the programs use, and every
function they call: an MQL4 built-in of the list below or a function of the include or the file.
"""

import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_constants  # noqa: E402

INCLUDE = os.path.join(ROOT, "mql4", "Include", "valdrem_r7000.mqh")
EXPERTS = os.path.join(ROOT, "mql4", "Experts")
INDICATORS = os.path.join(ROOT, "mql4", "Indicators")
ENGINE_H = os.path.join(ROOT, "engine", "engine.h")
SYNC_H = os.path.join(ROOT, "sync", "sync.h")
TRADING_H = os.path.join(ROOT, "trading", "planner.h")
ERRORS_CPP = os.path.join(ROOT, "trading", "errors.cpp")
OFFLINE_EXPORTS = os.path.join(ROOT, "module", "exports.cpp")
DEF_FILE = os.path.join(ROOT, "module", "valdrem_r7000.def")

IMPORTS = ("dllMF", "vadOpenOffline", "vadIsBusy", "VrSync", "VrSyncRates", "VrReplay",
           "VrSmallestChart", "VrPlanTrades")

# The MQL4 functions the include and the programs may call, with the page of the MQL4 reference
# (docs.mql4.com) that documents each.
BUILTINS = {
    "Alert": "common/alert",
    "ArrayGetAsSeries": "array/arraygetasseries",
    "ArrayInitialize": "array/arrayinitialize",
    "ArrayResize": "array/arrayresize",
    "ArraySize": "array/arraysize",
    "ChartFirst": "chart_operations/chartfirst",
    "ChartGetInteger": "chart_operations/chartgetinteger",
    "ChartID": "chart_operations/chartid",
    "ChartNext": "chart_operations/chartnext",
    "ChartPeriod": "chart_operations/chartperiod",
    "ChartSymbol": "chart_operations/chartsymbol",
    "Comment": "common/comment",
    "CopyRates": "series/copyrates",
    "DoubleToString": "convert/doubletostring",
    "EventKillTimer": "eventfunctions/eventkilltimer",
    "EventSetTimer": "eventfunctions/eventsettimer",
    "GetLastError": "check/getlasterror",
    "GlobalVariableCheck": "globals/globalvariablecheck",
    "GlobalVariableTemp": "globals/globalvariabletemp",
    "IndicatorDigits": "customind/indicatordigits",
    "IndicatorShortName": "customind/indicatorshortname",
    "IntegerToString": "convert/integertostring",
    "IsTradeAllowed": "check/istradeallowed",
    "MQLInfoInteger": "check/mqlinfointeger",
    "MarketInfo": "marketinformation/marketinfo",
    "OrderClose": "trading/orderclose",
    "OrderDelete": "trading/orderdelete",
    "OrderLots": "trading/orderlots",
    "OrderMagicNumber": "trading/ordermagicnumber",
    "OrderModify": "trading/ordermodify",
    "OrderOpenPrice": "trading/orderopenprice",
    "OrderOpenTime": "trading/orderopentime",
    "OrderSelect": "trading/orderselect",
    "OrderSend": "trading/ordersend",
    "OrderStopLoss": "trading/orderstoploss",
    "OrderSymbol": "trading/ordersymbol",
    "OrderTakeProfit": "trading/ordertakeprofit",
    "OrderTicket": "trading/orderticket",
    "OrderType": "trading/ordertype",
    "OrdersTotal": "trading/orderstotal",
    "Period": "check/period",
    "Print": "common/print",
    "RefreshRates": "series/refreshrates",
    "ResetLastError": "common/resetlasterror",
    "SetIndexArrow": "customind/setindexarrow",
    "SetIndexBuffer": "customind/setindexbuffer",
    "SetIndexEmptyValue": "customind/setindexemptyvalue",
    "SetIndexLabel": "customind/setindexlabel",
    "StringFormat": "convert/stringformat",
    "StringToCharArray": "convert/stringtochararray",
    "Symbol": "check/symbol",
    "SymbolInfoInteger": "marketinformation/symbolinfointeger",
    "TerminalInfoInteger": "check/terminalinfointeger",
    "TimeCurrent": "dateandtime/timecurrent",
    "TimeLocal": "dateandtime/timelocal",
    "TimeToString": "convert/timetostring",
    "iBars": "series/ibars",
    "iTime": "series/itime",
}
# Words followed by a parenthesis that are not calls.
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof"}

# MQL4's own MqlRates (constants/structures/mqlrates), member by member, and the C++ type of the
# same size in sync.h's mirror.
MQLRATES = [("datetime", "time"), ("double", "open"), ("double", "high"), ("double", "low"),
            ("double", "close"), ("long", "tick_volume"), ("int", "spread"),
            ("long", "real_volume")]
CPP_OF_MQL = {"datetime": "std::int64_t", "double": "double", "long": "std::int64_t",
              "int": "std::int32_t"}


def strip_comments_and_strings(text):
    """Blanks comments and string and character literals, keeping the line structure and the
    file names of #import and #include lines."""
    pattern = re.compile(r'^[ \t]*#(?:import|include)[^\n]*|//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"'
                         r'|\'(?:\\.|[^\'\\\n])*\'', re.S | re.M)

    def blank(m):
        if m.group(0).lstrip().startswith("#"):
            return m.group(0).split("//")[0]
        return re.sub(r"[^\n]", " ", m.group(0))

    return pattern.sub(blank, text)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def import_block(code):
    m = re.search(r'#import\s+"valdrem_r7000\.dll"(.*?)#import\b', code, re.S)
    if not m:
        raise AssertionError("no #import \"valdrem_r7000.dll\" block")
    return m.group(1)


def declarations(block):
    """{name: [parameter texts]} of the function declarations in an import block."""
    out = {}
    for m in re.finditer(r"\b(\w+)\s+(\w+)\s*\(([^)]*)\)\s*;", block):
        params = [p.strip() for p in m.group(3).split(",") if p.strip()]
        out[m.group(2)] = (m.group(1), params)
    return out


def parse_mql_param(text):
    """'int &settings[][12]' -> ('int', True, 'settings', ['', '12'])."""
    m = re.fullmatch(r"(\w+)\s*(&?)\s*(\w+)\s*((?:\[\s*\w*\s*\])*)", text)
    if not m:
        raise AssertionError("cannot read the parameter %r" % text)
    dims = re.findall(r"\[\s*(\w*)\s*\]", m.group(4))
    return m.group(1), m.group(2) == "&", m.group(3), dims


def c_declarations():
    """{name: (result, [(type, name)])} of the DLL's exports as their C++ headers declare them."""
    out = {}
    for path in (ENGINE_H, SYNC_H, TRADING_H, OFFLINE_EXPORTS):
        code = strip_comments_and_strings(read(path))
        for m in re.finditer(r"\b(?:VALDREM_API\s+)?VALDREM_ENTRY\s+(\w+)\s+(?:VALDREM_STDCALL|__stdcall)"
                             r"\s+(\w+)\s*\(([^)]*)\)", code, re.S):
            params = []
            for p in m.group(3).split(","):
                p = " ".join(p.split())
                if not p:
                    continue
                pm = re.fullmatch(r"(.*?[\s*])(\w+)", p)
                params.append(("".join(pm.group(1).split()), pm.group(2)))
            out[m.group(2)] = (m.group(1), params)
    return out


def cpp_parameters():
    """dllMF's parameters from engine.h as (type, name)."""
    return c_declarations()["dllMF"][1]


def defined_functions(code):
    """Names of the functions a file defines (a type, the name, the parameters, then a body)."""
    return set(re.findall(r"^[ \t]*(?:\w+[ \t]+)+(\w+)\s*\([^;{}]*\)\s*\{", code, re.M))


def called_functions(code):
    """(name, line) of every call in code (comments and strings blanked)."""
    return [(m.group(1), code.count("\n", 0, m.start()) + 1)
            for m in re.finditer(r"\b([A-Za-z_]\w*)\s*\(", code)
            if m.group(1) not in KEYWORDS]


def programs():
    """(path, code) of every .mq4 program: the expert advisors and the indicators."""
    out = []
    for folder in (EXPERTS, INDICATORS):
        for name in sorted(os.listdir(folder)):
            if name.endswith(".mq4"):
                out.append(os.path.join(folder, name))
    return out


def library_names(include_code):
    """Every name the include offers: constants, functions, the struct and the imports."""
    names = set(re.findall(r"#define\s+(\w+)", include_code))
    names |= set(re.findall(r"\bstruct\s+(\w+)", include_code))
    functions = {}
    for m in re.finditer(r"^\s*(?:\w+)\s+(Vr\w+)\s*\(([^)]*)\)", include_code, re.M):
        functions[m.group(1)] = len([p for p in m.group(2).split(",") if p.strip()])
    for name, (_, params) in declarations(import_block(include_code)).items():
        functions[name] = len(params)
    names |= set(functions)
    return names, functions


def uses_of_library(code):
    """Names in code that belong to the library by their form, with the argument count of calls."""
    names = set(re.findall(r"\b(?:VR_\w+|Vr\w+|RateInfo|%s)\b" % "|".join(IMPORTS), code))
    calls = []
    for m in re.finditer(r"\b(Vr\w+|%s)\s*\(" % "|".join(IMPORTS), code):
        depth, i, args, seen = 1, m.end(), 0, False
        while depth:
            ch = code[i]
            if ch in "([":
                depth += 1
            elif ch in ")]":
                depth -= 1
            elif ch == "," and depth == 1:
                args += 1
            elif not ch.isspace() and depth >= 1:
                seen = True
            i += 1
        line = code.count("\n", 0, m.start()) + 1
        calls.append((m.group(1), args + 1 if seen else 0, line))
    return names, calls


def run_generator(*args):
    return subprocess.run([sys.executable, os.path.join(ROOT, "tools", "generate_constants.py"),
                           "--check"] + list(args), capture_output=True, text=True)


def with_change(path, old, new):
    """A copy of a header with one text replaced, in the temporary folder; its path."""
    text = read(path)
    changed = text.replace(old, new)
    if changed == text:
        raise AssertionError("%r is not in %s" % (old, path))
    copy = os.path.join(os.environ.get("TMPDIR", "/tmp"),
                        "valdrem_%d_%s" % (os.getpid(), os.path.basename(path)))
    with open(copy, "w", encoding="utf-8") as f:
        f.write(changed)
    return copy


class GeneratedConstants(unittest.TestCase):
    def test_include_is_up_to_date_with_both_headers(self):
        result = run_generator()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_every_scalar_of_the_headers_has_its_value_in_the_include(self):
        defines = dict((n, int(v)) for n, v in re.findall(r"#define\s+(\w+)\s+(-?\d+)", read(INCLUDE)))
        constants = generate_constants.parse_include()
        self.assertTrue(any(c.namespace == "Block" for c in constants))
        self.assertTrue(any(c.namespace == "RequestField" for c in constants))
        for c in constants:
            if not c.is_array:
                self.assertEqual(defines.get(c.mql_name), c.value, c.qualified)

    def test_every_code_name_of_the_engine_is_in_the_include(self):
        texts = dict(re.findall(r'#define\s+(\w+)\s+"([^"]*)"', read(INCLUDE)))
        names = [c for c in generate_constants.parse_layout() if c.is_names]
        self.assertEqual(sorted(c.qualified for c in names), ["Method::kNames", "Price::kNames"])
        for c in names:
            count = next(k.value for k in generate_constants.parse_layout()
                         if k.namespace == c.namespace and k.name == "kCount")
            self.assertEqual(len(c.value), count, c.qualified)
            self.assertEqual(texts.get(c.mql_name, "").split(","), c.value, c.qualified)

    def test_a_names_list_that_misses_a_code_is_an_error(self):
        text = read(generate_constants.LAYOUT_H)
        last_name = re.compile(r',\s*"[^"]*"\s*\}').search(text, text.index("namespace Method {"))
        count = next(c.value for c in generate_constants.parse_layout()
                     if c.qualified == "Method::kCount")
        copy = with_change(generate_constants.LAYOUT_H, last_name.group(0), "}")
        try:
            with self.assertRaisesRegex(ValueError, "Method::kNames has %d names for %d codes"
                                        % (count - 1, count)):
                generate_constants.parse_layout(copy)
        finally:
            os.remove(copy)

    def test_check_notices_a_change_in_any_header(self):
        for option, path, old, new in (
                ("--layout", generate_constants.LAYOUT_H, "kLine0Period = 5;", "kLine0Period = 95;"),
                ("--levels", generate_constants.LEVELS_H, '{"rsi0", ColumnKind::kRsi,',
                 '{"rsi0", ColumnKind::kLevel,'),
                ("--layout", generate_constants.LAYOUT_H, '"linear-weighted"', '"weighted"'),
                ("--layout", generate_constants.LAYOUT_H, "kLine1Period = 8;", "kLine1Period = 9;"),
                ("--sync", generate_constants.SYNC_H, "kWanted = 5;", "kWanted = 15;"),
                ("--trading", generate_constants.TRADING_H, "kResult = 8;", "kResult = 18;")):
            copy = with_change(path, old, new)
            try:
                result = run_generator(option, copy)
            finally:
                os.remove(copy)
            self.assertEqual(result.returncode, 1, option + ": " + result.stdout)
            self.assertIn("not up to date", result.stdout)

    def test_a_column_named_otherwise_than_its_constant_is_refused(self):
        copy = with_change(generate_constants.LEVELS_H, '{"rsi0", ', '{"rsiZero", ')
        try:
            result = run_generator("--levels", copy)
        finally:
            os.remove(copy)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("entry 3 is named 'rsiZero', the constant of position 3 is 'rsi0'",
                      result.stderr)


class ImportBlock(unittest.TestCase):
    # The second dimension of each two-dimensional block, by the layout constant that fixes it.
    ROW_LENGTHS = {"settings": "kSettingsSlots",
                   "symbolInts": "kSymbolRowLength", "symbolReals": "kSymbolRowLength",
                   "symbolTimes": "kSymbolRowLength",
                   "orderInts": "kOrderRowLength", "orderReals": "kOrderRowLength",
                   "orderTimes": "kOrderRowLength"}
    # C++ type -> the MQL4 element type passed by reference.
    ARRAY_TYPES = {"int*": "int", "constint*": "int", "double*": "double", "RateInfo*": "RateInfo",
                   "constRateInfo*": "RateInfo", "constMqlRates*": "MqlRates",
                   "constdouble*": "double",
                   "constchar*": "uchar"}

    def setUp(self):
        self.code = strip_comments_and_strings(read(INCLUDE))
        self.decls = declarations(import_block(self.code))
        self.c = c_declarations()
        self.layout = {c.name: c.value for c in generate_constants.parse_layout()
                       if c.namespace == "Layout"}

    def test_every_import_matches_its_c_declaration_parameter_by_parameter(self):
        self.assertEqual(len(self.c["dllMF"][1]), 24)
        for function in IMPORTS:
            with self.subTest(function):
                result, params = self.decls[function]
                c_result, c_params = self.c[function]
                self.assertEqual(result, c_result)
                self.assertEqual(len(params), len(c_params))
                for (cpp_type, cpp_name), text in zip(c_params, params):
                    mql_type, by_ref, name, dims = parse_mql_param(text)
                    self.assertEqual(name, cpp_name)
                    if cpp_type == "int":
                        self.assertEqual((mql_type, by_ref, dims), ("int", False, []), text)
                        continue
                    self.assertEqual(mql_type, self.ARRAY_TYPES[cpp_type], text)
                    self.assertTrue(by_ref, text + ": arrays go by reference")
                    if name in self.ROW_LENGTHS:
                        self.assertEqual(dims, ["", str(self.layout[self.ROW_LENGTHS[name]])], text)
                    else:
                        self.assertEqual(dims, [""], text)

    def test_opener_functions_take_a_narrow_text(self):
        self.assertEqual(self.decls["vadOpenOffline"],
                         ("void", ["uchar &symbol[]", "int period", "int flag"]))
        self.assertEqual(self.decls["vadIsBusy"], ("int", []))

    def test_imports_are_the_dll_exports(self):
        exports = set(re.findall(r"^\s*(\w+)", read(DEF_FILE).split("EXPORTS", 1)[1], re.M))
        self.assertEqual(set(self.decls), exports)
        self.assertEqual(set(IMPORTS), exports)
        self.assertTrue(exports <= set(self.c), "every export has a C declaration")

    def test_rate_info_fields_in_the_engine_order(self):
        m = re.search(r"struct\s+RateInfo\s*\{(.*?)\}", self.code, re.S)
        fields = re.findall(r"(\w+)\s+(\w+)\s*;", m.group(1))
        self.assertEqual(fields, [("int", "time"), ("double", "open"), ("double", "low"),
                                  ("double", "high"), ("double", "close"), ("double", "volume")])

    def test_the_dlls_mqlrates_is_mql4s_member_by_member(self):
        code = strip_comments_and_strings(read(SYNC_H))
        m = re.search(r"struct\s+MqlRates\s*\{(.*?)\}", code, re.S)
        fields = re.findall(r"([\w:]+)\s+(\w+)\s*;", m.group(1))
        self.assertEqual(fields, [(CPP_OF_MQL[t], n) for t, n in MQLRATES])
        # The include relies on MQL4's own structure: it must not declare another.
        self.assertNotRegex(self.code, r"struct\s+MqlRates\b")

    def test_helpers_use_only_defined_names(self):
        names, functions = library_names(self.code)
        used, calls = uses_of_library(self.code[self.code.index("#import\n") + 8:])
        self.assertEqual(sorted(used - names), [])
        for name, count, line in calls:
            self.assertEqual(count, functions[name], "%s at line %d" % (name, line))


class Programs(unittest.TestCase):
    """The expert advisor and the indicator, and the include's own helpers."""

    def setUp(self):
        self.include = strip_comments_and_strings(read(INCLUDE))
        self.names, self.functions = library_names(self.include)

    def test_every_library_name_of_the_programs_exists_with_its_argument_count(self):
        self.assertEqual([os.path.basename(p) for p in programs()],
                         ["ValdremSample.mq4", "ValdremLevels.mq4"])
        for path in programs():
            name = os.path.basename(path)
            code = strip_comments_and_strings(read(path))
            self.assertIn("#include <valdrem_r7000.mqh>", read(path))
            used, calls = uses_of_library(code)
            self.assertEqual(sorted(used - self.names), [], name)
            for function, count, line in calls:
                self.assertEqual(count, self.functions[function], "%s:%d: %s" % (name, line, function))

    def test_every_call_is_a_builtin_or_a_function_of_the_include_or_the_file(self):
        include_defined = defined_functions(self.include) | set(self.functions)
        for path in [INCLUDE] + programs():
            code = strip_comments_and_strings(read(path))
            known = set(BUILTINS) | include_defined | defined_functions(code)
            unknown = ["%s:%d: %s" % (os.path.basename(path), line, name)
                       for name, line in called_functions(code) if name not in known]
            self.assertEqual(unknown, [])

    def test_every_builtin_of_the_list_is_used(self):
        # A stale entry would let a misspelt call through unnoticed.
        used = set()
        for path in [INCLUDE] + programs():
            used |= {name for name, _ in called_functions(strip_comments_and_strings(read(path)))}
        self.assertEqual(sorted(set(BUILTINS) - used), [])

    def test_every_input_has_a_comment_for_the_inputs_dialog(self):
        for path in programs():
            inputs = [line for line in read(path).splitlines() if line.startswith("input ")]
            self.assertTrue(inputs, path)
            for line in inputs:
                self.assertRegex(line, r";\s*//\s*\S", "%s: %s" % (os.path.basename(path), line))

    def test_the_indicator_never_calls_the_offline_opener(self):
        code = strip_comments_and_strings(read(os.path.join(INDICATORS, "ValdremLevels.mq4")))
        self.assertEqual(re.findall(r"\b(vadOpenOffline|vadIsBusy)\s*\(", code), [])
        self.assertIn("VrReplay(", code)


class SampleExpert(unittest.TestCase):
    def setUp(self):
        self.code = strip_comments_and_strings(read(os.path.join(EXPERTS, "ValdremSample.mq4")))

    def function(self, name):
        """The body of a function of the expert advisor."""
        start = re.search(r"^\w+ %s\(" % name, self.code, re.M).start()
        return self.code[start:self.code.index("\n  }\n", start)]

    def test_the_tick_syncs_the_chart_before_the_engine_calls_in_their_order(self):
        tick = self.function("OnTick")
        order = [tick.index(word) for word in ("SyncStep(", "UpdateStep(", "VR_MODE_ENTRY_SIGNAL",
                                               "VR_MODE_PENDING_PRICE", "TradeStep(")]
        self.assertEqual(order, sorted(order))
        self.assertIn("VrSyncChart(", self.function("SyncStep"))
        self.assertIn("VR_MODE_UPDATE", self.function("UpdateStep"))
        self.assertIn("VR_MODE_EXIT_LEVEL", self.function("ExitLevel"))
        self.assertIn("ExitLevel(", self.function("GatherOrders"))
        self.assertNotIn("CopyRates", self.code, "the bars come through VrSyncChart")

    def test_trading_decisions_are_the_planner_s(self):
        # The expert sends no request of its own: only the planner's, through VrTradeSend, each
        # decided on a refreshed quote and order list.
        self.assertEqual(re.findall(r"\b(OrderSend|OrderModify|OrderDelete|OrderClose)\s*\(",
                                    self.code), [])
        step = self.function("TradeStep")
        loop = step[step.index("for("):]
        order = [loop.index(word) for word in ("RefreshRates(", "GatherOrders(", "VrTradeMarket(",
                                               "VrPlanTrades(", "VrTradeSend(")]
        self.assertEqual(order, sorted(order))
        self.assertEqual(len(re.findall(r"\bVrTradeSend\s*\(", self.code)), 1)
        self.assertIn("VR_TRADE_REQUESTS_PER_TICK", loop)

    def test_every_permanent_error_and_halt_has_plain_words(self):
        # The codes that stop trading (trading/errors.cpp) each have their sentence.
        errors = read(ERRORS_CPP)
        block = errors[errors.index("return ErrorClass::kTransient;"):
                       errors.index("return ErrorClass::kPermanent;")]
        permanent = [int(c) for c in re.findall(r"case (\d+):", block)]
        self.assertIn(134, permanent)
        include = read(INCLUDE)
        text = include[include.index("string VrTradeHaltText("):]
        text = text[:text.index("\n  }\n")]
        for code in permanent:
            self.assertRegex(text, r"case %d:\s+return \"" % code, code)
        self.assertIn("case VR_TRADE_HALT_VOLUME:", text)

    def test_dll_imports_are_checked_before_any_import_is_called(self):
        init = self.code[self.code.index("int OnInit()"):]
        init = init[:init.index("\n  }\n")]
        check = init.index("MQL_DLLS_ALLOWED")
        calls = [m.start() for m in re.finditer(r"\b(?:%s)\s*\(" % "|".join(IMPORTS), init)]
        self.assertTrue(all(check < at for at in calls))

    def test_the_offline_request_uses_the_worker_and_never_runs_in_the_tester(self):
        calls = re.findall(r"vadOpenOffline\s*\(([^)]*)\)", self.code)
        self.assertEqual(len(calls), 1)
        self.assertNotEqual(calls[0].split(",")[-1].strip(), "0", "the sample must use the worker mode")
        init = self.code[self.code.index("int OnInit()"):]
        self.assertRegex(init, r"if\(MQLInfoInteger\(MQL_TESTER\)\)\s*Print\([^;]*;\s*else\s*"
                               r"RequestOfflineChart\(\)")


class SampleIndicator(unittest.TestCase):
    def setUp(self):
        self.text = read(os.path.join(INDICATORS, "ValdremLevels.mq4"))
        self.code = strip_comments_and_strings(self.text)

    def test_every_buffer_is_drawn_by_its_properties_so_that_a_users_colours_stay(self):
        # Colours set in OnInit would replace those picked in the Colors tab on every restart.
        buffers = int(re.search(r"#property\s+indicator_buffers\s+(\d+)", self.text).group(1))
        for n in range(1, buffers + 1):
            self.assertRegex(self.text, r"#property\s+indicator_type%d\s+DRAW_\w+" % n)
            self.assertRegex(self.text, r"#property\s+indicator_color%d\s+clr\w+" % n)
        self.assertNotRegex(self.text, r"#property\s+indicator_\w+%d\b" % (buffers + 1))
        self.assertNotIn("SetIndexStyle(", self.code)


class Checker(unittest.TestCase):
    """The checks above must see a misspelt name, a wrong argument count and an unknown call."""

    def test_finds_an_unknown_name_and_a_wrong_count(self):
        names, functions = library_names(strip_comments_and_strings(read(INCLUDE)))
        code = "VrSetReplicated(settings, VR_REPL_LINE0_PERIOD);\nint x = VR_REPL_LINE9_PERIOD;\n"
        used, calls = uses_of_library(code)
        self.assertEqual(sorted(used - names), ["VR_REPL_LINE9_PERIOD"])
        self.assertEqual(calls, [("VrSetReplicated", 2, 1)])
        self.assertEqual(functions["VrSetReplicated"], 3)
        self.assertEqual(functions["dllMF"], 24)
        self.assertEqual(functions["VrSync"], 18)
        self.assertEqual(functions["VrReplay"], 19)

    def test_finds_a_call_that_is_neither_builtin_nor_defined(self):
        code = "void Helper()\n  {\n   Print(1);\n  }\nint OnInit()\n  {\n   Helper();\n" \
               "   OrderSendd(1);\n   if(x) return 0;\n  }\n"
        known = set(BUILTINS) | defined_functions(code)
        self.assertEqual(defined_functions(code), {"Helper", "OnInit"})
        self.assertEqual([n for n, _ in called_functions(code) if n not in known], ["OrderSendd"])


if __name__ == "__main__":
    unittest.main()
