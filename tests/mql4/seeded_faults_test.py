#!/usr/bin/env python3
"""Each one-line fault of the table, seeded into a copy of the MQL4 files, is caught: by the
translation and compile (the error names the seeded file, and the line where it says so), or by a
named run of the translated programs on the terminal model (tests/mql4/programs_test.cpp), which
the unchanged programs pass.

    python3 tests/mql4/seeded_faults_test.py BUILD/tests/mql4/seeded_faults.json

Prints the table: each fault and what caught it.
"""

import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

INCLUDE = "Include/valdrem_r7000.mqh"
EXPERT = "Experts/ValdremSample.mq4"
INDICATOR = "Indicators/ValdremLevels.mq4"
INDICATOR_RUN = "Charts/IndicatorRun.EveryBufferValueEqualsTheReplayTable/%s"
EXPERT_RUN = "Charts/ExpertRun.TradesAsThePlannerDecidesOnTheReplaysLevels/%s"
NO_DLLS_RUN = "Programs.WithoutDllImportsSayOnceThatTheyNeedThemAndDoNothingElse"
SYMBOL_RUN = "Programs.TheExpertFollowsAChangeOfSymbolInItsSyncAndItsComment"

# (fault, file, text, seeded text, what must catch it: "translate", "compile" or a run; the
# programs to build; where the error must point: "line" at the seeded line, "file" in the file).
FAULTS = [
    ("CopyRates start 0 changed to 1", INCLUDE,
     "CopyRates(NULL, 0, 0, wanted", "CopyRates(NULL, 0, 1, wanted",
     INDICATOR_RUN % "capped", ["ValdremLevels"], None),
    ("the oldest time taken from shift 0", INCLUDE,
     "iTime(NULL, 0, bars - 1)", "iTime(NULL, 0, 0)",
     INDICATOR_RUN % "capped", ["ValdremLevels"], None),
    ("lots and price swapped in OrderSend", INCLUDE,
     "(int)request[VR_TRADE_REQUEST_TYPE], lots, price,",
     "(int)request[VR_TRADE_REQUEST_TYPE], price, lots,",
     EXPERT_RUN % "capped", ["ValdremSample"], None),
    ("the indicator's shift reversed", INDICATOR,
     "int shift = count - 1 - bar;", "int shift = bar;",
     INDICATOR_RUN % "capped", ["ValdremLevels"], None),
    ("a missing semicolon", EXPERT,
     "   lastSync = sync;\n", "   lastSync = sync\n",
     "translate", ["ValdremSample"], "line"),
    ("an undeclared name (syncBlok)", EXPERT,
     "   VrSyncReset(syncBlock);\n", "   VrSyncReset(syncBlok);\n",
     "compile", ["ValdremSample"], "line"),
    ("the DLL-permission check inverted", EXPERT,
     "if(!MQLInfoInteger(MQL_DLLS_ALLOWED))", "if(MQLInfoInteger(MQL_DLLS_ALLOWED))",
     NO_DLLS_RUN, ["ValdremSample"], None),
    ("OP_BUY changed to OP_BUYSTOP (the side of an exit level)", EXPERT,
     "int side = OrderType() == OP_BUY ?", "int side = OrderType() == OP_BUYSTOP ?",
     EXPERT_RUN % "capped", ["ValdremSample"], None),
    ("the prev_calculated reset removed", INDICATOR,
     "   if(prev_calculated == 0)\n      VrSyncReset(syncBlock);\n", "",
     INDICATOR_RUN % "reconnect", ["ValdremLevels"], None),
    ("the stop level left out of the planner's market block", INCLUDE,
     "   market[VR_TRADE_MARKET_STOP_LEVEL] = MarketInfo(symbol, MODE_STOPLEVEL);\n", "",
     EXPERT_RUN % "capped", ["ValdremSample"], None),
    ("0.0 drawn instead of EMPTY_VALUE", INCLUDE,
     "return value == 0.0 ? EMPTY_VALUE : value;", "return value;",
     INDICATOR_RUN % "capped", ["ValdremLevels"], None),
    ("an import's oldestTime as datetime", INCLUDE,
     "              int oldestTime,\n", "              datetime oldestTime,\n",
     "compile", ["ValdremSample"], "file"),
    ("lineBuffers without &", INCLUDE,
     "             double &lineBuffers[],\n", "             double lineBuffers[],\n",
     "translate", ["ValdremSample"], "line"),
    ("RateInfo.time as datetime", INCLUDE,
     "   int               time;\n", "   datetime          time;\n",
     "compile", ["ValdremSample"], "file"),
    ("the symbol's text kept after a change of symbol", INCLUDE,
     "ArraySize(vrSyncSymbolText) == 0 || Symbol() != vrSyncSymbol",
     "ArraySize(vrSyncSymbolText) == 0",
     SYMBOL_RUN, ["ValdremSample"], None),
    ("the signals left out of the comment's figures", EXPERT,
     "   commentFigures[8] = buySignal;\n   commentFigures[9] = sellSignal;\n", "",
     EXPERT_RUN % "capped", ["ValdremSample"], None),
    ("the comment's figures kept through OnDeinit", EXPERT,
     "   ArrayResize(shownFigures, 0);\n", "",
     SYMBOL_RUN, ["ValdremSample"], None),
    ("the comment's text kept through OnDeinit", EXPERT,
     "   Comment(\"\");\n   shownText = \"\";\n", "   Comment(\"\");\n",
     SYMBOL_RUN, ["ValdremSample"], None),
]

