// Text files line by line, as the replay's readers take them, with messages that name the place.
#pragma once

#include <cstddef>
#include <istream>
#include <sstream>
#include <string>

#include "replay_error.h"

namespace Replay {

// Reads `in` one line at a time. A UTF-8 byte-order mark is skipped; a file that starts with a
// UTF-16 byte-order mark (Notepad's "Unicode", either byte order) is decoded to UTF-8 first; line
// ends may be LF or CR LF. A line that holds NUL bytes (UTF-16 without a byte-order mark) is an
// error. Messages read "source:line: column c: what".
class LineReader {
 public:
  LineReader(std::istream& in, std::string source);

  // Moves to the next line; false at the end of the input.
  bool Next();
  // The current line without its line end, and its number (1 for the first line).
  const std::string& Text() const { return m_text; }
  int Number() const { return m_number; }
  const std::string& Source() const { return m_source; }

  // "source:line: column c: what", c counted from 1.
  std::string Message(std::size_t column, const std::string& what) const;
  [[noreturn]] void Fail(std::size_t column, const std::string& what) const;
  // "source:line: what", for a line as a whole.
  [[noreturn]] void FailLine(const std::string& what) const;

 private:
  void DecodeUtf16(bool bigEndian);

  std::istream* m_in;
  std::istringstream m_decoded;  // the whole input as UTF-8, when it was UTF-16
  std::string m_source;
  std::string m_text;
  int m_number = 0;
};

// The UTF-8 form of UTF-16 code units stored as bytes (two per unit). An unpaired surrogate
// becomes U+FFFD; false when the byte count is odd.
bool Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string& utf8);

// " (the line holds tabs: ...)" or " (... semicolons ...)" when `text` holds either, for messages
// about a line whose fields are not where they are expected; "" otherwise.
std::string SeparatorHint(const std::string& text);

}  // namespace Replay
