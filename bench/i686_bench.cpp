// The shipped 32-bit DLL against Tulip Indicators compiled for i686, in one 32-bit Windows program:
// tulip_bench's rows (tulip_work.h) with the engine reached through the DLL's exports, as the
// terminal reaches it, and the clock pair that every dllMF call makes on Windows timed on its own
// (GetSystemTime and SystemTimeToFileTime), so that the tick's share of it can be told apart.
//
//   bash bench/run_i686_bench.sh [rounds] [rows] [DLL]
//
// builds it (win32 preset) and runs it under 32-bit Wine. It prints the processor it runs on: under
// qemu-i386 (a machine that cannot start i386 programs itself) the processor is emulated and the
// ratios are the emulator's, not the hardware's.

#include <cpuid.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tulip_work.h"

static_assert(sizeof(void*) == 4, "the i686 benchmark is a 32-bit program");

namespace {

// The processor's brand string (CPUID leaves 0x80000002 to 0x80000004), as the program sees it.
std::string ProcessorBrand() {
  unsigned regs[12] = {};
  if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004) return "unknown";
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    __get_cpuid(0x80000002 + leaf, &regs[4 * leaf], &regs[4 * leaf + 1], &regs[4 * leaf + 2],
                &regs[4 * leaf + 3]);
  }
  char brand[49] = {};
  std::memcpy(brand, regs, 48);
  std::string text(brand);
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "unknown" : text.substr(first);
}

// The clock of every dllMF call on Windows: the system time and its conversion to a FILETIME.
double ClockPair() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  FILETIME fileTime;
  SystemTimeToFileTime(&now, &fileTime);
  return fileTime.dwLowDateTime;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 301;
  const std::string rows = argc > 2 ? argv[2] : "abdgfme";
  const char* const dll = argc > 3 ? argv[3] : "valdrem_r7000.dll";
  HMODULE module = LoadLibraryA(dll);
  if (module == nullptr) {
    std::fprintf(stderr, "i686_bench: cannot load %s (error %lu)\n", dll, GetLastError());
    return 2;
  }
  const auto entry = reinterpret_cast<Engine::DllMFFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "dllMF")));
  const auto sync = reinterpret_cast<Bench::ExpertTick::SyncFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "VrSync")));
  if (entry == nullptr || sync == nullptr) {
    std::fprintf(stderr, "i686_bench: %s lacks dllMF or VrSync\n", dll);
    return 2;
  }
  const std::string brand = ProcessorBrand();
  const bool emulated = brand.find("QEMU") != std::string::npos;
  std::printf("i686: %s and Tulip Indicators compiled for i686, one 32-bit process\n", dll);
  std::printf("processor: %s (%s)\n", brand.c_str(),
              emulated ? "emulated by qemu: the ratios are the emulator's, not the hardware's"
                       : "the i686 code runs on the processor itself");
  std::printf("%d interleaved rounds; ns per call (medians), ratio engine/Tulip\n", rounds);
  Bench::RunRows(rounds, rows, entry, sync);
  if (rows.find('a') != std::string::npos) {
    // Subtracted from row (a)'s ratio: the tick without the clock.
    Bench::TulipLines tulip(Bench::EngineCaller(1000, entry).rates, 300);
    Bench::Compare(
        "clock pair of a call (Windows)", ClockPair, [&tulip] { return tulip.Run(); }, rounds);
  }
  return 0;
}
