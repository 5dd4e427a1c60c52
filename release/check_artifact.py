#!/usr/bin/env python3
"""Checks the real 32-bit product DLL: a PE32 DLL that exports exactly the expected undecorated
names, whose exported functions remove their own arguments (stdcall), and that imports only
Windows system DLLs. Prints what it found; exits non-zero on any failure."""

import os
import re
import subprocess
import sys

# Export name -> bytes of arguments the function removes from the stack.
EXPORTS = {
    "dllMF": 96,
    "vadOpenOffline": 12,
    "vadIsBusy": 0,
    # The caller protocol.
    "VrSync": 72,
    "VrSyncRates": 72,
    "VrReplay": 76,
    "VrSmallestChart": 16,
    # The trade planner.
    "VrPlanTrades": 24,
}

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "shlwapi.dll", "msvcrt.dll", "advapi32.dll", "gdi32.dll",
    "ntdll.dll", "comctl32.dll",
}

OBJDUMP = "i686-w64-mingw32-objdump"
ROOT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def objdump(*args):
    return subprocess.run([OBJDUMP, *args], check=True, capture_output=True, text=True).stdout


def main(path):
    failures = []
    headers = objdump("-p", path)

    fmt = re.search(r"file format (\S+)", headers)
    fmt = fmt.group(1) if fmt else "?"
    characteristics = int(re.search(r"^Characteristics\s+0x([0-9a-fA-F]+)", headers, re.M).group(1), 16)
    is_dll = bool(characteristics & 0x2000)
    print(f"format: {fmt} (PE32: {fmt == 'pei-i386'}), DLL: {is_dll}")
    if fmt != "pei-i386":
        failures.append(f"not a PE32 image: {fmt}")
    if not is_dll:
        failures.append("not a DLL")

    table = headers.split("[Ordinal/Name Pointer] Table", 1)
    names = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", table[1], re.M) if len(table) > 1 else []
    print(f"exports: {', '.join(names) or '(none)'}")
    if sorted(names) != sorted(EXPORTS):
        failures.append(f"exports {sorted(names)} differ from {sorted(EXPORTS)}")
    for name in names:
        if "@" in name or name.startswith("_"):
            failures.append(f"decorated export name {name}")

    imports = re.findall(r"DLL Name: (\S+)", headers)
    print(f"imports: {', '.join(imports)}")
    for dll in imports:
        if dll.lower() not in SYSTEM_DLLS:
            failures.append(f"imports a non-system DLL: {dll}")

    disassembly = objdump("-d", "--no-show-raw-insn", path)
    for name, arg_bytes in EXPORTS.items():
        body = []
        inside = False
        label = re.compile(rf"^[0-9a-f]+ <_{re.escape(name)}@{arg_bytes}(\.cold[.\d]*)?>:$")
        for line in disassembly.splitlines():
            if re.match(r"^[0-9a-f]+ <.*>:$", line):
                inside = bool(label.match(line))
                continue
            if inside:
                body.append(line)
        rets = [re.sub(r"\s+", " ", l.split(":", 1)[1].strip()) for l in body if re.search(r"\sret", l)]
        expected = f"ret ${arg_bytes:#x}" if arg_bytes else "ret"
        print(f"{name}: {len(body)} instructions, returns: {', '.join(rets) or '(none)'}")
        if not rets:
            failures.append(f"{name}: no function body named _{name}@{arg_bytes} or no return")
        for r in rets:
            if r != expected:
                failures.append(f"{name}: '{r}' where '{expected}' removes its arguments")

    # The bar records as the 32-bit compiler lays them out (the headers also assert them at
    # compile time): the engine's RateInfo and MQL4's MqlRates that VrSync reads.
    for header, record, size in (("engine/rate_info.h", "RateInfo", 44), ("sync/sync.h", "MqlRates", 60)):
        probe = subprocess.run(
            ["i686-w64-mingw32-g++-posix", "-std=c++17", "-fsyntax-only", "-x", "c++", "-",
             f"-I{ROOT_DIR}"],
            input=f'#include "{header}"\nstatic_assert(sizeof({record}) == {size}, "size");\n',
            capture_output=True, text=True)
        laid = f"{size} bytes" if probe.returncode == 0 else f"NOT {size} bytes"
        print(f"{record}: {laid} (i686 compile-time)")
        if probe.returncode != 0:
            failures.append(f"{record} is not {size} bytes for i686: " + probe.stderr.strip())

    for f in failures:
        print(f"FAIL: {f}")
    print("artifact check: " + ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
