#!/usr/bin/env bash
# The real 32-bit DLL, end to end: the 32-bit program tests/e2e32 (win32 preset) loads
# valdrem_r7000.dll from beside it, calls every export through stdcall pointers with the stack
# pointer checked, and runs the fixed engine scenario and one offline-open request, under 32-bit
# Wine (on qemu-i386 where the kernel cannot start i386 programs itself). The same scenario run by
# the native engine (e2e_native, native preset) must give a byte-for-byte identical dump. Where the
# processor runs the 32-bit code itself, the bit-identity sequences run through the DLL too
# (digests32); VALDREM_E2E32_DIGESTS=1 runs them under qemu-i386 as well.
# tools/test.sh runs it; it also runs on its own.
#
# usage: tools/run-e2e32.sh [WIN32_BUILD_DIR [NATIVE_BUILD_DIR]]   (default: build/win32, build/native)
# Exit status 0 when the run passed or was skipped (it then says SKIPPED and why), 1 when it failed.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
win32_dir=$(realpath -m "${1:-build/win32}")
native_dir=$(realpath -m "${2:-build/native}")
start=$(date +%s)

elapsed() { echo "$(($(date +%s) - start)) s"; }
fail() {
  echo "e2e32: FAILED: $* (after $(elapsed))"
  exit 1
}

# Packages, qemu-i386 and the prepared prefix: quick once done (tools/test.sh has run it in the
# background while the presets built). Where the machine cannot run 32-bit Windows programs the
# run is skipped: this is the one place that decides it.
setup_log=$(bash tools/setup-i386.sh 2>&1)
setup_status=$?
if [ $setup_status -eq 3 ]; then
  echo "e2e32: SKIPPED: this machine cannot run 32-bit Windows programs: ${setup_log##*unavailable: }"
  exit 0
elif [ $setup_status -ne 0 ]; then
  echo "$setup_log"
  fail "tools/setup-i386.sh exited with status $setup_status"
fi
echo "$setup_log" | grep -v '^setup-i386: ready' | sed 's/^/  /'

build() {  # preset, folder, target
  [ -f "$2/build.ninja" ] || cmake --preset "$1" -B "$2" >/dev/null || fail "cannot configure $2"
  cmake --build "$2" --target "$3" >/dev/null || fail "cannot build $3 in $2"
}
build win32 "$win32_dir" e2e32
build win32 "$win32_dir" digests32
build native "$native_dir" e2e_native

work="$win32_dir/e2e32-run"
rm -rf "$work"
mkdir -p "$work"
"$native_dir/tests/e2e32/e2e_native" "$work/native.dump" || fail "the native scenario failed"

# shellcheck source=tools/wine-env.sh
source tools/wine-env.sh e2e32
# The prefix is shared by the clones of this machine: one run at a time uses it (and its server).
exec 9>"$WINEPREFIX.lock"
flock 9
valdrem_start_wineserver  # the same server for Wine's own start-up programs and the run
echo "e2e32: running $win32_dir/bin/e2e32.exe under $("$WINE32" --version) (32-bit, WoW64 prefix" \
  "$WINEPREFIX; $(grep -qs enabled /proc/sys/fs/binfmt_misc/qemu-i386 &&
    echo 'qemu-i386 via binfmt_misc' || echo 'native i386'))"
run_start=$(date +%s)
(cd "$work" && timeout 1200 "$WINE32" "$win32_dir/bin/e2e32.exe" e2e32.dump)
run_status=$?
echo "e2e32: the 32-bit program ran for $(($(date +%s) - run_start)) s"
[ $run_status -eq 0 ] || fail "e2e32.exe exited with status $run_status"

[ -s "$work/e2e32.dump" ] || fail "e2e32.exe wrote no dump"
if ! cmp -s "$work/native.dump" "$work/e2e32.dump"; then
  echo "e2e32: first differences (native <, 32-bit DLL >):"
  diff "$work/native.dump" "$work/e2e32.dump" | head -20 | cut -c1-240
  fail "the 32-bit DLL's outputs differ from the native engine's ($work)"
fi
echo "e2e32: every result and output block of the 32-bit DLL equals the native engine's," \
  "bit for bit ($(wc -l <"$work/native.dump") dump lines)"

# The bit-identity sequences through the DLL, against the digests recorded from the engine. Not on
# qemu-i386: it gives SSE additions of two NaNs x87's rule instead of the processor's, so the
# sequences where two NaNs meet differ there for every build (docs/performance.md).
if grep -qs enabled /proc/sys/fs/binfmt_misc/qemu-i386 && [ "${VALDREM_E2E32_DIGESTS:-0}" != 1 ]; then
  echo "e2e32: the DLL's bit-identity digests: SKIPPED: i386 code runs on qemu-i386 here, whose" \
    "NaN rule for SSE additions differs from the processor's"
else
  (cd "$win32_dir/bin" && timeout 1200 "$WINE32" "$win32_dir/bin/digests32.exe") ||
    fail "the 32-bit DLL's bit-identity digests differ from the recorded ones"
fi
echo "e2e32: PASSED; total $(elapsed)"
