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

# playwright-core drives Chromium in the browser test of the HTML chart. It goes into the build
# folder (never committed) with the npm that comes with Node.js.
playwright_version=1.66.0
playwright_dir="$root/build/node"
if ! command -v npm >/dev/null; then
  echo "setup: installing nodejs npm"
  $([ "$(id -u)" -eq 0 ] || echo sudo) apt-get install -y -qq --no-install-recommends nodejs npm \
    >/dev/null
fi
if [ "$(cat "$playwright_dir/.playwright-core" 2>/dev/null)" != "$playwright_version" ]; then
  echo "setup: installing playwright-core $playwright_version into $playwright_dir"
  mkdir -p "$playwright_dir"
  npm install --prefix "$playwright_dir" --no-audit --no-fund --silent \
    "playwright-core@$playwright_version"
  echo "$playwright_version" >"$playwright_dir/.playwright-core"
fi
