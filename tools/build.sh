#!/usr/bin/env bash
# Builds the product, the 32-bit valdrem_r7000.dll, into dist/, then runs the replay tool on the
# sample history: its summary and the path of its chart show what the sample settings do.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$(nproc)"
mkdir -p dist
cp build/win32/bin/valdrem_r7000.dll dist/
echo "built: dist/valdrem_r7000.dll"

# The replay tool, built for this machine, on the sample history shipped in the repository.
cmake --preset native >/dev/null
cmake --build --preset native -j"$(nproc)" --target valdrem_replay
mkdir -p build/replay
build/native/tools/replay/valdrem_replay \
  --history tools/replay/samples/eurusd_h1.csv --settings tools/replay/samples/eurusd_h1.settings \
  --out build/replay/eurusd_h1.csv --chart build/replay/eurusd_h1.svg --title "EURUSD H1 (sample)"
