# shellcheck shell=bash
# Sourced by every script that runs Windows programs: Wine's programs, the settings of every run,
# and the prefix the programs run in.
#
#   source tools/wine-env.sh win64    the project's own 64-bit prefix, build/wineprefix
#                                     (VALDREM_WINEPREFIX names another): the win64 suites
#   source tools/wine-env.sh e2e32    the prefix of the 32-bit end-to-end run (tools/run-e2e32.sh)
#
# The argument is required: without one, `source` would hand the calling script's own arguments on.
#
# The e2e32 prefix is a 64-bit one too, as 64-bit Windows runs a 32-bit program (and the terminal)
# under WoW64: Wine's own services and helpers in it are 64-bit programs that run natively, so only
# the test program itself runs as i386 code (on qemu-i386 where the kernel cannot run it).
# Preparing it takes minutes, so it lives outside the clone, in a cache folder keyed by the Wine
# version, shared by the clones of the machine:
#   ${VALDREM_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/valdrem}/wineprefix-wow64-<Wine version>
# VALDREM_WINEPREFIX32 names another prefix instead.
#
# Functions: valdrem_prepare_prefix (once per prefix) and valdrem_start_wineserver (one persistent
# server for a script's runs, ended when the script exits).
_valdrem_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VALDREM_WINE_KIND=${1:-}
case "$VALDREM_WINE_KIND" in
  win64)
    export WINEPREFIX="${VALDREM_WINEPREFIX:-$_valdrem_root/build/wineprefix}"
    ;;
  e2e32)
    _valdrem_wine_version=$(dpkg-query -W -f='${Version}' wine32:i386 2>/dev/null ||
      dpkg-query -W -f='${Version}' wine 2>/dev/null || echo unknown)
    VALDREM_CACHE_DIR=${VALDREM_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/valdrem}
    export VALDREM_CACHE_DIR
    export WINEPREFIX="${VALDREM_WINEPREFIX32:-$VALDREM_CACHE_DIR/wineprefix-wow64-$_valdrem_wine_version}"
    ;;
  *)
    echo "wine-env.sh: no prefix '$VALDREM_WINE_KIND' (win64 or e2e32)" >&2
    return 2
    ;;
esac
unset WINEARCH
export WINEDEBUG=-all
# winedbg off: a program (or a helper of Wine) that crashes ends at once instead of waiting in the
# debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
WINE32=/usr/lib/wine/wine
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINE32 WINE64 WINESERVER VALDREM_WINE_KIND

# Prepares $WINEPREFIX once, with the null graphics driver so that windows work without X. Under a
# lock, so that two clones or scripts never prepare it at the same time; a preparation that did not
# finish leaves no ready mark and is done again from scratch. Messages start with `$1: `; the
# status is 0 when the prefix is ready.
valdrem_prepare_prefix() {
  local who=$1
  [ -f "$WINEPREFIX/.valdrem-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")" || {
    echo "$who: cannot create $(dirname "$WINEPREFIX")"
    return 1
  }
  (
    flock 9
    [ -f "$WINEPREFIX/.valdrem-ready" ] && exit 0
    echo "$who: preparing the Wine prefix $WINEPREFIX"
    start=$(date +%s)
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$WINE64" wineboot -i >/dev/null 2>&1 || true
    if ! "$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1; then
      echo "$who: Wine does not start in $WINEPREFIX"
      exit 1
    fi
    "$WINESERVER" -w
    if [ "$VALDREM_WINE_KIND" = e2e32 ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
      echo "$who: the prefix $WINEPREFIX has no 32-bit system folder (syswow64)"
      exit 1
    fi
    touch "$WINEPREFIX/.valdrem-ready"
    echo "$who: prefix prepared in $(($(date +%s) - start)) s"
  ) 9>"$WINEPREFIX.lock"
}

# One persistent server for every Wine run of the calling script in $WINEPREFIX, ended when the
# script exits. Wine's own services finish starting before it returns: the first programs of a
# fresh server, started together, can hang at exit.
valdrem_start_wineserver() {
  "$WINESERVER" -p
  trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
  "$WINE64" cmd /c exit
}
