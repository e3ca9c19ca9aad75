// The video file node over videos written with OpenCV.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImageCvMat.h"
#include "Devices/KRVDeviceVideo_v1.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::json;

namespace {

class VideoNode : public Testing::ScratchFolderTest {
 protected:
  VideoNode() : ScratchFolderTest("kw_devvideo_") {}
  std::string file(const std::string& name) const { return (dir / name).string(); }
  // Writes the test video and answers its frames as decoded again from the file, not as drawn. Any
  // change made by colour conversion on the way through the codec is thus in the expected frames
  // too, and tests can demand exact equality with the node's output.
  std::vector<cv::Mat> writeVideo(const std::string& name, int width, int height, int frames) {
    cv::VideoWriter writer(file(name), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), 10.0,
                           cv::Size(width, height));
    // An ASSERT cannot be used in a function that returns a value. If the writer does not open,
    // the test's check on the number of frames stops it.
    EXPECT_TRUE(writer.isOpened());
    for (int i = 0; i < frames; ++i) {
      cv::Mat frame(height, width, CV_8UC3);
      // Blue tells the frames apart (50, 100, 150); green and red hold the column and row modulo
      // 256, so column 300 gives 44. Shifted or mirrored output therefore differs from the
      // expected frame.
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(50 * (i + 1)), uchar(x), uchar(y));
      writer.write(frame);
    }
    // Must come before the file is opened for reading, since releasing the writer completes it.
    writer.release();
    std::vector<cv::Mat> decoded;
    cv::VideoCapture capture(file(name), cv::CAP_FFMPEG);
    cv::Mat bgr;
    while (capture.read(bgr)) {
      // Declared inside the loop so that each stored frame has its own pixels: copies of a cv::Mat
      // share their buffer, and one reused Mat would leave every entry showing the last frame.
      cv::Mat rgba;
      cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
      decoded.push_back(rgba);
    }
    return decoded;
  }
};

}  // namespace

TEST_F(VideoNode, PlaysScaledAndLoops) {
  const std::vector<cv::Mat> expected = writeVideo("v.mkv", 1920, 1080, 3);
  ASSERT_EQ(expected.size(), 3u);
  DeviceVideo_v1 node;
  node.load(json(R"({"uri": "file:)" + file("v.mkv") + "\"}"));
  // Fetched before the first apply, so the loop can show that each step refills this one object.
  const auto tracking = node.callGetter("image");
  std::shared_ptr<DataBase> previousDisplay;
  // Five steps over three frames pass the end once: steps 3 and 4 must show frames 0 and 1 again.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(node.apply());
    auto display = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("imageDisplay"));
    ASSERT_TRUE(display);
    EXPECT_EQ(display->getResolution(), Resolution(1920, 1080));
    // The infinity norm is the largest difference of any channel, so 0 means identical pixels.
    EXPECT_EQ(cv::norm(imageToCvMat(*display), expected[i % 3], cv::NORM_INF), 0.0) << i;
    EXPECT_NE(display, previousDisplay) << "a new display image every step";
    previousDisplay = display;
    EXPECT_EQ(node.callGetter("image"), tracking) << "the tracking image stays the same object";
  }
  auto image = std::dynamic_pointer_cast<ImageRGBA>(tracking);
  // A third of the video's size in each direction: 1920 / 3 = 640 and 1080 / 3 = 360.
  EXPECT_EQ(image->getResolution(), Resolution(640, 360));
  auto display = std::dynamic_pointer_cast<IntrinsicDataPerspective>(node.callGetter("intrinsicDisplay"));
  auto intrinsic = std::dynamic_pointer_cast<IntrinsicDataPerspective>(node.callGetter("intrinsic"));
  ASSERT_TRUE(display && intrinsic);
  EXPECT_FALSE(display->getIntrinsicData().hasDistortion());
  // Without a configured calibration fx is 2wh / (w + h), here 4147200 / 3000 = 1382.4 pixels.
  EXPECT_NEAR(display->getIntrinsicData().getFx(), 2.0 * 1920 * 1080 / 3000.0, 1e-6);
  EXPECT_EQ(intrinsic->getIntrinsicData().getResolution(), Resolution(640, 360));
  EXPECT_FALSE(node.getExtrinsicData());
  EXPECT_FALSE(node.hasGetter("extrinsicSlam"));
}

TEST_F(VideoNode, UndistortsWithTheConfiguredLens) {
  const std::vector<cv::Mat> expected = writeVideo("u.mkv", 64, 48, 1);
  DeviceVideo_v1 node;
  // The calibration is for 128 x 96 but the video is 64 x 48. Focal lengths and principal point
  // are fractions of the image size, so they carry over: fx is 0.9 * 64 = 57.6 pixels.
  node.load(json(R"({"uri": "file:)" + file("u.mkv") + R"(", "undistort": true, "SmartDownsamplingDisabled": true,
      "calibration": {"width": 128, "height": 96, "fx": 0.9, "fy": 1.2, "cx": 0.5, "cy": 0.5, "s": 0,
      "k1": -0.2, "k2": 0.05, "k3": 0, "k4": 0, "k5": 0, "calibrated": true}})"));
  ASSERT_TRUE(node.apply());
  // OpenCV's maps put pixel centres at integers: the SDK's principal point
  // (centres at i + 0.5) is half a pixel smaller there.
  const cv::Matx33d K(0.9 * 64, 0, 0.5 * 64 - 0.5, 0, 1.2 * 48, 0.5 * 48 - 0.5, 0, 0, 1);
  // OpenCV orders the coefficients k1, k2, p1, p2, k3, so only the two leading radial terms are
  // non-zero here.
  const cv::Mat d = (cv::Mat_<double>(5, 1) << -0.2, 0.05, 0, 0, 0);
  cv::Mat m1, m2, undistorted;
  // K serves as both the old and the new camera matrix, so focal length and centre are kept. The
  // exact comparison below also depends on this fixed-point map type and the linear interpolation.
  cv::initUndistortRectifyMap(K, d, cv::Matx33d::eye(), K, cv::Size(64, 48), CV_16SC2, m1, m2);
  cv::remap(expected[0], undistorted, m1, m2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  auto display = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("imageDisplay"));
  ASSERT_TRUE(display);
  EXPECT_EQ(cv::norm(imageToCvMat(*display), undistorted, cv::NORM_INF), 0.0);
  EXPECT_EQ(std::dynamic_pointer_cast<ImageRGBA>(node.getImage())->getResolution(), Resolution(64, 48));
}

TEST_F(VideoNode, MissingFilesAndUri) {
  DeviceVideo_v1 node;
  try {
    node.load(json(R"({"uri": "file:)" + file("none.mkv") + "\"}"));
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL();
  } catch (const IssueException& e) {
    EXPECT_EQ(e.code, 98);
    // The parentheses hold the URI as given, with its scheme; the message holds the plain path.
    EXPECT_EQ(std::string(e.what()), "98(file:" + file("none.mkv") + "): Cannot open " + file("none.mkv"));
  }
  EXPECT_THROW(node.load(json("{}")), ParameterWrongType<std::string>);
}
