// What bounds the full pass: the time of one SSE2 packed division when the divider has a stream of
// independent ones, and the time of one step of Wilder's smoothing ((P - 1) * older + change) / P
// as a chain of dependent steps, as the RSI lines run it. Medians and quartiles of 41 rounds.
//
//   build/native/bench/divider_bench

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
volatile double sink;

double Nanoseconds(Clock::time_point start, Clock::time_point stop, double count) {
  return std::chrono::duration<double, std::nano>(stop - start).count() / count;
}

void Report(const char* name, std::vector<double> ns) {
  std::sort(ns.begin(), ns.end());
  const std::size_t n = ns.size();
  std::printf("%-52s %.3f ns (quartiles %.3f-%.3f)\n", name, ns[n / 2], ns[n / 4], ns[3 * n / 4]);
}

}  // namespace

int main() {
  constexpr int kSteps = 200000;
  constexpr int kStreams = 8;
  std::vector<double> independent, chained;
  for (int round = 0; round < 41; ++round) {
    // Eight independent streams of divisions: the divider's throughput.
    __m128d x[kStreams];
    for (int k = 0; k < kStreams; ++k) x[k] = _mm_set1_pd(1e300 + k);
    const __m128d divisor = _mm_set1_pd(1.0000001);
    auto start = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
      for (int k = 0; k < kStreams; ++k) {
        x[k] = _mm_div_pd(x[k], divisor);
        __asm__("" : "+x"(x[k]));  // kept in a register, computed every time
      }
    }
    auto stop = Clock::now();
    double keep = 0.0;
    for (int k = 0; k < kStreams; ++k) keep += _mm_cvtsd_f64(x[k]);
    independent.push_back(Nanoseconds(start, stop, double{kSteps} * kStreams));

    // One chain of Wilder's steps on a {gain, loss} pair: a multiplication, an addition and a
    // division, each waiting on the one before.
    __m128d averages = _mm_set1_pd(0.5);
    const __m128d olderWeight = _mm_set1_pd(13.0), period = _mm_set1_pd(14.0);
    const __m128d change = _mm_set1_pd(0.001);
    start = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
      averages = _mm_div_pd(_mm_add_pd(_mm_mul_pd(olderWeight, averages), change), period);
      __asm__("" : "+x"(averages));
    }
    stop = Clock::now();
    chained.push_back(Nanoseconds(start, stop, kSteps));
    sink = keep + _mm_cvtsd_f64(averages);
  }
  Report("packed division, independent (divider throughput)", independent);
  Report("Wilder step (mul, add, div), dependent (latency)", chained);
  return 0;
}
