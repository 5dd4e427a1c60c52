#!/usr/bin/env bash
# Runs every test: the native suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the check of the real 32-bit DLL, and the Windows suites under wine64.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/setup.sh
jobs=$(nproc)

for preset in native sanitize win32 win64; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
done

source tools/wine-env.sh
"$WINESERVER" -p  # one persistent server for all the Wine runs of this prefix
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
# Let Wine finish starting its own services before programs start in parallel: the first programs
# of a fresh server, started together, can hang at exit.
"$WINE64" cmd /c exit

status=0

# Fuzzing: about a minute per target (clang, libFuzzer, ASan and UBSan), before the suites so that
# the test runner's summary stays the last word.
echo "== fuzz"
bash tools/fuzz.sh 60 || status=1

# The real 32-bit DLL end to end under 32-bit Wine on qemu-i386 (tools/run-e2e32.sh). It takes about
# half an hour on a fresh machine (i386 packages, a 32-bit Wine prefix, one emulated run), so it
# runs here only when asked for.
if [ "${VALDREM_E2E32:-0}" = 1 ]; then
  echo "== e2e32"
  bash tools/run-e2e32.sh || status=1
else
  echo "== e2e32: SKIPPED: a separate command, bash tools/run-e2e32.sh (or VALDREM_E2E32=1 here)"
fi

for preset in native sanitize win32 win64; do
  echo "== test: $preset"
  ctest --preset "$preset" -j"$jobs" || status=1
done
exit $status
