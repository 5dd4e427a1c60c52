// Allocation hooks for the test programs that link test_allocations: they replace the global
// operator new and delete (malloc and free underneath) so that a test can make allocations fail
// on purpose and watch one object's memory.
#pragma once

#include <cstddef>

namespace TestSupport {

// From now on every allocation of at least `minimumSize` bytes made on the calling thread fails
// with std::bad_alloc, until the next call (SIZE_MAX: none fails) or the end of the thread.
void FailAllocationsOnThisThread(std::size_t minimumSize);
// The same on every thread, for threads that the test does not run itself.
void FailAllocationsOnEveryThread(std::size_t minimumSize);

// Watches the next allocation of exactly `size` bytes made on the thread that builds the watch:
// its address, and every delete of it, on any thread. The block goes back to the heap only when
// the watch ends, so a second delete of it is counted instead of corrupting the heap (and a
// destructor that runs twice does so on memory that is still there).
class AllocationWatch {
 public:
  explicit AllocationWatch(std::size_t size);
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // Whether the watched allocation has been made.
  bool Made() const;
  // How often it has been deleted.
  int Deletes() const;

 private:
  int m_slot;
};

}  // namespace TestSupport
