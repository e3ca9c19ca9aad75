/*
 * Crops an image around its centre so that its larger field of view stays within a limit, and
 * stores intrinsics that match the result. init checks the four keys and creates the outputs;
 * apply then derives one rectangle from the input intrinsics and uses it for both the pixels and
 * the new intrinsics, which keeps the two consistent. The rectangle keeps the aspect ratio up to
 * rounding, and a minimum size limits how far it may shrink.
 */
#include "ImageProcessing/KRVImageCropToFitFovAction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "ImageProcessing/KRVSameClassDispatch.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/ImageProcessing/KRVImageCropToFitFovAction";
// π as a single-precision value, so that 90° with a 90° camera comes out just above 1.
constexpr double kPi = 3.1415927410125732;

// Row by row; the rectangle lies inside the input.
template <typename I>
void copyRect(const I& input, I& output, const IntRect& rect) {
  // The output gets its new size before its pixel pointer is fetched, as allocating may move the
  // pixels.
  output.allocate(static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height));
  const std::size_t inWidth = input.getWidth();
  const std::size_t width = static_cast<std::size_t>(rect.width);
  const auto* source = input.getPixels();
  auto* target = output.getPixels();
  if (width == 0 || rect.height == 0) return;
  // Output rows are packed without gaps, while source rows are a full input width apart. With an
  // input 640 wide and a rectangle at x = 80, y = 60, the first row is read from pixel 60·640 + 80
  // = 38480.
  for (std::size_t y = 0; y < static_cast<std::size_t>(rect.height); ++y)
    std::memcpy(target + y * width, source + (y + static_cast<std::size_t>(rect.y)) * inWidth + rect.x,
                width * sizeof(*source));
}

}  // namespace

ImageCropToFitFovAction::ImageCropToFitFovAction() {
  initKey(0, "", "Image to crop, in", KeyIn, "");
  initKey(1, "", "Cropped image, out", KeyOut, "");
  initKey(2, "", "Intrinsic to crop, in", KeyIn, "");
  initKey(3, "", "Cropped intrinsic, out", KeyOut, "");
  // The attribute writes through setFovMax, so values set by name pass the same check as direct
  // calls.
  getAttributes().addFunctionAttribute<double>(
      "FovMax", [this] { return fovMax_; }, [this](double value) { setFovMax(value); },
      "Crops the image so, that the larger field of view (horizontal or vertical) is at most FovMax");
}

// NaN and infinities are refused and the previous limit stays. Negative values and values of 180
// or more are accepted here, because the scale computation and the crop rectangle deal with them.
void ImageCropToFitFovAction::setFovMax(double degrees) {
  if (!std::isfinite(degrees)) {
    KRV_LOG(LOG_WARNING, kLogSource, "ImageCropToFitFovAction::setFovMax: FovMax must be a finite number\n");
    return;
  }
  fovMax_ = degrees;
}

// The input image must already exist, because the output image is created with its type. The input
// intrinsics are not looked up until apply, which throws if they are missing.
bool ImageCropToFitFovAction::init(const ActionScope& scope) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (getKey(i).empty()) {
      KRV_LOG(LOG_ERROR, kLogSource, "ImageCropToFitFovAction::init: Not all keys are set.\n");
      return false;
    }
  }
  DataSet& set = *scope.dataSet;
  set.getOrCreate<IntrinsicDataPerspective>(getKey(3));
  std::shared_ptr<Image> input = set.get<Image>(getKey(0));
  if (!input) return false;
  return set.getOrCreateOfSameType(getKey(1), *input) != nullptr;
}

// Returns the share of the image that may stay, where 1 or more means no crop. The smaller
// normalized focal length belongs to the larger field of view, so it decides. For a limit of 90° t
// is about 1 and fMax about 0.5; a normalized focal length of 0.25 then gives 0.5, so half of each
// side is kept.
double ImageCropToFitFovAction::getFovScale(const IntrinsicData& intrinsics) const {
  // At 180° the tangent of the half angle has no finite value, and beyond that it turns negative.
  // No flat image reaches such an angle, so nothing is cropped.
  if (fovMax_ >= 180.0) return 1.0;
  const double t = std::tan(fovMax_ / 180.0 * kPi * 0.5);
  const double fMax = 1.0 / (2.0 * t);
  return std::min(intrinsics.getFxNorm(), intrinsics.getFyNorm()) / fMax;
}

