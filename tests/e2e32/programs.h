// The translated MQL4 programs (mql4cpp) on the terminal model, the same in both builds of the
// end-to-end run: the indicator and the expert advisor with Trade on over a chart that grows,
// slides under a cap and reconnects, their imports bound to the engine that the build reaches (the
// real 32-bit DLL through its stdcall exports, or the engine linked in). Every buffer value, every
// trade request's outcome and every journal line go to the dump, whose two copies must agree.
#pragma once

#include <cstdio>
#include <string>

namespace E2E {

struct ProgramSummary {
  long long ticks = 0;
  long long bufferValues = 0;  // indicator buffer values written to the dump
  int requests = 0;            // trade requests of the expert advisor
  int fills = 0;
  std::string problem;  // empty when both programs ran to the end
};

ProgramSummary RunPrograms(std::FILE* out);
std::string Describe(const ProgramSummary& summary);

}  // namespace E2E
