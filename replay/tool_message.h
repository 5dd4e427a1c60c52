// The message buffer of libvaldrem_tool.so's functions (tool_api.h): a NUL-terminated text cut to
// the buffer's size, nothing written where the size is 0 or less.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace Replay {

inline void SetToolMessage(const std::string& text, char* message, std::int32_t messageSize) {
  if (message == nullptr || messageSize <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(messageSize) - 1);
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

}  // namespace Replay
