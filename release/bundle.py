#!/usr/bin/env python3
"""Makes the release bundle: the stripped DLL, the MQL4 include, expert advisors and indicators,
valdrem_replay.exe with the sample history and settings to start from, and the install text, laid
out as the terminal's data folder, and one zip of them named with the version (the same files
under a folder of that name). Every entry of the zip is dated with the release's commit time
(SOURCE_DATE_EPOCH, else git's commit time of HEAD), so the zip is the same byte for byte on
every run of one commit.

    bundle.py --version 1.0.0 --strip STRIP --dll DLL --replay EXE --source ROOT --out DIR
"""

import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import time
import zipfile

import sample_settings

# Where the files go, and where they come from in the repository.
MQL4_FILES = [
    ("MQL4/Include", "mql4/Include/*.mqh"),
    ("MQL4/Experts", "mql4/Experts/*.mq4"),
    ("MQL4/Indicators", "mql4/Indicators/*.mq4"),
]
# The replay's samples beside valdrem_replay.exe: a history, a commented example of every setting
# and the sample expert advisor's defaults (release/sample_settings.py writes them).
SAMPLE_FILES = [
    ("samples/eurusd_h1.csv", "replay/samples/eurusd_h1.csv"),
    ("samples/eurusd_h1.settings", "replay/samples/eurusd_h1.settings"),
    ("samples/ValdremSample.settings", "replay/samples/ValdremSample.settings"),
]
DLL = "MQL4/Libraries/valdrem_r7000.dll"
REPLAY = "valdrem_replay.exe"
INSTALL = "INSTALL.txt"


def zip_name(version):
    return "valdrem_r7000-%s.zip" % version


def bundle_files(source):
    """[(path in the bundle, file in the repository)] of the MQL4 files, sorted, then the
    replay's samples."""
    files = []
    for folder, pattern in MQL4_FILES:
        for path in sorted(glob.glob(os.path.join(source, pattern))):
            files.append((folder + "/" + os.path.basename(path), path))
    return files + [(path, os.path.join(source, *origin.split("/"))) for path, origin in SAMPLE_FILES]


def release_time(source):
    """The release's time in seconds since 1970: SOURCE_DATE_EPOCH, else the commit time of the
    source folder's HEAD."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        out = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct", "HEAD"], check=True,
                             capture_output=True, text=True).stdout
        return int(out.strip())
    except (OSError, subprocess.CalledProcessError, ValueError):
        sys.exit("bundle: %s is no git checkout: set SOURCE_DATE_EPOCH to the release's time" % source)


def zip_time(seconds):
    """A zip entry's date and time (UTC) of a release time: the format counts from 1980 in steps
    of two seconds."""
    t = time.gmtime(max(seconds, 315532800))  # 1980-01-01
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)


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
    inputs = sample_settings.input_table(
        sample_settings.read(os.path.join(source, "mql4", "Experts", "ValdremSample.mq4")),
        sample_settings.read(os.path.join(source, "mql4", "Include", "valdrem_r7000.mqh")))
    text = text.replace("@VERSION@", version).replace("@FILES@", listing)
    text = text.replace("@INPUTS@", sample_settings.render_table(inputs))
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
    dated = zip_time(release_time(args.source))
    with zipfile.ZipFile(out(zip_name(args.version)), "w", zipfile.ZIP_DEFLATED) as z:
        for path in sorted(paths):
            entry = zipfile.ZipInfo(top + path, dated)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(out(path), "rb") as f:
                z.writestr(entry, f.read())
    print("bundle: %s (%d files, dated %04d-%02d-%02d %02d:%02d:%02d UTC)"
          % ((out(zip_name(args.version)), len(paths)) + dated))


if __name__ == "__main__":
    main()
