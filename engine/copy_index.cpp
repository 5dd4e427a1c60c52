// The per-thread generator behind the copy index.
//
// Its state is one 32-bit value per thread, which starts at 1 in every thread. Linux keeps it in a
// native thread_local of the initial-exec model. MinGW emulates thread_local with a library call on
// every access, so the Windows build keeps it in a Win32 TLS slot instead, read and written in the
// thread's own TEB (TlsGetValue would also reset the thread's last-error value). A new thread's
// slot holds 0, so the slot holds the state XOR 1.

#include "engine/copy_index.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>
#endif

namespace Engine {

namespace {

#if defined(_WIN32)

// A slot among the 64 that the TEB holds itself, allocated on the first call; none (the emulated
// thread_local then serves) when the process has no such slot left.
constexpr DWORD kTebSlots = 64;
DWORD TebSlot() {
  static const DWORD slot = TlsAlloc();
  return slot;
}
thread_local std::uint32_t fallbackState = 1;

// The thread's own TEB: its self pointer, which NtCurrentTeb reads (gs:0x30 on x64, fs:0x18 on
// x86; read here directly, as the intrinsic behind NtCurrentTeb trips GCC's bounds warning).
TEB* ThreadBlock() {
  void* teb;
#if defined(_WIN64)
  __asm__("movq %%gs:0x30, %0" : "=r"(teb));
#else
  __asm__("movl %%fs:0x18, %0" : "=r"(teb));
#endif
  return static_cast<TEB*>(teb);
}

std::uint32_t LoadState(DWORD slot) {
  if (slot >= kTebSlots) return fallbackState;
  return static_cast<std::uint32_t>(
             reinterpret_cast<std::uintptr_t>(ThreadBlock()->TlsSlots[slot])) ^
         1u;
}
void StoreState(DWORD slot, std::uint32_t state) {
  if (slot >= kTebSlots) {
    fallbackState = state;
    return;
  }
  ThreadBlock()->TlsSlots[slot] = reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(state ^ 1u));
}

#else

// The initial-exec model: the state lies at a fixed offset from the thread pointer, one load away,
// also in libvaldrem_engine.so (the default model of a shared library asks __tls_get_addr for it
// on every call). A library loaded at run time takes such a variable from the few bytes of static
// TLS that the C library keeps for that.
[[gnu::tls_model("initial-exec")]] thread_local std::uint32_t randomState = 1;

#endif

// The linear congruential step of the Windows C runtime's rand.
std::uint32_t Advance(std::uint32_t state) { return state * 214013u + 2531011u; }

}  // namespace

int NextRandom15() {
#if defined(_WIN32)
  const DWORD slot = TebSlot();
  const std::uint32_t state = Advance(LoadState(slot));
  StoreState(slot, state);
#else
  const std::uint32_t state = randomState = Advance(randomState);
#endif
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

int DrawCopyIndex() {
  // r / 32768 is exact in double, so the integer form gives the same floor.
  return 1 + NextRandom15() * 9 / 32768;
}

}  // namespace Engine
