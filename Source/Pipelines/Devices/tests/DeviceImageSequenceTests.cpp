// The image sequence node over recorded frames in a scratch folder.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "DataBases/KRVImage.h"
#include "Devices/KRVDeviceImageSequence_v1.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::json;

namespace {

class ImageSequenceNode : public Testing::ScratchFolderTest {
 protected:
  ImageSequenceNode() : ScratchFolderTest("kw_devseq_") {}
  std::string uri(const std::string& name) const { return "file:" + (dir / name).string(); }

  // Frame i is a 1280×720 image whose first pixel's red byte is i.
  void frames(int count, bool intrinsics, bool poses) {
    for (int i = 0; i < count; ++i) {
      ImageRGBA image;
      image.allocate(1280, 720);
      // PNG stores pixels without loss, so this mark survives saving and loading and tells the
      // tests which frame was delivered. It stays unique up to 256 frames.
      image.getPixels()[0].r = static_cast<uint8_t>(i);
      const std::string base = "f" + std::to_string(i);
      ASSERT_TRUE(image.saveFile(uri(base + ".png")));
      if (intrinsics) write(base + "_intrDisp.xml", XMLSerialization::writeToString(recorded()));
      if (poses) {
        ExtrinsicData pose = ExtrinsicData::identity();
        pose.setTimeStamp(100.0 + i);
        write(base + "_slamPose.xml", XMLSerialization::writeToString(pose));
      }
    }
  }
  static IntrinsicDataPerspective recorded() {
    // The values differ from what a guess would give, so recorded and guessed intrinsics cannot be
    // confused: for 1280x720 the guess is 921.6 / 1280 = 0.72, not 0.8. The principal point is off
    // centre so that a reset to 0.5 would show.
    return IntrinsicDataPerspective(IntrinsicData(Resolution(1280, 720), 0.8, 1.4, 0.51, 0.49, 0.0));
  }
  static int frameNumber(DeviceImageSequence_v1& node) {
    // Reads the display image, because the tracking image is scaled down and its first pixel need
    // not keep the mark. A result of -1 stands for no image or an empty one.
    auto display = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("imageDisplay"));
    return display && display->getPixelCount() ? display->getPixels()[0].r : -1;
  }
  // The extra text is pasted before the closing brace, so it must start with a comma.
  std::string params(const std::string& more = "") const {
    return R"({"uri": ")" + uri("f*.png") + "\"" + more + "}";
  }
};

}  // namespace

TEST_F(ImageSequenceNode, DeliversRecordedFramesIntrinsicsAndPoses) {
  frames(5, true, true);
  DeviceImageSequence_v1 node;
  EXPECT_TRUE(node.load(json(params(R"(, "extendibleTracking": true)"))).empty());
  // Before any step the getter returns an existing but empty image, so callers get a width of 0
  // and not a null pointer.
  auto before = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("image"));
  ASSERT_TRUE(before);
  EXPECT_EQ(before->getWidth(), 0u) << "nothing is published before the first apply";

  ASSERT_TRUE(node.apply());
  EXPECT_EQ(frameNumber(node), 0);
  auto image = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("image"));
  ASSERT_TRUE(image);
  // The longer side is reduced to 640 and the aspect ratio kept: 1280x720 is halved to 640x360.
  EXPECT_EQ(image->getResolution(), Resolution(640, 360));
  auto intrinsic = std::dynamic_pointer_cast<IntrinsicDataPerspective>(node.callGetter("intrinsic"));
  ASSERT_TRUE(intrinsic);
  // The recorded intrinsics must be scaled in the same way as the image they are delivered with.
  const IntrinsicData expected =
      IntrinsicDataHelper::getScaledIntrinsic(recorded().getIntrinsicData(), Resolution(640, 360));
  EXPECT_EQ(intrinsic->getIntrinsicData().getResolution(), Resolution(640, 360));
  EXPECT_DOUBLE_EQ(intrinsic->getIntrinsicData().getFx(), expected.getFx());
  EXPECT_DOUBLE_EQ(intrinsic->getIntrinsicData().getCy(), expected.getCy());
  auto pose = std::dynamic_pointer_cast<ExtrinsicData>(node.callGetter("extrinsicSlam"));
  ASSERT_TRUE(pose);
  EXPECT_TRUE(pose->isValid());
  EXPECT_EQ(pose->getTimeStamp(), 100.0);
  // The image takes over the time stamp of the recorded pose, 100.0 for frame 0, which lets
  // consumers match the two.
  EXPECT_EQ(image->getTimeStamp(), 100.0);
  EXPECT_EQ(node.getImage(), node.callGetter("imageDisplay"));
  // The recorded pose is offered under "extrinsicSlam" only; this accessor stays empty even though
  // a pose exists.
  EXPECT_FALSE(node.getExtrinsicData());
}

