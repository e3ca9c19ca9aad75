/*
 * Checks lens undistortion at two levels: the undistorter called directly, and the action that
 * runs it on images and intrinsics held in a data set. A reference built from plain OpenCV calls
 * supplies the expected pixels, and results must equal it byte for byte. Other tests count how
 * often the lookup tables are built and pin which error wins when several apply. The helpers
 * supply a distorted camera and repeatable noise, so no test needs image files.
 */
#include <gtest/gtest.h>

#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImageCvMat.h"
#include "OpenCV/KRVImageUndistortActionOCV.h"
#include "OpenCV/KRVImageUndistorter.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::thrownText;

namespace {

IntrinsicData distorted(unsigned width, unsigned height, double k1 = -0.2, double k6 = 0.0) {
  IntrinsicData intrinsic(Resolution(width, height), 0.9, 1.2, 0.52, 0.48, 0.0);
  // k6 is the last of eight coefficients. At its default of 0 the last three are all zero, so the
  // first five describe the lens completely.
  intrinsic.setDistortionParameters(LensDistortionPerspective(k1, 0.05, 0.001, -0.002, 0.0, 0.0, 0.0, k6));
  return intrinsic;
}

ImageRGB randomRGB(unsigned width, unsigned height) {
  // The fixed seed gives the same noise on each run. Neighbouring pixels are unrelated, so even a
  // small error in the sampling position changes the output.
  std::mt19937 rng(3);
  ImageRGB image;
  image.allocate(width, height);
  auto* bytes = reinterpret_cast<uint8_t*>(image.getPixels());
  for (std::size_t i = 0; i < image.getPixelCount() * 3; ++i) bytes[i] = static_cast<uint8_t>(rng());
  return image;
}

/// OpenCV's undistortion of the camera `k`: OpenCV puts pixel centres at
/// integers, the SDK's principal point is in coordinates with centres at
/// i + 0.5, so OpenCV's is half a pixel smaller.
cv::Mat opencvUndistort(const cv::Mat& input, const IntrinsicData& k, int coefficients) {
  const double w = input.cols, h = input.rows;
  // The normalised values are scaled by the image's size, not by the resolution stored in the
  // intrinsic. For a 64 x 48 image, fx is 0.9 * 64 = 57.6 and cx is 0.52 * 64 - 0.5 = 32.78.
  const cv::Matx33d K(k.getFxNorm() * w, 0, k.getCxNorm() * w - 0.5, 0, k.getFyNorm() * h, k.getCyNorm() * h - 0.5, 0,
                      0, 1);
  const auto& c = k.getDistortionParameters().getCoefficients();
  // The cv::Mat constructor wants a non-const pointer and only wraps the array; clone() gives d
  // its own copy.
  const cv::Mat d = cv::Mat(coefficients, 1, CV_64F, const_cast<double*>(c.data())).clone();
  cv::Mat m1, m2, out;
  // Fixed-point maps round the sampling positions, so the reference needs the map type the
  // undistorter uses for its exact comparison to hold.
  cv::initUndistortRectifyMap(K, d, cv::Matx33d::eye(), K, input.size(), CV_16SC2, m1, m2);
  cv::remap(input, out, m1, m2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return out;
}

}  // namespace

TEST(ImageUndistorter, MatchesOpenCVAndGivesUndistortedIntrinsics) {
  const ImageRGB input = randomRGB(64, 48);
  for (const double k6 : {0.0, 0.01}) {
    // The intrinsic has twice the image's size but the same 4:3 ratio, which is accepted.
    const IntrinsicData k = distorted(128, 96, -0.2, k6);
    ImageUndistorter undistorter;
    ImageRGB output;
    IntrinsicData result;
    undistorter.undistort(input, k, &output, result);
    const cv::Mat expected = opencvUndistort(imageToCvMat(input), k, k6 == 0.0 ? 5 : 8);
    EXPECT_EQ(cv::norm(imageToCvMat(output), expected, cv::NORM_INF), 0.0) << k6;
    // The resulting intrinsic takes the image's resolution, while the normalised focal length
    // stays as it was.
    EXPECT_EQ(result.getResolution(), Resolution(64, 48));
    EXPECT_FALSE(result.hasDistortion());
    EXPECT_EQ(result.getFxNorm(), 0.9);
  }
}

TEST(ImageUndistorter, TablesAreBuiltOnceAndRebuiltOnAChange) {
  ImageUndistorter undistorter;
  IntrinsicData k = distorted(640, 360);
  undistorter.updateMaps(k, Resolution(640, 360));
  undistorter.updateMaps(k, Resolution(640, 360));
  EXPECT_EQ(undistorter.getBuildCount(), 1u);
  k.setFxNorm(0.7);  // focal lengths are not compared
  undistorter.updateMaps(k, Resolution(640, 360));
  EXPECT_EQ(undistorter.getBuildCount(), 1u);
  k.setDistortionParameters(LensDistortionPerspective(-0.1, 0, 0, 0, 0, 0, 0, 0));
  undistorter.updateMaps(k, Resolution(640, 360));
  EXPECT_EQ(undistorter.getBuildCount(), 2u);
  // Only the size changes here; the ratio stays 16:9, since another ratio would throw instead of
  // rebuilding.
  undistorter.updateMaps(k, Resolution(1280, 720));
  EXPECT_EQ(undistorter.getBuildCount(), 3u);
  EXPECT_EQ(undistorter.getMap1().type(), CV_16SC2);
  // An intrinsic of another resolution than the image never matches the cache.
  undistorter.updateMaps(distorted(1280, 720), Resolution(640, 360));
  undistorter.updateMaps(distorted(1280, 720), Resolution(640, 360));
  EXPECT_EQ(undistorter.getBuildCount(), 5u);
}

TEST(ImageUndistorter, ErrorsInTheirOrder) {
  ImageUndistorter undistorter;
  IntrinsicData uncalibrated = distorted(640, 480);
  uncalibrated.calibrated(false);
  ImageBGR bgr;
  bgr.allocate(64, 36);
  ImageRGB rgb = randomRGB(64, 36);
  ImageGREY grey;
  grey.allocate(3, 3);
  IntrinsicData out;
  // This call breaks every condition at once. Each of the next three repairs just the one reported
  // before, so the messages reveal the order of the checks.
  EXPECT_EQ(thrownText([&] { undistorter.undistort(bgr, uncalibrated, &grey, out); }),
            "Cannot undistort image. No camera intrinsic was provided.");
  EXPECT_EQ(thrownText([&] { undistorter.undistort(bgr, distorted(640, 480), &grey, out); }),
            "Cannot undistort image. The aspect ratio of the image is different from the one of the intrinsic.");
  EXPECT_EQ(thrownText([&] { undistorter.undistort(bgr, distorted(1280, 720), &grey, out); }),
            "Cannot undistort image. Input image type is not supported.");
  EXPECT_EQ(thrownText([&] { undistorter.undistort(rgb, distorted(1280, 720), &grey, out); }),
            "Cannot undistort image. Input and output image have different types.");
  // The failed calls have not reallocated the output.
  EXPECT_EQ(grey.getResolution(), Resolution(3, 3));
  EXPECT_EQ(thrownText([&] { undistorter.undistort(rgb, distorted(1280, 720), nullptr, out); }),
            "Cannot undistort image. Input and output image have different types.");
  // The aspect check also holds once tables are cached.
  undistorter.updateMaps(distorted(1280, 720), Resolution(640, 360));
  EXPECT_THROW(undistorter.updateMaps(distorted(1280, 720), Resolution(640, 480)), InternalError);
}

TEST(ImageUndistortActionOCV, UndistortsBetweenKeysAndSkipsEmptyImages) {
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  auto input = std::make_shared<ImageRGBA>();
  scope.dataSet->set("ImageIn", input);
  const IntrinsicData k = distorted(32, 24);
  scope.dataSet->set("IntrinsicsIn", std::make_shared<IntrinsicDataPerspective>(k));
  ImageUndistortActionOCV action;
  ASSERT_TRUE(action.init(scope));  // empty input: nothing happens
  // init already creates the output, with the input's pixel type. This pointer is kept, so the
  // later checks also require apply to write into that same object.
  auto output = scope.dataSet->get<ImageRGBA>("ImageOut");
  ASSERT_TRUE(output);
  EXPECT_EQ(output->getWidth(), 0u);
  EXPECT_EQ(action.getUndistorter().getBuildCount(), 0u);

  input->allocate(32, 24);
  // The 768 indices wrap at 256 in each byte: pixel 100 gets 100, 300 - 256 = 44 and 500 - 256 =
  // 244.
  for (std::size_t i = 0; i < input->getPixelCount(); ++i)
    input->getPixels()[i] = PixelRGBA{uint8_t(i), uint8_t(i * 3), uint8_t(i * 5), 255};
  input->setTimeStamp(2.5);
  ASSERT_TRUE(action.apply(scope));
  EXPECT_EQ(cv::norm(imageToCvMat(*output), opencvUndistort(imageToCvMat(*input), k, 5), cv::NORM_INF), 0.0);
  EXPECT_EQ(output->getTimeStamp(), 2.5);
  auto intrinsics = scope.dataSet->get<IntrinsicDataPerspective>("IntrinsicsOut");
  ASSERT_TRUE(intrinsics);
  EXPECT_FALSE(intrinsics->getIntrinsicData().hasDistortion());

  scope.dataSet->erase("IntrinsicsIn");
  // rfind with position 0 returns 0 only if the message starts with this text; the type name after
  // it is left open.
  EXPECT_EQ(thrownText([&] { action.apply(scope); }).rfind("\"IntrinsicsIn\" of type ", 0), 0u);
}
