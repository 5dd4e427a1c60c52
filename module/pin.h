// Module start-up: the library pins itself in memory when it is first mapped into a process.
#pragma once

#include <windows.h>

namespace Module {

// Loads the file of the module `instance` once more and keeps that load reference until the
// process ends, so that the host's FreeLibrary calls never unmap the module. A failed name lookup
// or load is shown in a warning box (and written to the debugger output); nothing is thrown and
// nothing is retried.
void PinModule(HINSTANCE instance);

}  // namespace Module
