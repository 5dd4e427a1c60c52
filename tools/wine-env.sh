# Sourced by the scripts that run Windows programs: the project's own 64-bit Wine prefix.
_valdrem_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${VALDREM_WINEPREFIX:-$_valdrem_root/build/wineprefix}"
export WINEDEBUG=-all
# winedbg off: a test program that crashes ends at once instead of waiting in the debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINE64 WINESERVER
