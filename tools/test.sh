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
# outside the clone, tools/wine-env.sh): minutes on a fresh machine, so it is made ready in the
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

source tools/wine-env.sh win64
valdrem_start_wineserver  # one persistent server for all the Wine runs of this prefix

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
  # What the background setup did (installed, prepared); tools/run-e2e32.sh runs the setup again
  # (quick once done) and skips the run where the machine cannot run 32-bit Windows programs.
  wait "$i386_pid" || true
  grep -v -e '^setup-i386: ready' -e '^i386: unavailable' "$i386_log" | sed 's/^/  /' || true
  bash tools/run-e2e32.sh || status=1
fi

for preset in native sanitize win32 win64; do
  echo "== test: $preset"
  ctest --preset "$preset" -j"$jobs" || status=1
done
exit $status
