# Sourced by the scripts that run 32-bit Windows programs: the project's own 32-bit Wine prefix.
# The Wine server is the machine's native 64-bit one (it serves 32-bit clients as well); only the
# program itself and its Wine libraries run as i386 code.
_valdrem_root32=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${VALDREM_WINEPREFIX32:-$_valdrem_root32/build/wineprefix32}"
export WINEARCH=win32
export WINEDEBUG=-all
# winedbg off: a helper of Wine that crashes under emulation would start the debugger, under
# emulation too, for minutes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
WINE32=/usr/lib/wine/wine
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINE32 WINESERVER
