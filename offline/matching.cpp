#include "offline/matching.h"

#include <shlwapi.h>
#include <windows.h>

#include <cstdint>

#include "utils/strings.h"

namespace Offline {

namespace {

// The 32-bit product with wrap-around, as the host's int multiply gives it (no overflow).
int WrapMul(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

ItemParts SplitItemText(const std::wstring& itemText) {
  ItemParts parts;
  const std::size_t comma = itemText.find(L',');
  if (comma == std::wstring::npos) {
    parts.symbol = itemText;
  } else {
    parts.symbol = itemText.substr(0, comma);
    parts.period = itemText.substr(comma + 1);
  }
  Utils::TrimLeft(parts.symbol);
  Utils::TrimRight(parts.symbol);
  Utils::TrimLeft(parts.period);
  Utils::TrimRight(parts.period);
  return parts;
}

std::optional<int> PeriodTextToMinutes(const std::wstring& periodText) {
  if (periodText.empty()) return std::nullopt;
  if (EqualsNoCase(periodText, L"Monthly")) return 43200;
  if (EqualsNoCase(periodText, L"Weekly")) return 10080;
  if (EqualsNoCase(periodText, L"Daily")) return 1440;

  const std::wstring letter = periodText.substr(0, 1);
  int factor = 0;
  if (EqualsNoCase(letter, L"M")) {
    factor = 1;
  } else if (EqualsNoCase(letter, L"H")) {
    factor = 60;
  }
  const std::wstring rest = periodText.substr(1);
  if (!Utils::IsIntegerNumber(rest)) return std::nullopt;
  return WrapMul(factor, Utils::ToInteger(rest));
}

bool MatchesRequest(const std::wstring& itemText, const Request& request) {
  const ItemParts parts = SplitItemText(itemText);
  const std::optional<int> minutes = PeriodTextToMinutes(parts.period);
  if (!minutes) return false;
  const bool symbolMatches =
      parts.symbol.size() == request.symbol.size() && EqualsNoCase(parts.symbol, request.symbol);
  return symbolMatches && *minutes == request.minutes;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  return StrCmpIW(a.c_str(), b.c_str()) == 0;
}

}  // namespace Offline
