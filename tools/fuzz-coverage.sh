#!/usr/bin/env bash
# Source-based coverage (llvm-cov) of the committed fuzz corpora: builds the fuzz targets with
# coverage instrumentation into build/fuzz-cov, runs each over its corpus in fuzz/corpus/ once, and
# prints the coverage table of docs/reliability.md (Markdown), one row per part of the code.
#
#   bash tools/fuzz-coverage.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VALDREM_FUZZ_COVERAGE_BUILD:-$root/build/fuzz-cov}
# shellcheck source=tools/fuzz-env.sh
source "$root/tools/fuzz-env.sh"
llvm=${VALDREM_LLVM_SUFFIX:--14}

configure_fuzz "$build" -DVALDREM_FUZZ_COVERAGE=ON
cmake --build "$build" -j4 >/dev/null

# target, corpus, then the code measured on it: "label=path..." (paths relative to the root).
rows=(
  "engine_fuzz engine engine/=engine"
  "sync_fuzz sync sync/=sync"
  "strings_fuzz strings utils/strings.cpp=utils/strings.cpp offline/matching.cpp=offline/matching.cpp"
)

echo "| code | target | inputs | lines | branches | functions |"
echo "|---|---|---:|---:|---:|---:|"
for row in "${rows[@]}"; do
  read -r target corpus parts <<<"$row"
  profile="$build/$target"
  inputs=$(find "$root/fuzz/corpus/$corpus" -type f | wc -l)
  (cd "$build" && LLVM_PROFILE_FILE="$profile.profraw" "./$target" -runs=0 \
    "$root/fuzz/corpus/$corpus" >/dev/null 2>&1)
  "llvm-profdata$llvm" merge -o "$profile.profdata" "$profile.profraw"
  for part in $parts; do
    label=${part%%=*}
    path=${part#*=}
    "llvm-cov$llvm" export -summary-only "$build/$target" -instr-profile="$profile.profdata" \
      "$root/$path" | python3 -c '
import json, sys
label, target, inputs = sys.argv[1:4]
totals = json.load(sys.stdin)["data"][0]["totals"]
def cell(kind, show_count):
    t = totals[kind]
    text = "%.1f %%" % t["percent"] if t["count"] else "-"
    return text + (" (%d of %d)" % (t["covered"], t["count"]) if show_count else "")
print("| `%s` | `%s` | %s | %s | %s | %s |" % (label, target, inputs, cell("lines", True),
      cell("branches", True), cell("functions", False)))
' "$label" "$target" "$inputs"
  done
done
