// How the replay's table and trade list write numbers.
#pragma once

#include <string>

namespace Replay {

struct NumberFormat {
  int priceDigits = 5;  // decimals of a price; RSI values get two, points one
  bool full = false;  // every value with 17 significant digits, which read back as the same double

  std::string Price(double v) const;
  std::string Rsi(double v) const;
  std::string Points(double v) const;
  // A level of 0.0 (no level) is "".
  std::string Level(double v) const { return v == 0.0 ? std::string() : Price(v); }
  std::string RsiLevel(double v) const { return v == 0.0 ? std::string() : Rsi(v); }

 private:
  std::string Write(double v, int decimals) const;
};

}  // namespace Replay
