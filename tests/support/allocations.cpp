#include "allocations.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace TestSupport {

namespace {

// A fixed table, so that watching allocates nothing.
struct Slot {
  enum : int { kFree, kArmed, kMade };
  std::atomic<int> state{kFree};
  DWORD thread = 0;
  std::size_t size = 0;
  std::atomic<void*> address{nullptr};
  std::atomic<int> deletes{0};
};
constexpr int kSlots = 64;
Slot slots[kSlots];
std::atomic<int> watching{0};

thread_local std::size_t failOnThisThreadFrom = SIZE_MAX;
std::atomic<std::size_t> failOnEveryThreadFrom{SIZE_MAX};

void* Allocate(std::size_t size) {
  if (size >= failOnThisThreadFrom || size >= failOnEveryThreadFrom.load()) {
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (watching.load() > 0) {
    const DWORD thread = GetCurrentThreadId();
    for (Slot& slot : slots) {
      // Only the thread that armed a slot can fill it: no other thread writes it meanwhile.
      if (slot.state.load() == Slot::kArmed && slot.thread == thread && slot.size == size) {
        slot.address.store(p);
        slot.state.store(Slot::kMade);
        break;
      }
    }
  }
  return p;
}

void Deallocate(void* p) {
  if (p == nullptr) return;
  if (watching.load() > 0) {
    for (Slot& slot : slots) {
      if (slot.state.load() == Slot::kMade && slot.address.load() == p) {
        ++slot.deletes;
        return;  // given back when the watch ends
      }
    }
  }
  std::free(p);
}

}  // namespace

void FailAllocationsOnThisThread(std::size_t minimumSize) { failOnThisThreadFrom = minimumSize; }

void FailAllocationsOnEveryThread(std::size_t minimumSize) {
  failOnEveryThreadFrom.store(minimumSize);
}

AllocationWatch::AllocationWatch(std::size_t size) : m_slot(-1) {
  for (int i = 0; i < kSlots; ++i) {
    int expected = Slot::kFree;
    // Claimed first, armed once its fields are written.
    if (slots[i].state.compare_exchange_strong(expected, -1)) {
      slots[i].thread = GetCurrentThreadId();
      slots[i].size = size;
      slots[i].address.store(nullptr);
      slots[i].deletes.store(0);
      slots[i].state.store(Slot::kArmed);
      m_slot = i;
      ++watching;
      return;
    }
  }
  throw "no free allocation watch";
}

AllocationWatch::~AllocationWatch() {
  Slot& slot = slots[m_slot];
  void* const address = slot.address.load();
  const bool given = slot.state.load() == Slot::kMade && slot.deletes.load() > 0;
  slot.state.store(Slot::kFree);
  --watching;
  if (given) std::free(address);
}

bool AllocationWatch::Made() const { return slots[m_slot].state.load() == Slot::kMade; }

int AllocationWatch::Deletes() const { return slots[m_slot].deletes.load(); }

}  // namespace TestSupport

void* operator new(std::size_t size) { return TestSupport::Allocate(size); }
void* operator new[](std::size_t size) { return TestSupport::Allocate(size); }
void operator delete(void* p) noexcept { TestSupport::Deallocate(p); }
void operator delete[](void* p) noexcept { TestSupport::Deallocate(p); }
void operator delete(void* p, std::size_t) noexcept { TestSupport::Deallocate(p); }
void operator delete[](void* p, std::size_t) noexcept { TestSupport::Deallocate(p); }
