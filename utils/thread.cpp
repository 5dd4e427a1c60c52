#include "utils/thread.h"

#include <process.h>

#include <cstdint>

#include "abi/entry.h"
#include "utils/error.h"

namespace Utils {

namespace {

// Writes the debugger line for what Run threw: the error's user text, or the unknown-exception
// line for anything that is not a CUtilsError (null). Building the line needs memory; a report
// that fails is lost, but it must not keep the routine from dropping its references.
void ReportThreadError(const CUtilsError* error) noexcept {
  try {
    if (error != nullptr) {
      WriteDebugLine(L"---- THREAD ERROR, CUE: " + error->GetUserText());
    } else {
      WriteDebugLine(L"---- THREAD ERROR: Unknown exception.");
    }
  } catch (...) {
  }
}

}  // namespace

Thread::Thread() : m_started(false), m_exitCode(0) {
  // The self reference is taken once every member exists: had it been taken first, a failing
  // lock creation would drop it again and destroy the half-built object.
  m_self.Reset(this);
}

Thread::~Thread() {
  // Still set only when the constructor of a derived class failed: the object is being taken
  // apart already, and releasing the reference would destroy it a second time.
  m_self.Detach();
  m_started = false;
  m_exitCode = 0;
  m_handle.Close();
}

void Thread::Start(Shared::Ptr<Thread>& out) {
  // Keeps the object alive for the whole call, also when the new thread finishes first, and is
  // the reference handed out at the end (the self reference may be gone by then).
  Shared::Ptr<Thread> reference(this);
  CLock lock(m_lock);
  if (m_started) {
    throw CUtilsError(E_FAIL, L"CThread was already started! May not run the object twice.");
  }
  m_started = true;
  m_handle.Close();
  unsigned threadId = 0;
  const std::uintptr_t result =
      _beginthreadex(nullptr, 0, &Thread::ThreadRoutine, this, 0, &threadId);
  if (result != 0 && result != static_cast<std::uintptr_t>(-1)) {
    m_handle.SetHandle(reinterpret_cast<HANDLE>(result));
  }
  if (m_handle.Get() == nullptr) {
    throw CUtilsError(HResultFromLastError(), L"Error in call to CreateThread() at CThread");
  }
  out = reference;
}

int Thread::Run() { return 0; }

void Thread::ResetSelfReference() { m_self.Reset(); }

int Thread::ExitCode() const { return m_exitCode; }

HANDLE Thread::Handle() const { return m_handle.Get(); }

// Other compilers' threads keep only a 4-byte aligned stack on 32-bit Windows.
VALDREM_ENTRY unsigned __stdcall Thread::ThreadRoutine(void* object) {
  unsigned exitCode = static_cast<unsigned>(-1);
  try {
    exitCode = RoutineBody(object);
  } catch (...) {
    // Nothing may leave a thread routine: the process would end.
  }
  _endthreadex(exitCode);
  return exitCode;
}

unsigned Thread::RoutineBody(void* object) {
  if (object == nullptr) {
    // Built for its trace in the debugger output; thrown, it would end the process.
    const CUtilsError error(E_FAIL, L"CThread thread routine got a NULL-pointer");
    return static_cast<unsigned>(-1);
  }
  Thread* const thread = static_cast<Thread*>(object);
  Shared::Ptr<Thread> local(thread);
  int exitCode = 0;
  try {
    exitCode = thread->Run();
  } catch (const CUtilsError& error) {
    exitCode = -1;
    ReportThreadError(&error);
  } catch (...) {
    exitCode = -1;
    ReportThreadError(nullptr);
  }
  thread->m_exitCode = exitCode;
  // Either reset may destroy the object: nothing of it is touched afterwards.
  thread->m_self.Reset();
  local.Reset();
  return static_cast<unsigned>(exitCode);
}

}  // namespace Utils
