#!/usr/bin/env bash
# Runs a 64-bit Windows program of the project under the project's own Wine prefix.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh" win64
exec "$WINE64" "$@"
