#!/usr/bin/env python3
"""Checks the release bundle that bundle.py made: every file in place and the same in the zip,
the zip named with the version, the DLL stripped (the build folder's copy keeps its debug
sections) with its exports, and the version resource that the DLL's file properties show.
Prints what it found; exits non-zero on any failure.

    check_bundle.py --bundle DIR --version 1.0.0 --unstripped DLL --source ROOT
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import zipfile

import bundle


def DefExports(root):
    """The export names of the module's .def file: every line after EXPORTS."""
    with open(os.path.join(root, "module", "valdrem_r7000.def")) as f:
        lines = [line.strip() for line in f]
    return {line for line in lines[lines.index("EXPORTS") + 1:] if line}


class Pe:
    """The parts of a PE image that the checks read: machine, flags, sections, resources."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError(path + ": not a PE image")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError(path + ": no PE signature")
        (self.machine, count, self.linked, symbols, symbol_count, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", d, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", d, optional)[0]
        directories = optional + (96 if self.magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", d, directories + 2 * 8)[0]
        strings = symbols + 18 * symbol_count  # the COFF string table holds long section names
        self.sections = []
        for i in range(count):
            at = optional + optional_size + 40 * i
            raw_name = d[at:at + 8].rstrip(b"\0").decode("ascii")
            if raw_name.startswith("/") and symbols:
                start = strings + int(raw_name[1:])
                raw_name = d[start:d.index(b"\0", start)].decode("ascii")
            vsize, rva, raw_size, raw_at = struct.unpack_from("<IIII", d, at + 8)
            self.sections.append((raw_name, rva, max(vsize, raw_size), raw_at))

    def offset(self, rva):
        for _, start, size, raw_at in self.sections:
            if start <= rva < start + size:
                return raw_at + rva - start
        raise ValueError("address %#x is in no section" % rva)

    def version_resource(self):
        """The VS_VERSIONINFO bytes: resource type 16, its first name and language."""
        if not self.resource_rva:
            return None
        base = self.offset(self.resource_rva)

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            return [struct.unpack_from("<II", self.data, at + 16 + 8 * k) for k in range(named + ids)]

        for name, target in entries(base):
            if name == 16:  # RT_VERSION
                at = base + (target & 0x7FFFFFFF)
                at = base + (entries(at)[0][1] & 0x7FFFFFFF)    # the first name
                leaf = base + entries(at)[0][1]                   # its first language
                rva, size = struct.unpack_from("<II", self.data, leaf)
                start = self.offset(rva)
                return self.data[start:start + size]
        return None


def version_block(data, at=0):
    """(key, value bytes or text, children) of one block of a VS_VERSIONINFO tree."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = data.index(b"\0\0", at + 6)
    while (end - at - 6) % 2:
        end = data.index(b"\0\0", end + 1)
    key = data[at + 6:end].decode("utf-16-le")
    pos = (end + 2 + 3) & ~3
    if kind == 1:  # text: the length counts UTF-16 units, with the closing NUL
        value = data[pos:pos + 2 * value_length].decode("utf-16-le").rstrip("\0")
        pos += 2 * value_length
    else:
        value = data[pos:pos + value_length]
        pos += value_length
    children = []
    pos = (pos + 3) & ~3
    while pos < at + length:
        child = version_block(data, pos)
        children.append(child[:3])
        pos = (pos + child[3] + 3) & ~3
    return key, value, children, length


def read_version(resource):
    """The fixed file and product versions and the strings of a version resource."""
    key, fixed, children, _ = version_block(resource)
    if key != "VS_VERSION_INFO":
        raise ValueError("version resource key " + key)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    if signature != 0xFEEF04BD:
        raise ValueError("no VS_FIXEDFILEINFO")
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for child_key, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, values in tables:
                strings.update({k: v for k, v, _ in values})
    return split(file_ms, file_ls), split(product_ms, product_ls), strings


