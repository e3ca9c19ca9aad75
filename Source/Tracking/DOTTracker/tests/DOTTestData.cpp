/*
 * Builds the seeded inputs that the DOT tests share: gradient pairs, template containers, a record
 * in the old layout and a grey scene with cut-outs. The random ones use a generator seeded by the
 * caller, so the order of the draws is part of the result, and reordering them changes what the
 * tests see. Gradient pairs come either from a sample function or, through gradientsOf, from an
 * image by the tracker's own preprocessing.
 */
#include "DOTTestData.h"

#include <opencv2/imgproc.hpp>
#include <random>

#include "DOTTracker/KRVDOTHelper.h"
#include "FileIO/KRVBinarySerializer.h"

namespace KRV::DOTTest {

GradientImages makeGradients(unsigned width, unsigned height, const std::function<GradientSample(int, int)>& sample) {
  GradientImages g;
  g.magnitude.allocate(width, height);
  g.direction.allocate(width, height);
  // Samples in row order, exactly once per pixel. makeRandomGradients relies on this, as its
  // sampler ignores the coordinates and takes the next two random numbers.
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      const GradientSample s = sample(static_cast<int>(x), static_cast<int>(y));
      g.magnitude.getPixels()[y * width + x].value = s.magnitude;
      g.direction.getPixels()[y * width + x].value = s.orientation;
    }
  return g;
}

GradientImages makeRandomGradients(unsigned width, unsigned height, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  return makeGradients(width, height, [&](int, int) {
    const float m = unit(random);
    // Rounding in a float distribution can yield its upper limit, so the cap keeps an orientation
    // strictly below 1.
    return GradientSample{m, std::min(unit(random), 0.999f)};
  });
}

std::shared_ptr<DOTTemplateContainer> makeRandomContainer(int count, uint32_t seed, double density, int classes,
                                                          bool clustered) {
  auto container = std::make_shared<DOTTemplateContainer>(22, 22, 7);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> bit(0, 7);
  // A class count of 0 is treated as 1, as the distribution needs a range whose end is not below
  // its start.
  std::uniform_int_distribution<int> classOf(0, std::max(classes, 1) - 1);
  for (int i = 0; i < count; ++i) {
    auto t = std::make_shared<DOTemplate>(22, 22, 7, 8);
    uint8_t* data = t->getTemplateData();
    // A second number is drawn only for a cell that is hit, so another density shifts the rest of
    // the sequence. Bit 3, for example, stores the value 8.
    for (int c = 0; c < 22 * 22; ++c)
      if (unit(random) < density) data[c] = static_cast<uint8_t>(1u << bit(random));
    t->setClassNr(classOf(random));
    container->addTemplate(t, true);
  }
  if (clustered) container->cluster(4);
  return container;
}

// The old layout: INT32 version 1, STRING, INT32, INT32 count, INT32, INT32
// bins, FLOAT, width, height, cell, BOOL images, BOOL shared intrinsics.
std::vector<uint8_t> oldLayoutRecord(const DOTTemplateContainer& c, bool sharedIntrinsics) {
  BinarySerializerOutputStream out;
  out.writeInt32(1);
  out.writeString("DOTContainer");
  out.writeInt32(0);
  out.writeInt32(static_cast<int32_t>(c.getNumberOfTemplates()));
  out.writeInt32(0);
  out.writeInt32(8);
  out.writeFloat(0.02f);
  out.writeInt32(22);
  out.writeInt32(22);
  out.writeInt32(7);
  out.writeBool(false);
  out.writeBool(sharedIntrinsics);
  bool first = true;
  // The entries hold pointers, so the flags set here stay on the container's own templates after
  // the call although c is const. With shared intrinsics the first template is written with
  // pose-only off and the later ones with it on.
  for (const auto& entry : c.getTemplateList()) {
    entry->dotTemplate->setPoseOnly(sharedIntrinsics && !first);
    entry->dotTemplate->setStoreBinaryImage(false);
    entry->dotTemplate->writeBinary(out);
    first = false;
  }
  // The two pointers select the range constructor, which copies the bytes before the local stream
  // is destroyed.
  return {out.getData(), out.getData() + out.getSize()};
}

ImageGREY makeShapesImage(unsigned width, unsigned height, uint32_t seed) {
  ImageGREY image;
  image.allocate(width, height);
  // The matrix wraps the image's own memory, so the drawing below lands in the returned image. No
  // row step is passed, so the rows must follow each other without padding.
  cv::Mat m(static_cast<int>(height), static_cast<int>(width), CV_8UC1, image.getData());
  m.setTo(cv::Scalar(128));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> px(0, static_cast<int>(width) - 1);
  std::uniform_int_distribution<int> py(0, static_cast<int>(height) - 1);
  std::uniform_int_distribution<int> size(6, 30);
  std::uniform_int_distribution<int> grey(0, 255);
  // One shape per 900 pixels: 640 × 480 gives 307200 / 900 = 341. Shapes may cross the edge, where
  // OpenCV clips them, and later ones cover earlier ones.
  for (int i = 0; i < static_cast<int>(width * height / 900); ++i) {
    const cv::Point p(px(random), py(random));
    const int s = size(random);
    const cv::Scalar value(grey(random));
    switch (i % 3) {
      case 0:
        cv::rectangle(m, cv::Rect(p.x, p.y, s, s * 2 / 3 + 3), value, cv::FILLED);
        break;
      case 1:
        cv::circle(m, p, s / 2 + 2, value, cv::FILLED);
        break;
      default: {
        const std::vector<cv::Point> triangle{p, p + cv::Point(s, 3), p + cv::Point(s / 3, s)};
        cv::fillConvexPoly(m, triangle, value);
      }
    }
  }
  return image;
}

GradientImages gradientsOf(const Image& image, unsigned threshold) {
  GradientImages g;
  ImageGREY smoothed;
  DOTHelper::preprocessInputImage(image, threshold, g, smoothed);
  return g;
}

ImageGREY crop(const ImageGREY& image, int x, int y, unsigned width, unsigned height) {
  ImageGREY out;
  out.allocate(width, height);
  const auto* from = static_cast<const uint8_t*>(image.getData());
  auto* to = static_cast<uint8_t*>(out.getData());
  for (unsigned r = 0; r < height; ++r)
    for (unsigned c = 0; c < width; ++c) {
      // Signed coordinates allow a corner left of or above the image: with x = -2 the first two
      // columns lie outside and take 128, the background grey of makeShapesImage.
      const int sx = x + static_cast<int>(c), sy = y + static_cast<int>(r);
      const bool inside = sx >= 0 && sy >= 0 && sx < static_cast<int>(image.getWidth()) &&
                          sy < static_cast<int>(image.getHeight());
      to[r * width + c] = inside ? from[std::size_t(sy) * image.getWidth() + std::size_t(sx)] : 128;
    }
  return out;
}

}  // namespace KRV::DOTTest
