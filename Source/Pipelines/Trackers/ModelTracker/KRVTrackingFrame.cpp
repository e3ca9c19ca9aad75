#include "ModelTracker/KRVTrackingFrame.h"

#include <cmath>
#include <type_traits>

#include "Base/KRVException.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV {
namespace {

constexpr uint32_t kPyramidKernelSize = 5;
constexpr uint32_t kPyramidSmooth = 1;

// Every depth pixel unprojected into the depth camera's frame with the depth
// intrinsics, in the depth image's single-precision rule. The depth path
// reads a point with z <= 0 as "no point", so pixels without a usable depth
// (0, negative, NaN or infinite) get (0, 0, 0) rather than a point that would
// reach its interpolation. Each depth is scaled by `unit` first.
void fillPointImage(const ImageZBuffer& depth, const IntrinsicData& intrinsic, double unit, Image3Dd& points) {
  points.allocate(depth.getResolution());
  const float cx = static_cast<float>(intrinsic.getCx());
  const float cy = static_cast<float>(intrinsic.getCy());
  const float inverseFx = static_cast<float>(1.0 / intrinsic.getFx());
  const float inverseFy = static_cast<float>(1.0 / intrinsic.getFy());
  const uint64_t width = depth.getWidth();
  const uint64_t height = depth.getHeight();
  Pixel3Dd* out = points.getPixels();
  for (uint64_t y = 0; y < height; ++y) {
    const float rowFactor = (static_cast<float>(y) - cy) * inverseFy;
    for (uint64_t x = 0; x < width; ++x, ++out) {
      const double value = depth.getDepth(static_cast<unsigned int>(y * width + x)) * unit;
      if (!(std::isfinite(value) && value > 0.0)) {
        *out = Pixel3Dd{};
        continue;
      }
      const float d = static_cast<float>(value);
      out->x = static_cast<double>((static_cast<float>(x) - cx) * inverseFx * d);
      out->y = static_cast<double>(rowFactor * d);
      out->z = static_cast<double>(d);
    }
  }
}

template <typename I>
void prepareImages(TrackingFrame& frame, const std::shared_ptr<I>& image) {
  if (!image) throw InternalError("prepareTrackingFrames: camera reference without tracking image");
  auto half = std::make_shared<I>();
  auto small = std::make_shared<I>();
  ImageHelper::halfSample(*image, *half);
  // A nearest-neighbour resize to exactly half the size is the same
  // decimation as the half image (a VGA camera's case): copy its pixels
  // instead of reading the full image a second time.
  const Resolution smallSize = ImageHelper::getDownscaledSize(image->getResolution(), kTrackingSmallImageMaxSize);
  if (smallSize.getWidth() * 2 == image->getWidth() && smallSize.getHeight() * 2 == image->getHeight()) {
    small->copyPixelsFrom(*half);
    small->setTimeStamp(half->getTimeStamp());
  } else {
    ImageHelper::resizeToMaxSize(*image, *small, kTrackingSmallImageMaxSize);
  }
  std::shared_ptr<ImageGREY> grey;
  if constexpr (std::is_same_v<I, ImageGREY>) {
    grey = small;
  } else {
    grey = std::make_shared<ImageGREY>();
    ImageFunctions::copyImage(*small, *grey);
  }
  frame.view.image = image;
  frame.view.initImage = std::move(half);
  frame.smallImage = std::move(small);
  frame.pyramid = std::make_shared<ImagePyramid>(std::move(grey), kTrackingPyramidLevels, kPyramidKernelSize,
                                                 kPyramidSmooth);
}

}  // namespace

TrackingFrame::TrackingFrame()
    : pointImage(std::make_shared<Image3Dd>()), depthIntrinsic(makeDefaultCameraIntrinsic()) {
  view.intrinsics = makeDefaultCameraIntrinsic();
}

std::vector<TrackingFrame> prepareTrackingFrames(const std::vector<CameraFrameReference>& references,
                                                 bool useColor, double depthToModelUnits) {
  std::vector<TrackingFrame> frames;
  frames.reserve(references.size());
  for (const CameraFrameReference& reference : references) {
    TrackingFrame frame;
    frame.view.extrinsic = reference.cameraPose;
    frame.view.intrinsics = reference.intrinsic;
    frame.view.validationImage = reference.greyImage;
    if (useColor)
      prepareImages(frame, reference.colorImage);
    else
      prepareImages(frame, reference.greyImage);
    frame.depthIntrinsic = reference.depthIntrinsic;
    frame.pointImage->setTimeStamp(reference.depthImage.getTimeStamp());
    if (!reference.depthImage.getResolution().isEmpty())
      fillPointImage(reference.depthImage, reference.depthIntrinsic, depthToModelUnits, *frame.pointImage);
    frame.depthImageFromDevice = reference.depthImageFromDevice;
    frame.depthImageFromDevice.setTranslation(reference.depthImageFromDevice.getTranslation() * depthToModelUnits);
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace KRV
