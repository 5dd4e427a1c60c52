// MQL4's types, as the translated programs (mql4cpp) use them: the simple types, string, arrays
// of one and two dimensions (dynamic or static, with the timeseries flag), MqlRates, and the
// language's runtime errors. Pages cited are of the MQL4 reference, docs.mql4.com.
//
// Our reading of the reference, not the terminal: strings are narrow texts (UTF-8) where MQL4's
// are UTF-16; a runtime error (array out of range, zero divide) throws Mql4::CriticalError, which
// the terminal model turns into the program's stop, as the terminal does (runtime/errors).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace Mql4 {

// A critical runtime error of a program (runtime/errors): the program stops.
class CriticalError : public std::runtime_error {
 public:
  explicit CriticalError(const std::string& text) : std::runtime_error(text) {}
};

// "array out of range in 'file' (line)", the terminal's own words.
[[noreturn]] void OutOfRange(const char* file, int line);
[[noreturn]] void ZeroDivide();

// MQL4's string (basis/types/stringconst): a text, or NULL.
class String {
 public:
  String() = default;
  String(std::nullptr_t) {}  // NULL
  String(const char* text) : m_text(text) {}
  String(std::string text) : m_text(std::move(text)) {}

  const std::string& Text() const { return m_text; }
  int Length() const { return static_cast<int>(m_text.size()); }

  String& operator+=(const String& other) {
    m_text += other.m_text;
    return *this;
  }
  friend String operator+(const String& a, const String& b) { return String(a.m_text + b.m_text); }
  friend bool operator==(const String& a, const String& b) { return a.m_text == b.m_text; }
  friend bool operator!=(const String& a, const String& b) { return a.m_text != b.m_text; }
  friend bool operator<(const String& a, const String& b) { return a.m_text < b.m_text; }
  friend bool operator>(const String& a, const String& b) { return a.m_text > b.m_text; }

 private:
  std::string m_text;
};

// The index of an array element, with the MQL4 line that asks for it (the translator's #line
// directives make __builtin_LINE the program's own line) for the out-of-range message.
struct Index {
  Index(int v, int l = __builtin_LINE(), const char* f = __builtin_FILE())
      : value(v), line(l), file(f) {}
  int value;
  int line;
  const char* file;
};

// The array flags the terminal keeps beside the elements.
enum class ArrayKind { kDynamic, kStatic, kBuffer };

// An MQL4 array of T: one dimension (Cols == 0) or two (Cols elements per row). Dynamic arrays
// (name[]) grow with ArrayResize, static ones (name[N]) keep their size; an indicator buffer's
// size is the terminal's. With the timeseries flag (ArraySetAsSeries) index 0 is the last
// element in memory (series/bufferdirection). Every access is checked.
template <typename T, int Cols = 0>
class Array {
 public:
  static constexpr int kRow = Cols == 0 ? 1 : Cols;

  Array() = default;
  static Array Fixed(int rows) {
    Array a;
    a.m_kind = ArrayKind::kStatic;
    a.m_data.assign(static_cast<std::size_t>(std::max(rows, 0)) * kRow, T{});
    return a;
  }

  // One dimension: the element; two: the row, whose [] gives the element.
  decltype(auto) operator[](Index i) {
    if constexpr (Cols == 0) {
      return m_data[Physical(i)];
    } else {
      return Row<T>{&m_data[static_cast<std::size_t>(Rows(i)) * kRow]};
    }
  }
  decltype(auto) operator[](Index i) const {
    if constexpr (Cols == 0) {
      return static_cast<const T&>(m_data[Physical(i)]);
    } else {
      return Row<const T>{&m_data[static_cast<std::size_t>(Rows(i)) * kRow]};
    }
  }

  template <typename E>
  struct Row {
    E* row;
    E& operator[](Index j) const {
      if (j.value < 0 || j.value >= Cols) OutOfRange(j.file, j.line);
      return row[j.value];
    }
  };

