// Reading the items of the terminal's Open Offline list: an item's first-column text names a
// symbol and a period ("EURUSD,H4", "GBPUSD, Daily"); a request names a symbol and a period in
// minutes. No window code here.
#pragma once

#include <optional>
#include <string>

namespace Offline {

// What the caller asked for: the symbol exactly as given (not trimmed, case kept) and the period in
// minutes.
struct Request {
  std::wstring symbol;
  int minutes = 0;
};

// An item text cut at its first comma, both halves trimmed of spaces, tabs, CR and LF.
struct ItemParts {
  std::wstring symbol;
  std::wstring period;
};

ItemParts SplitItemText(const std::wstring& itemText);

// "Monthly", "Weekly", "Daily" (any case) give 43200, 10080 and 1440; otherwise the first character
// selects the factor (M: 1, H: 60, anything else: 0) and the rest must be an integer n, giving
// factor * n with 32-bit wrap-around. No value when the text is empty or the rest is not an
// integer.
std::optional<int> PeriodTextToMinutes(const std::wstring& periodText);

// True when the item has a period and both its symbol (same length, case ignored) and its minutes
// equal the request's.
bool MatchesRequest(const std::wstring& itemText, const Request& request);

// Whole-text comparison that ignores letter case.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace Offline
