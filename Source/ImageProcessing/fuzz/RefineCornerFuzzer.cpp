// Refines one corner in a grey image of up to 64 x 64 pixels taken from the
// input, with a half window of 0..40 (sometimes differing from the
// refiner's) and a start position that may be NaN, infinite or huge.
// A refinement that answers true moved the corner by at most the half
// window; one that answers false left it exactly as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Base/KRVLog.h"
#include "ImageProcessing/KRVRefineCorner.h"

namespace {

double coordinate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return in.ConsumeBool() ? 1e30 : -1e30;
    case 4: return in.ConsumeFloatingPoint<double>();
    default: return in.ConsumeFloatingPointInRange<double>(-20.0, 84.0);
  }
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setLogLevel(KRV::LOG_NONE);
    return true;
  }();
  (void)quiet;
  FuzzedDataProvider in(data, size);
  const auto width = in.ConsumeIntegralInRange<unsigned>(0, 64);
  const auto height = in.ConsumeIntegralInRange<unsigned>(0, 64);
  const auto r = in.ConsumeIntegralInRange<uint32_t>(0, 40);
  const uint32_t halfWidth = in.ConsumeBool() ? r : in.ConsumeIntegralInRange<uint32_t>(0, 40);
  const uint32_t halfHeight = in.ConsumeBool() ? halfWidth : in.ConsumeIntegralInRange<uint32_t>(0, 40);
  const double x = coordinate(in), y = coordinate(in), w = coordinate(in);

  KRV::ImageGREY image;
  image.allocate(width, height);
  std::vector<uint8_t> pixels = in.ConsumeRemainingBytes<uint8_t>();
  auto* dst = reinterpret_cast<uint8_t*>(image.getPixels());
  for (std::size_t i = 0; i < image.getPixelCount() && !pixels.empty(); ++i) dst[i] = pixels[i % pixels.size()];

  KRV::RefineCorner refiner(halfWidth, halfHeight);
  KRV::HomgPoint2T<double> corner(x, y, w);
  if (refiner.FindCornerSubPix(image, corner, r)) {
    if (!(std::abs(corner.x() - x) <= r && std::abs(corner.y() - y) <= r) || corner.w() != 1.0) __builtin_trap();
  } else if (!sameBits(corner.x(), x) || !sameBits(corner.y(), y) || !sameBits(corner.w(), w)) {
    __builtin_trap();
  }
  (void)refiner.ComputeCornerness(image, corner);
  return 0;
}