  int Size() const { return static_cast<int>(m_data.size()); }          // every element
  int Range() const { return static_cast<int>(m_data.size()) / kRow; }  // first dimension
  T* Data() { return m_data.data(); }
  const T* Data() const { return m_data.data(); }
  ArrayKind Kind() const { return m_kind; }
  bool Series() const { return m_series; }

  // ArrayResize (array/arrayresize): the count of all elements, or -1 for a static array or an
  // indicator buffer. Memory is taken for new_size + reserve when it must grow.
  int Resize(int newSize, int reserve) {
    if (m_kind != ArrayKind::kDynamic || newSize < 0) return -1;
    const std::size_t n = static_cast<std::size_t>(newSize) * kRow;
    if (n > m_data.capacity()) {
      m_data.reserve(n + static_cast<std::size_t>(std::max(reserve, 0)) * kRow);
    }
    m_data.resize(n, T{});
    return static_cast<int>(n);
  }
  // ArraySetAsSeries (array/arraysetasseries): not for static or multi-dimensional arrays. The
  // flag is the array object's, also of one passed as const (the OnCalculate arrays).
  bool SetSeries(bool flag) const {
    if (Cols != 0 || m_kind == ArrayKind::kStatic) return false;
    m_series = flag;
    return true;
  }
  void Fill(const T& value) { std::fill(m_data.begin(), m_data.end(), value); }

  // The terminal's side: indicator buffers and the OnCalculate arrays.
  void MakeBuffer() { m_kind = ArrayKind::kBuffer; }
  std::vector<T>& Storage() { return m_data; }
  const std::vector<T>& Storage() const { return m_data; }

 private:
  std::size_t Physical(const Index& i) const {
    const int n = static_cast<int>(m_data.size());
    if (i.value < 0 || i.value >= n) OutOfRange(i.file, i.line);
    return static_cast<std::size_t>(m_series ? n - 1 - i.value : i.value);
  }
  int Rows(const Index& i) const {
    if (i.value < 0 || i.value >= Range()) OutOfRange(i.file, i.line);
    return i.value;
  }

  std::vector<T> m_data;
  ArrayKind m_kind = ArrayKind::kDynamic;
  mutable bool m_series = false;
};

namespace Language {

using uchar = unsigned char;
using ushort = unsigned short;
using uint = unsigned int;
using Long = std::int64_t;  // MQL4's long: 8 bytes
using ulong = std::uint64_t;
using datetime = std::int64_t;  // seconds since 1970 (basis/types/integer/datetime)
using color = std::uint32_t;    // 0x00BBGGRR (basis/types/integer/color)
using string = Mql4::String;
using Mql4::Array;

}  // namespace Language

#pragma pack(push, 1)
// MQL4's bar record (constants/structures/mqlrates); members back to back.
struct MqlRates {
  Language::datetime time;
  double open;
  double high;
  double low;
  double close;
  Language::Long tick_volume;
  int spread;
  Language::Long real_volume;
};
#pragma pack(pop)
static_assert(sizeof(MqlRates) == 60, "MQL4 packs MqlRates into 60 bytes");

// Division and remainder: a zero divisor stops the program ("zero divide", runtime/errors).
template <typename A, typename B>
auto Divide(A a, B b) {
  if (b == 0) ZeroDivide();
  return a / b;
}
template <typename A, typename B>
auto Modulo(A a, B b) {
  if (b == 0) ZeroDivide();
  return a % b;
}
template <typename A, typename B>
A& DivideAssign(A& a, B b) {
  if (b == 0) ZeroDivide();
  return a /= b;
}
template <typename A, typename B>
A& ModuloAssign(A& a, B b) {
  if (b == 0) ZeroDivide();
  return a %= b;
}

// (string)value: the text Print shows for the value.
String ToString(const String& value);
String ToString(bool value);
String ToString(double value);
String ToString(float value);
template <typename I, typename = std::enable_if_t<std::is_integral_v<I>>>
String ToString(I value) {
  return String(std::to_string(value));
}

}  // namespace Mql4
