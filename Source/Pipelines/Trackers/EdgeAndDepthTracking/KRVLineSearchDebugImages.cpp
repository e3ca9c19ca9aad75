// Debug images of the line search: where each correspondence searched and
// what it found, on a grey copy of the camera image.
#include "DataBases/KRVImageFunctions.h"
#include "EdgeAndDepthTracking/KRVEdgeTracker.h"
#include "EdgeTracker/KRVPixelLineWindow.h"

namespace KRV::EdgeAndDepthTracking {

namespace {

constexpr uint8_t kWindowValue = 50;
constexpr uint8_t kHypothesisValue = 255;

// The range test is negated as a whole so that NaN coordinates are rejected too, and it comes
// before the casts because a negative double has no defined unsigned value. The casts truncate: x
// = 10.9 marks column 10.
void mark(ImageGREY& image, double x, double y, uint8_t value) {
  if (!(x >= 0.0 && y >= 0.0 && x < double(image.getWidth()) && y < double(image.getHeight()))) return;
  image.getPixels()[uint64_t(x) + uint64_t(y) * image.getWidth()].value = value;
}

}  // namespace

// Returns one entry per input image, in the same order. A null image still yields an entry, so
// indices keep matching the cameras.
std::vector<std::shared_ptr<ImageGREY>> drawLineSearchDebugImages(
    const std::vector<LineControlPointList>& correspondences, const std::vector<const Image*>& images,
    int32_t searchLengthInPixels) {
  std::vector<std::shared_ptr<ImageGREY>> result;
  result.reserve(images.size());
  PixelLineWindow window;
  for (std::size_t camera = 0; camera < images.size(); ++camera) {
    auto grey = std::make_shared<ImageGREY>();
    if (images[camera]) ImageFunctions::copyImage(*images[camera], *grey);
    if (camera < correspondences.size() && grey->getPixelCount() > 0) {
      for (const LineControlPointCorrespondency* point : correspondences[camera]) {
        const auto& c = point->imagePoint();
        const auto& d = point->direction2D();
        window.sampleGrey(c[0], c[1], d[0], d[1], *grey, searchLengthInPixels);
        // Three positions are left out at each end: a window from -10 to 10 is drawn from -7 to 7,
        // and one with fewer than seven positions is not drawn.
        for (int32_t i = window.firstPixel + 3; i <= window.lastPixel - 3; ++i) {
          const auto p = window.positionAtD(i);
          mark(*grey, p[0], p[1], kWindowValue);
        }
        // Painted after the point's own window, so the brighter value stays visible on it.
        for (const LineControlPointHypothesis& h : point->hypotheses()) mark(*grey, h.x, h.y, kHypothesisValue);
      }
    }
    result.push_back(std::move(grey));
  }
  return result;
}

}  // namespace KRV::EdgeAndDepthTracking
