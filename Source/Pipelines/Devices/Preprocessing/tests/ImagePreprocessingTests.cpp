/*
 * Checks the preprocessing from its size rule up to whole frames, using small synthetic images and
 * one made-up calibration. Expected values come from hand-computed sizes, from the intrinsics
 * helper or from direct OpenCV calls, and pixel results have to match exactly. Log capture is used
 * to observe behaviour that the outputs alone do not show, such as whether the calibration was
 * adapted again.
 */
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "DataBases/KRVImageCvMat.h"
#include "Devices/Preprocessing/KRVImagePreprocessing.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::thrownText;
using namespace KRV::DeviceConfig;

namespace {

// The focal lengths are fractions of the image sides and describe square pixels at 4:3: 1.14 * 640
// and 1.52 * 480 are both 729.6. At 64 x 48 both are 72.96.
PreprocessingConfig configured(unsigned width, unsigned height, CalibrationSource source, bool undistort = false) {
  PreprocessingConfig config;
  config.calibration = IntrinsicData(Resolution(width, height), 1.14, 1.52, 0.5, 0.5, 0.0);
  config.source = source;
  config.undistort = undistort;
  return config;
}

// Each channel follows the pixel index in its own way and wraps at 256, so shifted or swapped
// pixels show up in a comparison; `seed` varies the red channel only.
std::shared_ptr<ImageRGBA> rgba(unsigned width, unsigned height, uint8_t seed = 1) {
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(width, height);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i)
    image->getPixels()[i] = PixelRGBA{uint8_t(i * seed), uint8_t(i >> 3), uint8_t(i * 7), 255};
  return image;
}

}  // namespace

TEST(ImagePreprocessing, TrackingSizeRule) {
  struct Case {
    Resolution in;
    CommonData common;
    Resolution out;
  };
  // Results round down: 1000 x 3000 has m = 3000, and 1000 * 640 / 3000 = 213.3 gives 213. In the
  // last case the empty side stays 0 instead of being raised to one pixel.
  const Case cases[] = {{{640, 480}, {false, 640}, {640, 480}},    {{1280, 720}, {false, 640}, {640, 360}},
                        {{1920, 1080}, {false, 640}, {640, 360}},  {{1000, 3000}, {false, 640}, {213, 640}},
                        {{0, 0}, {false, 0}, {0, 0}},              {{1920, 1080}, {true, 640}, {1920, 1080}},
                        {{320, 240}, {false, 640}, {320, 240}},
                        // A side that would round down to nothing keeps one pixel.
                        {{4000, 3}, {false, 640}, {640, 1}},       {{3, 4000}, {false, 640}, {1, 640}},
                        {{100000, 1}, {false, 640}, {640, 1}},     {{5, 0}, {false, 640}, {5, 0}}};
  for (const Case& c : cases)
    EXPECT_EQ(ImagePreprocessing::trackingSize(c.in, c.common), c.out) << c.in.getWidth() << "x" << c.in.getHeight();
}

TEST(ImagePreprocessing, AdaptsTheCalibrationOnceAndFillsBothPairs) {
  ImagePreprocessing pre(configured(640, 480, CalibrationSource::Configuration), CommonData{}, true);
  // Holds before any frame arrives, because the constructor sizes the images from the calibration.
  EXPECT_EQ(pre.getImage()->getResolution(), Resolution(640, 480));
  auto frame = rgba(1280, 720);
  // A 16:9 frame against a 4:3 calibration forces the adaptation in the next `process`.
  pre.setInputImage(frame);
  EXPECT_EQ(pre.getInputImage(), frame) << "same type: the caller's image is shared";
  Testing::CapturedLog log;
  pre.process(4.5);
  const IntrinsicData expected = IntrinsicDataHelper::getCroppedInOneDimensionAndScaledIntrinsic(
      configured(640, 480, CalibrationSource::None).calibration, Resolution(1280, 720));
  EXPECT_EQ(pre.getDisplayIntrinsic()->getIntrinsicData().getFyNorm(), expected.getFyNorm());
  EXPECT_EQ(pre.getInputIntrinsic()->getIntrinsicData().getResolution(), Resolution(1280, 720));
  EXPECT_NE(log.lines.find("Aspect ratio"), std::string::npos);
  // Cleared so that the next search sees only what the second `process` logs.
  log.lines.clear();
  pre.process(5.0);
  EXPECT_EQ(log.lines.find("Aspect ratio"), std::string::npos) << "adapted only once";

  // A maximum difference of 0 means identical pixels: without undistortion the display image is a
  // plain copy.
  EXPECT_EQ(cv::norm(imageToCvMat(*pre.getDisplayImage()), imageToCvMat(*frame), cv::NORM_INF), 0.0);
  ASSERT_EQ(pre.getImage()->getResolution(), Resolution(640, 360));
  const IntrinsicData& tracking = pre.getIntrinsic()->getIntrinsicData();
  EXPECT_EQ(tracking.getResolution(), Resolution(640, 360));
  // Normalised focal lengths do not change when both sides shrink by the same factor, here 2.
  EXPECT_EQ(tracking.getFyNorm(), expected.getFyNorm());
  // All five outputs must carry the second call's stamp, not the 4.5 of the first.
  for (double stamp : {pre.getDisplayIntrinsic()->getTimeStamp(), pre.getDisplayImage()->getTimeStamp(),
                       pre.getIntrinsic()->getTimeStamp(), pre.getImage()->getTimeStamp(),
                       pre.getExtrinsic()->getTimeStamp()})
    EXPECT_EQ(stamp, 5.0);
  const Pipeline::MultiViewFrame::View view = pre.getView();
  EXPECT_EQ(view.image, pre.getImage());
  EXPECT_EQ(view.intrinsic.getResolution(), Resolution(640, 360));
}

