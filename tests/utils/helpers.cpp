#include "helpers.h"

#include <process.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace UtilsTests {

namespace {

struct Job {
  const std::function<void(int)>* body;
  int index;
  HANDLE start;
  std::atomic<int>* arrived;
  int count;
};

unsigned __stdcall JobRoutine(void* argument) {
  const Job& job = *static_cast<const Job*>(argument);
  WaitForSingleObject(job.start, INFINITE);
  // Spin until every thread is awake, so that the bodies start as closely together as possible.
  ++*job.arrived;
  while (job.arrived->load() < job.count) YieldProcessor();
  (*job.body)(job.index);
  return 0;
}

}  // namespace

void RunThreads(int count, const std::function<void(int)>& body) {
  std::vector<Job> jobs(static_cast<std::size_t>(count));
  std::vector<HANDLE> threads;
  HANDLE startHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> arrived{0};
  for (int i = 0; i < count; ++i) {
    jobs[static_cast<std::size_t>(i)] = Job{&body, i, startHandle, &arrived, count};
    const std::uintptr_t h =
        _beginthreadex(nullptr, 0, &JobRoutine, &jobs[static_cast<std::size_t>(i)], 0, nullptr);
    if (h != 0) threads.push_back(reinterpret_cast<HANDLE>(h));
  }
  arrived += count - static_cast<int>(threads.size());  // nobody waits for a missing thread
  SetEvent(startHandle);
  for (HANDLE h : threads) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
  CloseHandle(startHandle);
  if (static_cast<int>(threads.size()) != count) throw "a test thread could not be created";
}

bool WaitThread(HANDLE thread, DWORD milliseconds) {
  return WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
}

DWORD ThreadExitCode(HANDLE thread) {
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  return code;
}

}  // namespace UtilsTests
