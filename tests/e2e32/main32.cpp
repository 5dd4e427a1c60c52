// The real 32-bit DLL, run as the terminal runs it: loaded by name from beside this program, its
// exports found by their undecorated names and called through stdcall pointers of their exact
// argument lists, with the stack pointer checked around every call. Runs the fixed engine
// scenario (its dump is compared with the native build's by tools/run-e2e32.sh) and one
// offline-open request against the stand-in terminal, and fails unless every export of the DLL's
// .def file has been called.
//
// Adding an export: a row in kExports (its argument count and result), its calls below (through
// Dll::Call), and, for an engine export that the dump compares, a member of E2E::Build with its
// native counterpart in main_native.cpp.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "programs.h"
#include "scenario.h"
#if VALDREM_E2E_STANDIN
#include "standin.h"
#endif

static_assert(sizeof(void*) == 4, "the end-to-end program is a 32-bit program");

// Pushes `count` 4-byte arguments (args[0] last, so that it ends up first) and calls `function`.
// `*drift` receives the stack pointer after the call minus the stack pointer before the arguments
// were pushed: 0 when the callee removed exactly its arguments, as stdcall requires. The stack
// pointer is restored either way. The callee's result is left where it put it (EAX, or ST0 for a
// double), which is why one routine serves both declarations; each export is called through the
// one that matches its result.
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

enum class Returns { kNothing, kInt, kDouble };

// Every export the run calls: its undecorated name, its number of 4-byte arguments and its result.
struct ExportInfo {
  const char* name;
  int argumentCount;
  Returns returns;
};
const ExportInfo kExports[] = {
    {"dllMF", 24, Returns::kDouble},       {"vadOpenOffline", 3, Returns::kNothing},
    {"vadIsBusy", 0, Returns::kInt},       {"VrSync", 18, Returns::kInt},
    {"VrSyncRates", 18, Returns::kInt},    {"VrReplay", 19, Returns::kInt},
    {"VrSmallestChart", 4, Returns::kInt}, {"VrPlanTrades", 6, Returns::kInt},
};

// The exports of the DLL's .def file.
const char* const kDefExports[] = {
#include "def_exports.inc"
};

