#!/usr/bin/env python3
"""Makes the release bundle: the stripped DLL, the MQL4 include, expert advisors and indicators,
valdrem_replay.exe and the install text, laid out as the terminal's data folder, and one zip of
them named with the version (the same files under a folder of that name). The zip is the same
byte for byte on every run.

    bundle.py --version 1.0.0 --strip STRIP --dll DLL --replay EXE --source ROOT --out DIR
"""

import argparse
import glob
import os
import shutil
import struct
import subprocess
import zipfile

# Where the files go, and where they come from in the repository.
MQL4_FILES = [
    ("MQL4/Include", "mql4/Include/*.mqh"),
    ("MQL4/Experts", "mql4/Experts/*.mq4"),
    ("MQL4/Indicators", "mql4/Indicators/*.mq4"),
]
DLL = "MQL4/Libraries/valdrem_r7000.dll"
REPLAY = "valdrem_replay.exe"
INSTALL = "INSTALL.txt"
ZIP_TIME = (2020, 1, 1, 0, 0, 0)  # a fixed time for every entry: the same zip on every run


def zip_name(version):
    return "valdrem_r7000-%s.zip" % version


def bundle_files(source):
    """[(path in the bundle, file in the repository)] of the MQL4 files, sorted."""
    files = []
    for folder, pattern in MQL4_FILES:
        for path in sorted(glob.glob(os.path.join(source, pattern))):
            files.append((folder + "/" + os.path.basename(path), path))
    return files


def strip(program, source, target):
    """Strips a PE file. It keeps the link time in its header (strip would write the time of
    stripping), so that the same build gives the same bundle."""
    with open(source, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    linked = struct.unpack_from("<I", head, pe + 8)[0]
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(linked))
    subprocess.run([program, "--strip-all", "-o", target, source], check=True, env=env)


def install_text(source, version, paths):
    with open(os.path.join(source, "release", "bundle_install.txt"), encoding="utf-8") as f:
        text = f.read()
    listing = "\n".join("  " + p.replace("/", "\\") for p in sorted(paths))
    text = text.replace("@VERSION@", version).replace("@FILES@", listing)
    return text.replace("\r\n", "\n").replace("\n", "\r\n")  # Notepad's line ends


def main():
    parser = argparse.ArgumentParser()
    for name in ("version", "strip", "dll", "replay", "source", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    out = lambda p: os.path.join(args.out, *p.split("/"))

    # The programs without their debug sections (the build folder keeps them for debugging).
    os.makedirs(os.path.dirname(out(DLL)))
    strip(args.strip, args.dll, out(DLL))
    strip(args.strip, args.replay, out(REPLAY))
    paths = [DLL, REPLAY]
    for path, origin in bundle_files(args.source):
        os.makedirs(os.path.dirname(out(path)), exist_ok=True)
        shutil.copyfile(origin, out(path))
        paths.append(path)
    with open(out(INSTALL), "w", encoding="utf-8", newline="") as f:
        f.write(install_text(args.source, args.version, paths + [INSTALL]))
    paths.append(INSTALL)

    top = "valdrem_r7000-%s/" % args.version
    with zipfile.ZipFile(out(zip_name(args.version)), "w", zipfile.ZIP_DEFLATED) as z:
        for path in sorted(paths):
            entry = zipfile.ZipInfo(top + path, ZIP_TIME)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(out(path), "rb") as f:
                z.writestr(entry, f.read())
    print("bundle: %s (%d files)" % (out(zip_name(args.version)), len(paths)))


if __name__ == "__main__":
    main()
