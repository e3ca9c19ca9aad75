/*
 * Checks image pyramids built from synthetic grey images: how many levels come out and how large
 * they are, the exact pixel values, the failures, and who owns the level images. The helpers make
 * constant or seeded noise images, and each test hands one to a pyramid and reads the result back
 * through getLevel. Expected pixels come from three sources: sums written out in the test, OpenCV,
 * and a second pyramid built from scratch. Comparing level pointers, not pixels, is how the tests
 * tell a shared image from a copied one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVImagePyramid.h"

using namespace KRV;

namespace {

// Writes each pixel itself, so the content never depends on what allocate leaves in the buffer.
std::shared_ptr<ImageGREY> greyImage(unsigned width, unsigned height, uint8_t value = 0) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(width, height);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = value;
  return image;
}

// The C++ standard fixes the output of std::mt19937 for a given seed, and the low byte is taken
// directly without a distribution, so a seed gives the same image on every platform.
std::shared_ptr<ImageGREY> noiseImage(unsigned width, unsigned height, unsigned seed) {
  auto image = greyImage(width, height);
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = uint8_t(random() & 0xff);
  return image;
}

// Rows lie one after another without padding: (5, 7) in a 32 pixel wide image is index 7 * 32 + 5
// = 229. Nothing checks the range, so x and y must lie inside the image.
uint8_t at(const ImageGREY& image, unsigned x, unsigned y) { return image.getPixels()[y * image.getWidth() + x].value; }

}  // namespace

TEST(ImagePyramid, LevelCountsAndSizes) {
  struct Case {
    unsigned width, height, requested;
    int levels;
    unsigned lastWidth, lastHeight;
  };
  // Sides halve rounding down, and halving stops before a side would drop below 2. From 640 x 480
  // the eighth level is 5 x 3; a ninth would be 2 x 1, so a request for 20 yields 8. 3 x 100 would
  // go to 1 x 50 and keeps its single level. A request for 257 yields one level, as if just its
  // low eight bits counted.
  const Case cases[] = {
      {640, 480, 5, 5, 40, 30}, {640, 480, 20, 8, 5, 3},  {641, 481, 2, 2, 320, 240},
      {3, 100, 5, 1, 3, 100},   {640, 480, 257, 1, 640, 480},
  };
  for (const Case& c : cases) {
    ImagePyramid pyramid(greyImage(c.width, c.height), c.requested, 5, 1);
    ASSERT_EQ(pyramid.getNumberOfLevels(), c.levels) << c.width << "x" << c.height << " " << c.requested;
    EXPECT_EQ(pyramid.getLevel(c.levels - 1)->getWidth(), c.lastWidth);
    EXPECT_EQ(pyramid.getLevel(c.levels - 1)->getHeight(), c.lastHeight);
  }
  // Powers of two are exact in a double, so plain equality holds. Level -1 is checked apart
  // because shifting by a negative count is undefined.
  for (int level = 0; level < 5; ++level) EXPECT_EQ(ImagePyramid::getScale(level), 1.0 / (1 << level));
  EXPECT_EQ(ImagePyramid::getScale(-1), 2.0);
}

TEST(ImagePyramid, RefusesWhatGivesNoLevel) {
  // FAIL returns from the lambda alone, so the remaining cases still run after one fails.
  auto expectNoLevels = [](std::shared_ptr<ImageGREY> image, unsigned requested) {
    try {
      ImagePyramid pyramid(image, requested, 5, 1);
      FAIL() << "no exception";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "Cannot create pyramid without pyramid levels.");
    }
  };
  expectNoLevels(greyImage(1, 100), 5);
  expectNoLevels(greyImage(64, 64), 0);
  expectNoLevels(greyImage(64, 64), 256);
  try {
    ImagePyramid pyramid(nullptr, 5, 5, 1);
    FAIL() << "no exception";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "Calling 'ImagePyramid::calculatePyramid' with a 'nullptr' as image.");
  }

  // A failed rebuild keeps the old levels.
  auto image = greyImage(64, 64);
  ImagePyramid pyramid(image, 3, 5, 1);
  EXPECT_THROW(pyramid.calculatePyramid(greyImage(1, 1), 3, 5, 1), InternalError);
  EXPECT_EQ(pyramid.getNumberOfLevels(), 3);
  // Comparing the shared pointers tests identity: level 0 must still be the very image given
  // first, not an equal one.
  EXPECT_EQ(pyramid.getLevel(0), image);
  EXPECT_THROW(pyramid.getLevel(3), std::out_of_range);
  EXPECT_THROW(pyramid.getLevel(-1), std::out_of_range);
}

TEST(ImagePyramid, DecimationAndBinomialKernels) {
  // Without smoothing, level 1 takes the even pixels.
  auto noise = noiseImage(16, 12, 1);
  // The last argument switches the smoothing; at 0 the kernel size 5 has no effect on the result.
  ImagePyramid plain(noise, 2, 5, 0);
  for (unsigned y = 0; y < 6; ++y)
    for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(at(*plain.getLevel(1), x, y), at(*noise, 2 * x, 2 * y));

  // Kernel 3: a single 255 at (2, 2) gives (255·2·2) >> 4 at (1, 1) only.
  auto spike = greyImage(4, 4);
  spike->getPixels()[2 * 4 + 2].value = 255;
  ImagePyramid three(spike, 2, 3, 1);
  // 255 * 4 = 1020 and 1020 / 16 = 63.75, so 63 shows that the result is truncated, not rounded.
  // The windows of the other three pixels end at column or row 1 and miss the spike.
  EXPECT_EQ(at(*three.getLevel(1), 1, 1), 63);
  EXPECT_EQ(at(*three.getLevel(1), 0, 0), 0);
  EXPECT_EQ(at(*three.getLevel(1), 1, 0), 0);
  EXPECT_EQ(at(*three.getLevel(1), 0, 1), 0);

  // Kernel 2 is the truncated mean of every 2 × 2 block.
  ImagePyramid two(noise, 2, 2, 1);
  for (unsigned y = 0; y < 6; ++y)
    for (unsigned x = 0; x < 8; ++x) {
      // The bytes are promoted to int before they are added, so a sum of up to 4 * 255 = 1020
      // cannot wrap.
      const unsigned sum = at(*noise, 2 * x, 2 * y) + at(*noise, 2 * x + 1, 2 * y) + at(*noise, 2 * x, 2 * y + 1) +
                           at(*noise, 2 * x + 1, 2 * y + 1);
      EXPECT_EQ(at(*two.getLevel(1), x, y), sum / 4);
    }

  // A constant image stays constant; kernel 5 on a 4 × 4 level stays inside
  // it, and white keeps every sum of the five-tap kernel within its range.
  for (const uint8_t value : {uint8_t(77), uint8_t(255)}) {
    // The levels are 72 x 8, 36 x 4 and 18 x 2, so the last one is made from a level four rows
    // high. The five-tap weights add up to 16 per direction, and 255 * 16 * 16 = 65280 still fits
    // 16 bits.
    ImagePyramid constant(greyImage(72, 8, value), 3, 5, 1);
    for (int level = 1; level < 3; ++level)
      for (std::size_t i = 0; i < constant.getLevel(level)->getPixelCount(); ++i)
        EXPECT_EQ(constant.getLevel(level)->getPixels()[i].value, value);
  }
}

TEST(ImagePyramid, SmoothedLevelsEqualTheBinomialSumsExactly) {
  // Every kernel size against a direct sum over the replicated-edge window,
  // on sizes with odd sides and borders wider than the image.
  for (const unsigned taps : {2u, 3u, 4u, 5u, 7u})
    for (const auto& [width, height] : {std::pair{37u, 23u}, std::pair{64u, 48u}, std::pair{6u, 5u}, std::pair{333u, 9u}}) {
      auto image = noiseImage(width, height, taps * 100 + width);
      ImagePyramid pyramid(image, 2, taps, 1);
      std::vector<uint32_t> kernel(taps, 0);
      // Builds a row of Pascal's triangle in place. j runs downwards so that kernel[j - 1] still
      // holds the previous row's value; five taps end as 1 4 6 4 1.
      kernel[0] = 1;
      for (unsigned k = 1; k < taps; ++k)
        for (unsigned j = k; j > 0; --j) kernel[j] += kernel[j - 1];
      // An even kernel has no centre tap and leans right and down: 4 taps give radius 1 and
      // offsets -1 to 2, 2 taps give offsets 0 and 1.
      const int radius = (static_cast<int>(taps) - 1) / 2;
      const ImageGREY& level = *pyramid.getLevel(1);
      for (unsigned y = 0; y < level.getHeight(); ++y)
        for (unsigned x = 0; x < level.getWidth(); ++x) {
          uint64_t sum = 0;
          for (unsigned j = 0; j < taps; ++j)
            for (unsigned i = 0; i < taps; ++i) {
              // The arithmetic is signed because the window starts left of the image: with 7 taps
              // and x = 0 it begins at -3, which unsigned values would wrap. The clamp then
              // repeats the edge pixel.
              const int sx = std::clamp(2 * static_cast<int>(x) - radius + static_cast<int>(i), 0, int(width) - 1);
              const int sy = std::clamp(2 * static_cast<int>(y) - radius + static_cast<int>(j), 0, int(height) - 1);
              sum += uint64_t(kernel[i]) * kernel[j] * at(*image, unsigned(sx), unsigned(sy));
            }
          // The weights of one direction add up to 2^(taps - 1), so the shift divides by the
          // square of that, 256 for five taps. It truncates once, after the whole two-dimensional
          // sum; rounding between a row and a column pass would break the equality.
          ASSERT_EQ(at(level, x, y), sum >> (2 * (taps - 1))) << taps << " " << width << " " << x << "," << y;
        }
    }
}

TEST(ImagePyramid, AgreesWithOpenCVPyrDownWithinOneGreyLevel) {
  auto image = noiseImage(640, 480, 7);
  ImagePyramid pyramid(image, 5, 5, 1);
  cv::Mat reference = imageToCvMat(*image).clone();
  for (int level = 1; level < 5; ++level) {
    cv::Mat down;
    cv::pyrDown(reference, down, cv::Size(reference.cols / 2, reference.rows / 2), cv::BORDER_REPLICATE);
    const cv::Mat ours = imageToCvMat(*pyramid.getLevel(level));
    ASSERT_EQ(ours.size(), down.size());
    cv::Mat difference;
    cv::absdiff(ours, down, difference);
    double worst = 0.0;
    cv::minMaxLoc(difference, nullptr, &worst);
    // pyrDown rounds to nearest while the pyramid truncates, so the same sum may differ by one:
    // 99.6 becomes 100 there and 99 here.
    EXPECT_LE(worst, 1.0) << "level " << level;
    // Go on from our own level, so that every level is compared on its own.
    reference = ours.clone();
  }
}

TEST(ImagePyramid, SharesLevelZeroAndCopiesDeeply) {
  auto image = noiseImage(32, 32, 3);
  ImagePyramid pyramid(image, 3, 5, 1);
  EXPECT_EQ(pyramid.getLevel(0), image);
  ImagePyramid copy(pyramid);
  EXPECT_NE(copy.getLevel(0), image);
  EXPECT_EQ(at(*copy.getLevel(0), 5, 7), at(*image, 5, 7));
  EXPECT_NE(copy.getLevel(1), pyramid.getLevel(1));
  ImagePyramid& alias = copy;
  // Assigns the pyramid to itself, which must not lose its levels.
  copy = alias;
  EXPECT_EQ(copy.getNumberOfLevels(), 3);
}

TEST(ImagePyramid, RebuildsInPlaceButSparesTheLevelsACallerHolds) {
  // Frame after frame, with changing sizes and kernels: every rebuild equals
  // a fresh pyramid of the same image, levels nobody holds keep their image
  // objects, and a level held across a rebuild keeps its pixels.
  struct Frame {
    unsigned width, height, levels, taps, seed;
  };
  const Frame frames[] = {{640, 480, 5, 3, 1}, {640, 480, 5, 3, 2}, {37, 23, 4, 3, 3},
                          {640, 480, 5, 5, 4}, {64, 48, 2, 3, 5},  {640, 480, 5, 3, 6}};
  // 8 x 8 gives three levels, so the first frame already checks that levels 1 and 2 keep their
  // image objects while their size grows. Levels 3 and 4 have no predecessor to compare with.
  ImagePyramid pyramid(noiseImage(8, 8, 0), 5, 3, 1);
  std::shared_ptr<ImageGREY> held;
  std::vector<uint8_t> heldPixels;
  for (const Frame& f : frames) {
    // Raw pointers on purpose: shared pointers here would count as holders of the levels, and the
    // rebuild could no longer reuse them.
    std::vector<const ImageGREY*> before;
    for (int level = 0; level < pyramid.getNumberOfLevels(); ++level) before.push_back(pyramid.getLevel(level).get());
    const bool holding = f.seed == 2 || f.seed == 6;
    if (holding) {
      held = pyramid.getLevel(1);
      heldPixels.assign(reinterpret_cast<const uint8_t*>(held->getPixels()),
                        reinterpret_cast<const uint8_t*>(held->getPixels()) + held->getPixelCount());
    }
    auto image = noiseImage(f.width, f.height, f.seed);
    pyramid.calculatePyramid(image, f.levels, f.taps, 1);
    const ImagePyramid fresh(image, f.levels, f.taps, 1);
    ASSERT_EQ(pyramid.getNumberOfLevels(), fresh.getNumberOfLevels()) << f.seed;
    EXPECT_EQ(pyramid.getLevel(0), image);
    for (int level = 1; level < fresh.getNumberOfLevels(); ++level) {
      const ImageGREY& ours = *pyramid.getLevel(level);
      const ImageGREY& theirs = *fresh.getLevel(level);
      ASSERT_EQ(ours.getWidth(), theirs.getWidth());
      ASSERT_EQ(ours.getHeight(), theirs.getHeight());
      EXPECT_TRUE(std::equal(reinterpret_cast<const uint8_t*>(ours.getPixels()),
                             reinterpret_cast<const uint8_t*>(ours.getPixels()) + ours.getPixelCount(),
                             reinterpret_cast<const uint8_t*>(theirs.getPixels())))
          << "frame " << f.seed << " level " << level;
      if (static_cast<std::size_t>(level) < before.size()) {
        // The held image is still alive at this point, so its address cannot have been given to a
        // new one, and differing addresses do prove differing objects.
        if (holding && level == 1)
          EXPECT_NE(&ours, before[1]) << f.seed;
        else
          EXPECT_EQ(&ours, before[static_cast<std::size_t>(level)]) << "frame " << f.seed << " level " << level;
      }
    }
    if (holding) {
      EXPECT_TRUE(std::equal(heldPixels.begin(), heldPixels.end(),
                             reinterpret_cast<const uint8_t*>(held->getPixels())));
      held.reset();
    }
  }
}
