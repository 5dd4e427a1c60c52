#!/usr/bin/env bash
# Runs every test: the native suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the check of the real 32-bit DLL, the Windows suites under wine64, and
# the real 32-bit DLL end to end under 32-bit Wine (where the machine can run it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/setup.sh
jobs=$(nproc)

# The 32-bit end-to-end run needs i386 packages, qemu-i386 and a prepared Wine prefix (cached
# outside the clone, tools/wine32-env.sh): minutes on a fresh machine, so it is made ready in the
# background while the presets build, and joined before the run. VALDREM_E2E32=0 leaves it out.
e2e32=${VALDREM_E2E32:-1}
i386_log="$root/build/setup-i386.log"
if [ "$e2e32" != 0 ]; then
  mkdir -p "$root/build"
  bash tools/setup-i386.sh >"$i386_log" 2>&1 &
  i386_pid=$!
fi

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

# The real 32-bit DLL end to end under 32-bit Wine on qemu-i386 (tools/run-e2e32.sh).
if [ "$e2e32" = 0 ]; then
  echo "== e2e32: SKIPPED: turned off with VALDREM_E2E32=0"
else
  echo "== e2e32"
  i386_status=0
  wait "$i386_pid" || i386_status=$?
  if [ $i386_status -eq 3 ]; then
    echo "e2e32: SKIPPED: this machine cannot run 32-bit Windows programs:" \
      "$(tail -n 1 "$i386_log" | sed 's/^i386: unavailable: //')"
  elif [ $i386_status -ne 0 ]; then
    cat "$i386_log"
    echo "e2e32: FAILED: preparing 32-bit Wine failed (status $i386_status, log $i386_log)"
    status=1
  else
    grep -v '^setup-i386: ready' "$i386_log" | sed 's/^/  /' || true
    bash tools/run-e2e32.sh || status=1
  fi
fi

for preset in native sanitize win32 win64; do
  echo "== test: $preset"
  ctest --preset "$preset" -j"$jobs" || status=1
done
exit $status
