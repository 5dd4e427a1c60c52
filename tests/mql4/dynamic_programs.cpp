// The sample programs of a runner that loads them from shared objects (the seeded-fault test
// builds one variant at a time): MQL4_PROGRAM_DIR holds ValdremSample.so and ValdremLevels.so,
// each with its factory; the terminal model is this program's own (exported to them).
#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "runs.h"

namespace {

Mql4::Factory Load(const char* program, const char* factory) {
  const char* dir = std::getenv("MQL4_PROGRAM_DIR");
  if (dir == nullptr) throw std::runtime_error("MQL4_PROGRAM_DIR is not set");
  const std::string path = std::string(dir) + "/" + program + ".so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error(dlerror());
  void* symbol = dlsym(library, factory);
  if (symbol == nullptr) throw std::runtime_error(path + " has no " + factory);
  return reinterpret_cast<Mql4::Factory>(symbol);
}

}  // namespace

extern "C" std::unique_ptr<Mql4::Program> MakeValdremSample(const Mql4::Setup& setup) {
  static const Mql4::Factory factory = Load("ValdremSample", "MakeValdremSample");
  return factory(setup);
}

extern "C" std::unique_ptr<Mql4::Program> MakeValdremLevels(const Mql4::Setup& setup) {
  static const Mql4::Factory factory = Load("ValdremLevels", "MakeValdremLevels");
  return factory(setup);
}