def main():
    parser = argparse.ArgumentParser()
    for name in ("bundle", "version", "unstripped", "source"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    # The files, and the same files in the zip under a folder named with the version.
    expected = sorted([bundle.DLL, bundle.REPLAY, bundle.INSTALL] +
                      [p for p, _ in bundle.bundle_files(args.source)])
    zip_path = os.path.join(args.bundle, bundle.zip_name(args.version))
    present = sorted(os.path.relpath(os.path.join(d, f), args.bundle).replace(os.sep, "/")
                     for d, _, files in os.walk(args.bundle) for f in files)
    print("bundle: " + ", ".join(present))
    expect(present == sorted(expected + [bundle.zip_name(args.version)]),
           "the bundle holds %s, not %s" % (present, expected))
    for path, origin in bundle.bundle_files(args.source):
        with open(origin, "rb") as a, open(os.path.join(args.bundle, path), "rb") as b:
            expect(a.read() == b.read(), path + " differs from " + origin)
    expect(any(p.startswith("MQL4/Include/") for p in expected), "no include")
    expect(any(p.startswith("MQL4/Experts/") for p in expected), "no expert advisor")
    print("indicators: " + (", ".join(p for p in expected if "/Indicators/" in p) or "(none)"))
    expect(os.path.exists(zip_path), "no " + zip_path)
    if os.path.exists(zip_path):
        top = "valdrem_r7000-%s/" % args.version
        with zipfile.ZipFile(zip_path) as z:
            names = sorted(z.namelist())
            print("zip %s: %s" % (os.path.basename(zip_path), ", ".join(names)))
            expect(names == [top + p for p in expected], "the zip holds " + str(names))
            expect(z.testzip() is None, "a damaged entry in the zip")
            for p in expected:
                if top + p in names:
                    with open(os.path.join(args.bundle, p), "rb") as f:
                        expect(z.read(top + p) == f.read(), p + " in the zip differs")

    # The DLL: 32-bit, stripped, its exports kept, and the version the file's properties show.
    dll = Pe(os.path.join(args.bundle, bundle.DLL))
    unstripped = Pe(args.unstripped)
    # Debug sections have long names: ".debug_info", or "/4" where no string table is left.
    debug = lambda pe: [s[0] for s in pe.sections if s[0].startswith((".debug", "/"))]
    print("sections: %s (build folder: %d debug sections)" %
          (", ".join(s[0] for s in dll.sections), len(debug(unstripped))))
    expect(dll.machine == 0x14C and dll.magic == 0x10B, "not a 32-bit x86 image")
    expect(dll.characteristics & 0x2000, "not a DLL")
    expect(not debug(dll), "debug sections in the bundle's DLL: " + ", ".join(debug(dll)))
    expect(debug(unstripped), "the build folder's DLL has lost its debug sections")
    expect(dll.linked == unstripped.linked, "the bundle's DLL is not the build folder's (link time)")
    sizes = os.path.getsize(os.path.join(args.bundle, bundle.DLL)), os.path.getsize(args.unstripped)
    print("size: %d bytes (build folder: %d)" % sizes)
    headers = subprocess.run(["i686-w64-mingw32-objdump", "-p", dll_path(args)], check=True,
                             capture_output=True, text=True).stdout
    table = headers.split("[Ordinal/Name Pointer] Table", 1)
    exports = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", table[1], re.M)) if len(table) > 1 else set()
    expect(exports == DefExports(args.source), "exports %s" % sorted(exports))

    resource = dll.version_resource()
    expect(resource is not None, "no version resource")
    if resource is not None:
        file_version, product_version, strings = read_version(resource)
        print("version resource: file %s, product %s, %s" % (
            ".".join(map(str, file_version)), ".".join(map(str, product_version)), strings))
        numbers = tuple(int(v) for v in args.version.split(".")) + (0,)
        expect(file_version == numbers, "file version %s" % (file_version,))
        expect(product_version == numbers, "product version %s" % (product_version,))
        expect(strings.get("FileVersion") == args.version, "FileVersion text")
        expect(strings.get("ProductVersion") == args.version, "ProductVersion text")
        expect(strings.get("OriginalFilename") == "valdrem_r7000.dll", "OriginalFilename")
        expect(strings.get("ProductName") == "valdrem_r7000", "ProductName")
        expect("MetaTrader 4" in strings.get("FileDescription", ""), "FileDescription")

    replay = Pe(os.path.join(args.bundle, bundle.REPLAY))
    expect(replay.machine == 0x14C and not replay.characteristics & 0x2000,
           "valdrem_replay.exe is not a 32-bit x86 program")
    expect(not debug(replay), "debug sections in valdrem_replay.exe")
    with open(os.path.join(args.bundle, bundle.INSTALL), encoding="utf-8") as f:
        install = f.read()
    expect(args.version in install, "the install text does not name the version")
    for p in expected:
        expect(p.replace("/", "\\") in install, "the install text does not list " + p)

    for f in failures:
        print("FAIL: " + f)
    print("bundle check: " + ("failed" if failures else "passed"))
    return 1 if failures else 0


def dll_path(args):
    return os.path.join(args.bundle, bundle.DLL)


if __name__ == "__main__":
    sys.exit(main())
