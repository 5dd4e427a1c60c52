# shellcheck shell=bash
# Sourced by tools/fuzz.sh and tools/fuzz-coverage.sh: the configuration of a fuzz build folder.

# configure_fuzz FOLDER [CMAKE OPTION...]: the fuzz preset (CMakePresets.json) into FOLDER. A
# cache there made from another source folder (CMake refuses to use it) is dropped first; the
# corpus and findings in the folder stay.
configure_fuzz() {
  local folder=$1
  shift
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ -f "$folder/CMakeCache.txt" ] &&
      ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$folder/CMakeCache.txt"; then
    rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
  fi
  (cd "$root" && cmake --preset fuzz -B "$folder" "$@" >/dev/null)
}
