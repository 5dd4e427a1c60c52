// The helper program that owns a terminal-like window in another process.
#pragma once

namespace OfflineTests {

inline constexpr wchar_t kForeignClass[] = L"MetaQuotes MetaTrader in another process";
inline constexpr wchar_t kForeignProgram[] = L"offline_foreign_window.exe";

}  // namespace OfflineTests
