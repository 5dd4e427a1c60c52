#!/usr/bin/env bash
# The shipped 32-bit DLL against Tulip Indicators compiled for i686 (bench/i686_bench.cpp), in one
# 32-bit program under 32-bit Wine: builds the win32 preset's DLL and the program, then runs it with
# the DLL beside it. Not a test: it prints ratios and fails only when it cannot run.
#
# usage: bash bench/run_i686_bench.sh [rounds [rows [DLL]]]   (default 301 rounds, every row; the
# DLL of build/win32/bin, or another build's valdrem_r7000.dll given by its path)
#
# Where the kernel cannot start i386 programs (tools/setup-i386.sh then registers qemu-i386), the
# program runs on an emulated processor, and says so: its ratios are the emulator's.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
rounds=${1:-301}
rows=${2:-abdgfme}
dll=${3:-}

bash tools/setup-i386.sh >/dev/null 2>&1
status=$?
if [ $status -eq 3 ]; then
  echo "i686_bench: this machine cannot run 32-bit Windows programs"
  exit 1
elif [ $status -ne 0 ]; then
  echo "i686_bench: tools/setup-i386.sh failed (status $status)"
  exit 1
fi
[ -f build/third_party/tulind/external/tiamalgamation.c ] || bash tools/setup.sh >/dev/null
cmake --preset win32 >/dev/null || exit 1
cmake --build --preset win32 --target i686_bench >/dev/null || exit 1

bin=$root/build/win32/bin
args=("$rounds" "$rows")
[ -z "$dll" ] || args+=("$(winepath_of() { echo "Z:${1//\//\\}"; }; winepath_of "$(realpath "$dll")")")
# shellcheck source=tools/wine-env.sh
source tools/wine-env.sh e2e32
# The prefix is shared by the clones of this machine: one run at a time uses it (and its server).
exec 9>"$WINEPREFIX.lock"
flock 9
if grep -qs enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
  echo "i686_bench: i386 code runs on qemu-i386 here (binfmt_misc)"
fi
(cd "$bin" && "$WINE32" "$bin/i686_bench.exe" "${args[@]}")
status=$?
"$WINESERVER" -w  # the server of this run ends by itself once its programs have
exit $status
