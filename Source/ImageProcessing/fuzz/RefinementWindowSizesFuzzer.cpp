// Window sizes for corners, homography, image size, other points, factor
// and margin all taken from the input; the two corner lists may differ in
// length (refused with InternalError). One size per plane corner.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Base/KRVException.h"
#include "ImageProcessing/KRVRefinementWindowSizes.h"

namespace {

std::vector<KRV::HomgPoint2T<double>> points(FuzzedDataProvider& in, std::size_t count) {
  std::vector<KRV::HomgPoint2T<double>> out;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = in.ConsumeFloatingPoint<double>(), y = in.ConsumeFloatingPoint<double>();
    out.emplace_back(x, y, in.ConsumeBool() ? 1.0 : in.ConsumeFloatingPoint<double>());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto count = in.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::size_t planeCount = in.ConsumeBool() ? count : in.ConsumeIntegralInRange<std::size_t>(0, 64);
  const auto width = in.ConsumeIntegral<uint32_t>(), height = in.ConsumeIntegral<uint32_t>();
  KRV::Collineation h;
  for (std::size_t k = 0; k < 9; ++k) h[k] = in.ConsumeFloatingPoint<double>();
  const double d = in.ConsumeFloatingPoint<double>(), f = in.ConsumeFloatingPoint<double>();
  const double m = in.ConsumeFloatingPoint<double>();
  const auto image = points(in, count);
  const auto plane = points(in, planeCount);
  const auto others = points(in, in.ConsumeIntegralInRange<std::size_t>(0, 16));
  try {
    const auto sizes = KRV::computeRefinementWindowSizes(image, width, height, plane, h, others, d, f, m);
    if (sizes.size() != plane.size() || image.size() != plane.size()) __builtin_trap();
  } catch (const KRV::InternalError&) {
    if (image.size() == plane.size()) __builtin_trap();
  }
  return 0;
}
