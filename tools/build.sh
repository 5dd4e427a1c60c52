#!/usr/bin/env bash
# Builds the release into dist/: the stripped 32-bit valdrem_r7000.dll, the MQL4 include, expert
# advisors and indicators, valdrem_replay.exe with its sample history and settings and the install
# text, laid out as the terminal's data folder, and one zip of them named with the version
# (VERSION), its entries dated with the commit. The build folder keeps the
# unstripped DLL for debugging (build/win32/bin). Then builds libvaldrem_engine.so and
# libvaldrem_tool.so for Linux (the Python package loads both) and runs the replay tool on the sample history: its summary and charts show what the sample
# settings do.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/setup.sh build
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$(nproc)"
rm -rf dist
cp -r build/win32/bundle dist
echo "built: dist/ ($(cat VERSION)):"
(cd dist && find . -type f | sed 's|^\./|  |' | sort)

# For Linux: the engine as a shared library (Python, backtests), the replay's library for the
# Python package, and the replay tool, which runs on the sample history shipped in the repository.
cmake --preset native >/dev/null
cmake --build --preset native -j"$(nproc)" --target valdrem_engine valdrem_tool valdrem_replay
echo "built: build/native/engine/libvaldrem_engine.so, build/native/replay/libvaldrem_tool.so"
mkdir -p build/replay
build/native/replay/valdrem_replay \
  --history replay/samples/eurusd_h1.csv --settings replay/samples/eurusd_h1.settings \
  --out build/replay/eurusd_h1.csv --chart build/replay/eurusd_h1.svg \
  --html build/replay/eurusd_h1.html --title "EURUSD H1 (sample)"
