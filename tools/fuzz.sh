#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them for a while. A finding fails the run; its input is kept in the build folder's
# findings/ and the fuzzer's log is shown.
#
#   bash tools/fuzz.sh [seconds per target]     (default 60)
#
# VALDREM_FUZZ_BUILD names the build folder (default build/fuzz). The corpus grows in the build
# folder, seeded from fuzz/corpus/<target>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build=${VALDREM_FUZZ_BUILD:-$root/build/fuzz}
# shellcheck source=tools/fuzz-env.sh
source "$root/tools/fuzz-env.sh"

configure_fuzz "$build"
cmake --build "$build" -j"$(nproc)"

status=0
for target in engine_fuzz sync_fuzz strings_fuzz; do
  name=${target%_fuzz}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/findings"
  log="$build/$target.log"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  echo "== fuzz: $target for ${seconds}s"
  if "$build/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
      "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    grep -E '#[0-9]+[[:space:]]+DONE' "$log" || true
  else
    status=1
    echo "fuzz: $target found a fault (inputs in $build/findings):"
    tail -n 60 "$log"
  fi
done
exit $status