// The scale at which the shorter side is minSize pixels long. It exceeds 1 when the image is
// already smaller than that.
double ImageCropToFitFovAction::getMinSizeScale(const IntrinsicData& intrinsics) const {
  return static_cast<double>(minSize) / static_cast<double>(std::min(intrinsics.getWidth(), intrinsics.getHeight()));
}

IntRect ImageCropToFitFovAction::computeCropRect(const IntrinsicData& intrinsics) const {
  // The minimum size wins over the field of view, so the result may still be wider than FovMax.
  // The cap at 1 comes last, so that a small image is kept whole and not given a rectangle larger
  // than itself.
  const double s = std::min(std::max(getFovScale(intrinsics), getMinSizeScale(intrinsics)), 1.0);
  const int32_t fullWidth = static_cast<int32_t>(intrinsics.getWidth());
  const int32_t fullHeight = static_cast<int32_t>(intrinsics.getHeight());
  // s lies in (0, 1] (a negative field of view gives a negative s, limited by
  // the minimum size), so the products fit the integers.
  const double clamped = std::max(s, 0.0);
  IntRect rect;
  // The products are truncated, so the rectangle never grows past the full size. At a scale of
  // 0.5, 640x480 becomes 320x240 at (160, 120).
  rect.width = static_cast<int32_t>(clamped * fullWidth);
  rect.height = static_cast<int32_t>(clamped * fullHeight);
  // Centres the rectangle. An odd remainder puts the extra pixel on the right or at the bottom:
  // 641 - 320 = 321 gives x = 160 and leaves 161 pixels on the other side.
  rect.x = (fullWidth - rect.width) / 2;
  rect.y = (fullHeight - rect.height) / 2;
  return rect;
}

// Input and output must be of the same class, which holds in apply because the output is created
// from the input's type.
void ImageCropToFitFovAction::cropToFov(const Image& input, Image& output, const IntRect& rect) {
  auto work = [&](const auto& in, auto& out) { copyRect(in, out, rect); };
  if (ImageDispatch::ifBothAre<ImageRGBA>(input, output, work)) return;
  if (ImageDispatch::ifBothAre<ImageGREY>(input, output, work)) return;
  ImageDispatch::ifBothAre<ImageRGB>(input, output, work);
}

bool ImageCropToFitFovAction::apply(const ActionScope& scope) {
  DataSet& set = *scope.dataSet;
  auto inputIntrinsics = set.getOrThrow<IntrinsicDataPerspective>(getKey(2));
  auto outputIntrinsics = set.getOrCreate<IntrinsicDataPerspective>(getKey(3));
  auto input = set.getOrThrow<Image>(getKey(0));
  auto output = std::dynamic_pointer_cast<Image>(set.getOrCreateOfSameType(getKey(1), *input));
  if (!output) throw InternalError("ImageCropToFitFovAction::apply: the output is not an image");

  const IntrinsicData& intrinsics = inputIntrinsics->getIntrinsicData();
  const IntRect rect = computeCropRect(intrinsics);
  // The new intrinsics are held in a local until the pixels are copied. If a check below throws,
  // the stored output intrinsics keep their old value.
  const IntrinsicData cropped = intrinsics.getCroppedIntrinsic(rect);
  // The rectangle is measured against the intrinsics, not the image, and copyRect does no bounds
  // check. This test therefore has to come before the copy. A larger image is accepted, and the
  // rectangle is then centred on the intrinsics' size, counted from the image's first pixel.
  if (input->getWidth() < intrinsics.getWidth() || input->getHeight() < intrinsics.getHeight())
    throw InternalError("ImageCropToFitFovAction::apply: the image (" + std::to_string(input->getWidth()) + "x" +
                        std::to_string(input->getHeight()) + ") is smaller than its intrinsics (" +
                        std::to_string(intrinsics.getWidth()) + "x" + std::to_string(intrinsics.getHeight()) + ")");
  cropToFov(*input, *output, rect);
  *outputIntrinsics = cropped;
  return true;
}

}  // namespace KRV
