// A thread object that can be started once and keeps itself alive until its thread has finished
// with it.
#pragma once

#include <windows.h>

#include "utils/handle.h"
#include "utils/lock.h"
#include "utils/shared.h"

namespace Utils {

// From construction the object holds a reference to itself (its self reference). Start runs Run on
// a new thread; when Run has returned (or thrown: the routine writes the failure to the debugger
// output and the exit code becomes -1), the thread drops the self reference. Code that calls Run
// directly instead of starting the thread calls ResetSelfReference afterwards.
class Thread : public virtual Shared::Base {
 public:
  Thread();

  // Starts the thread and hands out one more reference to the object. Raises CUtilsError when the
  // object was started before (also after a failed Start) or the thread cannot be created.
  void Start(Shared::Ptr<Thread>& out);
  // The work of the thread; its result is the thread's exit code. The base returns 0.
  virtual int Run();
  // Drops the self reference; this may destroy the object.
  void ResetSelfReference();
  // Run's result once the thread has finished, -1 if Run threw, 0 before.
  int ExitCode() const;
  // The thread's handle, null before Start; closed when the object is destroyed.
  HANDLE Handle() const;

  // The routine that Start runs on the new thread with the object as argument. It never lets an
  // exception escape. Public so that tests can run it with an argument of their own.
  static unsigned __stdcall ThreadRoutine(void* object);

 protected:
  ~Thread() override;

 private:
  static unsigned RoutineBody(void* object);

  Shared::Ptr<Thread> m_self;
  CCriticalSection m_lock;
  bool m_started;
  int m_exitCode;
  CThreadHandle m_handle;
};

}  // namespace Utils
