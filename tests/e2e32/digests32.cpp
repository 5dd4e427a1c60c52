// The bit-identity sequences (tests/engine/support/bit_identity_sequences.h) run through the real
// 32-bit DLL: every sequence's digest must be the one recorded from the engine, so that the shipped
// build cannot compute other bits than the native and the 64-bit builds. tools/run-e2e32.sh runs
// it where the processor runs the 32-bit code itself; under qemu-i386 it is left out, since qemu
// gives SSE additions of two NaNs x87's rule (the NaN of larger significand) instead of the
// processor's (the first operand's), and 220 of the sequences meet such additions.
//
//   digests32.exe   (from the folder of valdrem_r7000.dll) exit status 0 when every digest is as
//                   recorded, 1 when one differs, 2 when the DLL cannot be used.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "bit_identity_digests.h"
#include "bit_identity_sequences.h"

static_assert(sizeof(void*) == 4, "the digest run is a 32-bit program");

int main() {
  HMODULE module = LoadLibraryW(L"valdrem_r7000.dll");
  if (module == nullptr) {
    std::printf("digests32: LoadLibrary failed, error %lu\n", GetLastError());
    return 2;
  }
  const auto entry = reinterpret_cast<Engine::DllMFFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "dllMF")));
  if (entry == nullptr) {
    std::printf("digests32: the DLL has no dllMF\n");
    return 2;
  }
  using EngineTest::kRecordedDigests;
  constexpr int kSequences = sizeof(kRecordedDigests) / sizeof(kRecordedDigests[0]);
  int differing = 0;
  for (int i = 0; i < kSequences; ++i) {
    // A fresh thread: the DLL's copy indices start from the generator's first value.
    std::uint64_t digest = 0;
    std::thread([&digest, entry, i] { digest = EngineTest::RunSequence(i, entry); }).join();
    if (digest == kRecordedDigests[i]) continue;
    if (++differing <= 20) {
      std::printf("digests32: sequence %d: digest %016llx, recorded %016llx\n", i,
                  static_cast<unsigned long long>(digest),
                  static_cast<unsigned long long>(kRecordedDigests[i]));
    }
  }
  std::printf("digests32: %d of %d sequences as recorded\n", kSequences - differing, kSequences);
  return differing == 0 ? 0 : 1;
}
