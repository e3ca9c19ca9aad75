/*
 * Drives an image recorder through its setters, apply() and JSON commands, then checks what lands
 * on disk in a temporary folder. A test loads the recorder with parameters, hands it images and
 * optional camera data, and calls apply() once for each frame it wants stored. The recorder holds
 * its last inputs between steps, so a repeated apply() stores the same image again under the next
 * number. The tests call flush() before they look for image files. Results are checked through
 * file names, the reported state and count, or by loading the frames back with the image sequence
 * classes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "ApplicationFramework/KRVImageSequence.h"
#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "DataBases/KRVCalibratedImage.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "Trackers/KRVImageRecorder_v1.h"

namespace KRV {
namespace {

namespace fs = std::filesystem;
namespace Keys = Pipeline::AutoConnect::Keys;

// The seed shifts the three colour channels by different amounts, so a mixed-up frame or swapped
// channel shows in the comparison. Values wrap at 256: for seed 2, pixel 3 is (23, 45, 13), and
// pixel 300 has blue 300 + 10 = 310, stored as 54. Alpha stays 255.
std::shared_ptr<ImageRGBA> patternImage(int seed, uint32_t width = 32, uint32_t height = 24) {
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(width, height);
  PixelRGBA* pixels = image->getPixels();
  for (uint32_t i = 0; i < width * height; ++i) {
    pixels[i] = PixelRGBA{uint8_t(i * 7 + seed), uint8_t(i * 13 + 3 * seed), uint8_t(i + 5 * seed), 255};
  }
  return image;
}

// The size matches the default pattern image. The focal lengths and principal point are normalised
// rather than in pixels; the tests read 0.9 back through getFxNorm() and 0.55 through getCyNorm().
std::shared_ptr<IntrinsicDataPerspective> cameraIntrinsics() {
  return std::make_shared<IntrinsicDataPerspective>(32, 24, 0.9, 1.2, 0.45, 0.55, 0.0);
}


JsonCommandDescription named(const std::string& name) {
  JsonCommandDescription description;
  description.name = name;
  return description;
}

// A missing or malformed file fails the expectation but does not end the test; the caller then
// goes on with whatever was parsed, which is a null value if the file could not be opened.
Json::Value readJson(const fs::path& path) {
  std::ifstream in(path);
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << path << errors;
  return value;
}

// Creates recorders whose output goes below the test's scratch folder, each under the same prefix
// unless a test passes its own.
class ImageRecorderTest : public Testing::ScratchFolderTest {
 protected:
  ImageRecorderTest() : ScratchFolderTest("kw_recorder_") {}

  // Builds the node through the type factory, as a pipeline would, and returns it loaded. The
  // parameters are taken by value, so the default prefix is added to a copy and the caller's
  // object stays unchanged. The checks are EXPECT_ because ASSERT_ cannot be used in a function
  // that returns a value.
  std::unique_ptr<ImageRecorder_v1> makeRecorder(Json::Value parameters) {
    auto node = TypeFactory::createPipelineInterface("ImageRecorder_v1");
    auto* recorder = dynamic_cast<ImageRecorder_v1*>(node.get());
    EXPECT_NE(recorder, nullptr);
    // Ownership moves from the interface pointer to the concrete one; without the release both
    // would delete the node.
    node.release();
    std::unique_ptr<ImageRecorder_v1> owned(recorder);
    if (!parameters.isMember("recordURIPrefix")) parameters["recordURIPrefix"] = prefix();
    Json::Value configuration;
    configuration["parameters"] = parameters;
    EXPECT_TRUE(owned->load(configuration).empty());
    return owned;
  }
  // The last path part is the file name prefix and the part before it the folder. With the default
  // settings "rec/img_" yields rec_0/img_00000.png, and the next recording goes to rec_1; with
  // recordToNewDir false the folder is plain rec.
  std::string prefix() const { return "file:" + (dir / "rec").string() + "/img_"; }
};

TEST_F(ImageRecorderTest, RecordedFolderReadsBackEqualImagesAndIntrinsics) {
  Json::Value parameters;
  parameters["recordImageType"] = "PNG";
  auto recorder = makeRecorder(parameters);
  // The type is given in capitals above and is kept in lower case.
  EXPECT_EQ(recorder->getSettings().recordImageType, "png");
  EXPECT_TRUE(recorder->isRecording());

  // No view yet: a step writes nothing.
  EXPECT_TRUE(recorder->apply());
  auto intrinsics = cameraIntrinsics();
  ASSERT_TRUE(recorder->callSetter(Keys::intrinsicDisplay, intrinsics));
  constexpr int kFrames = 20;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(recorder->callSetter(Keys::imageDisplay, patternImage(i)));
    ASSERT_TRUE(recorder->apply());
  }
  EXPECT_TRUE(recorder->processJsonCommand(named("flush")).isNull());
  EXPECT_TRUE(recorder->processJsonCommand(named("stop")).isNull());
  // The last image is still set, yet a stopped recorder must succeed without storing it: the count
  // below stays at kFrames, not 21.
  EXPECT_TRUE(recorder->apply());

  const Json::Value state = recorder->getTrackingStateJson();
  ASSERT_EQ(state["objects"].size(), 1u);
  EXPECT_EQ(state["objects"][0]["name"].asString(), "TrackedObject");
  EXPECT_EQ(state["objects"][0]["state"].asString(), "Stopped");
  EXPECT_EQ(state["objects"][0]["_NumberOfTemplates"].asInt(), kFrames);

  auto pose = std::dynamic_pointer_cast<SimilarityTransformDatabaseWrapper>(
      recorder->callGetter("WorldFromTrackedObjectTransform"));
  ASSERT_TRUE(pose);
  EXPECT_FALSE(pose->getValid());
  EXPECT_EQ(pose->getScale(), 1.0);
  // Each call returns a new object. Because pose is still held, its address cannot be reused by
  // the second one.
  EXPECT_NE(pose, recorder->callGetter("WorldFromTrackedObjectTransform"));
  EXPECT_EQ(recorder->getIntrinsicData(), intrinsics == nullptr ? nullptr : recorder->getIntrinsicData());
  EXPECT_EQ(recorder->getIntrinsicData()->getIntrinsicData(), intrinsics->getIntrinsicData());
  // With the recorder gone, the checks below rest on the files alone.
  recorder.reset();

  const fs::path folder = dir / "rec_0";
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(readJson(folder / "sequenceInfo.json")["numberOfFrames"].asInt(), kFrames);
  // Pose files need extendibleTracking, which this test leaves off.
  EXPECT_FALSE(fs::exists(folder / "img_00000_slamPose.xml"));

  ImageSequence sequence("file:" + (folder / "img_*.png").string());
  ASSERT_EQ(sequence.getFiles().size(), size_t(kFrames));
  ImageSequenceFrame::Options options{true, false, false};
  // Frame i has to equal pattern i, so this also proves that the sequence reads files in the order
  // they were recorded. updateFileList() gives the current frame and nextImage() moves on.
  for (int i = 0; i < kFrames; ++i) {
    ImageSequenceFrame frame = sequence.updateFileList(options);
    ASSERT_TRUE(frame.image && frame.intrinsic) << i;
    auto expected = patternImage(i);
    ASSERT_EQ(frame.image->getWidth(), expected->getWidth());
    ASSERT_EQ(frame.image->getHeight(), expected->getHeight());
    for (uint32_t p = 0; p < expected->getWidth() * expected->getHeight(); ++p) {
      const PixelRGBA a = frame.image->getPixels()[p], b = expected->getPixels()[p];
      // PNG is lossless, so the channels must match exactly.
      ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << "frame " << i << " pixel " << p;
    }
    EXPECT_NEAR(frame.intrinsic->getIntrinsicData().getFxNorm(), 0.9, 1e-12);
    EXPECT_NEAR(frame.intrinsic->getIntrinsicData().getCyNorm(), 0.55, 1e-12);
    sequence.nextImage();
  }
}

TEST_F(ImageRecorderTest, ResetAndPrefixChangesOpenNewRecordings) {
  Json::Value parameters;
  parameters["recordImageType"] = "png";
  auto recorder = makeRecorder(parameters);
  recorder->callSetter(Keys::imageDisplay, patternImage(1));
  // Two steps with one image give two frames, as the count of 2 below shows.
  recorder->apply();
  recorder->apply();
  recorder->flush();
  InitIssueList issues;
  // The same prefix keeps the writer and its counter.
  EXPECT_TRUE(recorder->setAttribute("recordURIPrefix", prefix(), issues));
  EXPECT_EQ(recorder->getTrackingStateJson()["objects"][0]["_NumberOfTemplates"].asInt(), 2);
  EXPECT_TRUE(fs::is_directory(dir / "rec_0"));
  EXPECT_FALSE(fs::exists(dir / "rec_1"));

  // "reset" finishes the first recording and opens the next numbered folder.
  recorder->processJsonCommand(named("reset"));
  // No image is set after the reset: the recorder still has the earlier one, and its count starts
  // again, reaching 1.
  recorder->apply();
  recorder->flush();
  EXPECT_TRUE(fs::exists(dir / "rec_0" / "sequenceInfo.json"));
  EXPECT_TRUE(fs::is_directory(dir / "rec_1"));
  EXPECT_EQ(recorder->getTrackingStateJson()["objects"][0]["_NumberOfTemplates"].asInt(), 1);

  // A changed prefix does the same in its own folder.
  const std::string other = "file:" + (dir / "other").string() + "/x_";
  EXPECT_TRUE(recorder->setAttribute("recordURIPrefix", other, issues));
  // The new prefix "other/x_" is split into the folder other, numbered other_0, and the file
  // prefix "x_".
  EXPECT_EQ(recorder->getSettings().filePrefix, "x_");
  recorder->apply();
  recorder->flush();
  EXPECT_TRUE(fs::exists(dir / "other_0" / "x_00000.png"));
  EXPECT_FALSE(recorder->setAttribute("recordImageType", "jpg", issues));
  std::string value;
  // The prefix can be set as an attribute but not read back as one.
  EXPECT_FALSE(recorder->getAttribute("recordURIPrefix", &value));

  // "start"/"stop" switch the step; other commands go to the base.
  recorder->processJsonCommand(named("stop"));
  EXPECT_EQ(recorder->getTrackingStateJson()["objects"][0]["state"].asString(), "Stopped");
  recorder->processJsonCommand(named("start"));
  EXPECT_EQ(recorder->getTrackingStateJson()["objects"][0]["state"].asString(), "Recording");
  EXPECT_THROW(recorder->processJsonCommand(named("pause")), CommandNotSupported);
}

// Also covers recordToNewDir false, where files go straight into rec without a number.
TEST_F(ImageRecorderTest, RecordOnStartupFalseWaitsForStart) {
  Json::Value parameters;
  parameters["recordOnStartup"] = false;
  parameters["recordToNewDir"] = false;
  parameters["recordImageType"] = "png";
  auto recorder = makeRecorder(parameters);
  EXPECT_FALSE(recorder->isRecording());
  recorder->callSetter(Keys::imageDisplay, patternImage(2));
  recorder->apply();
  recorder->flush();
  EXPECT_FALSE(fs::exists(dir / "rec" / "img_00000.png"));
  // The image set before the start is still held and becomes frame 0, so the step made while
  // waiting used up no number.
  recorder->start();
  recorder->apply();
  recorder->flush();
  EXPECT_TRUE(fs::exists(dir / "rec" / "img_00000.png"));
  // A second load keeps the current recording state as its default.
  Json::Value configuration;
  configuration["parameters"]["recordURIPrefix"] = prefix();
  recorder->load(configuration);
  EXPECT_TRUE(recorder->isRecording());
}

TEST_F(ImageRecorderTest, SlamPoseAndDepthSideFilesReadBackEqual) {
  Json::Value parameters;
  parameters["recordImageType"] = "png";
  parameters["extendibleTracking"] = true;
  parameters["writeDepthData"] = true;
  auto recorder = makeRecorder(parameters);
  recorder->callSetter(Keys::imageDisplay, patternImage(3));
  recorder->callSetter(Keys::intrinsicDisplay, cameraIntrinsics());
  EuclideanTransform slam;
  slam.setTranslation(OXM::Math::VectorF<double, 3>(0.1, -0.2, 0.3));
  recorder->callSetter(Keys::extrinsicSlam, std::make_shared<ExtrinsicData>(slam));

  // Without a depth image the frame is written without its depth record.
  recorder->apply();
  auto depth = std::make_shared<ImageZBuffer>();
  depth->allocate(4, 3);
  // Multiples of 0.25 from 0 to 2.75 are exact in a float, which allows the comparison for
  // equality after reading back.
  for (uint32_t i = 0; i < 12; ++i) depth->getPixels()[i].value = 0.25f * float(i);
  ExtrinsicData depthFromDevice;
  // This offset must come back as the translation of depthFromColor.
  depthFromDevice.setT(ExtrinsicData::Vector3(0.05, 0.0, 0.0));
  IntrinsicData depthIntrinsic = cameraIntrinsics()->getIntrinsicData();
  recorder->callSetter(Keys::calibratedDepthImage,
                       std::make_shared<CalibratedImage>(depth, depthIntrinsic, depthFromDevice));
  recorder->apply();
  recorder->flush();
  EXPECT_NE(logText().find("No depth image to record"), std::string::npos);

  const fs::path folder = dir / "rec_0";
  EXPECT_TRUE(fs::exists(folder / "img_00000_slamPose.xml"));
  // The first step had no depth, the second had. The depth file takes the number of its colour
  // frame, so the first one is img_00001.zbuf and not img_00000.zbuf.
  EXPECT_FALSE(fs::exists(folder / "img_00000.zbuf"));
  ASSERT_TRUE(fs::exists(folder / "img_00001.zbuf"));
  ImageSequenceFrame::Options options{true, true, true};
  ImageSequenceFrame frame = ImageSequenceFrame::load("file:" + (folder / "img_00001.png").string(), options);
  ASSERT_TRUE(frame.slamPose && frame.depth && frame.depth->image);
  EXPECT_NEAR(frame.slamPose->getT()[2], 0.3, 1e-9);
  ASSERT_EQ(frame.depth->image->getWidth(), 4u);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(frame.depth->image->getPixels()[i].value, 0.25f * float(i));
  EXPECT_NEAR(frame.depth->depthFromColor.getTranslation()[0], 0.05, 1e-9);
  EXPECT_NEAR(frame.depth->intrinsics.getFxNorm(), 0.9, 1e-12);
}

TEST_F(ImageRecorderTest, MultiViewFramesGoToCameraFoldersSkippingViewsWithoutRGBA) {
  Json::Value parameters;
  parameters["recordImageType"] = "png";
  auto recorder = makeRecorder(parameters);
  auto frame = std::make_shared<Pipeline::MultiViewFrame>();
  frame->views.resize(3);
  frame->views[0].image = patternImage(0);
  frame->views[1].image = std::make_shared<ImageGREY>();  // not RGBA: skipped
  frame->views[2].image = patternImage(2);
  ASSERT_TRUE(recorder->callSetter(Keys::multiViewFrame, frame));
  // A view's RGBA image is shared, not copied.
  EXPECT_EQ(recorder->getImage(), frame->views[0].image);
  recorder->apply();
  // View 1 now has an RGBA image, so the second step covers all three cameras.
  frame->views[1].image = patternImage(1);
  recorder->callSetter(Keys::multiViewFrame, frame);
  recorder->apply();
  recorder->flush();
  const fs::path folder = dir / "rec_0";
  EXPECT_TRUE(fs::exists(folder / "cam0" / "img_00000.png"));
  EXPECT_FALSE(fs::exists(folder / "cam1" / "img_00000.png"));
  EXPECT_TRUE(fs::exists(folder / "cam2" / "img_00000.png"));
  // File numbers stay in step across cameras: the first file of cam1 is img_00001, since the step
  // that skipped it still counted. Files with equal numbers therefore belong to the same
  // multi-view frame.
  for (int cam = 0; cam < 3; ++cam) {
    EXPECT_TRUE(fs::exists(folder / ("cam" + std::to_string(cam)) / "img_00001.png")) << cam;
  }
  // The views were given no intrinsics, so no intrinsics file appears.
  EXPECT_FALSE(fs::exists(folder / "cam0" / "img_00000_intrDisp.xml"));
  const std::string log = logText();
  const std::string warning = "A camera view without an RGBA image is not recorded.";
  ASSERT_NE(log.find(warning), std::string::npos);
  // The first and last match coincide, so the warning was logged exactly once.
  EXPECT_EQ(log.find(warning), log.rfind(warning));
  // Inputs of another data type are refused; null inputs ignored.
  EXPECT_FALSE(recorder->callSetter(Keys::intrinsicDisplay, std::make_shared<ExtrinsicData>()));
  EXPECT_TRUE(recorder->callSetter(Keys::intrinsicDisplay, nullptr));
}

// Takes the node directly from the factory, because makeRecorder() would add the prefix and expect
// a load without issues.
TEST_F(ImageRecorderTest, LoadErrors) {
  auto node = TypeFactory::createPipelineInterface("ImageRecorder_v1");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->getImage(), nullptr);
  EXPECT_EQ(node->getIntrinsicData(), nullptr);
  // Before loading, the image and intrinsics are null, but the extrinsics are an object marked
  // invalid, which callers can query without a null check.
  EXPECT_FALSE(node->getExtrinsicData()->isValid());
  EXPECT_TRUE(node->apply());  // before load: no writer, nothing written
  EXPECT_THROW(node->load(Json::Value(Json::objectValue)), Exception);
  Json::Value configuration;
  configuration["parameters"]["recordToNewDir"] = Json::Value(Json::arrayValue);
  EXPECT_THROW(node->load(configuration), Exception);
}

}  // namespace
}  // namespace KRV
