"""libvaldrem_tool.so through ctypes: the replay's own reading, settings checks and runs, so that
the package answers what valdrem_replay answers (replay/tool_api.h)."""

import ctypes
import os

LIBRARY_NAME = "libvaldrem_tool.so"
# Where the native preset's build leaves the library, from this package's folder.
_BUILT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "build",
                      "native", "replay", LIBRARY_NAME)

_DEFAULT = None


def load_tool(path=None):
    """Loads libvaldrem_tool.so: `path`, else $VALDREM_TOOL_LIBRARY, else the one the native build
    leaves in build/native/replay/, else the system's search path."""
    for candidate in (path, os.environ.get("VALDREM_TOOL_LIBRARY"), _BUILT):
        if candidate and os.path.exists(candidate):
            return ctypes.CDLL(os.path.abspath(candidate))
    if path:
        raise FileNotFoundError("no tool library at %s" % path)
    try:
        return ctypes.CDLL(LIBRARY_NAME)
    except OSError:
        raise FileNotFoundError(
            "%s not found: build it with `bash tools/build.sh` (or `cmake --preset native && "
            "cmake --build --preset native --target valdrem_tool`), or name it in "
            "$VALDREM_TOOL_LIBRARY" % LIBRARY_NAME) from None


def default_tool():
    """The library load_tool() finds, loaded once."""
    global _DEFAULT
    if _DEFAULT is None:
        _DEFAULT = load_tool()
    return _DEFAULT
