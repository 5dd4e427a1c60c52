// Stand-in for the shell string function the list-item matching uses (see windows.h here).
#pragma once

#include "windows.h"

// Case-insensitive comparison of two NUL-terminated texts, as the shell's StrCmpIW: 0 when equal.
int StrCmpIW(LPCWSTR a, LPCWSTR b);
