#include "setting_terms.h"

namespace Replay {

using namespace Engine;

namespace {

std::string Codes(const char* (*name)(int), int first, int last) {
  std::string text;
  for (int code = first; code <= last; ++code) {
    text += (code == first ? "" : ", ") + std::to_string(code) + " " + name(code);
  }
  return text;
}

std::string Range(int first, int last) {
  return std::to_string(first) + " to " + std::to_string(last);
}

}  // namespace

const char* AverageMethodName(int code) {
  static const char* const names[] = {"simple", "exponential", "smoothed", "linear-weighted"};
  return code >= Method::kSimple && code <= Method::kLinearWeighted ? names[code] : nullptr;
}

const char* AppliedPriceName(int code) {
  static const char* const names[] = {"close",  "open",          "high",          "low",
                                      "median", "typical price", "weighted close"};
  return code >= Price::kClose && code <= Price::kWeighted ? names[code] : nullptr;
}

std::string AverageMethodCodes() {
  return Codes(AverageMethodName, Method::kSimple, Method::kLinearWeighted);
}

std::string AppliedPriceCodes() { return Codes(AppliedPriceName, Price::kClose, Price::kWeighted); }

std::string AverageMethodRange() { return Range(Method::kSimple, Method::kLinearWeighted); }

std::string AppliedPriceRange() { return Range(Price::kClose, Price::kWeighted); }

}  // namespace Replay
