// The depth of a rendered view near a pixel, for the depth stored with a
// learned template.
#include <algorithm>

#include "Base/KRVLog.h"
#include "DOTTracker/KRVDOTGenerator.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Tracking/DOTTracker/KRVDOTGeneratorDepth";

struct DepthReader {
  const ImageZBuffer& image;
  int64_t width, height;
  float nearPlane, farPlane;

  bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // The linear depth at (x, y) when it lies strictly between the clipping distances.
  bool valid(int64_t x, int64_t y, double& depth) const {
    depth = image.getDepth(static_cast<unsigned>(y * width + x));
    const auto d = static_cast<float>(depth);
    return nearPlane < d && d < farPlane;
  }
};

}  // namespace

float DOTGenerator::getDepth(const ImageZBuffer& depthImage, int x, int y, int mode) {
  if (mode != 0 && mode != 1) {
    KRV_LOG(LOG_WARNING, kSource, "DOTGenerator::getDepth() calculating depth mode: %d is not supported \n", mode);
    return 0.0f;
  }
  const DepthReader reader{depthImage, static_cast<int64_t>(depthImage.getWidth()),
                           static_cast<int64_t>(depthImage.getHeight()), depthImage.getNear(), depthImage.getFar()};
  if (depthImage.getPixelCount() == 0) return 0.0f;
  const int64_t r = std::min({int64_t(x), reader.width - x, int64_t(y), reader.height - y});
  const int64_t n = 2 * r - 2;

  if (mode == 0) {
    // Growing square windows centred on the pixel; the first holding a valid depth gives their mean.
    for (int64_t side = 1; side <= n; side += 2) {
      const int64_t half = side / 2;
      double sum = 0.0;
      int count = 0;
      for (int64_t v = y - half; v <= y + half; ++v)
        for (int64_t u = x - half; u <= x + half; ++u) {
          double d = 0.0;
          if (reader.inside(u, v) && reader.valid(u, v, d)) {
            sum += d;
            ++count;
          }
        }
      if (count > 0) return static_cast<float>(sum / count);
    }
    return 0.0f;
  }

  // Mode 1: the first valid depth to the left, the right, above and below;
  // their mean when all four directions find one. A walk ends at the image
  // border even when it has steps left.
  const int64_t directions[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  double sum = 0.0;
  for (const auto& direction : directions) {
    bool found = false;
    for (int64_t step = 0; step < n && !found; ++step) {
      const int64_t u = x + direction[0] * step, v = y + direction[1] * step;
      if (!reader.inside(u, v)) break;
      double d = 0.0;
      if (reader.valid(u, v, d)) {
        sum += d;
        found = true;
      }
    }
    if (!found) return 0.0f;
  }
  return static_cast<float>(sum * 0.25);
}

}  // namespace KRV