TEST_F(ImageSequenceNode, StepOrderAndIndexAttributes) {
  frames(5, false, false);
  DeviceImageSequence_v1 node;
  node.load(json(params()));
  InitIssueList issues;
  EXPECT_TRUE(node.setAttribute("imageSequence.stepSize", "2", issues));
  std::vector<int> order;
  for (int i = 0; i < 6; ++i) {
    node.apply();
    order.push_back(frameNumber(node));
  }
  // With five files and step 2 the index wraps modulo the count: 0, 2, 4, then 6 becomes 1, then
  // 3, then 5 becomes 0.
  EXPECT_EQ(order, (std::vector<int>{0, 2, 4, 1, 3, 0}));

  std::string value;
  ASSERT_TRUE(node.getAttribute("imageSequence.nextIndex", &value));
  // The index was already advanced from 0 by the step of 2. Changing the step size does not move
  // it, so the next run starts at 2 and then goes 1, 0 and, from -1, around to 4.
  EXPECT_EQ(value, "2");
  EXPECT_TRUE(node.setAttribute("imageSequence.stepSize", "-1", issues));
  order.clear();
  for (int i = 0; i < 4; ++i) {
    node.apply();
    order.push_back(frameNumber(node));
  }
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0, 4}));

  // A rejected index write is logged and still reports the attribute as known.
  EXPECT_TRUE(node.setAttribute("imageSequence.nextIndex", "9", issues));
  EXPECT_NE(logText().find("ImageSequence::setCurrentImageIndex: Cannot set image index to 9"), std::string::npos);
  ASSERT_TRUE(node.getAttribute("imageSequence.nextIndex", &value));
  // Valid indices are 0 to 4, so the 9 is dropped and the index stays where the last step from 4
  // by -1 had put it.
  EXPECT_EQ(value, "3");

  // Step 0 repeats the frame without reading it again.
  EXPECT_TRUE(node.setAttribute("imageSequence.stepSize", "0", issues));
  node.apply();
  // Counted after the first step with size 0, which may still have to read frame 3; only the
  // repetition has to do without reading.
  const std::size_t reads = node.getSource()->getReadCount();
  node.apply();
  EXPECT_EQ(node.getSource()->getReadCount(), reads);
  EXPECT_EQ(frameNumber(node), 3);
  ASSERT_TRUE(node.getAttribute("imageSequence.lastIndex", &value));
  // The last index is the number of files minus one.
  EXPECT_EQ(value, "4");
}

TEST_F(ImageSequenceNode, OneFileUnreadableFilesAndMissingRecords) {
  frames(1, false, false);
  {
    DeviceImageSequence_v1 node;
    node.load(json(params()));
    for (int i = 0; i < 3; ++i) node.apply();
    // With one file each step lands on the same index, so three steps cost a single read.
    EXPECT_EQ(node.getSource()->getReadCount(), 1u);
    // No calibration and no record: guessed intrinsics of the first image.
    auto intrinsic = std::dynamic_pointer_cast<IntrinsicDataPerspective>(node.callGetter("intrinsicDisplay"));
    // The guess is 2 * w * h / (w + h): 1843200 / 2000 = 921.6 pixels.
    EXPECT_NEAR(intrinsic->getIntrinsicData().getFx(), 2.0 * 1280 * 720 / 2000.0, 1e-9);
    EXPECT_NE(logText().find("Did not find"), std::string::npos) << "the missing record is reported once";
  }
  // The name matches f*.png, so the file enters the sequence and is found to be unreadable only
  // when its turn comes.
  write("f5.png", "not a picture");
  DeviceImageSequence_v1 node;
  node.load(json(params()));
  node.apply();
  node.apply();  // f5 cannot be read: dropped, and f0 comes again
  EXPECT_EQ(node.getSource()->getSequence().getFiles().size(), 1u) << "the unreadable file is dropped";
  EXPECT_EQ(frameNumber(node), 0);

  DeviceImageSequence_v1 empty;
  try {
    // A pattern without any match fails in load already and does not wait for the first step.
    empty.load(json(R"({"uri": ")" + uri("none_*.png") + "\"}"));
    FAIL();
  } catch (const IssueException& error) {
    EXPECT_EQ(error.code, 98);
  }
}

