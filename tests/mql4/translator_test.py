#!/usr/bin/env python3
"""mql4cpp refuses, with the file and the line, what is outside the subset it knows, and takes
the project's own MQL4 files whole."""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, ROOT)

from mql4cpp.errors import TranslateError  # noqa: E402
from mql4cpp.translate import translate  # noqa: E402

HEAD = "#property strict\n"
TICK = "void OnTick()\n  {\n  }\n"


class Refusals(unittest.TestCase):
    # (program text after the first line, the line the error names, words of its message)
    CASES = [
        ("int f()\n  {\n   return 1\n  }\n" + TICK, 4, "';' expected"),
        ("void f(double values[])\n  {\n  }\n" + TICK, 2, "passed by reference only"),
        ("class A\n  {\n  };\n" + TICK, 2, "'class' is not in the subset"),
        ("enum E { A, B };\n" + TICK, 2, "'enum' is not in the subset"),
        ("#define SQUARE(x) ((x) * (x))\n" + TICK, 2, "#define with parameters"),
        ("#ifdef X\n#endif\n" + TICK, 2, "#ifdef is not in the subset"),
        ("#import \"kernel32.dll\"\nint GetTickCount();\n#import\n" + TICK, 2,
         "knows the library valdrem_r7000.dll only"),
        ("#import \"valdrem_r7000.dll\"\nint VrSync(string symbol);\n#import\n" + TICK, 3,
         "a string passed to a library"),
        ("int values[] = {1, 2};\n" + TICK, 2, "initializer lists"),
        ("int grid[2][3][4];\n" + TICK, 2, "more than two dimensions"),
        ("void f()\n  {\n   static int calls = 0;\n  }\n" + TICK, 4, "static local"),
        ("#property tester_file \"x.csv\"\n" + TICK, 2, "not a property this translator knows"),
        ("color c = C'128,128,128';\n" + TICK, 2, "C'...' constants"),
        ("void OnChartEvent(const int id, const long &l, const double &d, const string &s)\n"
         "  {\n  }\n" + TICK, 2, "no OnChartEvent event"),
        ("#include <missing.mqh>\n" + TICK, 2, "cannot find the include file missing.mqh"),
        ("struct S { int a; };\nvoid f(S s)\n  {\n  }\n" + TICK, 3,
         "structures are passed by reference only"),
        ("void OnTimer()\n  {\n  }\n", 1, "an expert needs OnTick()"),
    ]

    def translate_text(self, text, name="Sample.mq4", head=HEAD):
        with tempfile.TemporaryDirectory() as folder:
            experts = os.path.join(folder, "Experts")
            os.makedirs(experts)
            path = os.path.join(experts, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(head + text)
            try:
                return translate(path, [os.path.join(folder, "Include")], "Make"), None, path
            except TranslateError as e:
                return None, e, path

    def test_each_unknown_construct_is_refused_at_its_line(self):
        for text, line, words in self.CASES:
            with self.subTest(words):
                result, error, path = self.translate_text(text)
                self.assertIsNone(result)
                self.assertEqual((error.file, error.line), (path, line), str(error))
                self.assertIn(words, error.message)

    def test_strict_mode_is_required(self):
        result, error, path = self.translate_text(TICK, head="")
        self.assertIn("#property strict is missing", str(error))

    def test_a_known_program_becomes_a_class_with_its_lines(self):
        text = ("input int Period = 14; // period\n"
                "#define LIMIT 30\n"
                "double values[];\n"
                "int OnInit()\n  {\n   ArrayResize(values, LIMIT);\n   return INIT_SUCCEEDED;\n  }\n"
                + TICK)
        result, error, path = self.translate_text(text)
        self.assertIsNone(error)
        self.assertIn('const int Period = Input<int>("Period", 14);', result)
        self.assertIn("Array<double> values;", result)
        self.assertIn("ArrayResize(values, 30);", result)
        self.assertIn("int OnInit() override {", result)
        self.assertIn('#line 7 "%s"\n    ArrayResize(values, 30);' % path, result)


class ProjectFiles(unittest.TestCase):
    def test_the_sample_programs_translate(self):
        for path, kind in (("mql4/Experts/ValdremSample.mq4", "expert"),
                           ("mql4/Indicators/ValdremLevels.mq4", "indicator")):
            with self.subTest(path):
                text = translate(os.path.join(ROOT, path), [os.path.join(ROOT, "mql4", "Include")],
                                 "Make")
                self.assertIn("Mql4::ProgramKind::k%s" % kind.capitalize(), text)

    def test_the_command_line_reports_file_and_line(self):
        with tempfile.TemporaryDirectory() as folder:
            experts = os.path.join(folder, "Experts")
            os.makedirs(experts)
            path = os.path.join(experts, "Broken.mq4")
            with open(path, "w", encoding="utf-8") as f:
                f.write(HEAD + "void OnTick()\n  {\n   int x = 1\n  }\n")
            result = subprocess.run([sys.executable, os.path.join(ROOT, "mql4cpp", "translate.py"),
                                     path, "--factory", "Make", "--out",
                                     os.path.join(folder, "out.cpp")],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.strip(), "%s:4: error: ';' expected, found '}'" % path)
            self.assertFalse(os.path.exists(os.path.join(folder, "out.cpp")))


if __name__ == "__main__":
    unittest.main()
