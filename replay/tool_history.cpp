/*
 * Entry points with C linkage that read a history, read and check settings text, and list the
 * setting names. Each function first checks its pointer and length arguments and answers -2 for a
 * bad call. It then runs the reading code inside try/catch, so any exception becomes -1 with its
 * message. Text and BadText turn pointer and length pairs into strings, and WritePlaces copies
 * each setting's slots into the caller's arrays.
 */
#include "tool_history.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "history.h"
#include "settings.h"
#include "tool_message.h"

namespace {

// A length of 0 or less gives an empty string, so a null pointer with no length is never read.
std::string Text(const char* text, std::int64_t length) {
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// Null is accepted only together with a length of 0.
bool BadText(const char* text, std::int64_t length) {
  return length < 0 || (text == nullptr && length > 0);
}

// Every setting's place in the blocks, from `settings`.
void WritePlaces(const Replay::Settings& settings, std::int32_t* block, std::int32_t* symbolInts,
                 double* symbolReals) {
  namespace Layout = Engine::Layout;
  // A setting's row in the block starts at position * kSettingsSlots; its target picks which slots
  // of that row, or which symbol array entry, hold it. Only those places are written, and the rest
  // of the caller's arrays are left as they were.
  for (const Replay::SettingName& s : Replay::SettingNames()) {
    const int row = s.position * Layout::kSettingsSlots;
    switch (s.target) {
      case Replay::Target::kPlain:
        if (block) block[row + Layout::kPlainSlot] = settings.block[row + Layout::kPlainSlot];
        break;
      case Replay::Target::kReplicated:
        // The null check sits in the loop condition, so a null block skips the copy.
        for (int slot = Layout::kFirstCopySlot; block && slot <= Layout::kLastCopySlot; ++slot) {
          block[row + slot] = settings.block[row + slot];
        }
        break;
      case Replay::Target::kMethodTable:
        for (int slot = 0; block && slot < Layout::kMethodTableSlots; ++slot) {
          block[row + slot] = settings.block[row + slot];
        }
        break;
      case Replay::Target::kSymbolInt:
        // Symbol settings use their position directly as the index into the symbol arrays.
        if (symbolInts) symbolInts[s.position] = settings.symbolInts[s.position];
        break;
      case Replay::Target::kSymbolReal:
        if (symbolReals) symbolReals[s.position] = settings.symbolReals[s.position];
        break;
    }
  }
}

}  // namespace

VALDREM_TOOL_API int32_t vr_tool_read_history(const char* bytes, int64_t length, const char* source,
                                              int32_t sourceLength, RateInfo* bars,
                                              int32_t capacity, char* message,
                                              int32_t messageSize) {
  // A null source with sourceLength 0 passes, and it gives an empty name in messages.
  if (BadText(bytes, length) || BadText(source, sourceLength) || capacity < 0 ||
      (bars == nullptr && capacity > 0)) {
    Replay::SetToolMessage("vr_tool_read_history: a bad call", message, messageSize);
    return -2;
  }
  try {
    const std::vector<RateInfo> read =
        Replay::ReadHistoryBytes(Text(bytes, length), Text(source, sourceLength));
    // Checked before the cast, so the count answered always fits int32_t.
    if (read.size() > static_cast<std::size_t>(INT32_MAX)) {
      throw Replay::InputError(Text(source, sourceLength) + ": more bars than a chart can hold");
    }
    const auto count = static_cast<std::int32_t>(read.size());
    // When the bars do not fit, nothing is copied, but the count is still answered so the caller
    // can call again with that capacity.
    if (count <= capacity) std::copy(read.begin(), read.end(), bars);
    // Clears the buffer on success so no earlier text is left in it.
    Replay::SetToolMessage("", message, messageSize);
    return count;
  } catch (const std::exception& e) {
    Replay::SetToolMessage(e.what(), message, messageSize);
    return -1;
  } catch (...) {
    Replay::SetToolMessage("vr_tool_read_history: failed", message, messageSize);
    return -1;
  }
}

VALDREM_TOOL_API int32_t vr_tool_read_settings(const char* text, int64_t length, const char* source,
                                               int32_t sourceLength, const RateInfo* bars,
                                               int32_t count, int32_t* block, int32_t* symbolInts,
                                               double* symbolReals, char* message,
                                               int32_t messageSize) {
  if (BadText(text, length) || BadText(source, sourceLength) || count < 0 ||
      (bars == nullptr && count > 0)) {
    Replay::SetToolMessage("vr_tool_read_settings: a bad call", message, messageSize);
    return -2;
  }
  try {
    const std::string name = Text(source, sourceLength);
    std::istringstream in(Text(text, length));
    const Replay::Settings settings = Replay::ReadSettings(in, name);
    // With count 0, CheckSettings gets no history and skips the checks that need one.
    const std::vector<RateInfo> history(bars, bars + count);
    const std::vector<Replay::Warning> warnings =
        Replay::CheckSettings(settings, count > 0 ? &history : nullptr);
    std::string lines;
    for (const Replay::Warning& w : warnings) lines += Replay::FormatWarning(name, w) + '\n';
    // Runs only after reading and checking have succeeded, so the caller's arrays are untouched
    // whenever -1 is answered.
    WritePlaces(settings, block, symbolInts, symbolReals);
    Replay::SetToolMessage(lines, message, messageSize);
    return static_cast<std::int32_t>(warnings.size());
  } catch (const std::exception& e) {
    Replay::SetToolMessage(e.what(), message, messageSize);
    return -1;
  } catch (...) {
    Replay::SetToolMessage("vr_tool_read_settings: failed", message, messageSize);
    return -1;
  }
}

VALDREM_TOOL_API int32_t vr_tool_setting_names(char* names, int32_t size) {
  std::string list;
  for (const Replay::SettingName& s : Replay::SettingNames()) list += std::string(s.name) + '\n';
  Replay::SetToolMessage(list, names, size);
  // Answers the whole length even when the list was cut. For example, a 300-byte list in a
  // 100-byte buffer gets 99 bytes and a NUL, and the call answers 300.
  return static_cast<std::int32_t>(list.size());
}