TEST_F(ImageSequenceNode, OddFramesKeepAPixelPerSideAndUnusableFramesAreSkipped) {
  frames(3, true, false);
  {
    // f1 is 4000 x 3: its tracking image keeps one row instead of none.
    ImageRGBA odd;
    // Scaling the width from 4000 to 640 is a factor of 0.16, which leaves 3 * 0.16 = 0.48 rows;
    // the height is held at 1 so that the image does not become empty.
    odd.allocate(4000, 3);
    odd.getPixels()[0].r = 1;
    ASSERT_TRUE(odd.saveFile(uri("f1.png")));
    DeviceImageSequence_v1 node;
    node.load(json(params()));
    for (int expected : {0, 1, 2, 0}) {
      ASSERT_TRUE(node.apply());
      EXPECT_EQ(frameNumber(node), expected);
    }
    // The loop ended on frame 0, so this step delivers the odd frame f1 again for the size check.
    node.apply();
    auto image = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("image"));
    EXPECT_EQ(image->getResolution(), Resolution(640, 1));
  }
  {
    // With undistortion, f1's uncalibrated record makes its frame unusable:
    // it is skipped with a warning, and the sequence goes on.
    ImageRGBA normal;
    normal.allocate(1280, 720);
    normal.getPixels()[0].r = 1;
    // Overwrites the odd picture of the block above, so that the record is the only reason for
    // skipping f1.
    ASSERT_TRUE(normal.saveFile(uri("f1.png")));
    IntrinsicDataPerspective uncalibrated = recorded();
    uncalibrated.getIntrinsicData().calibrated(false);
    write("f1_intrDisp.xml", XMLSerialization::writeToString(uncalibrated));
    DeviceImageSequence_v1 node;
    node.load(json(params(R"(, "undistort": true)")));
    ASSERT_TRUE(node.apply());
    EXPECT_EQ(frameNumber(node), 0);
    ASSERT_TRUE(node.apply());
    EXPECT_EQ(frameNumber(node), 2) << "f1 is skipped in the same step";
    EXPECT_NE(logText().find("Skipping frame \"" + uri("f1.png") + "\" of the image sequence: Cannot undistort image."),
              std::string::npos)
        << logText();
    ASSERT_TRUE(node.apply());
    EXPECT_EQ(frameNumber(node), 0);
    std::string value;
    ASSERT_TRUE(node.getAttribute("imageSequence.nextIndex", &value));
    // The skipped frame is still in the sequence and will be tried again in the next round, unlike
    // an unreadable file, which is removed.
    EXPECT_EQ(value, "1");
  }
  {
    // A window in which no frame can be used fails the step.
    IntrinsicDataPerspective uncalibrated = recorded();
    uncalibrated.getIntrinsicData().calibrated(false);
    // The record of f1 is still uncalibrated from the block above, so with these two no frame of
    // the sequence is left to use. The step then throws instead of searching on without end.
    for (const char* name : {"f0_intrDisp.xml", "f2_intrDisp.xml"})
      write(name, XMLSerialization::writeToString(uncalibrated));
    DeviceImageSequence_v1 node;
    node.load(json(params(R"(, "undistort": true)")));
    EXPECT_THROW(node.apply(), std::exception);
  }
}

TEST_F(ImageSequenceNode, AConfiguredCalibrationWinsOverTheRecords) {
  frames(2, true, false);
  DeviceImageSequence_v1 node;
  node.load(json(params(R"(, "calibration": {"width": 1280, "height": 720, "fx": 0.6, "fy": 1.1, "cx": 0.5,
      "cy": 0.5, "s": 0, "k1": 0, "k2": 0, "k3": 0, "k4": 0, "k5": 0, "calibrated": true})")));
  node.apply();
  auto intrinsic = std::dynamic_pointer_cast<IntrinsicDataPerspective>(node.callGetter("intrinsicDisplay"));
  // The records say 0.8, so 0.6 can only come from the configuration. The normalised value is
  // compared because it does not change when the image is scaled.
  EXPECT_EQ(intrinsic->getIntrinsicData().getFxNorm(), 0.6);
}