std::uint32_t Arg(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
std::uint32_t Arg(int value) { return static_cast<std::uint32_t>(value); }

// The loaded DLL and its exports, each called with its stack use checked and counted.
class Dll {
 public:
  // As the terminal does: by name, from the program's folder first.
  bool Load(std::string& problem) {
    m_module = LoadLibraryW(L"valdrem_r7000.dll");
    if (m_module == nullptr) {
      problem = "LoadLibrary failed, error " + std::to_string(GetLastError());
      return false;
    }
    for (const ExportInfo& info : kExports) {
      const void* address = reinterpret_cast<const void*>(GetProcAddress(m_module, info.name));
      if (address == nullptr) {
        problem = std::string("export not found by its undecorated name: ") + info.name;
        return false;
      }
      m_exports[info.name] = Export{&info, address, 0};
    }
    return true;
  }

  std::wstring Path() const {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(m_module, path, MAX_PATH);
    return path;
  }

  // Calls the export with `args`; false (the reason in `problem`) when it is not in kExports, is
  // given another number of arguments, or leaves the stack pointer moved. An int result (EAX)
  // goes to `intResult`, a double (ST0) to `doubleResult`.
  bool Call(const char* name, std::initializer_list<std::uint32_t> args, std::string& problem,
            std::uint32_t* intResult = nullptr, double* doubleResult = nullptr) {
    const auto found = m_exports.find(name);
    if (found == m_exports.end()) {
      problem = std::string(name) + " is not in the table of exports";
      return false;
    }
    Export& e = found->second;
    const int count = static_cast<int>(args.size());
    if (count != e.info->argumentCount) {
      problem = std::string(name) + " called with " + std::to_string(count) + " arguments";
      return false;
    }
    std::int32_t drift = 1;
    if (e.info->returns == Returns::kDouble) {
      const double value = CallStdcallDouble(e.address, args.begin(), count, &drift);
      if (doubleResult != nullptr) *doubleResult = value;
    } else {
      const std::uint32_t value = CallStdcallInt(e.address, args.begin(), count, &drift);
      if (intResult != nullptr) *intResult = value;
    }
    if (drift != 0) {
      problem = std::string(name) + " left the stack pointer moved by " + std::to_string(drift) +
                " bytes (it must remove its " + std::to_string(4 * count) + ")";
      return false;
    }
    ++e.calls;
    return true;
  }

  // The exports of the .def file that no call has checked.
  std::vector<std::string> Unchecked() const {
    std::vector<std::string> names;
    for (const char* name : kDefExports) {
      const auto found = m_exports.find(name);
      if (found == m_exports.end() || found->second.calls == 0) names.push_back(name);
    }
    return names;
  }

  std::string CheckedSummary() const {
    std::string text;
    for (const auto& [name, e] : m_exports) {
      text += (text.empty() ? "" : ", ") + name + " (" + std::to_string(e.calls) + " calls, " +
              std::to_string(4 * e.info->argumentCount) + " bytes)";
    }
    return text;
  }

 private:
  struct Export {
    const ExportInfo* info;
    const void* address;
    int calls;
  };
  HMODULE m_module = nullptr;
  std::map<std::string, Export> m_exports;
};

class DllBuild : public E2E::Build {
 public:
  explicit DllBuild(Dll& dll) : m_dll(dll) {}

  bool DllMF(const Engine::CallerBlocks& b, int mode, const RateInfo* rates, int rateCount,
             const Engine::CallSelection& t, double& result, std::string& problem) override {
    return m_dll.Call("dllMF",
                      {Arg(mode),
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
                       Arg(rates),
                       Arg(rateCount),
                       Arg(t.symbolIndex),
                       Arg(t.orderType),
                       Arg(t.orderIndex),
                       Arg(0),
                       Arg("")},
                      problem, nullptr, &result);
  }

  bool VrSync(int* syncBlock, RateInfo* rates, int capacity, const MqlRates* fresh, int freshCount,
              int chartBars, int oldestTime, const char* symbol, int period,
              const Engine::CallerBlocks& b, int& result, std::string& problem) override {
    return Sync("VrSync", syncBlock, rates, capacity, fresh, freshCount, chartBars, oldestTime,
                symbol, period, b, result, problem);
  }

  bool VrSyncRates(int* syncBlock, RateInfo* rates, int capacity, const RateInfo* fresh,
                   int freshCount, int chartBars, int oldestTime, const char* symbol, int period,
                   const Engine::CallerBlocks& b, int& result, std::string& problem) override {
    return Sync("VrSyncRates", syncBlock, rates, capacity, fresh, freshCount, chartBars, oldestTime,
                symbol, period, b, result, problem);
  }

  bool VrReplay(const Engine::CallerBlocks& b, const RateInfo* rates, int rateCount,
                int symbolIndex, int firstBar, double* levels, int levelRows, int& result,
                std::string& problem) override {
    std::uint32_t value = 0;
    const bool called =
        m_dll.Call("VrReplay",
                   {Arg(b.settings), Arg(b.limitLevels), Arg(b.breakoutLevels), Arg(b.bandLevels),
                    Arg(b.rsiLevels), Arg(b.rsiBuffers), Arg(b.rsiLossBuffers),
                    Arg(b.rsiGainBuffers), Arg(b.lineBuffers), Arg(b.engineState),
                    Arg(b.symbolInts), Arg(b.symbolReals), Arg(b.symbolTimes), Arg(rates),
                    Arg(rateCount), Arg(symbolIndex), Arg(firstBar), Arg(levels), Arg(levelRows)},
                   problem, &value);
    result = static_cast<int>(value);
    return called;
  }

  bool VrSmallestChart(const Engine::CallerBlocks& b, int symbolIndex, int barsPerTick, int& result,
                       std::string& problem) override {
    std::uint32_t value = 0;
    const bool called = m_dll.Call(
        "VrSmallestChart", {Arg(b.settings), Arg(b.symbolInts), Arg(symbolIndex), Arg(barsPerTick)},
        problem, &value);
    result = static_cast<int>(value);
    return called;
  }

  bool VrPlanTrades(const double* orders, int orderCount, const double* market,
                    const double* policy, int* state, double* request, int& result,
                    std::string& problem) override {
    std::uint32_t value = 0;
    const bool called = m_dll.Call(
        "VrPlanTrades",
        {Arg(orders), Arg(orderCount), Arg(market), Arg(policy), Arg(state), Arg(request)}, problem,
        &value);
    result = static_cast<int>(value);
    return called;
  }

 private:
  // VrSync and VrSyncRates: the same 18 arguments, the fresh bars of either kind.
  bool Sync(const char* name, int* syncBlock, RateInfo* rates, int capacity, const void* fresh,
            int freshCount, int chartBars, int oldestTime, const char* symbol, int period,
            const Engine::CallerBlocks& b, int& result, std::string& problem) {
    std::uint32_t value = 0;
    const bool called = m_dll.Call(
        name,
        {Arg(syncBlock), Arg(rates), Arg(capacity), Arg(fresh), Arg(freshCount), Arg(chartBars),
         Arg(oldestTime), Arg(symbol), Arg(period), Arg(b.limitLevels), Arg(b.breakoutLevels),
         Arg(b.bandLevels), Arg(b.rsiLevels), Arg(b.rsiBuffers), Arg(b.rsiLossBuffers),
         Arg(b.rsiGainBuffers), Arg(b.lineBuffers), Arg(b.engineState)},
        problem, &value);
    result = static_cast<int>(value);
    return called;
  }

  Dll& m_dll;
};

int Fail(const std::string& text) {
  std::printf("e2e32: FAILED: %s\n", text.c_str());
  std::fflush(stdout);
  return 1;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One synchronous offline-open request against the stand-in terminal, with vadIsBusy before and
// after it.
bool RunOfflineRequest(Dll& dll, std::string& problem) {
  std::uint32_t busy = 1;
  if (!dll.Call("vadIsBusy", {}, problem, &busy)) return false;
  if (busy != 0) {
    problem = "vadIsBusy is " + std::to_string(busy) + " before any request";
    return false;
  }
#if VALDREM_E2E_STANDIN
  StandIn::RegisterClasses();
  StandIn::Terminal terminal;
  terminal.SetDialogOptions(
      StandIn::WithItems({L"EURUSD,H1", L"GBPUSD,Daily", L"GBPUSD,H4", L"GBPUSD,H4"}));
  // Synchronous mode, from this thread; the stand-in's windows live on a thread of their own.
  if (!dll.Call("vadOpenOffline", {Arg("gbpusd"), Arg(240), Arg(0)}, problem)) return false;
  if (!dll.Call("vadIsBusy", {}, problem, &busy)) return false;
  const std::vector<StandIn::DialogRecord> dialogs = terminal.Dialogs();
  if (dialogs.size() != 1) {
    problem = std::to_string(dialogs.size()) + " dialogs opened";
    return false;
  }
  if (!dialogs.front().okPressed || dialogs.front().selectedAtOk != std::vector<int>{2}) {
    problem = "the request did not select GBPUSD,H4 (item 2) and press OK";
    return false;
  }
  if (busy != 0) {
    problem = "vadIsBusy is " + std::to_string(busy) + " after the request";
    return false;
  }
  std::printf(
      "e2e32: vadOpenOffline(\"gbpusd\", 240, 0) selected item 2 \"GBPUSD,H4\" and pressed OK in "
      "the stand-in terminal; vadIsBusy 0 before and after\n");
#else
  std::printf("e2e32: offline request SKIPPED: no stand-in terminal in tests/offline\n");
#endif
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DUMP_FILE\n", argv[0]);
    return 2;
  }
  Dll dll;
  std::string problem;
  if (!dll.Load(problem)) return Fail(problem);
  std::printf("e2e32: loaded %ls; exports found by their undecorated names\n", dll.Path().c_str());

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return Fail(std::string("cannot write ") + argv[1]);
  const auto engineStart = std::chrono::steady_clock::now();
  DllBuild build(dll);
  const E2E::Summary summary = E2E::RunScenario(build, out);
  if (!summary.problem.empty()) {
    std::fclose(out);
    return Fail(summary.problem);
  }
  std::printf("e2e32: %s (%.1f s)\n", E2E::Describe(summary).c_str(), SecondsSince(engineStart));
  const auto programsStart = std::chrono::steady_clock::now();
  const E2E::ProgramSummary programs = E2E::RunPrograms(out);
  std::fclose(out);
  std::printf("e2e32: %s, imports bound to the DLL (%.1f s)\n", E2E::Describe(programs).c_str(),
              SecondsSince(programsStart));
  if (!programs.problem.empty()) return Fail(programs.problem);

  const auto offlineStart = std::chrono::steady_clock::now();
  if (!RunOfflineRequest(dll, problem)) return Fail(problem);
  std::printf("e2e32: offline request %.1f s\n", SecondsSince(offlineStart));

  const std::vector<std::string> unchecked = dll.Unchecked();
  for (const std::string& name : unchecked) {
    std::printf(
        "e2e32: export %s of the .def file is never called here: add its calls (see the "
        "top of tests/e2e32/main32.cpp)\n",
        name.c_str());
  }
  if (!unchecked.empty()) return Fail("exports without a stack check");
  std::printf("e2e32: every export removed exactly its arguments on every call: %s\n",
              dll.CheckedSummary().c_str());
  std::fflush(stdout);
  return 0;
}
