// The engine allocates nothing: every allocation function of the program is replaced by one that
// counts while a window is open, and a caller's whole replay runs inside the window.
//
// operator new and delete (every form) are replaced in every build; malloc, calloc, realloc and
// the aligned forms too, except under AddressSanitizer, which owns them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "caller.h"

#if defined(__SANITIZE_ADDRESS__)
#define VALDREM_COUNT_MALLOC 0
#else
#define VALDREM_COUNT_MALLOC 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void Note() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}

}  // namespace

#if VALDREM_COUNT_MALLOC
// glibc's own allocator under its internal names.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  Note();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Note();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  Note();
  return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  Note();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Note();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  Note();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

void* Allocate(std::size_t size) {
  Note();
  // With malloc counted as well, the call below is the same allocation: count it once.
  const bool was = counting.exchange(false);
  void* p = std::malloc(size == 0 ? 1 : size);
  counting.store(was);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  Note();
  const bool was = counting.exchange(false);
  const std::size_t a = static_cast<std::size_t>(alignment);
  void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
  counting.store(was);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace EngineTest {
namespace {

// Counts the allocations made while `work` runs.
template <typename Work>
long CountAllocations(Work work) {
  allocations.store(0);
  counting.store(true);
  work();
  counting.store(false);
  return allocations.load();
}

TEST(Allocations, TheCounterSeesAllocations) {
  EXPECT_EQ(CountAllocations([] { delete new int(1); }), 1);
  EXPECT_EQ(CountAllocations([] { delete[] new double[300]; }), 1);
#if VALDREM_COUNT_MALLOC
  EXPECT_EQ(CountAllocations([] {
              void* volatile p = std::malloc(64);
              std::free(p);
            }),
            1);
#endif
}

TEST(Allocations, NoneInsideDllMFOverAWholeReplay) {
  Blocks b;
  b.rates = MakeHistory(3000, 7);
  ApplyTypicalSettings(b, b.rates[30].close);

  // From the process's first dllMF call on: mode 0 on every tick, then modes 1 to 3, four ticks
  // per bar from bar 30 to bar 3000; then the markers reset (a full recomputation) and the calls
  // that do nothing but the common steps.
  const long count = CountAllocations([&b] {
    ReplayHistory(b, 30, 4, nullptr);
    b.engineState.fill(0);
    RunTick(b, static_cast<int>(b.rates.size()), nullptr);
    b.Run(4);
    b.Run(Mode::kUpdate, false);
  });
  EXPECT_EQ(count, 0);
  // The replay did its work: both lines and both RSI lines hold values.
  EXPECT_GT(b.lineBuffers[1], 0.0);
  EXPECT_GT(b.lineBuffers[Layout::kLineLength + 1], 0.0);
  EXPECT_GT(b.rsiBuffers[1], 0.0);
  EXPECT_GT(b.rsiBuffers[Layout::kLineLength + 1], 0.0);
}

}  // namespace
}  // namespace EngineTest
