/*
 * Turns doubles into text for the replay's outputs: a non-finite value becomes "nan", full mode
 * prints 17 significant digits, and otherwise each kind gets its own fixed number of decimals.
 */
#include "number_format.h"

#include <cmath>
#include <cstdio>

namespace Replay {

std::string NumberFormat::Write(double v, int decimals) const {
  if (!std::isfinite(v)) return "nan";
  char text[64];
  if (full) {
    std::snprintf(text, sizeof text, "%.17g", v);
  } else {
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
  }
  return text;
}

std::string NumberFormat::Price(double v) const { return Write(v, priceDigits); }
std::string NumberFormat::Rsi(double v) const { return Write(v, 2); }
std::string NumberFormat::Points(double v) const { return Write(v, 1); }

}  // namespace Replay
