// Reading a history and checking settings as valdrem_replay does, with C linkage: the Python
// package reads and checks through these, so that its answers and messages are the tool's.
#pragma once

#include <cstdint>

#include "engine/rate_info.h"
#include "tool_api.h"

// Reads a history from a file's bytes (`length` of them; `source` names the file in messages) as
// valdrem_replay reads --history: either text form, a header, UTF-8 or UTF-16, the terminal's .hst
// files. Answers the number of bars and writes them, oldest first, to `bars` when there is room
// for them all (`capacity`); a number above `capacity` writes nothing: call again with room for
// that many. Answers -1 for a history the tool rejects, with its message; -2 for a bad call (a
// null pointer with a length, a negative length or capacity).
VALDREM_TOOL_API int32_t vr_tool_read_history(const char* bytes, int64_t length, const char* source,
                                              int32_t sourceLength, RateInfo* bars,
                                              int32_t capacity, char* message, int32_t messageSize);

// Reads settings text in the tool's `name = value` format (`source` names it in messages, as the
// tool names the file) and checks them as valdrem_replay checks --settings: against the `count`
// bars of `bars` where count > 0 (the checks that need a history: periods it never reaches, a
// pointSize that does not fit its prices). Answers the number of warnings, with their text in
// `message`, one per line, as the tool prints them ("source:line: column c: warning: ...; the run
// goes on"); -1 for settings the tool rejects, with its message; -2 for a bad call. Without an
// error, writes every setting's place in `block` (the settings block, Layout::kSettingsSize ints),
// `symbolInts` and `symbolReals` (Layout::kSymbolRowLength each) where they are not null: the
// values read, 0 for a setting not given (distanceScale: 1); nothing else in them.
VALDREM_TOOL_API int32_t vr_tool_read_settings(const char* text, int64_t length, const char* source,
                                               int32_t sourceLength, const RateInfo* bars,
                                               int32_t count, int32_t* block, int32_t* symbolInts,
                                               double* symbolReals, char* message,
                                               int32_t messageSize);

// The name of every setting a settings file may give, one per line, in the order of
// --list-settings (a method-indexed one without its brackets). Answers the length of the whole
// list in bytes; the message receives as much as fits.
VALDREM_TOOL_API int32_t vr_tool_setting_names(char* names, int32_t size);
