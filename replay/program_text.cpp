#include "program_text.h"

#include <iostream>
#include <streambuf>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace Replay {

#ifdef _WIN32

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size) - 1);
  return out;
}

// The length of the longest start of `text` that ends with a whole UTF-8 sequence.
std::size_t WholeSequences(const std::string& text) {
  std::size_t end = text.size();
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > back) end = text.size() - back;
    break;
  }
  return end;
}

// Writes UTF-8 text to a console as UTF-16, line by line (and on every flush).
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : m_console(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    m_text.push_back(traits_type::to_char_type(c));
    if (c == '\n') Write();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    m_text.append(s, static_cast<std::size_t>(n));
    if (m_text.find('\n') != std::string::npos) Write();
    return n;
  }
  int sync() override {
    Write();
    return 0;
  }

 private:
  void Write() {
    const std::size_t whole = WholeSequences(m_text);
    if (whole == 0) return;
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, m_text.data(), static_cast<int>(whole), nullptr, 0);
    if (units > 0) {
      std::wstring wide(static_cast<std::size_t>(units), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, m_text.data(), static_cast<int>(whole), wide.data(), units);
      DWORD written = 0;
      WriteConsoleW(m_console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
    m_text.erase(0, whole);
  }

  HANDLE m_console;
  std::string m_text;
};

// A console buffer for the standard handle `which` when it is a console; null otherwise.
std::streambuf* ConsoleOf(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  // Never deleted: std::cout and std::cerr are flushed at exit, after every static is gone.
  return new ConsoleBuffer(handle);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

void UseUtf8Console() {
  std::cout.flush();
  std::cerr.flush();
  if (std::streambuf* out = ConsoleOf(STD_OUTPUT_HANDLE)) std::cout.rdbuf(out);
  if (std::streambuf* err = ConsoleOf(STD_ERROR_HANDLE)) std::cerr.rdbuf(err);
}

#else

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8Console() {}

#endif

std::filesystem::path FilePath(const std::string& utf8) { return std::filesystem::u8path(utf8); }

}  // namespace Replay
