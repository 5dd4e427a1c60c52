// Settings files for the replay's tests: a base text with some of its lines changed.
#pragma once

#include <sstream>
#include <string>

namespace ReplayTest {

// `text` with each `name = value` line of `changes` in place of the line that sets the same name
// (removed from where it stood), or added when `text` has none.
inline std::string WithChanges(std::string text, const std::string& changes) {
  std::istringstream lines(changes);
  for (std::string line; std::getline(lines, line);) {
    // Searched after a line break, the first line of `text` included.
    text.insert(0, "\n");
    const std::size_t at = text.find("\n" + line.substr(0, line.find(" =")) + " =");
    if (at != std::string::npos) text.erase(at + 1, text.find('\n', at + 1) - at);
    text.erase(0, 1);
    text += line + "\n";
  }
  return text;
}

}  // namespace ReplayTest
