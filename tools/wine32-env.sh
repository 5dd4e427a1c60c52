# Sourced by the scripts that run the 32-bit end-to-end program: the 32-bit Wine loader, and the
# Wine prefix it runs in. The prefix is a 64-bit one, as 64-bit Windows runs a 32-bit program (and
# the terminal) under WoW64: Wine's own services and helpers in it are 64-bit programs that run
# natively, so only the test program itself runs as i386 code (on qemu-i386 where the kernel cannot
# run it). Preparing it takes minutes, so it lives outside the clone, in a cache folder keyed by
# the Wine version, shared by the clones of the machine:
#   ${VALDREM_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/valdrem}/wineprefix-wow64-<Wine version>
# VALDREM_WINEPREFIX32 names another prefix instead.
_valdrem_wine_version=$(dpkg-query -W -f='${Version}' wine32:i386 2>/dev/null ||
  dpkg-query -W -f='${Version}' wine 2>/dev/null || echo unknown)
VALDREM_CACHE_DIR=${VALDREM_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/valdrem}
export WINEPREFIX="${VALDREM_WINEPREFIX32:-$VALDREM_CACHE_DIR/wineprefix-wow64-$_valdrem_wine_version}"
unset WINEARCH
export WINEDEBUG=-all
# winedbg off: a helper of Wine that crashes would start the debugger, and wait in it.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
WINE32=/usr/lib/wine/wine
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINE32 WINE64 WINESERVER VALDREM_CACHE_DIR
