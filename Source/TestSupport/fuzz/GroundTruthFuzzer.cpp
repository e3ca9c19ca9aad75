// Ground-truth files come from outside (recordings, generators): any text
// must give poses or the reader's std::runtime_error naming the line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport/KRVTestGroundTruth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<KRV::Testing::GroundTruthPose> poses;
  try {
    poses = KRV::Testing::parseGroundTruth(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  // What was read is written back and reads as the same frames.
  const auto again = KRV::Testing::parseGroundTruth(KRV::Testing::formatGroundTruth(poses));
  if (again.size() != poses.size()) __builtin_trap();
  for (size_t i = 0; i < poses.size(); ++i)
    if (again[i].frame != poses[i].frame) __builtin_trap();
  return 0;
}
