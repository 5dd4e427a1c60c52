// Engine settings from a readable file: one `name = value` per line, named as in the engine's
// header (line0Period, rsi1Threshold, distanceScale, pointSize...).
#pragma once

#include <array>
#include <istream>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "replay_error.h"

namespace Replay {

// Where a named setting goes.
enum class Target {
  kPlain,        // settings row, slot 0
  kReplicated,   // settings row, slots 1 to 9
  kMethodTable,  // settings row, slot m: written `name[m] = value`
  kSymbolInt,    // element of the symbolInts row
  kSymbolReal,   // element of the symbolReals row
};

struct SettingName {
  const char* name;
  Target target;
  int position;  // row of the settings block, or element of the symbol row
};

// Every setting a settings file may name, in the order of the engine's header.
const std::vector<SettingName>& SettingNames();

const char* TargetName(Target target);

struct Settings {
  std::array<int, Engine::Layout::kSettingsSize> block{};
  std::array<int, Engine::Layout::kSymbolRowLength> symbolInts{};
  std::array<double, Engine::Layout::kSymbolRowLength> symbolReals{};
  // The lines as read, `name = value`, for the chart's caption.
  std::vector<std::string> lines;

  int Plain(int row) const { return block[row * Engine::Layout::kSettingsSlots]; }
  int Replicated(int row) const {
    return block[row * Engine::Layout::kSettingsSlots + Engine::Layout::kFirstCopySlot];
  }
};

// Reads a settings file. A replicated setting is written once and lands in all nine slots; a
// method-indexed one is written `methodBars[3] = 24`. `#` starts a comment. distanceScale is 1
// unless set; pointSize must be set. Throws InputError naming `source`, the line and the column of
// an unknown name, a malformed line, a value out of range or a setting given twice.
Settings ReadSettings(std::istream& in, const std::string& source);

}  // namespace Replay
