// The planar pose RANSAC on correspondences whose coordinates come from the
// input (NaN and infinities included): it must end, with or without a pose,
// and never crash. Each correspondence takes 7 doubles: image x, y, w and
// model x, y, z, w.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "PosterTracker/KRVRansacPosePlanar.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  constexpr size_t kRecord = 7 * sizeof(double);
  const size_t count = std::min<size_t>(size / kRecord, 300);
  std::vector<KRV::HomgPointsCorrespondency> storage;
  storage.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    double v[7];
    std::memcpy(v, data + i * kRecord, kRecord);
    storage.emplace_back(KRV::HomgPoint2d(v[0], v[1], v[2]), KRV::HomgPoint3d(v[3], v[4], v[5], v[6]));
  }
  std::vector<KRV::HomgPointsCorrespondency*> refs;
  for (auto& c : storage) refs.push_back(&c);
  const KRV::IntrinsicData intrinsics(KRV::Resolution(640, 480), 600.0 / 640.0, 600.0 / 480.0, 0.5, 0.5, 0.0);
  KRV::Ransac::Parameters parameters;
  parameters.seed = 1;
  parameters.minCorrespondences = 0;
  parameters.iterations = 10;
  parameters.candidateSamples = 16;
  KRV::Ransac::PosePlanar::solve(refs, intrinsics, parameters);
  return 0;
}
