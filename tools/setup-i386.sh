#!/usr/bin/env bash
# Makes 32-bit Windows programs runnable on this x86_64 machine, for the end-to-end run of the real
# 32-bit DLL: Debian's i386 Wine (wine32:i386), qemu-i386 registered with binfmt_misc for i386 ELF
# programs when the kernel cannot run them itself, and the Wine prefix of `tools/wine-env.sh e2e32`,
# prepared once per machine and Wine version in its cache folder. Idempotent and non-interactive;
# tools/test.sh runs it in the background while the presets build.
#
# Exit status: 0 ready; 3 the machine does not allow it (the reason is printed on the last line,
# "i386: unavailable: ..."); anything else is a failure of the setup itself.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive
WINE32=/usr/lib/wine/wine

unavailable() {
  echo "i386: unavailable: $*"
  exit 3
}
fail() {
  echo "setup-i386: FAILED: $*"
  exit 1
}

# Root (or password-less sudo) only for what is still missing.
sudo_cmd=""
need_root() {
  [ "$(id -u)" -eq 0 ] && return
  sudo -n true 2>/dev/null || unavailable "$1 needs root (or password-less sudo)"
  sudo_cmd="sudo -n"
}
apt_get() { $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 "$@"; }

# 1. Packages: the i386 architecture, 32-bit Wine and the user-mode emulator.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_root "adding the i386 architecture"
  echo "setup-i386: adding the i386 architecture"
  $sudo_cmd dpkg --add-architecture i386 || unavailable "dpkg --add-architecture i386 failed"
  apt_get update -qq || unavailable "apt-get update failed"
fi
missing=()
for p in qemu-user wine32:i386; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  need_root "installing ${missing[*]}"
  echo "setup-i386: installing ${missing[*]}"
  if ! apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
      unavailable "cannot install ${missing[*]}"
  fi
fi
[ -x "$WINE32" ] || unavailable "$WINE32 is missing after installing wine32:i386"

# 2. Can this kernel start i386 programs? Some kernels (IA32 emulation off, or a sandbox that
# refuses it) cannot; binfmt_misc then hands every i386 ELF program to qemu-i386.
runs_i386() { "$WINE32" --version >/dev/null 2>&1; }
if ! runs_i386; then
  need_root "registering qemu-i386 with binfmt_misc"
  binfmt=/proc/sys/fs/binfmt_misc
  if [ ! -e "$binfmt/register" ]; then
    $sudo_cmd mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
      unavailable "the kernel cannot run i386 programs and binfmt_misc cannot be mounted"
  fi
  qemu=$(command -v qemu-i386 || true)
  [ -n "$qemu" ] || unavailable "qemu-i386 is missing after installing qemu-user"
  if [ -e "$binfmt/qemu-i386" ] && ! grep -qx enabled "$binfmt/qemu-i386"; then
    echo 1 | $sudo_cmd tee "$binfmt/qemu-i386" >/dev/null
  fi
  if [ ! -e "$binfmt/qemu-i386" ]; then
    echo "setup-i386: registering $qemu for i386 ELF programs (binfmt_misc)"
    # ELF, 32-bit, little-endian, executable or shared object, machine 3 (i386). F: the kernel
    # opens the interpreter now, so it is found from any mount namespace and working folder.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf ':qemu-i386:M::%s:%s:%s:F\n' "$magic" "$mask" "$qemu" |
      $sudo_cmd tee "$binfmt/register" >/dev/null ||
      unavailable "binfmt_misc refused the qemu-i386 registration"
  fi
  runs_i386 || unavailable "i386 programs still do not start after registering qemu-i386"
fi

# 3. The prefix (tools/wine-env.sh e2e32), prepared once per machine and Wine version.
# shellcheck source=tools/wine-env.sh
source "$root/tools/wine-env.sh" e2e32
valdrem_prepare_prefix setup-i386 || fail "the Wine prefix $WINEPREFIX is not ready"
echo "setup-i386: ready ($WINE32, prefix $WINEPREFIX)"
