/*
 * Turns an input stream into numbered text lines and builds messages that name the source, line
 * and column. Next reads with getline and inspects the first line for byte-order marks. A UTF-8
 * mark is stripped. A UTF-16 mark makes DecodeUtf16 read the rest of the stream, convert it with
 * Utf16ToUtf8 and switch m_in to an in-memory stream of the UTF-8 text, after which numbering
 * restarts at the first decoded line. Fail and FailLine throw InputError with the current line
 * number, and SeparatorHint adds a hint about tabs or semicolons to messages.
 */
#include "line_reader.h"

#include <cstdint>
#include <iterator>
#include <utility>

namespace Replay {

namespace {

const char kUtf8Mark[] = "\xEF\xBB\xBF";
const char kUtf16LittleMark[] = "\xFF\xFE";
const char kUtf16BigMark[] = "\xFE\xFF";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Uses one to four bytes depending on the code point's range. For example, U+00E9 gives 0xC0 | 3 =
// 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string& utf8) {
  if (bytes.size() % 2 != 0) return false;
  const auto unit = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<std::uint32_t>(bigEndian ? first << 8 | second : second << 8 | first);
  };
  constexpr std::uint32_t kReplacement = 0xFFFD;
  utf8.clear();
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const std::uint32_t u = unit(i);
    // A high surrogate joins the next unit only when one follows and it is a low surrogate. D83D
    // followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone high or low
    // surrogate becomes U+FFFD.
    if (u >= 0xD800 && u < 0xDC00 && i + 2 < bytes.size()) {
      const std::uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), utf8);
        i += 2;
        continue;
      }
    }
    AppendUtf8(u >= 0xD800 && u < 0xE000 ? kReplacement : u, utf8);
  }
  return true;
}

std::string SeparatorHint(const std::string& text) {
  if (text.find('\t') != std::string::npos) {
    return " (the line holds tabs: the columns must be separated by commas)";
  }
  if (text.find(';') != std::string::npos) {
    return " (the line holds semicolons: the columns must be separated by commas, with a point "
           "as the decimal mark)";
  }
  return "";
}

LineReader::LineReader(std::istream& in, std::string source)
    : m_in(&in), m_source(std::move(source)) {}

bool LineReader::Next() {
  if (!std::getline(*m_in, m_text)) return false;
  ++m_number;
  if (m_number == 1) {
    if (StartsWith(m_text, kUtf16LittleMark) || StartsWith(m_text, kUtf16BigMark)) {
      DecodeUtf16(StartsWith(m_text, kUtf16BigMark));
      m_number = 0;
      return Next();
    }
    if (StartsWith(m_text, kUtf8Mark)) m_text.erase(0, 3);
  }
  // The CR is removed only after the mark handling, so a CR inside UTF-16 bytes never reaches this
  // point before decoding.
  if (!m_text.empty() && m_text.back() == '\r') m_text.pop_back();
  if (m_text.find('\0') != std::string::npos) {
    FailLine(
        "the line holds NUL bytes: the file looks like UTF-16 text without a byte-order mark; "
        "save it as UTF-8 or ANSI text");
  }
  return true;
}

void LineReader::DecodeUtf16(bool bigEndian) {
  // The first line was read up to a '\n' byte, which belongs to a two-byte unit: put it back, and
  // the rest of the input after it, and decode everything after the byte-order mark.
  std::string bytes = m_text.substr(2);
  // For little-endian "FF FE 41 00 0A 00", getline returns "FF FE 41 00". Adding back '\n' and the
  // remaining "00" rebuilds "41 00 0A 00". At end of input, getline consumed no '\n', so none is
  // added.
  if (!m_in->eof()) bytes += '\n';
  bytes.append(std::istreambuf_iterator<char>(*m_in), std::istreambuf_iterator<char>());
  std::string text;
  if (!Utf16ToUtf8(bytes, bigEndian, text)) {
    throw InputError(m_source +
                     ": the file starts with a UTF-16 byte-order mark but ends in the "
                     "middle of a character: save it as UTF-8 or ANSI text");
  }
  // The decoded stream is a member, so m_in stays valid for as long as the reader lives.
  m_decoded.str(text);
  m_in = &m_decoded;
}

std::string LineReader::Message(std::size_t column, const std::string& what) const {
  return m_source + ":" + std::to_string(m_number) + ": column " + std::to_string(column) + ": " +
         what;
}

void LineReader::Fail(std::size_t column, const std::string& what) const {
  throw InputError(Message(column, what));
}

void LineReader::FailLine(const std::string& what) const {
  throw InputError(m_source + ":" + std::to_string(m_number) + ": " + what);
}

}  // namespace Replay
