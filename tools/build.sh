#!/usr/bin/env bash
# Builds the product, the 32-bit valdrem_r7000.dll, into dist/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$(nproc)"
mkdir -p dist
cp build/win32/bin/valdrem_r7000.dll dist/
echo "built: dist/valdrem_r7000.dll"
