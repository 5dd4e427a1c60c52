#!/usr/bin/env python3
"""Checks the MQL4 include and the sample expert advisor against the engine's C++ headers.

MetaEditor does not run on the build machines, so these checks stand in for the MQL4 compiler where
the two sides must agree: the generated constants, the import block against dllMF's parameter list,
and every library name (and its argument count) that the sample uses.
"""

import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "mql4"))
import generate_constants  # noqa: E402

INCLUDE = os.path.join(ROOT, "mql4", "Include", "valdrem_r7000.mqh")
EXPERTS = os.path.join(ROOT, "mql4", "Experts")
ENGINE_H = os.path.join(ROOT, "engine", "engine.h")
DEF_FILE = os.path.join(ROOT, "module", "valdrem_r7000.def")

IMPORTS = ("dllMF", "vadOpenOffline", "vadIsBusy")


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


def cpp_parameters():
    """dllMF's parameters from engine.h as (type, name)."""
    code = strip_comments_and_strings(read(ENGINE_H))
    m = re.search(r"\bdllMF\s*\(([^)]*)\)\s*;", code, re.S)
    params = []
    for p in m.group(1).split(","):
        p = " ".join(p.split())
        pm = re.fullmatch(r"(.*?[\s*])(\w+)", p)
        params.append(("".join(pm.group(1).split()), pm.group(2)))
    return params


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


class GeneratedConstants(unittest.TestCase):
    def test_include_is_up_to_date_with_layout_h(self):
        result = subprocess.run([sys.executable, os.path.join(ROOT, "mql4", "generate_constants.py"),
                                 "--check"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_every_scalar_of_layout_h_has_its_value_in_the_include(self):
        defines = dict((n, int(v)) for n, v in re.findall(r"#define\s+(\w+)\s+(-?\d+)", read(INCLUDE)))
        for c in generate_constants.parse_layout():
            if not c.is_array:
                self.assertEqual(defines.get(c.mql_name), c.value, c.qualified)

    def test_check_notices_a_stale_include(self):
        # A layout with one position moved: the committed include no longer matches it.
        layout = read(generate_constants.LAYOUT_H).replace(
            "kLine0Period = 5;", "kLine0Period = 95;")
        self.assertNotEqual(layout, read(generate_constants.LAYOUT_H))
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "valdrem_layout_%d.h" % os.getpid())
        with open(path, "w", encoding="utf-8") as f:
            f.write(layout)
        try:
            result = subprocess.run([sys.executable,
                                     os.path.join(ROOT, "mql4", "generate_constants.py"),
                                     "--check", "--layout", path], capture_output=True, text=True)
        finally:
            os.remove(path)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("not up to date", result.stdout)


class ImportBlock(unittest.TestCase):
    # The second dimension of each two-dimensional block, by the layout constant that fixes it.
    ROW_LENGTHS = {"settings": "kSettingsSlots",
                   "symbolInts": "kSymbolRowLength", "symbolReals": "kSymbolRowLength",
                   "symbolTimes": "kSymbolRowLength",
                   "orderInts": "kOrderRowLength", "orderReals": "kOrderRowLength",
                   "orderTimes": "kOrderRowLength"}
    # C++ type -> the MQL4 element type passed by reference.
    ARRAY_TYPES = {"int*": "int", "double*": "double", "constRateInfo*": "RateInfo",
                   "constchar*": "uchar"}

    def setUp(self):
        self.code = strip_comments_and_strings(read(INCLUDE))
        self.decls = declarations(import_block(self.code))
        self.layout = {c.name: c.value for c in generate_constants.parse_layout()
                       if c.namespace == "Layout"}

    def test_dllMF_matches_engine_h_parameter_by_parameter(self):
        result, params = self.decls["dllMF"]
        self.assertEqual(result, "double")
        cpp = cpp_parameters()
        self.assertEqual(len(cpp), 24)
        self.assertEqual(len(params), len(cpp))
        for (cpp_type, cpp_name), text in zip(cpp, params):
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

    def test_imported_names_are_the_dll_exports(self):
        exports = set(re.findall(r"^\s*(\w+)", read(DEF_FILE).split("EXPORTS", 1)[1], re.M))
        self.assertEqual(set(self.decls), exports & set(self.decls))
        self.assertEqual(set(IMPORTS), set(self.decls))

    def test_rate_info_fields_in_the_engine_order(self):
        m = re.search(r"struct\s+RateInfo\s*\{(.*?)\}", self.code, re.S)
        fields = re.findall(r"(\w+)\s+(\w+)\s*;", m.group(1))
        self.assertEqual(fields, [("int", "time"), ("double", "open"), ("double", "low"),
                                  ("double", "high"), ("double", "close"), ("double", "volume")])

    def test_helpers_use_only_defined_names(self):
        names, functions = library_names(self.code)
        used, calls = uses_of_library(self.code[self.code.index("#import\n") + 8:])
        self.assertEqual(sorted(used - names), [])
        for name, count, line in calls:
            self.assertEqual(count, functions[name], "%s at line %d" % (name, line))


class SampleExpert(unittest.TestCase):
    def test_every_library_name_of_the_samples_exists_with_its_argument_count(self):
        names, functions = library_names(strip_comments_and_strings(read(INCLUDE)))
        samples = [f for f in os.listdir(EXPERTS) if f.endswith(".mq4")]
        self.assertTrue(samples)
        for sample in samples:
            code = strip_comments_and_strings(read(os.path.join(EXPERTS, sample)))
            self.assertIn("#include <valdrem_r7000.mqh>", read(os.path.join(EXPERTS, sample)))
            used, calls = uses_of_library(code)
            self.assertEqual(sorted(used - names), [], sample)
            for name, count, line in calls:
                self.assertEqual(count, functions[name], "%s:%d: %s" % (sample, line, name))

    def test_the_sample_shows_the_tick_sequence_and_a_worker_request(self):
        code = strip_comments_and_strings(read(os.path.join(EXPERTS, "ValdremSample.mq4")))
        order = [code.index(mode) for mode in ("VR_MODE_UPDATE", "VR_MODE_ENTRY_SIGNAL",
                                               "VR_MODE_PENDING_PRICE", "VR_MODE_EXIT_LEVEL")]
        self.assertEqual(order, sorted(order))
        calls = re.findall(r"vadOpenOffline\s*\(([^)]*)\)", code)
        self.assertTrue(calls)
        for args in calls:
            flag = args.split(",")[-1].strip()
            self.assertNotEqual(flag, "0", "the sample must use the worker mode")


class Checker(unittest.TestCase):
    """The checks above must see a misspelt name and a wrong argument count."""

    def test_finds_an_unknown_name_and_a_wrong_count(self):
        names, functions = library_names(strip_comments_and_strings(read(INCLUDE)))
        code = "VrSetReplicated(settings, VR_REPL_LINE0_PERIOD);\nint x = VR_REPL_LINE9_PERIOD;\n"
        used, calls = uses_of_library(code)
        self.assertEqual(sorted(used - names), ["VR_REPL_LINE9_PERIOD"])
        self.assertEqual(calls, [("VrSetReplicated", 2, 1)])
        self.assertEqual(functions["VrSetReplicated"], 3)
        self.assertEqual(functions["dllMF"], 24)


if __name__ == "__main__":
    unittest.main()
