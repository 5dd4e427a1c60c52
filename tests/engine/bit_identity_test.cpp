// Bit identity of every output: the bit-identity sequences (bit_identity_sequences.h) against the
// digests recorded from the engine (bit_identity_digests.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "bit_identity_digests.h"
#include "bit_identity_sequences.h"

namespace EngineTest {
namespace {

TEST(BitIdentity, EverySequenceHashesAsRecorded) {
  constexpr int kSequences = sizeof(kRecordedDigests) / sizeof(kRecordedDigests[0]);
  std::vector<std::uint64_t> digests(kSequences);
  for (int i = 0; i < kSequences; ++i) {
    // A fresh thread: the copy indices start from the generator's first value.
    std::thread([&digests, i] { digests[i] = RunSequence(i, &dllMF); }).join();
  }
  int differing = 0;
  for (int i = 0; i < kSequences; ++i) {
    if (digests[i] == kRecordedDigests[i]) continue;
    ++differing;
    ADD_FAILURE() << "sequence " << i << ": digest " << std::hex << digests[i] << ", recorded "
                  << kRecordedDigests[i];
  }
  if (differing > 0) {
    std::printf("digests of this build:\n");
    for (int i = 0; i < kSequences; ++i) {
      std::printf("    0x%016llxull,\n", static_cast<unsigned long long>(digests[i]));
    }
  }
}

}  // namespace
}  // namespace EngineTest
