/*
 * Checks how the platform's camera list is built from a replaceable device query, and how the V4L2
 * directory scan treats entries that are not cameras. The first test installs a query made of
 * lambdas, and queryPlatformDeviceInfo then turns its answers into the camera descriptions. The
 * installed query outlives a test, so the fixture puts an empty one back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ApplicationFramework/KRVCaptureDevices.h"

using namespace KRV;

namespace {

class FakeCameras : public testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, so the fake devices do not reach the next
  // test.
  void TearDown() override { setCaptureDeviceQuery({}); }
};

TEST_F(FakeCameras, PlatformDescriptionFromTheQuery) {
  using Position = CaptureDeviceDescription::Position;
  CaptureDeviceQuery query;
  query.devices = [] {
    return std::vector<CaptureDeviceDescription>{
        {"HD Camera 2", "/dev/video0", Position::Back, true},
        {"Unplugged", "/dev/video1", Position::Front, false},
        {"Cam #2", "/dev/video2", Position::Front, true},
        {"Cam#1#2", "/dev/video4", Position::Unspecified, true},
    };
  };
  query.backCameraSupportsDepthData = [] { return true; };
  setCaptureDeviceQuery(query);

  DeviceInfo info = queryPlatformDeviceInfo();
  // Four devices go in and three come out: the one whose last field is false is dropped, and the
  // others keep their order.
  ASSERT_EQ(info.availableCameras.size(), 3u);
  const auto& back = info.availableCameras[0];
  EXPECT_EQ(back.deviceID, "Linux_HDCamera2");
  EXPECT_EQ(back.internalID, "/dev/video0");
  EXPECT_EQ(back.cameraName, "HD Camera 2");
  EXPECT_EQ(back.position, "back");
  EXPECT_TRUE(back.supportsDepthData);
  EXPECT_FALSE(back.supportsSmoothedDepthData);
  // The expected IDs fit cutting the name at its last '#' and then dropping spaces and any other
  // '#': "Cam #2" gives "Cam", "Cam#1#2" gives "Cam1".
  EXPECT_EQ(info.availableCameras[1].deviceID, "Linux_Cam");
  EXPECT_EQ(info.availableCameras[1].position, "front");
  // The depth answer of the query is true, yet it counts for the back camera only.
  EXPECT_FALSE(info.availableCameras[1].supportsDepthData);
  EXPECT_EQ(info.availableCameras[2].deviceID, "Linux_Cam1");
  EXPECT_EQ(info.availableCameras[2].position, "");
  EXPECT_TRUE(info.availableCameras[2].availableFormats.empty());
  EXPECT_EQ(info.availableCameras[2].deviceType, "");
}

TEST_F(FakeCameras, V4L2ScanSkipsNodesThatAreNoCaptureDevices) {
  // Plain files named like device nodes answer no VIDIOC_QUERYCAP.
  auto dir = std::filesystem::temp_directory_path() / ("kw_v4l2_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"video0", "video12", "videoX", "video"}) std::ofstream(dir / name) << "x";
  EXPECT_TRUE(scanV4L2Devices(dir.string()).empty());
  // A missing directory gives an empty list, not an exception.
  EXPECT_TRUE(scanV4L2Devices((dir / "missing").string()).empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
