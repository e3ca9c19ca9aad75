#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "ImageProcessing/KRVSameClassDispatch.h"

namespace KRV::ImageHelper {

namespace {

// Output pixel (x, y) is input pixel (factor·x, factor·y), all channels.
template <typename I>
void decimate(const I& input, I& output, unsigned factor) {
  const std::size_t inWidth = input.getWidth();
  const std::size_t width = inWidth / factor;
  const std::size_t height = input.getHeight() / factor;
  output.allocate(static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (width == 0 || height == 0) return;
  const auto* in = input.getPixels();
  auto* out = output.getPixels();
  for (std::size_t y = 0; y < height; ++y) {
    const auto* row = in + y * factor * inWidth;
    auto* target = out + y * width;
    for (std::size_t x = 0; x < width; ++x) target[x] = row[x * factor];
  }
}

template <typename I>
void resample(const I& input, I& output, const Resolution& target, uint32_t interpolation) {
  output.allocate(target);
  const cv::Mat in = imageToCvMat(input);
  cv::Mat out = imageToCvMat(output);
  const uchar* buffer = out.data;
  cv::resize(in, out, out.size(), 0.0, 0.0, static_cast<int>(interpolation));
  if (out.data != buffer) throw InternalError("ImageHelper::resize: the resampler did not write into the output image");
}

template <typename I>
void resizeTyped(const I& input, I& output, const Resolution& target, uint32_t interpolation) {
  const uint64_t width = static_cast<uint32_t>(input.getWidth());
  const uint64_t height = static_cast<uint32_t>(input.getHeight());
  if (width == 0 || height == 0) throw InternalError("ImageHelper::resize: Input image has size 0");
  output.setTimeStamp(input.getTimeStamp());
  if (interpolation == 0) {
    if (target.getWidth() == width && target.getHeight() == height) {
      output.copyPixelsFrom(input);
      return;
    }
    if (target.getWidth() * 2 == width && target.getHeight() * 2 == height) return decimate(input, output, 2);
    if (target.getWidth() * 4 == width && target.getHeight() * 4 == height) return decimate(input, output, 4);
  }
  resample(input, output, target, interpolation);
}

}  // namespace

void resize(const Image& input, Image& output, const Resolution& target, uint32_t interpolation) {
  auto work = [&](const auto& in, auto& out) { resizeTyped(in, out, target, interpolation); };
  if (ImageDispatch::ifBothAre<ImageRGBA>(input, output, work)) return;
  if (ImageDispatch::ifBothAre<ImageGREY>(input, output, work)) return;
  if (ImageDispatch::ifBothAre<ImageRGB>(input, output, work)) return;
  throw InternalError("ImageHelper::resize: Incompatible image types: " + input.getType().getName() + ", " +
                      output.getType().getName());
}

}  // namespace KRV::ImageHelper
