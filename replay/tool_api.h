// The replay's reading, settings checks and runs with C linkage, in libvaldrem_tool.so, for the
// Python package (ctypes) and other programs that cannot link C++. Each group of functions has its
// header: tool_history.h (reading a history, checking settings), tool_run.h (a run's table),
// tool_summary.h (a run's summary figures).
//
// Conventions of every function here: texts are UTF-8, passed with their length in bytes (no NUL
// needed); a message buffer receives a NUL-terminated UTF-8 text cut to its size (nothing is
// written where the size is 0 or less); no C++ exception leaves a function.
#pragma once

#define VALDREM_TOOL_API extern "C" __attribute__((visibility("default")))
