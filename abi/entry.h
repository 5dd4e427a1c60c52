// The calling convention and the entry-point attributes of every function that a foreign caller
// reaches: the DLL's exports, DllMain, the thread routine and the window-enumeration callbacks.
#pragma once

#if defined(_WIN32)
#define VALDREM_STDCALL __stdcall
#define VALDREM_API
#else
#define VALDREM_STDCALL
#define VALDREM_API __attribute__((visibility("default")))
#endif

// Entry points reached by foreign callers realign the stack: code built by other compilers keeps
// only the 4-byte alignment of the 32-bit Windows ABI.
#if defined(__i386__)
#define VALDREM_ENTRY __attribute__((force_align_arg_pointer))
#else
#define VALDREM_ENTRY
#endif
