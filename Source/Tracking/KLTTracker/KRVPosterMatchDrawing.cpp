// The side-by-side debug picture of poster matches.
#include <algorithm>
#include <array>

#include "ImageProcessing/KRVImageDrawUtils.h"
#include "KLTTracker/KRVPosterFeatureMatcher.h"
#include "Math/KRVSmallInverses.h"

namespace KRV {

// Copies both pictures row by row into one buffer, then maps each model point back to poster
// pixels and joins it to its camera point.
void drawPosterMatches(const ImageGREY& image, const ImageRGB& poster,
                       const CorrespondencyContainerT<HomgPointsCorrespondency>& correspondences,
                       const double* planeToModel, ImageRGB& output) {
  // An empty picture counts as 0 x 0, so its copy loop does not run and the other picture fills
  // the output alone.
  const uint32_t W1 = image.getPixelCount() ? image.getWidth() : 0, H1 = image.getPixelCount() ? image.getHeight() : 0;
  const uint32_t W2 = poster.getPixelCount() ? poster.getWidth() : 0;
  const uint32_t H2 = poster.getPixelCount() ? poster.getHeight() : 0;
  const uint32_t width = W1 + W2;
  output.allocate(width, std::max(H1, H2));
  if (output.getPixelCount() == 0) return;
  PixelRGB* out = output.getPixels();
  for (uint32_t y = 0; y < H1; ++y)
    for (uint32_t x = 0; x < W1; ++x) {
      const uint8_t v = image.getPixels()[std::size_t(y) * W1 + x].value;
      out[std::size_t(y) * width + x] = PixelRGB{v, v, v};
    }
  for (uint32_t y = 0; y < H2; ++y)
    std::copy_n(poster.getPixels() + std::size_t(y) * W2, W2, out + std::size_t(y) * width + W1);

  double P[16];
  // Comes after the copying, so a matrix that cannot be inverted still leaves both pictures in the
  // output.
  if (!MatrixFunctions::invertMatrix4(P, planeToModel)) return;
  constexpr ImageDrawUtils::LineColor kRed{255, 0, 0};
  for (const HomgPointsCorrespondency& c : correspondences) {
    const HomgPoint2d& p = c.get2DPoint();
    std::array<double, 2> cameraEnd{p.x(), p.y()};
    if (p.w() != 1.0) cameraEnd = {p.x() / p.w(), p.y() / p.w()};
    const HomgPoint3d& X = c.get3DPoint();
    const double X4[4] = {X.x(), X.y(), X.z(), X.w()};
    // Two rows of the inverse suffice: points built by match come from (x, y, 0, 1), so z returns
    // as 0 and w as 1.
    double u = 0.0, v = 0.0;
    for (int i = 0; i < 4; ++i) {
      u += P[i] * X4[i];
      v += P[4 + i] * X4[i];
    }
    // The poster starts at column W1, so with a camera image 640 wide, u = 100 is drawn at 740.
    ImageDrawUtils::drawLine(cameraEnd, {u + W1, v}, kRed, 2, output);
  }
}

}  // namespace KRV