FACTORIES = {"ValdremSample": (EXPERT, "MakeValdremSample"),
             "ValdremLevels": (INDICATOR, "MakeValdremLevels")}


def build(config, mql4, program, out_dir):
    """Translates and compiles one program of the MQL4 folder `mql4` into out_dir/program.so.
    Returns (stage that failed or None, its output)."""
    path, factory = FACTORIES[program]
    cpp = os.path.join(out_dir, program + ".cpp")
    translate = subprocess.run(
        [sys.executable, os.path.join(config["source"], "mql4cpp", "translate.py"),
         os.path.join(mql4, path), "--include", os.path.join(mql4, "Include"),
         "--factory", factory, "--out", cpp], capture_output=True, text=True)
    if translate.returncode != 0:
        return "translate", translate.stderr
    command = [config["compiler"]] + config["flags"].split()
    for include in config["includes"].split(";"):
        command += ["-I", include]
    command += [cpp, "-o", os.path.join(out_dir, program + ".so")]
    compile_ = subprocess.run(command, capture_output=True, text=True)
    if compile_.returncode != 0:
        return "compile", compile_.stderr
    return None, ""


def run(config, program_dir, gtest_filter):
    env = dict(os.environ, MQL4_PROGRAM_DIR=program_dir)
    result = subprocess.run([config["runner"], "--gtest_filter=" + gtest_filter], env=env,
                            capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def seeded_copy(source_mql4, work, fault):
    name, file, old, new = fault[:4]
    mql4 = os.path.join(work, "mql4")
    shutil.copytree(source_mql4, mql4)
    target = os.path.join(mql4, file)
    with open(target, encoding="utf-8") as f:
        text = f.read()
    count = text.count(old)
    if count == 0:
        raise AssertionError("%s: the text to seed is not in %s: %r" % (name, file, old))
    at = text.index(old)
    line = text.count("\n", 0, at) + 1 + (1 if old.startswith("\n") else 0)
    with open(target, "w", encoding="utf-8") as f:
        f.write(text[:at] + new + text[at + len(old):])
    return mql4, target, line


def check_fault(config, baseline, fault):
    """What caught the fault, or raises AssertionError."""
    name, file, old, new, catcher, programs, where = fault
    with tempfile.TemporaryDirectory(prefix="mql4_fault_") as work:
        mql4, target, line = seeded_copy(os.path.join(config["source"], "mql4"), work, fault)
        out_dir = os.path.join(work, "programs")
        os.makedirs(out_dir)
        for program in FACTORIES:
            if program not in programs:
                shutil.copy(os.path.join(baseline, program + ".so"), out_dir)
        for program in programs:
            stage, output = build(config, mql4, program, out_dir)
            if stage is not None:
                if catcher not in ("translate", "compile"):
                    raise AssertionError("%s: the %s failed, but the run %s should catch it:\n%s"
                                         % (name, stage, catcher, output[-3000:]))
                if stage != catcher:
                    raise AssertionError("%s: caught by the %s, not the %s:\n%s"
                                         % (name, stage, catcher, output[-3000:]))
                mark = "%s:%d:" % (target, line) if where == "line" else target + ":"
                if mark not in output:
                    raise AssertionError("%s: the %s's errors do not point at %s:\n%s"
                                         % (name, stage, mark, output[-3000:]))
                first = next((l for l in output.splitlines() if mark in l and "error" in l),
                             next((l for l in output.splitlines() if mark in l), ""))
                return "the %s: %s" % (stage, first.replace(work + "/", "").strip()[:160])
        if catcher in ("translate", "compile"):
            raise AssertionError("%s: translated and compiled, but the %s should have failed"
                                 % (name, catcher))
        code, output = run(config, out_dir, catcher)
        if code == 0 or "[  FAILED  ]" not in output:
            raise AssertionError("%s: the run %s passed with the fault:\n%s"
                                 % (name, catcher, output[-3000:]))
        lines = output.splitlines()
        at = next((i for i, l in enumerate(lines) if "Failure" in l), None)
        detail = "" if at is None else " ".join(l.strip() for l in lines[at + 1:at + 5])
        return "the run %s: %s" % (catcher, detail[:150])


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        config = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory(prefix="mql4_baseline_") as baseline:
        for program in FACTORIES:
            stage, output = build(config, os.path.join(config["source"], "mql4"), program, baseline)
            if stage is not None:
                print("the unchanged %s does not build (%s):\n%s" % (program, stage, output))
                return 1
        runs = sorted({f[4] for f in FAULTS if f[4] not in ("translate", "compile")})
        for name in runs:
            code, output = run(config, baseline, name)
            if code != 0:
                print("the unchanged programs fail the run %s:\n%s" % (name, output[-3000:]))
                return 1
        print("the unchanged programs pass: " + ", ".join(runs))
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda f: _safe(config, baseline, f), FAULTS))
    print("| seeded fault | file | caught by |")
    print("|---|---|---|")
    for fault, (ok, what) in zip(FAULTS, results):
        print("| %s | %s | %s |" % (fault[0], fault[1], what if ok else "NOT CAUGHT"))
        if not ok:
            failures.append(what)
    for failure in failures:
        print(failure)
    caught = len(FAULTS) - len(failures)
    print("%d passed, %d failed" % (caught, len(failures)))
    return 1 if failures else 0


def _safe(config, baseline, fault):
    try:
        return True, check_fault(config, baseline, fault)
    except AssertionError as e:
        return False, str(e)


if __name__ == "__main__":
    sys.exit(main())
