#!/usr/bin/env bash
# Installs what the build or the tests need on a fresh Debian 12 machine. Idempotent and
# non-interactive: safe to run before every build.
#
#   bash tools/setup.sh build   what tools/build.sh needs: CMake, Ninja, g++, MinGW-w64, GoogleTest
#                               and Google Benchmark (the native configuration finds both), Python
#   bash tools/setup.sh         all of that and what the tests need: clang for fuzzing, Wine with
#                               the project's own prefix, numpy, Chromium with playwright-core for
#                               the browser test; and Tulip Indicators' sources for a benchmark
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive
what=${1:-test}
case "$what" in
  build | test) ;;
  *)
    echo "usage: tools/setup.sh [build|test]" >&2
    exit 2
    ;;
esac

packages=(
  cmake ninja-build g++ python3
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
)
if [ "$what" = test ]; then
  packages+=(
    clang libclang-rt-14-dev clang-format file
    wine wine64
    chromium fonts-dejavu-core
    python3-numpy
  )
fi

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm may come from elsewhere than Debian's package (NodeSource's nodejs holds it): asked by name.
[ "$what" = build ] || command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ "$what" = build ] && exit 0

# The project's own Wine prefix (tools/wine-env.sh).
# shellcheck source=tools/wine-env.sh
source "$root/tools/wine-env.sh" win64
valdrem_prepare_prefix setup

# What the build folder takes from the npm registry: playwright-core, which drives Chromium in the
# browser test of the HTML chart, and Tulip Indicators' sources for a benchmark. Both go into the
# build folder, never into the repository.
playwright_version=1.66.0
playwright_dir="$root/build/node"
if [ "$(cat "$playwright_dir/.playwright-core" 2>/dev/null)" != "$playwright_version" ]; then
  echo "setup: installing playwright-core $playwright_version into $playwright_dir"
  mkdir -p "$playwright_dir"
  npm install --prefix "$playwright_dir" --no-audit --no-fund --silent \
    "playwright-core@$playwright_version"
  echo "$playwright_version" >"$playwright_dir/.playwright-core"
fi

# Tulip Indicators' C sources (the npm package tulind ships them in external/), for the benchmark
# that compares the engine with them (bench/). Only into the build folder: never into the
# repository or the DLL. A machine without the registry goes on without the benchmark.
tulip="$root/build/third_party/tulind"
if [ ! -f "$tulip/external/tiamalgamation.c" ]; then
  echo "setup: fetching Tulip Indicators (npm package tulind) into $tulip"
  work=$(mktemp -d)
  if (cd "$work" && npm pack --silent tulind@0.8.20 >/dev/null 2>&1) &&
      tar -xzf "$work"/tulind-0.8.20.tgz -C "$work"; then
    mkdir -p "$tulip"
    rm -rf "$tulip/external"
    cp -r "$work/package/external" "$work/package/LICENSE" "$tulip/"
  else
    echo "setup: Tulip Indicators not fetched; the comparison benchmark will not be built"
  fi
  rm -rf "$work"
fi
