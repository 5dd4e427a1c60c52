// The real 32-bit DLL, run as the terminal runs it: loaded by name from beside this program, its
// three exports found by their undecorated names and called through stdcall pointers of their
// exact argument lists, with the stack pointer checked around every call. Runs the fixed engine
// scenario (its dump is compared with the native build's by tools/run-e2e32.sh) and one
// offline-open request against the stand-in terminal.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scenario.h"
#if VALDREM_E2E_STANDIN
#include "standin.h"
#endif

static_assert(sizeof(void*) == 4, "the end-to-end program is a 32-bit program");

// Pushes `count` 4-byte arguments (args[0] last, so that it ends up first) and calls `function`.
// `*drift` receives the stack pointer after the call minus the stack pointer before the arguments
// were pushed: 0 when the callee removed exactly its arguments, as stdcall requires. The stack
// pointer is restored either way. The callee's result is left where it put it (EAX, or ST0 for a
// double), which is why one routine serves both declarations.
extern "C" double CallStdcallDouble(const void* function, const std::uint32_t* args, int count,
                                    std::int32_t* drift);
extern "C" std::uint32_t CallStdcallInt(const void* function, const std::uint32_t* args, int count,
                                        std::int32_t* drift);
asm(R"(
    .text
    .globl _CallStdcallDouble
    .globl _CallStdcallInt
_CallStdcallDouble:
_CallStdcallInt:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %ebx
1:  testl %ecx, %ecx
    jz 2f
    pushl -4(%esi,%ecx,4)
    decl %ecx
    jmp 1b
2:  call *8(%ebp)
    movl %esp, %ecx
    subl %ebx, %ecx
    movl 20(%ebp), %esi
    movl %ecx, (%esi)
    movl %ebx, %esp
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

std::uint32_t Arg(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
std::uint32_t Arg(int value) { return static_cast<std::uint32_t>(value); }

class DllEngine : public E2E::Engine {
 public:
  explicit DllEngine(const void* function) : function_(function) {}

  bool Run(E2E::Blocks& b, const E2E::Request& r, double& result, std::string& problem) override {
    // dllMF's 24 arguments, in order.
    const std::uint32_t args[24] = {Arg(r.mode),
                                    Arg(b.settings),
                                    Arg(b.limitLevels),
                                    Arg(b.breakoutLevels),
                                    Arg(b.bandLevels),
                                    Arg(b.rsiLevels),
                                    Arg(b.rsiBuffers),
                                    Arg(b.rsiLossBuffers),
                                    Arg(b.rsiGainBuffers),
                                    Arg(b.lineBuffers),
                                    Arg(b.engineState),
                                    Arg(b.symbolInts),
                                    Arg(b.symbolReals),
                                    Arg(b.symbolTimes),
                                    Arg(b.orderInts),
                                    Arg(b.orderReals),
                                    Arg(b.orderTimes),
                                    Arg(r.rates),
                                    Arg(r.rateCount),
                                    Arg(r.symbolIndex),
                                    Arg(r.orderType),
                                    Arg(r.orderIndex),
                                    Arg(0),
                                    Arg("e2e")};
    std::int32_t drift = 1;
    result = CallStdcallDouble(function_, args, 24, &drift);
    if (drift != 0) {
      problem = "dllMF left the stack pointer moved by " + std::to_string(drift) + " bytes";
      return false;
    }
    return true;
  }

 private:
  const void* function_;
};

int Fail(const std::string& text) {
  std::printf("e2e32: FAILED: %s\n", text.c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DUMP_FILE\n", argv[0]);
    return 2;
  }
  // As the terminal does: by name, from the program's folder first.
  HMODULE dll = LoadLibraryW(L"valdrem_r7000.dll");
  if (dll == nullptr) return Fail("LoadLibrary failed, error " + std::to_string(GetLastError()));
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(dll, path, MAX_PATH);
  std::printf("e2e32: loaded %ls\n", path);

  const void* exports[3] = {};
  const char* const names[3] = {"dllMF", "vadOpenOffline", "vadIsBusy"};
  for (int i = 0; i < 3; ++i) {
    exports[i] = reinterpret_cast<const void*>(GetProcAddress(dll, names[i]));
    if (exports[i] == nullptr) return Fail(std::string("export not found: ") + names[i]);
  }
  std::printf("e2e32: exports found by name: dllMF, vadOpenOffline, vadIsBusy\n");

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return Fail(std::string("cannot write ") + argv[1]);
  DllEngine engine(exports[0]);
  const E2E::Summary summary = E2E::RunScenario(engine, out);
  std::fclose(out);
  std::printf("e2e32: %s\n", E2E::Describe(summary).c_str());
  if (!summary.problem.empty()) return Fail(summary.problem);
  std::printf("e2e32: dllMF removed its 96 bytes of arguments on every call\n");

  std::int32_t drift = 1;
  const std::uint32_t busyBefore = CallStdcallInt(exports[2], nullptr, 0, &drift);
  if (drift != 0) return Fail("vadIsBusy moved the stack pointer by " + std::to_string(drift));
  if (busyBefore != 0) return Fail("vadIsBusy is " + std::to_string(busyBefore) + " at start");

#if VALDREM_E2E_STANDIN
  {
    StandIn::RegisterClasses();
    StandIn::Terminal terminal;
    terminal.SetDialogOptions(
        StandIn::WithItems({L"EURUSD,H1", L"GBPUSD,Daily", L"GBPUSD,H4", L"GBPUSD,H4"}));
    // Synchronous mode, from this thread; the stand-in's windows live on a thread of their own.
    const std::uint32_t args[3] = {Arg("gbpusd"), Arg(240), Arg(0)};
    CallStdcallInt(exports[1], args, 3, &drift);
    if (drift != 0)
      return Fail("vadOpenOffline moved the stack pointer by " + std::to_string(drift));
    const std::uint32_t busyAfter = CallStdcallInt(exports[2], nullptr, 0, &drift);
    if (drift != 0) return Fail("vadIsBusy moved the stack pointer by " + std::to_string(drift));
    const std::vector<StandIn::DialogRecord> dialogs = terminal.Dialogs();
    if (dialogs.size() != 1) return Fail(std::to_string(dialogs.size()) + " dialogs opened");
    const StandIn::DialogRecord& dialog = dialogs.front();
    if (!dialog.okPressed || dialog.selectedAtOk != std::vector<int>{2}) {
      return Fail("the request did not select GBPUSD,H4 (item 2) and press OK");
    }
    if (busyAfter != 0) return Fail("vadIsBusy is " + std::to_string(busyAfter) + " after");
    std::printf(
        "e2e32: vadOpenOffline(\"gbpusd\", 240, 0) selected item 2 \"GBPUSD,H4\" and pressed OK in "
        "the stand-in terminal; vadIsBusy 0 before and after; stack pointer kept\n");
  }
#else
  std::printf("e2e32: offline request SKIPPED: no stand-in terminal in tests/offline\n");
#endif
  std::fflush(stdout);
  return 0;
}
