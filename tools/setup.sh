#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine, and prepares the
# project's own Wine prefix. Idempotent and non-interactive: safe to run before every build.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format python3 file
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64
  chromium fonts-dejavu-core
  python3-numpy
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The project's own Wine prefix, with the null graphics driver so that windows work without X.
# shellcheck source=tools/wine-env.sh
source "$root/tools/wine-env.sh"
if [ ! -f "$WINEPREFIX/.valdrem-ready" ]; then
  echo "setup: preparing the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$WINE64" wineboot -i >/dev/null 2>&1 || true
  "$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  "$WINESERVER" -w
  touch "$WINEPREFIX/.valdrem-ready"
fi

# npm, for what the build folder takes from the npm registry: playwright-core, which drives
# Chromium in the browser test of the HTML chart, and Tulip Indicators' sources for a benchmark.
# Both go into the build folder, never into the repository.
playwright_version=1.66.0
playwright_dir="$root/build/node"
if ! command -v npm >/dev/null; then
  echo "setup: installing nodejs npm"
  sudo_cmd=$([ "$(id -u)" -eq 0 ] || echo sudo)
  # The package lists are fetched above only when another package was missing: fetched here when
  # the install cannot find the packages without them.
  $sudo_cmd apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null || {
    $sudo_cmd apt-get update -qq &&
      $sudo_cmd apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
  }
fi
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