TEST(ImagePreprocessing, ConvertsForeignPixelTypes) {
  ImagePreprocessing grey(configured(4, 4, CalibrationSource::None), CommonData{}, false);
  auto colour = rgba(4, 4);
  grey.setInputImage(colour);
  EXPECT_NE(grey.getInputImage(), colour);
  ASSERT_TRUE(std::dynamic_pointer_cast<ImageGREY>(grey.getInputImage()));
  // Pixel 5 is r = 5, g = 5 >> 3 = 0 and b = 35, so the expected grey is (5 + 0 + 35) >> 2 = 10.
  const PixelRGBA p = colour->getPixels()[5];
  EXPECT_EQ(std::static_pointer_cast<ImageGREY>(grey.getInputImage())->getPixels()[5].value,
            (p.r + 2 * p.g + p.b) >> 2);
  // The counterpart: an image that is already grey is taken over as the same object.
  auto shared = std::make_shared<ImageGREY>();
  shared->allocate(4, 4);
  grey.setInputImage(shared);
  EXPECT_EQ(grey.getInputImage(), shared);
}

TEST(ImagePreprocessing, CalibrationNotesBySource) {
  struct Case {
    CalibrationSource source;
    bool noted;
  };
  for (const Case c : {Case{CalibrationSource::Configuration, true}, Case{CalibrationSource::Database, false},
                       Case{CalibrationSource::None, false}}) {
    ImagePreprocessing pre(configured(640, 480, c.source), CommonData{}, true);
    Testing::CapturedLog log;
    // The notes are logged at debug level, so the level is raised for the three setters. The log
    // is shared by the whole process, hence the restore afterwards.
    const int level = Log::the().getLogLevel();
    Log::the().setLogLevel(LOG_DEBUG);
    IntrinsicDataPerspective replacement(IntrinsicData(Resolution(640, 480), 1.0, 1.3, 0.5, 0.5, 0.0));
    pre.setIntrinsic(replacement);
    pre.setExtrinsic(ExtrinsicData());
    pre.setCalibration(replacement.getIntrinsicData(), ExtrinsicData());
    Log::the().setLogLevel(level);
    const bool partially = log.lines.find("This is partially overwritten now.\n") != std::string::npos;
    // The longer text is needed to tell this note apart from the partial one, which starts with
    // the same sentence.
    const bool whole = log.lines.find("CalibrationData was already provided by configuration. This is overwritten now.\n") !=
                       std::string::npos;
    EXPECT_EQ(partially, c.noted);
    EXPECT_EQ(whole, c.noted);
    pre.process(1.0);
    // The configured value was 1.14, so 1.0 shows that the replacement took effect for every
    // source, noted or not.
    EXPECT_EQ(pre.getDisplayIntrinsic()->getIntrinsicData().getFxNorm(), 1.0);
  }
}

TEST(ImagePreprocessing, UndistortsLikeOpenCVAndReportsItsErrors) {
  PreprocessingConfig config = configured(64, 48, CalibrationSource::Configuration, true);
  // Nonzero distortion is what makes the remapping move pixels; with none the comparison would
  // prove little.
  config.calibration.setDistortionParameters(LensDistortionPerspective(-0.2, 0.05, 0.01, 0, 0, 0, 0, 0));
  ImagePreprocessing pre(config, CommonData{}, true);
  auto frame = rgba(64, 48, 3);
  pre.setInputImage(frame);
  pre.process(0.0);
  const IntrinsicData& k = config.calibration;
  // OpenCV's maps put pixel centres at integers: the SDK's principal point
  // (centres at i + 0.5) is half a pixel smaller there.
  const cv::Matx33d K(1.14 * 64, 0, 0.5 * 64 - 0.5, 0, 1.52 * 48, 0.5 * 48 - 0.5, 0, 0, 1);
  const cv::Mat d = (cv::Mat_<double>(5, 1) << -0.2, 0.05, 0.01, 0, 0);
  cv::Mat m1, m2, expected;
  // Passing K as the new camera matrix too keeps focal lengths and centre, so only the distortion
  // is removed.
  cv::initUndistortRectifyMap(K, d, cv::Matx33d::eye(), K, cv::Size(64, 48), CV_16SC2, m1, m2);
  cv::remap(imageToCvMat(*frame), expected, m1, m2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  // Exact equality ties the undistorter to this map format, linear interpolation and black border;
  // changing any of them there can fail the test.
  EXPECT_EQ(cv::norm(imageToCvMat(*pre.getDisplayImage()), expected, cv::NORM_INF), 0.0);
  // The display intrinsics must describe the corrected image, while the caller's config keeps its
  // distortion because the preprocessing works on a copy.
  EXPECT_FALSE(pre.getDisplayIntrinsic()->getIntrinsicData().hasDistortion());
  EXPECT_TRUE(k.hasDistortion());

  // Asking for undistortion without a calibration must raise an error instead of passing the frame
  // through.
  ImagePreprocessing uncalibrated(PreprocessingConfig{true, IntrinsicData(), ExtrinsicData(), CalibrationSource::None},
                                  CommonData{}, true);
  EXPECT_EQ(thrownText([&] { uncalibrated.process(0.0); }), "Cannot undistort image. No camera intrinsic was provided.");
  ImagePreprocessing none;
  EXPECT_EQ(thrownText([&] { none.process(0.0); }), "ImageHelper::resize: Input image has size 0");
}
