#!/usr/bin/env python3
"""The samples the release ships beside valdrem_replay: the settings file of the sample expert
advisor's defaults is what release/sample_settings.py makes of the advisor and the include (and
the generator follows them), the example settings file explains every setting the program knows,
and both run over the sample history without an error or a warning.

    sample_files_test.py PROGRAM SAMPLES_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "release"))
import sample_settings  # noqa: E402

PROGRAM = SAMPLES = None
SETTING_LINE = re.compile(r"^\s*(\w+(?:\[\d+\])?)\s*=\s*([^#\s]+)\s*(?:#.*)?$")


def settings_of(text):
    """{key: value} of the `name = value` lines of a settings file."""
    found = {}
    for line in text.splitlines():
        m = SETTING_LINE.match(line)
        if m:
            found[m.group(1)] = m.group(2)
    return found


class AdvisorDefaults(unittest.TestCase):
    def setUp(self):
        self.expert = sample_settings.read(sample_settings.EXPERT)
        self.include = sample_settings.read(sample_settings.INCLUDE)

    def generated(self, expert=None, include=None):
        return settings_of(sample_settings.render(sample_settings.sample_settings(
            expert or self.expert, include or self.include)))

    def test_the_shipped_file_is_up_to_date(self):
        result = subprocess.run([sys.executable, os.path.join(ROOT, "release", "sample_settings.py"),
                                 "--check"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_file_follows_the_advisor_and_the_include(self):
        # (what changes, in which file, from, to, the settings it must change to; None: gone)
        cases = [
            ("an input's default", "expert", "InpBandDistance  = 25;", "InpBandDistance  = 33;",
             {"line0LowerDistance": "33", "line0UpperDistance": "33", "line1LowerDistance": "33",
              "line1UpperDistance": "33"}),
            ("an input's default", "expert", "InpChannelBars   = 24;", "InpChannelBars   = 12;",
             {"limitLowBars": "12", "limitHighBars": "12", "breakoutBars": "12",
              "methodBars[3]": "12"}),
            ("a constant of the call", "expert", "InpLine0Period, VR_METHOD_EXPONENTIAL",
             "InpLine0Period, VR_METHOD_SMOOTHED", {"line0Method": "2"}),
            ("a literal of the include", "include", "VR_TABLE_METHOD_PERCENT, 3, 50)",
             "VR_TABLE_METHOD_PERCENT, 3, 40)", {"methodPercent[3]": "40"}),
            ("the exit method's row", "include",
             "VR_TABLE_METHOD_BARS, 3, channelBars", "VR_TABLE_METHOD_BARS, 4, channelBars",
             {"methodBars[3]": None, "methodBars[4]": "24"}),
            ("the distance scale", "include", "(Digits == 5 || Digits == 3) ? 10 : 1",
             "(Digits == 5 || Digits == 3) ? 100 : 1", {"distanceScale": "100"}),
        ]
        before = self.generated()
        for what, where, old, new, changed in cases:
            texts = {"expert": self.expert, "include": self.include}
            self.assertIn(old, texts[where], what)
            texts[where] = texts[where].replace(old, new)
            wanted = dict(before)
            for key, value in changed.items():
                if value is None:
                    del wanted[key]
                else:
                    wanted[key] = value
            self.assertEqual(self.generated(texts["expert"], texts["include"]), wanted, what)

    def test_what_the_generator_cannot_read_is_an_error(self):
        cases = [
            ("include", "   VrSetPlain(settings, VR_PLAIN_EXIT_METHOD, 3);",
             "   VrSetPlain(settings, VR_PLAIN_EXIT_METHOD, 3);\n   settings[0][0] = 1;",
             "a statement the reader does not know"),
            ("include", "VrSetPlain(settings, VR_PLAIN_EXIT_METHOD, 3)",
             "VrSetPlain(settings, VR_PLAIN_EXIT_METHOD, exitMethod)", "cannot read the value"),
            ("include", "symbolReals[0][VR_SYMBOL_REAL_POINT_SIZE] = Point",
             "symbolReals[0][VR_SYMBOL_REAL_POINT_SIZE] = 0.0001", "VrSampleSymbol"),
            ("expert", "InpChannelBars, InpEntryPoints,", "InpChannelBars,",
             "VrSampleSettings takes"),
        ]
        for where, old, new, message in cases:
            texts = {"expert": self.expert, "include": self.include}
            self.assertIn(old, texts[where])
            texts[where] = texts[where].replace(old, new, 1)
            with self.assertRaisesRegex(ValueError, re.escape(message)):
                sample_settings.sample_settings(texts["expert"], texts["include"])

    def test_every_input_has_a_row_in_the_table(self):
        rows = sample_settings.input_table(self.expert, self.include)
        inputs = sample_settings.read_inputs(self.expert)
        self.assertEqual([r[0] for r in rows], [i[0] for i in inputs])
        self.assertEqual([r[1] for r in rows], [i[2] for i in inputs])
        self.assertIn("line0LowerDistance", dict((r[0], r[2]) for r in rows)["InpBandDistance"])
        added = self.expert.replace("input int    InpMaxBars ",
                                    "input int    InpNewInput = 3; // new\ninput int    InpMaxBars ")
        with self.assertRaisesRegex(ValueError, "InpNewInput"):
            sample_settings.input_table(added, self.include)


class Example(unittest.TestCase):
    def test_every_setting_is_there_with_a_line_on_what_it_does(self):
        listing = subprocess.run([PROGRAM, "--list-settings"], capture_output=True, text=True,
                                 check=True).stdout.splitlines()[1:]
        names = [line.split()[0].replace("[m]", "") for line in listing if line.strip()]
        self.assertGreater(len(names), 30)
        with open(os.path.join(SAMPLES, "eurusd_h1.settings"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        seen = {}
        for k, line in enumerate(lines):
            m = re.match(r"^(#\s*)?(\w+)(\[\d+\])?\s*=\s*\S+", line)
            if not m or m.group(2) not in names:
                continue
            seen[m.group(2)] = seen.get(m.group(2), 0) + 1
            above = lines[k - 1] if k else ""
            self.assertTrue(above.startswith("#") and not re.match(r"^#\s*\w+(\[\d+\])?\s*=", above)
                            and len(above) > 12, "%s has no line on what it does: %r"
                            % (m.group(2), above))
        self.assertEqual(sorted(seen), sorted(names))
        self.assertEqual([n for n, c in seen.items() if c > 1], [])


class SamplesRun(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="valdrem_samples_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_both_settings_files_run_over_the_sample_history(self):
        for name in ("eurusd_h1.settings", "ValdremSample.settings"):
            result = subprocess.run(
                [PROGRAM, "--history", os.path.join(SAMPLES, "eurusd_h1.csv"),
                 "--settings", os.path.join(SAMPLES, name), "--quiet",
                 "--out", os.path.join(self.dir, "out.csv"),
                 "--chart", os.path.join(self.dir, "out.svg")],
                capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, name + ": " + result.stderr)
            self.assertEqual(result.stderr, "", name)
            self.assertIn("replay: 6000 bars", result.stdout, name)
            self.assertRegex(result.stdout, r"orders \(at most 1 open per side\): [1-9]\d* filled",
                             name)


def main():
    global PROGRAM, SAMPLES
    PROGRAM, SAMPLES = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]])


if __name__ == "__main__":
    main()
